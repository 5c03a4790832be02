/*
 * Fetches the boxes of shape records through the file hooks of an open handle, keeping one block
 * of the file to save reads. Read takes a record's offset and size from the handle's tables, has
 * Load bring its first bytes into the block and decodes them there. ReadShapeBoxes visits the ids
 * in file order so that neighbours share a block, yet returns the results in the caller's order.
 */
#include "platform/formats/shape_box_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace platform {

namespace {

constexpr std::size_t kRecordHeader = 8;
constexpr std::size_t kBoxRecord = ShapeBoxReader::kHeaderBytes;
// 28 bytes: record header, shape type, x and y.
constexpr std::size_t kPointRecord = kRecordHeader + 4 + 16;

double LittleDouble(const unsigned char* p)
{
    // Copied byte by byte because `p` need not be aligned for a double.
    unsigned char bytes[8];
    std::memcpy(bytes, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + 8);
    double value = 0.0;
    std::memcpy(&value, bytes, 8);
    return value;
}

int LittleInt(const unsigned char* p)
{
    return static_cast<int>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
                            | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsPointType(int type)
{
    return type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
}

} // namespace

ShapeBoxReader::ShapeBoxReader(SHPHandle shape)
    : Shape(shape)
{
}

std::uint64_t ShapeBoxReader::Offset(int id) const
{
    if (!Shape || id < 0 || id >= Shape->nRecords)
        return 0;
    return Shape->panRecOffset[id];
}

bool ShapeBoxReader::Load(std::uint64_t offset, std::size_t length, std::size_t readAhead)
{
    if (offset >= BlockStart && offset + length <= BlockStart + BlockLength)
        return true;
    // Relies on `length` being no more than kBlockSize; Read asks for 44 bytes at most.
    const std::size_t size = std::clamp(readAhead, length, kBlockSize);
    Block.resize(size);
    BlockStart = offset;
    // Zeroed before the seek, so a failed seek leaves an empty block and not old bytes under a new
    // offset.
    BlockLength = 0;
    if (Shape->sHooks.FSeek(Shape->fpSHP, static_cast<SAOffset>(offset), SEEK_SET) != 0)
        return false;
    BlockLength = static_cast<std::size_t>(Shape->sHooks.FRead(Block.data(), 1, size, Shape->fpSHP));
    // A short read near the end of the file is fine as long as the wanted bytes arrived.
    return length <= BlockLength;
}

bool ShapeBoxReader::Read(int id, ShapeBox& box, std::size_t readAhead)
{
    if (!Shape || !Shape->fpSHP || id < 0 || id >= Shape->nRecords)
        return false;
    const std::uint64_t offset = Shape->panRecOffset[id];
    const std::size_t recordLength = static_cast<std::size_t>(Shape->panRecSize[id]) + kRecordHeader;
    // Short records ask only for their own length (12 bytes for a null shape, 28 for a point), so
    // one at the very end of the file can still be read.
    if (recordLength < kRecordHeader + 4 || !Load(offset, std::min(recordLength, kBoxRecord), readAhead))
        return false;
    const unsigned char* record = Block.data() + (offset - BlockStart);
    const int type = LittleInt(record + kRecordHeader);
    if (type == SHPT_NULL) {
        box = ShapeBox{};
        return true;
    }
    box.type = type;
    const unsigned char* values = record + kRecordHeader + 4;
    if (IsPointType(type)) {
        if (recordLength < kPointRecord)
            return false;
        box.xMin = box.xMax = LittleDouble(values);
        box.yMin = box.yMax = LittleDouble(values + 8);
        return true;
    }
    if (recordLength < kBoxRecord)
        return false;
    box.xMin = LittleDouble(values);
    box.yMin = LittleDouble(values + 8);
    box.xMax = LittleDouble(values + 16);
    box.yMax = LittleDouble(values + 24);
    return true;
}

std::vector<ShapeBox> ReadShapeBoxes(SHPHandle shape, const std::vector<int>& ids, std::vector<char>& readable)
{
    ShapeBoxReader reader(shape);
    std::vector<std::size_t> order(ids.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Ids out of range have offset 0 and sort first; Read then refuses them and their flag stays
    // 0.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return reader.Offset(ids[a]) < reader.Offset(ids[b]); });
    std::vector<ShapeBox> boxes(ids.size());
    readable.assign(ids.size(), 0);
    // A read reaches only as far as the wanted headers that follow within a
    // block: the candidates of a view are often few and far apart.
    std::size_t last = 0;
    // With offsets 100, 300 and 90000, the first turn moves `last` to 300 and reads 300 + 44 - 100
    // = 244 bytes; the second is served from that block, and the third reads just 44. `last` never
    // moves back because the offsets ascend.
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t offset = reader.Offset(ids[order[k]]);
        last = std::max(last, k);
        while (last + 1 < order.size()
               && reader.Offset(ids[order[last + 1]]) + ShapeBoxReader::kHeaderBytes
                   <= offset + ShapeBoxReader::kBlockSize)
            ++last;
        const std::uint64_t reach = reader.Offset(ids[order[last]]) + ShapeBoxReader::kHeaderBytes - offset;
        readable[order[k]] = reader.Read(ids[order[k]], boxes[order[k]], static_cast<std::size_t>(reach));
    }
    return boxes;
}

} // namespace platform
