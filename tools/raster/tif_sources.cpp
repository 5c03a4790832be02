// The 16-bit GeoTIFF sources: SRTM tiles and ALOS DSM tiles with their masks.
#include "tools/raster/dem_sources.h"

#include "tools/common/tool_files.h"

#include "platform/system/handles.h"

#include <QFile>

#include <geo_normalize.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace raster {
namespace {

// Marks a cell without height; BuildReliefFromTif gives the builder the same value as noData.
constexpr std::int16_t kShortVoid = -32768;

// Opens a striped, one-sample TIFF of `bits` bits in `format`; null otherwise.
TIFF* OpenPlain(const QString& path, int bits, int format, std::uint32_t& width, std::uint32_t& height)
{
    // XTIFFOpen, unlike plain TIFFOpen, makes the GeoTIFF tags known, which ReadDsm needs for the
    // pixel scale and tie points.
    TIFF* tif = XTIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return nullptr;
    // bitsPerSample starts at 0, so a file lacking that tag can't match; the other two fall back
    // on the TIFF defaults.
    std::uint16_t bitsPerSample = 0, samples = 1, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool sized = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32. The scanline
    // test ensures that a row fills exactly width cells, the space the readers below set aside for
    // it.
    if (!sized || width == 0 || height == 0 || bitsPerSample != bits || samples != 1 || sampleFormat != format ||
        TIFFIsTiled(tif) || static_cast<std::uint64_t>(width) * height > static_cast<std::uint64_t>(kMaxGridCells) ||
        width > static_cast<std::uint32_t>(kMaxGridSide) * 10 || height > static_cast<std::uint32_t>(kMaxGridSide) * 10 ||
        TIFFScanlineSize(tif) != static_cast<tmsize_t>(width) * (bits / 8)) {
        XTIFFClose(tif);
        return nullptr;
    }
    return tif;
}

// Fills builder.tile and builder.shortGrid, rows in file order. After a return of 0 the tile or
// part of the grid may already be overwritten, so neither should be used.
int ReadDsm(ReliefBuilder& builder, const QString& path)
{
    std::uint32_t width = 0, height = 0;
    platform::TiffKeeper tif(OpenPlain(path, 16, SAMPLEFORMAT_INT, width, height));
    if (!tif)
        return 0;
    // libtiff keeps ownership of both arrays; they are valid only while tif is open and must not
    // be freed.
    double* scale = nullptr;
    double* tie = nullptr;
    std::uint16_t scaleCount = 0, tieCount = 0;
    // A tie point is six numbers, three for the raster position and three for the map position, so
    // indexes 3 and 4 are the map x and y.
    if (!TIFFGetField(tif.get(), TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) || scaleCount < 2 ||
        !TIFFGetField(tif.get(), TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) || tieCount < 6)
        return 0;
    DemTile& tile = builder.tile;
    tile = DemTile{};
    tile.width = static_cast<int>(width);
    tile.height = static_cast<int>(height);
    tile.west = tie[3];
    tile.north = tie[4];
    // With west 139 and 3600 columns of 1/3600 degree, east becomes 140. Rows run southward, so
    // the height is subtracted.
    tile.east = tile.west + width * scale[0];
    tile.south = tile.north - height * scale[1];
    // Without a finite place and a pixel size of some extent (after the
    // corner's rounding) the hillshade's slopes would divide by zero.
    constexpr double kLeastPixelSize = 1e-9; // degrees, a tenth of a millimetre
    const double cellX = (tile.east - tile.west) / width;
    const double cellY = (tile.north - tile.south) / height;
    // Negative sizes fail here too, so a tile that passes has east above west and north above
    // south.
    if (!std::isfinite(cellX) || !std::isfinite(cellY) || !(cellX >= kLeastPixelSize) || !(cellY >= kLeastPixelSize))
        return 0;
    {
        platform::GtifKeeper gtif(GTIFNew(tif.get()));
        GTIFDefn definition{};
        // Without a readable definition epsg keeps the default of DemTile. The inner block frees
        // the key handle while the file is still open.
        if (gtif && GTIFGetDefn(gtif.get(), &definition))
            tile.epsg = definition.GCS;
    }
    builder.shortGrid.assign(static_cast<std::size_t>(width) * height, 0);
    // Compressed strips have to be read in sequence, so the rows go from 0 upwards.
    for (std::uint32_t row = 0; row < height; ++row) {
        if (TIFFReadScanline(tif.get(), builder.shortGrid.data() + static_cast<std::size_t>(row) * width, row) < 0)
            return 0;
    }
    return 1;
}

} // namespace

// Without a mask, voids are inferred from the heights themselves, or from the end of the file's
// title.
int LoadTIFShort16(ReliefBuilder& builder, const QString& path)
{
    if (!ReadDsm(builder, path))
        return 0;
    std::vector<std::int16_t>& grid = builder.shortGrid;
    const auto filled = std::count(grid.begin(), grid.end(), static_cast<std::int16_t>(255));
    // More than 95 percent is needed: of 1000 cells, 951 holding 255 qualify and 950 don't. Cells
    // above 254 then become void, larger heights included, and the title rules are skipped.
    if (filled * 100 > static_cast<long long>(grid.size()) * 95) {
        for (std::int16_t& cell : grid)
            cell = cell > 254 ? kShortVoid : cell;
        return 1;
    }
    const std::string title = toolcommon::GetFileTitlePart(QFile::encodeName(path).toStdString());
    const std::string key = title.size() > 5 ? title.substr(title.size() - 5) : title;
    if (key == "19_03") {
        // Here voids turn into a real height, so none remain in the grid.
        std::replace(grid.begin(), grid.end(), kShortVoid, static_cast<std::int16_t>(179));
    } else if (key == "42_04" || key == "43_03" || key == "43_04" || key == "44_04" || key == "45_04") {
        // Zero counts as void here as well as negative heights.
        for (std::int16_t& cell : grid)
            cell = cell <= 0 ? kShortVoid : cell;
    }
    return 1;
}

// Voids come from the mask alone; the value and title rules of LoadTIFShort16 aren't applied.
int LoadTIFShort16WithMask(ReliefBuilder& builder, const QString& dsmPath, const QString& maskPath)
{
    if (!ReadDsm(builder, dsmPath))
        return 0;
    std::uint32_t width = 0, height = 0;
    platform::TiffKeeper mask(OpenPlain(maskPath, 8, SAMPLEFORMAT_UINT, width, height));
    // Equal sizes let one x and y address both the mask and the height grid.
    if (!mask || static_cast<int>(width) != builder.tile.width || static_cast<int>(height) != builder.tile.height)
        return 0;
    std::vector<std::uint8_t> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(mask.get(), row.data(), y) < 0)
            return 0;
        std::int16_t* cells = builder.shortGrid.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (row[x] == 3)
                cells[x] = kShortVoid;
        }
    }
    return 1;
}

// A non-empty maskPath selects the masked loader. FinishTifTile runs only once the grid has
// loaded.
int BuildReliefFromTif(ReliefBuilder& builder, const QString& tifPath, const QString& outputPath,
                       const QString& maskPath, const QString& demFolder, const QString& demPath)
{
    // ReadDsm resets the tile but not this field, so it can be set before loading.
    builder.noData = -32768.0;
    const bool alos = !maskPath.isEmpty();
    if (!(alos ? LoadTIFShort16WithMask(builder, tifPath, maskPath) : LoadTIFShort16(builder, tifPath)))
        return builder.Fail(alos ? QStringLiteral("ALOSファイルが読めません。LoadTIFShort16失敗。")
                                 : QStringLiteral("SRTMファイルが読めません。LoadTIFShort16失敗。"));
    return builder.FinishTifTile(demFolder, demPath, outputPath);
}

} // namespace raster
