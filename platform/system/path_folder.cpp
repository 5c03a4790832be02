/*
 * Scans back from the end for "/" or "\", stopping behind a drive letter: "D:roads" gives "D:".
 */
#include "platform/system/path_folder.h"

namespace platform {

std::string GetPathFolder(const std::string& path)
{
    const std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    std::size_t end = path.size();
    while (end > drive && path[end - 1] != '/' && path[end - 1] != '\\')
        --end;
    return path.substr(0, end);
}

} // namespace platform
