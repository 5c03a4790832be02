/*
 * Lists folders, takes paths apart and creates or removes folders for the tools. The path
 * functions cut plain strings, some by a fixed count of three characters, while the others ask the
 * file system through error_code overloads and turn failures into a result or ignore them.
 * RemoveFolderTree is the one that deletes, and it checks its root before it does.
 */
#include "tools/common/tool_files.h"

#include "platform/desktop/folder_tree.h"
#include "platform/system/folders.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace toolcommon {

namespace {


bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

void FindFilesByExtension(const std::string& pattern, std::vector<std::string>& list,
                          const char* extension)
{
    // Three characters or fewer leave no folder part in front of "*.*".
    if (pattern.size() <= 3)
        return;
    const std::string folderPart = pattern.substr(0, pattern.size() - 3);
    std::error_code ec;
    fs::directory_iterator it(fs::path(folderPart), ec);
    if (ec)
        return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // Sub-folders are added whatever the extension, so the caller must tell them from files
        // itself. An entry whose type cannot be read counts as no folder and goes on to the name
        // test.
        if (it->is_directory(typeError)) {
            list.push_back(folderPart + name);
        } else if (extension && EndsWithNoCase(name, extension)) {
            list.push_back(folderPart + name);
        }
    }
}

std::string GetFileTitlePart(const std::string& path)
{
    std::size_t start = 0;
    // A drive prefix ends the folder part even without a separator: "C:b.tif" gives "b".
    if (path.size() >= 2 && path[1] == ':')
        start = 2;
    for (std::size_t i = path.size(); i > start; --i) {
        if (IsSeparator(path[i - 1])) {
            start = i;
            break;
        }
    }
    const std::string name = path.substr(start);
    const std::size_t dot = name.rfind('.');
    // Only the last dot cuts, and a leading one cuts too: ".shp" gives the empty text.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool MakeOutputFolder(const std::string& filePath)
{
    if (filePath.empty())
        return false;
    const std::string folder = GetPathFolder(filePath);
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(fs::path(folder), ec);
    }
    return true;
}

std::string GetUserDataFolder()
{
    const std::string folder = platform::UserDataFolder().toStdString();
    // An empty folder stays empty; adding the separator would turn it into "/", the root.
    return folder.empty() ? std::string() : folder + "/";
}

BOOL RemoveFolderTree(const std::string& folder)
{
    std::string trimmed = folder;
    // A trailing separator would make the system resolve a link to its target, hiding from the
    // check below that the root is a link. The size test keeps a lone "/" from becoming empty.
    while (trimmed.size() > 1 && IsSeparator(trimmed.back()))
        trimmed.pop_back();
    const fs::path root(trimmed);
    if (!platform::IsListableRealFolder(root))
        return FALSE;
    platform::ClearFolderTree(root, platform::FolderTreeClear::FilesAndFolders);
    std::error_code ec;
    // Removes only an empty folder, so anything left over from the clearing makes this fail and
    // gives FALSE.
    return fs::remove(root, ec) && !ec ? TRUE : FALSE;
}

bool QixExists(const std::string& shapePath)
{
    // "a/b.shp" becomes "a/b.", to which "qix" is added.
    const std::string base = shapePath.size() >= 3 ? shapePath.substr(0, shapePath.size() - 3) : std::string();
    std::error_code ec;
    return fs::exists(fs::path(base + "qix"), ec);
}

} // namespace toolcommon
