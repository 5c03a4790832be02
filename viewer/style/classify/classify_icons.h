#pragma once
// The icons of a classified point layer: the ".ico" files of one folder,
// sorted by name so that a class's icon number means the same
// file to the dialog and to the layer, on every machine.

#include <string>
#include <vector>

// Full paths, damaged files included (they keep their numbers and draw
// nothing); none for an empty or missing folder.
std::vector<std::string> ClassIconFiles(const std::string& folder);
// The folder's own name: the text after its last separator ("\" or "/").
std::string IconFolderCaption(const std::string& folder);
