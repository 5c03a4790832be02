/*
 * Cuts a path into folder, name, title, extension or parent folder, and measures free disk space.
 * Each splitter first has Accept turn the raw pointer into a view of bounded length, then searches
 * it from the end with LastSeparator and LastDot. Both step through PreviousChar, the one place
 * where the encoding matters. Results leave through Store, which alone writes to the destination.
 * No state is kept between calls.
 */
#include "DibLib/path_helpers.h"

#include "platform/system/text_codec.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The start of the character before position `at` of `path`.
std::size_t PreviousChar(std::string_view path, std::size_t at, PathEncoding encoding)
{
    if (at == 0)
        return 0;
    if (encoding == PathEncoding::Utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them lands on the lead byte,
        // or on 0 if there is none.
        std::size_t p = at - 1;
        while (p > 0 && (static_cast<unsigned char>(path[p]) & 0xC0) == 0x80)
            --p;
        return p;
    }
    // CP932 cannot be read backwards: find character starts from the front.
    std::size_t start = 0;
    std::size_t p = 0;
    // For the bytes 61 95 5C and at = 3 the starts visited are 0 and 1, so the result is 1 and the
    // 5C is passed over.
    while (p < at) {
        start = p;
        // A lead byte at the very end counts as one byte, which keeps p within the path.
        p += platform::IsCp932LeadByte(static_cast<unsigned char>(path[p])) && p + 1 < path.size() ? 2 : 1;
    }
    return start;
}

// Position of the last separator before `end`, or npos.
std::size_t LastSeparator(std::string_view path, std::size_t end, PathEncoding encoding)
{
    std::size_t at = end;
    while (at > 0) {
        at = PreviousChar(path, at, encoding);
        if (IsSeparator(path[at]))
            return at;
    }
    return std::string_view::npos;
}

// Position of the last "." in [from, end), or npos.
std::size_t LastDot(std::string_view path, std::size_t from, std::size_t end, PathEncoding encoding)
{
    std::size_t at = end;
    // Callers pass the start of the file name as `from`, so the dot in "a.b/c" is not found.
    while (at > from) {
        at = PreviousChar(path, at, encoding);
        if (path[at] == '.')
            return at;
    }
    return std::string_view::npos;
}

// Sets `view` only on success. An empty path is accepted; callers that cannot use one test for it
// themselves.
bool Accept(const char* path, std::string_view& view)
{
    if (!path)
        return false;
    const std::size_t length = std::strlen(path);
    if (length >= kPathBufferBytes)
        return false;
    view = std::string_view(path, length);
    return true;
}

// Joins a and b in dst. The size test leaves room for the NUL, so the longest result is 259 bytes,
// and it comes before the first write. The copies use memcpy, so dst must not overlap the inputs.
int Store(char* dst, std::string_view a, std::string_view b = {})
{
    if (!dst || a.size() + b.size() >= kPathBufferBytes)
        return 0;
    if (!a.empty())
        std::memcpy(dst, a.data(), a.size());
    // A default view has a null data pointer, which memcpy must not be given.
    if (!b.empty())
        std::memcpy(dst + a.size(), b.data(), b.size());
    dst[a.size() + b.size()] = '\0';
    return 1;
}

// Gives path.size() when the path ends in a separator, which callers see as an empty name.
std::size_t NameStart(std::string_view path, PathEncoding encoding)
{
    const std::size_t sep = LastSeparator(path, path.size(), encoding);
    return sep == std::string_view::npos ? 0 : sep + 1;
}

} // namespace

int GetFolderPart(char* dst, const char* path, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p) || p.empty())
        return 0;
    const std::size_t sep = LastSeparator(p, p.size(), encoding);
    if (sep == std::string_view::npos)
        return 0;
    // Nothing precedes a separator in first place, and before[last] would index an empty view.
    if (sep == 0)
        return Store(dst, p.substr(0, 1));
    const std::string_view before = p.substr(0, sep);
    const std::size_t last = PreviousChar(p, sep, encoding);
    // "a//b.tif" leaves "a/", which is stored as it is; "a/b.tif" leaves "a" and gets a "/".
    if (IsSeparator(before[last]))
        return Store(dst, before);
    return Store(dst, before, "/");
}

int GetFileNamePart(char* dst, const char* path, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p) || p.empty())
        return 0;
    const std::string_view name = p.substr(NameStart(p, encoding));
    if (name.empty())
        return 0;
    return Store(dst, name);
}

int GetFileTitlePart(char* dst, const char* path, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p))
        return 0;
    const std::size_t start = NameStart(p, encoding);
    if (start == p.size())
        return 0;
    const std::size_t dot = LastDot(p, start, p.size(), encoding);
    if (dot == start)
        return 0;
    return Store(dst, p.substr(start, dot == std::string_view::npos ? p.size() - start : dot - start));
}

int GetExtensionPart(char* dst, const char* path, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p))
        return 0;
    const std::size_t start = NameStart(p, encoding);
    const std::size_t dot = LastDot(p, start, p.size(), encoding);
    // A name without a dot, or an empty path, stores "" and still returns 1.
    return Store(dst, dot == std::string_view::npos ? std::string_view() : p.substr(dot + 1));
}

int ReplaceExtension(char* dst, const char* path, const char* extension, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p) || !extension)
        return 0;
    const std::size_t start = NameStart(p, encoding);
    const std::size_t dot = LastDot(p, start, p.size(), encoding);
    // A name whose only dot comes first is replaced whole: "a/.x" with ".bmp" gives "a/.bmp".
    return Store(dst, p.substr(0, dot == std::string_view::npos ? p.size() : dot), extension);
}

int GetParentFolder(char* dst, const char* path, PathEncoding encoding)
{
    std::string_view p;
    if (!Accept(path, p) || p.empty())
        return 0;
    std::size_t end = p.size();
    const std::size_t last = PreviousChar(p, end, encoding);
    // Only one trailing separator is dropped: "/a/b/" is searched before index 4 and cut after
    // index 2, while "a/b//" gives "a/b/".
    if (IsSeparator(p[last]))
        end = last;
    const std::size_t sep = LastSeparator(p, end, encoding);
    if (sep == std::string_view::npos || sep == 0)
        return 0;
    return Store(dst, p.substr(0, sep + 1));
}

int GetDiskFreeMB(const char* root)
{
    if (!root || !*root)
        return 0;
    if (IsSeparator(root[0]) && root[1] == root[0])
        return 0;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(root, error);
    // An unknown size is reported as -1 converted to unsigned, which would otherwise be clamped to
    // INT_MAX below.
    if (error || space.available == static_cast<std::uintmax_t>(-1))
        return 0;
    const std::uintmax_t megabytes = space.available >> 20;
    return megabytes > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(megabytes);
}
