/*
 * Checks that a folder is real and readable, and empties a folder tree depth first.
 * ClearFolderTree calls itself for each real sub-folder and passes any failure up through its
 * result while going on with the remaining entries.
 */
#include "platform/desktop/folder_tree.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

bool IsListableRealFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (ec || !fs::is_directory(status))
        return false;
    // Opening the listing is the actual test: a folder can exist and still refuse to be read.
    fs::directory_iterator probe(folder, ec);
    return !ec;
}

bool ClearFolderTree(const fs::path& folder, FolderTreeClear mode)
{
    // The listing is taken first so that deleting never disturbs the iteration.
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        entries.push_back(*it);
    }
    bool complete = true;
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (!statusError && fs::is_directory(status)) {
            // The contents go first, because fs::remove deletes a folder only when it is empty.
            if (!ClearFolderTree(entry.path(), mode))
                complete = false;
            if (mode == FolderTreeClear::FilesOnly)
                continue;
        }
        // Files and links alike are unlinked; a link's target is never touched.
        std::error_code removeError;
        if (!fs::remove(entry.path(), removeError))
            complete = false;
    }
    return complete;
}

} // namespace platform
