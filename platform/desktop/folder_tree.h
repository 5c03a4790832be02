#pragma once
// Emptying a folder tree without ever leaving it. Entries are examined with
// their own status, not their target's: a symbolic link below the folder is
// removed as a link and never entered, so nothing outside the tree is
// touched, whatever the links point at. Nothing here throws.

#include <filesystem>

namespace platform {

enum class FolderTreeClear {
    FilesOnly,        // every file and link goes; the sub-folders stay, emptied
    FilesAndFolders,  // the sub-folders go as well
};

// A folder that exists, can be listed and is not itself a symbolic link.
bool IsListableRealFolder(const std::filesystem::path& folder);

// Deletes below `folder` as `mode` says; `folder` itself stays. Keeps going
// past entries it cannot delete, and returns whether everything that was
// to go is gone (false also when the folder cannot be listed).
bool ClearFolderTree(const std::filesystem::path& folder, FolderTreeClear mode);

} // namespace platform
