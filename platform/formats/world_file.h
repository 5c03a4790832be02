#pragma once
// The world file beside a georeferenced picture (.tfw, .jgw, .pgw, .bpw,
// .eww, .sdw …): six numbers, one a line, in the order pixel width, two
// rotations, pixel height (negative for north up), and the centre of the
// upper-left pixel. Every reader of the suite reads them here, as GDAL does:
// blank lines are skipped, a line's leading number counts (text after it is
// ignored, a comma before any point is the decimal mark), CRLF ends and a
// UTF-8 byte-order mark are allowed, and a line without a number reads 0.
//
// How it fails: a file that cannot be opened, or whose first six numbers hold
// one that is not finite (inf, nan, a value beyond double), is refused. A
// file with fewer than six numbers is read as far as it goes, the rest left
// 0; `count` says how many there were, and each caller decides whether that
// is enough.

#include <string>

namespace platform {

struct WorldFile {
    // A (pixel width), D, B (rotations), E (pixel height), C and F (centre of
    // the upper-left pixel), in file order.
    double values[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;

    bool Complete() const { return count == 6; }
    // Outer edges of a width x height picture without rotation: the corner is
    // half a pixel out from the first pixel's centre.
    void Extent(int width, int height, double* left, double* top, double* right, double* bottom) const;
};

// False when the file cannot be opened or holds a non-finite number.
bool ReadWorldFile(const std::string& path, WorldFile* world);

} // namespace platform
