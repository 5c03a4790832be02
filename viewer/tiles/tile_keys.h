#pragma once
// Addressing of the Web Mercator tile pyramid shared by the web tile layers:
// at zoom z the world is 2^z x 2^z tiles of 256 pixels, column 0 at
// longitude -180, row 0 at the north edge. Keys are "column_row" texts; a
// folder key is the same of column / 10 and row / 10 (truncated toward
// zero), so that one cache folder holds at most 10 x 10 tiles.

#include <string>

namespace tiles {

inline constexpr int kTileSize = 256;
// Length of the equator in metres on the Web Mercator sphere.
inline constexpr double kEquatorLength = 40075016.68557844;

// The longitude/latitude box that a layer clamps a point to before it turns
// it into tile pixels.
struct LonLatClamp {
    double minLat;
    double maxLat;
    double minLon;
    double maxLon;
};
inline constexpr LonLatClamp kJapanClamp {-35.0, 74.0, -150.0, 150.0};
inline constexpr LonLatClamp kMercatorClamp {-85.05112878, 85.05112878, -180.0, 180.0};

// Pixels of the whole pyramid level (2^zoom x 256); zoom 0..30.
double MapSizeAt(int zoom);

// Global pixel column and row of a point, clamped into the level.
void LonLatToTilePixel(double lat, double lon, int zoom, const LonLatClamp& clamp, int* px, int* py);

// The same with the pixel row counted northwards from the equator, as
// services that number their rows from it do; every point south of the
// equator gives row pixel 0.
void LonLatToEquatorPixel(double lat, double lon, int zoom, int* px, int* py);

std::string TileKey(int column, int row);
std::string FolderKey(int column, int row);
// "column_row" as two decimal numbers; false for any other text.
bool ParseTileKey(const std::string& key, int* column, int* row);

// The z digits of a tile's quadkey, most significant bit first (0..3 each:
// the column's bit plus twice the row's).
std::string Quadkey(int column, int row, int zoom);

// A column moved by whole turns of the world into 0 .. 2^zoom - 1.
int WrapColumn(int column, int zoom);

// The address with every `from` in its host name replaced by `to`; scheme,
// user, port, path and query stay as they are, and so does a host given as
// an IPv4 or IPv6 address. Services that spread their tiles over numbered
// servers name the server in the host.
std::string ReplaceInHost(const std::string& url, const std::string& from, const std::string& to);

} // namespace tiles
