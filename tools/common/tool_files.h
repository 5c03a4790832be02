#pragma once
// File functions shared by the tool programs: one-level folder listing by
// ending, the folder and title parts of a path, removal of a work folder
// tree, the output folder of a result, the user data folder, and the test
// whether a Shape file's quad-tree index is already there.
//
// Paths are UTF-8; both "/" and "\" count as separators where a path is
// taken apart. Nothing here throws; failures show in the results only.

#include "platform/system/ends_with.h"
#include "platform/system/path_folder.h"
#include "platform/system/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace toolcommon {

using platform::EndsWithNoCase;

// `pattern` is a folder followed by "/*.*" (or "\*.*"): the folder part is
// the pattern without its last three characters and so ends in a separator.
// Appends (never clears) to `list` every sub-folder of that one folder level
// and, when `extension` is given, every file whose last three characters
// equal it without regard to case (no dot is looked for: "ABCxml" matches
// "xml"). Entries are the folder part followed by the name, in the order the
// file system lists them. A folder that cannot be listed appends nothing.
void FindFilesByExtension(const std::string& pattern, std::vector<std::string>& list,
                          const char* extension);

// The file name of a path without folder and extension ("dir/b.c.tif" -> "b.c").
std::string GetFileTitlePart(const std::string& path);

using platform::GetPathFolder;

// Creates the folder of the file path with every missing parent. False only
// for an empty path: a failed creation shows when the file is written.
bool MakeOutputFolder(const std::string& filePath);

// The per-user folder of the suite with a final "/", or the empty text when
// the system names no Documents folder. Creates nothing.
std::string GetUserDataFolder();

// Deletes everything below `folder` and then the folder itself; nonzero when
// the folder is gone. File deletions that fail are skipped (the folder then
// stays and the result is 0). Symbolic links are removed as links and never
// followed, so nothing outside the tree is touched; a folder that is itself a
// link, or that cannot be listed, is left alone and gives 0.
BOOL RemoveFolderTree(const std::string& folder);

// Whether the index file of a Shape file exists: the path with its last three
// characters replaced by "qix", whatever the extension's length. A file that
// exists but is not a valid index counts as present.
bool QixExists(const std::string& shapePath);

} // namespace toolcommon
