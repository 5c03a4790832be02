/*
 * Finds the files that belong to a shapefile, whatever the case of their extension, and writes its
 * spatial index with shapelib. The lookups swap the extension of a path and then test the disk or
 * scan the folder. An index is built in memory, written to a temporary file beside its target and
 * renamed over it only when each write and the close succeeded. The write hooks report failures
 * through thread-local state, which is set up anew before each write.
 */
#include "platform/shape_index.h"

#include "platform/handles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay as they are.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// True with at least one capital and no small letter after the last dot: "SHP" is upper, "Shp" and
// "001" are not.
bool IsUpperExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    bool upper = false;
    for (std::size_t i = dot + 1; i < path.size(); ++i) {
        const char c = path[i];
        if (c >= 'a' && c <= 'z')
            return false;
        if (c >= 'A' && c <= 'Z')
            upper = true;
    }
    return upper;
}

bool IsFile(const std::string& path)
{
    // With an error code the check does not throw on a file system error; a path that cannot be
    // examined counts as no file.
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

void QuietError(const char*) {}

// shapelib's tree writer does not look at the results of its writes; these
// hooks remember a short write or a failed close so that a cut index (a full
// disk, a size limit) is never put in place.
thread_local bool t_indexWriteFailed = false;
// The hooks get no context argument, so the functions they pass on to are kept here. One copy per
// thread lets threads write indexes at the same time.
thread_local SAHooks t_defaultHooks;

SAOffset CheckedWrite(void* p, SAOffset size, SAOffset count, SAFile file)
{
    // As with fwrite, the result counts items, not bytes, so it is compared with count.
    const SAOffset written = t_defaultHooks.FWrite(p, size, count, file);
    if (written != count)
        t_indexWriteFailed = true;
    return written;
}

int CheckedClose(SAFile file)
{
    // Buffered data may reach the disk only at the close, so a full disk can first show here.
    const int result = t_defaultHooks.FClose(file);
    if (result != 0)
        t_indexWriteFailed = true;
    return result;
}

std::atomic<unsigned> g_tempCounter{0};

// A new file of our own beside `path` (O_EXCL, so it is never shared); the
// usual 0666 & ~umask mode then carries over to the renamed index.
std::string CreateTempBeside(const std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps processes apart, the counter the threads and calls within one.
        const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "_"
            + std::to_string(g_tempCounter.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        // Only a name already in use is worth another try; a missing folder or a lack of rights
        // would fail each time. The caller then gets an empty string.
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

std::string ReplaceShapeExtension(const std::string& path, const std::string& extension)
{
    const std::size_t separator = path.find_last_of("/\\");
    // A dot in a folder name is not an extension: "/a.b/roads" with "qix" becomes
    // "/a.b/roads.qix".
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t stem = dot != std::string::npos && dot >= nameStart ? dot : path.size();
    return path.substr(0, stem) + "." + extension;
}

std::vector<std::string> FindShapeSiblings(const std::string& path, const char* extension)
{
    std::vector<std::string> found;
    const std::string wanted = ReplaceShapeExtension(path, extension);
    const std::size_t separator = wanted.find_last_of('/');
    const std::string folder = separator == std::string::npos ? std::string() : wanted.substr(0, separator + 1);
    const std::string name = wanted.substr(folder.size());
    std::error_code ec;
    // A folder that cannot be opened sets ec, the loop does not start and the result is empty.
    fs::directory_iterator it(fs::path(folder.empty() ? "." : folder), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The stem must match exactly: only the extension's case may differ.
        if (entry.size() != name.size()
            || entry.compare(0, name.size() - std::strlen(extension), name, 0, name.size() - std::strlen(extension)) != 0
            || !EqualNoCase(entry, name))
            continue;
        // Kept apart from ec, so that one unreadable entry is skipped without ending the scan.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            found.push_back(folder + entry);
    }
    return found;
}

// Tries the preferred case, then the other, then a mixed one such as ".Dbf". When none exists, the
// preferred spelling is returned, so the path may name a file still to be created.
std::string ShapeSiblingPath(const std::string& path, const char* extension, SiblingCase newCase)
{
    std::string lower(extension);
    std::string upper(extension);
    for (char& c : lower)
        c = AsciiLower(c);
    for (char& c : upper)
        c = AsciiUpper(c);
    const bool upperFirst = newCase == SiblingCase::AsPath && IsUpperExtension(path);
    const std::string first = ReplaceShapeExtension(path, upperFirst ? upper : lower);
    if (IsFile(first))
        return first;
    const std::string second = ReplaceShapeExtension(path, upperFirst ? lower : upper);
    if (IsFile(second))
        return second;
    const std::vector<std::string> any = FindShapeSiblings(path, extension);
    return any.empty() ? first : any.front();
}

int ShapeIndexDepth(long long shapeCount)
{
    int depth = 2;
    // The limit is 24 shapes at depth 2, 56 at 3 and 120 at 4, so 100 shapes give depth 4. An
    // empty file gets 2, and 24 is the most.
    while ((8LL << depth) - 8 < shapeCount && depth < 24)
        ++depth;
    return depth;
}

SAHooks QuietShapeHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = QuietError;
    return hooks;
}

bool WriteShapeIndex(SHPHandle shape, const std::string& qixPath, int depth)
{
    if (!shape || qixPath.empty())
        return false;
    int count = 0;
    SHPGetInfo(shape, &count, nullptr, nullptr, nullptr);
    ShpTreeKeeper tree(SHPCreateTree(shape, 2, depth > 0 ? depth : ShapeIndexDepth(count), nullptr, nullptr));
    if (!tree)
        return false;
    SHPTreeTrimExtraNodes(tree.get());

    const std::string temp = CreateTempBeside(qixPath);
    if (temp.empty())
        return false;
    // Must come before the tree is written, as both checked hooks call through this copy.
    SASetupDefaultHooks(&t_defaultHooks);
    SAHooks hooks = t_defaultHooks;
    hooks.FWrite = CheckedWrite;
    hooks.FClose = CheckedClose;
    hooks.Error = QuietError;
    // A failure left from an earlier index on this thread would otherwise condemn this one.
    t_indexWriteFailed = false;
    const bool written = SHPWriteTreeLL(tree.get(), temp.c_str(), &hooks) != 0 && !t_indexWriteFailed;
    // The rename replaces an old index in one step. On failure the old index stays and the
    // temporary file is removed.
    if (!written || std::rename(temp.c_str(), qixPath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
