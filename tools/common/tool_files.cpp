#include "tools/common/tool_files.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace toolcommon {

namespace {

bool EndsWithNoCase(const std::string& name, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    if (name.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(name[name.size() - n + i]);
        const unsigned char b = static_cast<unsigned char>(ending[i]);
        // ASCII folding only: a byte of a multibyte character never equals
        // an ASCII letter, so UTF-8 names cannot match by accident.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

void FindFilesByExtension(const std::string& pattern, std::vector<std::string>& list,
                          const char* extension)
{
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
    return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace {

// Returns true when the whole tree is gone; keeps going past failures so
// that as much as possible is removed.
bool RemoveTreeBelow(const fs::path& folder)
{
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
    bool allRemoved = true;
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (!statusError && fs::is_directory(status) && !RemoveTreeBelow(entry.path()))
            allRemoved = false;
        // Files and links alike are unlinked; a link's target is never touched.
        std::error_code removeError;
        if (!fs::remove(entry.path(), removeError))
            allRemoved = false;
    }
    return allRemoved;
}

} // namespace

BOOL RemoveFolderTree(const std::string& folder)
{
    std::string trimmed = folder;
    while (trimmed.size() > 1 && IsSeparator(trimmed.back()))
        trimmed.pop_back();
    const fs::path root(trimmed);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(root, ec);
    if (ec || !fs::is_directory(status))
        return FALSE;
    {
        fs::directory_iterator probe(root, ec);
        if (ec)
            return FALSE;
    }
    RemoveTreeBelow(root);
    return fs::remove(root, ec) && !ec ? TRUE : FALSE;
}

bool QixExists(const std::string& shapePath)
{
    const std::string base = shapePath.size() >= 3 ? shapePath.substr(0, shapePath.size() - 3) : std::string();
    std::error_code ec;
    return fs::exists(fs::path(base + "qix"), ec);
}

} // namespace toolcommon
