// win_types.h first: its TRUE and FALSE must come before shapelib defines them as macros.
#include "platform/formats/shape_index.h"
#include "platform/system/win_types.h"

#include "platform/formats/shape_box_reader.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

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
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

void QuietError(const char*) {}

std::atomic<unsigned> g_tempCounter{0};

// A new file of our own beside `path` (O_EXCL, so it is never shared); the
// usual 0666 & ~umask mode then carries over to the renamed index.
std::string CreateTempBeside(const std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "_"
            + std::to_string(g_tempCounter.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}


// Deepest tree whose paths fit the placement key below (23 quadrant digits).
constexpr int kMaxIndexDepth = 24;

// The quad tree shapelib's SHPCreateTree, SHPTreeTrimExtraNodes and
// SHPWriteTree make, written byte for byte the same, but built from one
// placement key and id per record instead of a tree of nodes in memory:
// a deep tree of a million points took gigabytes that way, and four
// million ran out of address space. A record's node depends only on its
// box (the first of the four overlapping quadrants that holds it, level
// by level), so sorting the keys lays the records out in the order the
// tree is written.
class BoundedQuadTree {
public:
    BoundedQuadTree(SHPHandle shape, int maxDepth)
        : MaxDepth(maxDepth)
    {
        double rootMin[4] = {0, 0, 0, 0};
        double rootMax[4] = {0, 0, 0, 0};
        int count = 0;
        SHPGetInfo(shape, &count, nullptr, rootMin, rootMax);
        Root = Bounds{rootMin[0], rootMin[1], rootMax[0], rootMax[1]};
        Entries.reserve(static_cast<std::size_t>(std::max(count, 0)));
        ShapeBoxReader reader(shape);
        for (int id = 0; id < count; ++id) {
            ShapeBox box;
            if (reader.Read(id, box))
                Entries.push_back({Place(box), id});
        }
        std::sort(Entries.begin(), Entries.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.id < b.id;
        });
    }

    bool Write(const std::string& path, SAHooks& hooks)
    {
        SAFile file = hooks.FOpen(path.c_str(), "wb");
        if (!file)
            return false;
        Hooks = &hooks;
        File = file;
        Buffer.clear();
        const unsigned char head[8] = {'S', 'Q', 'T',
                                       static_cast<unsigned char>(std::endian::native == std::endian::big ? 2 : 1), 1,
                                       0, 0, 0};
        Append(head, sizeof head);
        AppendInt(static_cast<std::int32_t>(Entries.size()));
        AppendInt(MaxDepth);
        SubtreeSizes.clear();
        Node root = Resolve(Node{0, Entries.size(), 0, Root, 0});
        Measure(root);
        NextSize = 0;
        Emit(root);
        const bool flushed = Flush();
        return hooks.FClose(file) == 0 && flushed;
    }

private:
    struct Bounds {
        double xMin, yMin, xMax, yMax;
    };
    struct Entry {
        std::uint64_t key; // quadrant digits from the top, then the path length
        int id;
    };
    struct Node {
        std::size_t begin, end; // its records and its descendants' in Entries
        int level;
        Bounds bounds;
        std::uint64_t path; // its quadrant digits, placed as in Entry::key
    };

    static constexpr double kSplitRatio = 0.55; // shapelib's overlap of halves
    static constexpr int kLengthBits = 5;

    static void SplitBounds(const Bounds& in, Bounds& first, Bounds& second)
    {
        first = second = in;
        if (in.xMax - in.xMin > in.yMax - in.yMin) {
            const double range = in.xMax - in.xMin;
            first.xMax = in.xMin + range * kSplitRatio;
            second.xMin = in.xMax - range * kSplitRatio;
        } else {
            const double range = in.yMax - in.yMin;
            first.yMax = in.yMin + range * kSplitRatio;
            second.yMin = in.yMax - range * kSplitRatio;
        }
    }

    static void Quadrants(const Bounds& in, Bounds (&out)[4])
    {
        Bounds half1, half2;
        SplitBounds(in, half1, half2);
        SplitBounds(half1, out[0], out[1]);
        SplitBounds(half2, out[2], out[3]);
    }

    static bool Holds(const Bounds& b, const ShapeBox& box)
    {
        return !(box.xMin < b.xMin || box.xMax > b.xMax || box.yMin < b.yMin || box.yMax > b.yMax);
    }

    static int Digit(std::uint64_t key, int level) { return static_cast<int>(key >> (62 - 2 * level) & 3); }
    static int Length(std::uint64_t key) { return static_cast<int>(key & ((1u << kLengthBits) - 1)); }

    std::uint64_t Place(const ShapeBox& box) const
    {
        std::uint64_t key = 0;
        Bounds bounds = Root;
        int level = 0;
        for (int remaining = MaxDepth; remaining > 1; --remaining) {
            Bounds quadrants[4];
            Quadrants(bounds, quadrants);
            int q = 0;
            while (q < 4 && !Holds(quadrants[q], box))
                ++q;
            if (q == 4)
                break;
            key |= static_cast<std::uint64_t>(q) << (62 - 2 * level);
            bounds = quadrants[q];
            ++level;
        }
        return key | static_cast<std::uint64_t>(level);
    }

    // The end of the records kept in the node itself: their key is the
    // node's path, and they sort before the deeper ones.
    std::size_t OwnEnd(const Node& node) const
    {
        const std::uint64_t own = node.path | static_cast<std::uint64_t>(node.level);
        const auto it = std::partition_point(Entries.begin() + static_cast<std::ptrdiff_t>(node.begin),
                                             Entries.begin() + static_cast<std::ptrdiff_t>(node.end),
                                             [own](const Entry& e) { return e.key == own; });
        return static_cast<std::size_t>(it - Entries.begin());
    }

    // The children that hold records, in the order the trim leaves them:
    // an empty child's place is taken by the last one still there.
    std::vector<Node> RawChildren(const Node& node) const
    {
        std::size_t i = OwnEnd(node);
        if (i == node.end)
            return {};
        Bounds quadrants[4];
        Quadrants(node.bounds, quadrants);
        Node all[4];
        for (int q = 0; q < 4; ++q) {
            const std::size_t first = i;
            const auto it = std::partition_point(Entries.begin() + static_cast<std::ptrdiff_t>(i),
                                                 Entries.begin() + static_cast<std::ptrdiff_t>(node.end),
                                                 [&](const Entry& e) { return Digit(e.key, node.level) <= q; });
            i = static_cast<std::size_t>(it - Entries.begin());
            all[q] = Node{first, i, node.level + 1, quadrants[q],
                          node.path | static_cast<std::uint64_t>(q) << (62 - 2 * node.level)};
        }
        int order[4] = {0, 1, 2, 3};
        int n = 4;
        for (int k = 0; k < n;) {
            if (all[order[k]].begin == all[order[k]].end)
                order[k] = order[--n];
            else
                ++k;
        }
        std::vector<Node> children;
        for (int k = 0; k < n; ++k)
            children.push_back(all[order[k]]);
        return children;
    }

    std::vector<Node> Children(const Node& node) const
    {
        std::vector<Node> children = RawChildren(node);
        for (Node& child : children)
            child = Resolve(child);
        return children;
    }

    // A node with no records of its own and one child takes that child's
    // place (bounds, records and children), as the trim promotes it.
    Node Resolve(Node node) const
    {
        for (;;) {
            if (OwnEnd(node) != node.begin)
                return node;
            std::vector<Node> children = RawChildren(node);
            if (children.size() != 1)
                return node;
            node = children.front();
        }
    }

    static std::size_t RecordSize(std::size_t own) { return 44 + 4 * own; }

    // Bytes of the node's descendants, stored in the order Emit visits nodes.
    std::size_t Measure(const Node& node)
    {
        const std::size_t slot = SubtreeSizes.size();
        SubtreeSizes.push_back(0);
        std::size_t below = 0;
        for (const Node& child : Children(node))
            below += RecordSize(OwnEnd(child) - child.begin) + Measure(child);
        SubtreeSizes[slot] = below;
        return below;
    }

    void Emit(const Node& node)
    {
        const std::vector<Node> children = Children(node);
        const std::size_t ownEnd = OwnEnd(node);
        AppendInt(static_cast<std::int32_t>(SubtreeSizes[NextSize++]));
        AppendDouble(node.bounds.xMin);
        AppendDouble(node.bounds.yMin);
        AppendDouble(node.bounds.xMax);
        AppendDouble(node.bounds.yMax);
        AppendInt(static_cast<std::int32_t>(ownEnd - node.begin));
        for (std::size_t i = node.begin; i < ownEnd; ++i)
            AppendInt(Entries[i].id);
        AppendInt(static_cast<std::int32_t>(children.size()));
        for (const Node& child : children)
            Emit(child);
    }

    void Append(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        Buffer.insert(Buffer.end(), bytes, bytes + size);
        if (Buffer.size() >= (1u << 20))
            Flush();
    }
    void AppendInt(std::int32_t value) { Append(&value, sizeof value); }
    void AppendDouble(double value) { Append(&value, sizeof value); }

    bool Flush()
    {
        if (!Buffer.empty()) {
            const SAOffset wrote = Hooks->FWrite(Buffer.data(), Buffer.size(), 1, File);
            if (wrote != 1)
                WriteFailed = true;
            Buffer.clear();
        }
        return !WriteFailed;
    }

    int MaxDepth;
    Bounds Root{};
    std::vector<Entry> Entries;
    std::vector<std::size_t> SubtreeSizes;
    std::size_t NextSize = 0;
    SAHooks* Hooks = nullptr;
    SAFile File = nullptr;
    std::vector<unsigned char> Buffer;
    bool WriteFailed = false;
};

} // namespace

std::string ReplaceShapeExtension(const std::string& path, const std::string& extension)
{
    const std::size_t separator = path.find_last_of("/\\");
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
    fs::directory_iterator it(fs::path(folder.empty() ? "." : folder), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The stem must match exactly: only the extension's case may differ.
        if (entry.size() != name.size()
            || entry.compare(0, name.size() - std::strlen(extension), name, 0, name.size() - std::strlen(extension)) != 0
            || !EqualNoCase(entry, name))
            continue;
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            found.push_back(folder + entry);
    }
    return found;
}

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

namespace {

struct MemoryFile {
    std::vector<char> bytes;
    SAOffset position = 0;
};

MemoryFile* AsMemoryFile(SAFile file)
{
    return reinterpret_cast<MemoryFile*>(file);
}

SAFile MemoryOpen(const char* filename, const char* access)
{
    if (std::strpbrk(access, "wa+"))
        return nullptr;
    FILE* disk = std::fopen(filename, "rb");
    if (!disk)
        return nullptr;
    auto file = std::make_unique<MemoryFile>();
    char block[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, disk)) > 0)
        file->bytes.insert(file->bytes.end(), block, block + got);
    const bool failed = std::ferror(disk) != 0;
    std::fclose(disk);
    return failed ? nullptr : reinterpret_cast<SAFile>(file.release());
}

SAOffset MemoryRead(void* p, SAOffset size, SAOffset count, SAFile handle)
{
    MemoryFile* file = AsMemoryFile(handle);
    const SAOffset length = file->bytes.size();
    if (size == 0 || file->position >= length)
        return 0;
    const SAOffset whole = std::min(count, (length - file->position) / size);
    std::memcpy(p, file->bytes.data() + file->position, whole * size);
    file->position += whole * size;
    return whole;
}

SAOffset MemoryWrite(void*, SAOffset, SAOffset, SAFile)
{
    return 0;
}

SAOffset MemorySeek(SAFile handle, SAOffset offset, int whence)
{
    MemoryFile* file = AsMemoryFile(handle);
    // Offsets are unsigned: one back from the current place wraps round to it.
    const SAOffset base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = base + offset;
    return 0;
}

SAOffset MemoryTell(SAFile handle)
{
    return AsMemoryFile(handle)->position;
}

int MemoryFlush(SAFile)
{
    return 0;
}

int MemoryClose(SAFile handle)
{
    delete AsMemoryFile(handle);
    return 0;
}

} // namespace

SAHooks InMemoryReadHooks()
{
    SAHooks hooks = QuietShapeHooks();
    hooks.FOpen = MemoryOpen;
    hooks.FRead = MemoryRead;
    hooks.FWrite = MemoryWrite;
    hooks.FSeek = MemorySeek;
    hooks.FTell = MemoryTell;
    hooks.FFlush = MemoryFlush;
    hooks.FClose = MemoryClose;
    return hooks;
}

bool WriteShapeIndex(SHPHandle shape, const std::string& qixPath, int depth)
{
    if (!shape || qixPath.empty())
        return false;
    int count = 0;
    SHPGetInfo(shape, &count, nullptr, nullptr, nullptr);
    const int maxDepth = depth > 0 ? std::min(depth, kMaxIndexDepth) : ShapeIndexDepth(count);
    BoundedQuadTree tree(shape, maxDepth);

    const std::string temp = CreateTempBeside(qixPath);
    if (temp.empty())
        return false;
    // A cut index (a full disk, a size limit) is never put in place.
    ShapeWriteCheck check;
    const bool written = tree.Write(temp, *check.Hooks()) && !check.Failed();
    if (!written || std::rename(temp.c_str(), qixPath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

std::int32_t IndexNumber(const unsigned char* b, bool little)
{
    return static_cast<std::int32_t>(little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                                  std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24
                                            : std::uint32_t(b[3]) | std::uint32_t(b[2]) << 8 |
                                                  std::uint32_t(b[1]) << 16 | std::uint32_t(b[0]) << 24);
}

// A file read front to back in large blocks: the index check below only
// ever moves forward, and a seek per node (which drops a stream's buffer)
// was most of the time a layer took to open.
class ForwardReader {
public:
    explicit ForwardReader(std::FILE* file) : file_(file), block_(1 << 20) {}

    // The next `bytes` bytes (at most the block's size), null at the end.
    const unsigned char* Take(std::size_t bytes)
    {
        if (!Have(bytes))
            return nullptr;
        const unsigned char* p = block_.data() + at_;
        at_ += bytes;
        return p;
    }

    bool Skip(long long bytes)
    {
        while (bytes > 0) {
            if (!Have(1))
                return false;
            const std::size_t step = static_cast<std::size_t>(std::min<long long>(bytes, length_ - at_));
            at_ += step;
            bytes -= static_cast<long long>(step);
        }
        return true;
    }

private:
    bool Have(std::size_t bytes)
    {
        if (length_ - at_ >= bytes)
            return true;
        std::memmove(block_.data(), block_.data() + at_, length_ - at_);
        length_ -= at_;
        at_ = 0;
        length_ += std::fread(block_.data() + length_, 1, block_.size() - length_, file_);
        return length_ >= bytes;
    }

    std::FILE* file_;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;
    std::size_t length_ = 0;
};

} // namespace

// shapelib writes a 16-byte header ("SQT", the byte order: 1 little, 2 big
// endian, version 1, three reserved bytes, the shape count and the depth),
// then the nodes: each the byte size of its subtree below it, a box, a shape
// count, the shapes' record numbers and a subnode count (0 to 4), the
// subnodes following it. Searching trusts every part of it: it allocates
// each node's shapes as its count says, seeks past a node it misses by the
// node's subtree size, gives back the record numbers as they stand and gives
// up on a tree deeper than 33 levels. An index of a million copies of record
// 0 would find one feature, a size pointing off the file none.
bool IndexFitsRecords(const std::string& qixPath, int records)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(qixPath.c_str(), "rb"), &std::fclose);
    if (!file || records < 0 || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long long end = std::ftell(file.get());
    if (end < 16 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    ForwardReader reader(file.get());
    const unsigned char* header = reader.Take(16);
    if (!header || std::memcmp(header, "SQT", 3) != 0 || (header[3] != 1 && header[3] != 2) || header[4] != 1)
        return false;
    const bool little = header[3] == 1;
    if (IndexNumber(header + 8, little) != records)
        return false;
    constexpr std::size_t kDeepest = 33; // shapelib's search refuses more; it writes at most 24
    constexpr std::int32_t kIdsPerTake = 1 << 16;
    struct Level {
        std::int32_t pending; // nodes still to read at this level
        long long end;        // where the last of them must end, -1 for the root's level
    };
    std::vector<Level> levels{{1, -1}};
    std::vector<bool> indexed(static_cast<std::size_t>(records));
    long long unindexed = records;
    long long at = 16;
    while (!levels.empty()) {
        if (levels.back().pending == 0) {
            if (levels.back().end >= 0 && at != levels.back().end)
                return false;
            levels.pop_back();
            continue;
        }
        --levels.back().pending;
        const unsigned char* node = end - at < 44 ? nullptr : reader.Take(40);
        if (!node)
            return false;
        const long long below = static_cast<std::uint32_t>(IndexNumber(node, little));
        const std::int32_t shapes = IndexNumber(node + 36, little);
        if (shapes < 0 || shapes > (end - at - 44) / 4 || shapes > unindexed)
            return false;
        at += 40 + 4LL * shapes;
        unindexed -= shapes;
        for (std::int32_t done = 0; done < shapes;) {
            const std::int32_t take = std::min(shapes - done, kIdsPerTake);
            const unsigned char* ids = reader.Take(4 * static_cast<std::size_t>(take));
            if (!ids)
                return false;
            for (std::int32_t i = 0; i < take; ++i) {
                const std::int32_t id = IndexNumber(ids + 4 * i, little);
                if (id < 0 || id >= records || indexed[static_cast<std::size_t>(id)])
                    return false;
                indexed[static_cast<std::size_t>(id)] = true;
            }
            done += take;
        }
        const unsigned char* count = reader.Take(4);
        if (!count)
            return false;
        at += 4;
        const std::int32_t subnodes = IndexNumber(count, little);
        if (subnodes < 0 || subnodes > 4 || below > end - at || (subnodes == 0 && below != 0)
            || (subnodes > 0 && levels.size() >= kDeepest))
            return false;
        if (subnodes > 0)
            levels.push_back({subnodes, at + below});
    }
    // Both writers count the records they place: one left out would never be found.
    return unindexed == 0;
}

SHPTreeDiskHandle OpenCheckedShapeIndex(const std::string& qixPath, int records)
{
    if (!IndexFitsRecords(qixPath, records))
        return nullptr;
    SAHooks hooks = InMemoryReadHooks();
    return SHPOpenDiskTree(qixPath.c_str(), &hooks);
}

} // namespace platform
