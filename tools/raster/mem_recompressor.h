#pragma once
// Compresses an image held in memory to an ECW file through the platform's
// writer (platform/formats/ecw_writer.h): the file information is built here, the
// writer pulls the lines top row first and reports each line's status,
// which moves the lower progress bar and text of the job's dialog. One
// object per output file; the compression cannot be cancelled.
//
// Two image forms: the relief tile (top-down rows of red, green, blue, no
// padding) and a bitmap of the image library (bottom-up rows padded to 4
// bytes, 3 bytes a pixel or 1 with a palette), the latter described through
// the members below before Compress.

#include "platform/formats/ecw_writer.h"
#include "tools/raster/web_mercator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace raster {

class CMemRecompressor : public platform::EcwLineSource {
public:
    // The relief tile: `image` is tile.width x tile.height x 3 bytes.
    int Compress(const std::vector<std::uint8_t>& image, const DemTile& tile, const std::string& outputPath,
                 int ratio);
    // The bitmap form; the image members must be set.
    int Compress(int width, int height, const std::string& outputPath, int ratio);

    bool WriteReadLine(int line, const std::vector<std::uint8_t*>& bands) override;
    void WriteStatus(int line) override;

    // Reset by the caller before each file.
    int lastPercent = 0;
    toolcommon::JobReporter* reporter = nullptr;
    int barId = 0;  // 0: no bar
    int textId = 0; // 0: no text

    // The bitmap form's image.
    int bytesPerPixel = 3;
    const std::uint8_t* bits = nullptr;
    std::vector<std::uint8_t> palette; // 4 bytes an entry: blue, green, red, unused
    int paletteSize = 0;
    bool georeferenced = false;
    double west = 0, east = 0, north = 0, south = 0;
    int epsg = 0;

private:
    int Run(const platform::EcwFileInfo& info, const std::string& outputPath);

    int width_ = 0;
    int height_ = 0;
    const std::uint8_t* rgb_ = nullptr; // the relief form's rows, when set
};

} // namespace raster
