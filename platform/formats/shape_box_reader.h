#pragma once
// Reads the x/y box of Shape records from their headers in the .shp file
// (a point's own position for point types), without reading the vertices:
// what the quad-tree build and the view filters need, at a cost that does
// not grow with the size of the shapes. Blocks of the file are kept, so
// records asked for in the order of their offsets cost one read per block.
//
// Works on an open handle and its own file (it seeks and reads through the
// handle's hooks, as shapelib does, so it never disturbs a later
// SHPReadObject). A record whose header cannot be read gives false.

#include <shapefil.h>

#include <cstdint>
#include <vector>

namespace platform {

struct ShapeBox {
    int type = SHPT_NULL; // the record's own shape type
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;

    // Closed intervals, as the index search compares node bounds.
    bool Meets(double left, double bottom, double right, double top) const
    {
        return xMax >= left && xMin <= right && yMax >= bottom && yMin <= top;
    }
};

class ShapeBoxReader {
public:
    explicit ShapeBoxReader(SHPHandle shape);

    // The box of record `id`; a null record has the zero box SHPReadObject
    // gives it. False when the id is out of range or the header is cut.
    // When the record is not in the kept block, `readAhead` bytes from its
    // offset are read (at least its header, at most a block).
    bool Read(int id, ShapeBox& box, std::size_t readAhead = kBlockSize);

    // Bytes of the records' header boxes (the most Read needs of a record).
    static constexpr std::size_t kHeaderBytes = 8 + 4 + 32;
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // Offset of the record in the .shp file (for ordering reads); 0 when
    // out of range.
    std::uint64_t Offset(int id) const;

private:
    bool Load(std::uint64_t offset, std::size_t length, std::size_t readAhead);

    SHPHandle Shape;
    std::vector<unsigned char> Block;
    std::uint64_t BlockStart = 0;
    std::size_t BlockLength = 0;
};

// The boxes of `ids`, in their order, read in the order of the file;
// readable[i] says whether box i could be read.
std::vector<ShapeBox> ReadShapeBoxes(SHPHandle shape, const std::vector<int>& ids, std::vector<char>& readable);

} // namespace platform
