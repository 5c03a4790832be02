// libFuzzer target of the viewer's DEM tiles: the input is one tile, asked
// for the heights at its first, middle and last pixel (found from its own
// tags) in both sample types, nearest and bilinear.

#include "platform/testing/fuzz_support.h"
#include "geodata/dem_tile_reader.h"

#include <tiffio.h>
#include <xtiffio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-dem-tile");
}

// (lat, lon) of pixel centres the tile claims; a point far away without the tags.
std::vector<std::pair<double, double>> QueryPoints(const std::string& path)
{
    std::vector<std::pair<double, double>> points{{35.5, 139.5}};
    TIFF* tif = XTIFFOpen(path.c_str(), "r");
    if (!tif)
        return points;
    std::uint32_t width = 0, height = 0;
    std::uint16_t scaleCount = 0, tieCount = 0;
    double* scale = nullptr;
    double* tie = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
        TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) && scale && scaleCount >= 2 &&
        TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) && tie && tieCount >= 5) {
        const std::array<std::pair<double, double>, 3> pixels{
            {{0.25, 0.25}, {width / 2.0 + 0.6, height / 2.0 + 0.3}, {width - 0.5, height - 0.5}}};
        for (const auto& [column, row] : pixels)
            points.emplace_back(tie[4] - row * scale[1], tie[3] + column * scale[0]);
    }
    XTIFFClose(tif);
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return true;
    }();
    (void)quiet;
    if (Folder().empty())
        return 0;
    const std::string path = Folder() + "/dem.tif";
    platform::testing::WriteFuzzFile(path, data, size);
    for (const auto& [lat, lon] : QueryPoints(path)) {
        for (const DemSampleType type : {DemSampleType::Float32, DemSampleType::Int16}) {
            for (const int interpolation : {0, 1})
                (void)ReadDemTileSample(path, lat, lon, type, interpolation);
        }
    }
    return 0;
}
