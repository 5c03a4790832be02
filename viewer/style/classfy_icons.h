#pragma once
// The icons of a classified point layer: the ".ico" files of one folder (any
// letter case), sorted by name so that a class's icon number means the same
// file to the dialog and to the layer, on every machine.

#include <QImage>

#include <string>
#include <vector>

// Full paths; none for an empty or missing folder.
std::vector<std::string> ClassIconFiles(const std::string& folder);
// The images of one icon file, in file order; none when it does not read.
std::vector<QImage> ClassIconImages(const std::string& path);
// The folder's own name: the text after its last separator ("\" or "/").
std::string IconFolderCaption(const std::string& folder);
