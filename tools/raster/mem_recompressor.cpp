/*
 * Compresses an RGB image or a bottom-up bitmap to ECW. Both Compress forms describe the image and
 * hand it to Run, whose writer takes this object as its source and asks for the picture line by
 * line through WriteReadLine. Whether `rgb_` is set decides which of the two layouts the lines
 * come from.
 */
#include "tools/raster/mem_recompressor.h"

#include "tools/common/job_reporter.h"

#include <QString>

#include <cstring>

namespace raster {

namespace {

// Holds what both Compress forms share; they add the position, cell size and coordinate system
// themselves.
platform::EcwFileInfo BaseInfo(int width, int height, int ratio)
{
    platform::EcwFileInfo info;
    info.width = width;
    info.height = height;
    info.bands = 3;
    info.compressionRatio = ratio;
    info.cellSizeUnits = 1;
    info.colourSpace = 4;
    info.cellType = 0;
    for (const char* name : {"Red", "Green", "Blue"})
        info.bandInfo.push_back({8, false, name});
    return info;
}

std::string EpsgText(int code)
{
    return "EPSG:" + std::to_string(code);
}

} // namespace

int CMemRecompressor::Compress(const std::vector<std::uint8_t>& image, const DemTile& tile,
                               const std::string& outputPath, int ratio)
{
    if (tile.width <= 0 || tile.height <= 0)
        return platform::kEcwInvalidParameter;
    // The cast comes first so the product is formed in size_t and not in int.
    if (image.size() < static_cast<std::size_t>(tile.width) * tile.height * 3)
        return platform::kEcwInvalidParameter;
    platform::EcwFileInfo info = BaseInfo(tile.width, tile.height, ratio);
    info.cellIncrementX = (tile.east - tile.west) / tile.width;
    // Negative for a north-up tile, as lines run south from the origin: north 36, south 35 and 500
    // lines give -0.002.
    info.cellIncrementY = (tile.south - tile.north) / tile.height;
    info.originX = tile.west;
    info.originY = tile.north;
    info.datum = info.projection = EpsgText(tile.epsg);
    // The pointer is borrowed for the length of Run. It is cleared afterwards so that a later call
    // of the other form reads `bits` and not a vector that may be gone.
    rgb_ = image.data();
    const int result = Run(info, outputPath);
    rgb_ = nullptr;
    return result;
}

int CMemRecompressor::Compress(int width, int height, const std::string& outputPath, int ratio)
{
    if (width <= 0 || height <= 0)
        return platform::kEcwInvalidParameter;
    platform::EcwFileInfo info = BaseInfo(width, height, ratio);
    if (georeferenced) {
        info.cellIncrementX = (east - west) / width;
        info.cellIncrementY = (south - north) / height;
        info.originX = west;
        info.originY = north;
    }
    info.datum = info.projection = epsg < 1001 ? std::string("RAW") : EpsgText(epsg);
    return Run(info, outputPath);
}

int CMemRecompressor::Run(const platform::EcwFileInfo& info, const std::string& outputPath)
{
    // Set before the write starts, because WriteReadLine and WriteStatus measure against them.
    width_ = info.width;
    height_ = info.height;
    return platform::MakeEcwWriter()->Write(info, outputPath, *this);
}

bool CMemRecompressor::WriteReadLine(int line, const std::vector<std::uint8_t*>& bands)
{
    if (line < 0 || line >= height_ || bands.size() < 3)
        return true;
    if (rgb_) {
        const std::uint8_t* row = rgb_ + static_cast<std::size_t>(line) * width_ * 3;
        for (int x = 0; x < width_; ++x)
            for (int b = 0; b < 3; ++b)
                bands[b][x] = row[x * 3 + b];
        return true;
    }
    if (!bits)
        return true;
    const std::size_t stride = ((static_cast<std::size_t>(bytesPerPixel) * 8 * width_ + 31) / 32) * 4;
    const std::uint8_t* row = bits + stride * static_cast<std::size_t>(height_ - line - 1);
    if (bytesPerPixel == 3) {
        for (int x = 0; x < width_; ++x)
            for (int b = 0; b < 3; ++b)
                bands[b][x] = row[x * 3 + b];
    } else if (bytesPerPixel == 1 && paletteSize == 256 && palette.size() >= 256 * 4) {
        for (int x = 0; x < width_; ++x) {
            // Palette entries are four bytes with red third and blue first, hence the reversed
            // order.
            const std::uint8_t* entry = &palette[static_cast<std::size_t>(row[x]) * 4];
            bands[0][x] = entry[2];
            bands[1][x] = entry[1];
            bands[2][x] = entry[0];
        }
    } else if (bytesPerPixel == 1 && paletteSize == 16) {
        std::memcpy(bands[0], row, static_cast<std::size_t>(width_));
        std::memset(bands[1], 0, static_cast<std::size_t>(width_));
        std::memset(bands[2], 0, static_cast<std::size_t>(width_));
    }
    return true;
}

void CMemRecompressor::WriteStatus(int line)
{
    if (height_ <= 0)
        return;
    // The product is formed in 64 bits, since a tall image times 100 can pass the int range.
    const int percent = static_cast<int>(static_cast<long long>(line) * 100 / height_);
    if (percent <= lastPercent)
        return;
    lastPercent = percent;
    if (!reporter)
        return;
    if (barId)
        reporter->SetPos(barId, percent + 1);
    if (textId)
        reporter->SetText(textId, QString::asprintf("変換状況： %d%% ECW圧縮中... ", percent + 1));
}

} // namespace raster
