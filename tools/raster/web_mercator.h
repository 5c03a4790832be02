#pragma once
// A finished geographic RGB tile resampled into Web Mercator (EPSG 3857) by
// inverse mapping: the size comes from the Mercator size of the tile's
// centre cell (truncated), each output pixel is traced back to degrees and
// sampled bilinearly (the last source column and row are copied), and the
// tile's bounds, size and code then describe the Mercator picture.
//
// Runs on a job's worker: the projection handle is the thread's own.

#include <cstdint>
#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace raster {

inline constexpr const char* kWebMercatorDefinition =
    "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
    "+nadgrids=@null +wktext  +no_defs";

// An elevation tile: where it lies and its grid. The reprojection reads and
// rewrites the bounds, size and code; the readers fill the rest.
struct DemTile {
    double west = 0, north = 0, east = 0, south = 0; // degrees, or metres once projected
    int width = 0;
    int height = 0;
    int epsg = 0;
    std::string meshCode;             // the reader's mesh code, at most 15 characters
    int lowX = 0, lowY = 0;           // grid limits of the source
    int highX = 0, highY = 0;
    int startX = 0, startY = 0;       // first filled cell of the source
};

struct MercatorExtent {
    double west = 0, north = 0, east = 0, south = 0; // metres
    double cellX = 0, cellY = 0;                     // degrees
    double mercatorCellX = 0, mercatorCellY = 0;     // metres at the centre
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// With a null projection handle the coordinates stay as they are (degrees):
// `toMercator` false takes Mercator metres back to degrees.
void ProjectPoint(bool toMercator, double& x, double& y);

// The extent and size step; the tile is not changed.
MercatorExtent ComputeMercatorExtent(const DemTile& tile);

// rgb: 3 bytes a cell, row-major, northern row first, tile.width x
// tile.height. Fills `projected` (W x H x 3, no padding, unreached pixels 0)
// and rewrites the tile. Progress (bar and text by id) only when a reporter
// is given. 0 when the size is not positive or the buffer cannot be had.
int ProjectToWebMercator(const std::vector<std::uint8_t>& rgb, DemTile& tile,
                         std::vector<std::uint8_t>& projected,
                         toolcommon::JobReporter* reporter = nullptr, int barId = 0, int textId = 0);

} // namespace raster
