/*
 * Reads deep TIFF pages through GDAL and maps their samples linearly to 0..255.
 * ReadStretchedTiffDib opens the page and checks its depth, has FileStretches work out a scale and
 * an offset per band from the file's range, then converts line by line into the DibStream.
 * FileStretches opens its own datasets from the path, so a caller needs none at hand. Datasets are
 * held in keepers, so early returns need no explicit close.
 */
#include "viewer/canvas/stretched_tiff.h"

#include "DibLib/dib_stream.h"
#include "platform/system/handles.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// The handler goes on GDAL's per-thread stack, so these objects must end on the thread that made
// them and in reverse order, as nested scopes do.
QuietGdal::QuietGdal()
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

QuietGdal::~QuietGdal()
{
    CPLPopErrorHandler();
}

unsigned char SampleStretch::Apply(double value) const
{
    // Only NaN differs from itself; it has to leave before clamp, which would pass it on to
    // lround.
    if (!(value == value))
        return 0;
    const double level = std::clamp(value * scale + offset, 0.0, 255.0);
    return static_cast<unsigned char>(std::lround(level));
}

namespace {

bool BandRange(GDALRasterBandH band, bool exact, double (&range)[2])
{
    double mean = 0.0;
    double deviation = 0.0;
    // TRUE accepts approximate stored statistics, FALSE forbids a scan to make them; without
    // stored ones the range is computed below.
    if (GDALGetRasterStatistics(band, TRUE, FALSE, &range[0], &range[1], &mean, &deviation) == CE_None)
        return true;
    return GDALComputeRasterMinMax(band, exact ? FALSE : TRUE, range) == CE_None;
}

} // namespace

bool FileStretches(const std::string& path, int directory, int bands, SampleStretch* stretches)
{
    const QuietGdal quiet;
    const platform::GdalDatasetKeeper drawn(OpenStretchedTiffPage(path, directory));
    if (!drawn || bands < 1 || bands > 3 || GDALGetRasterCount(drawn.get()) < bands)
        return false;
    const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(drawn.get(), 1));
    const auto sameKind = [&](GDALDatasetH page) {
        return GDALGetRasterCount(page) == GDALGetRasterCount(drawn.get())
            && GDALGetRasterDataType(GDALGetRasterBand(page, 1)) == type
            && GDALGetRasterXSize(page) >= GDALGetRasterXSize(drawn.get())
            && GDALGetRasterYSize(page) >= GDALGetRasterYSize(drawn.get());
    };
    platform::GdalDatasetKeeper full;
    // Goes from the first page up to the one before the drawn page and stops at the first of the
    // same kind; an unlike page, such as a smaller thumbnail, is closed and the search goes on.
    // For directory 0 the loop does not run and the page gives its own range.
    for (int d = 0; d < directory && !full; ++d) {
        full.reset(OpenStretchedTiffPage(path, d));
        if (full && !sameKind(full.get()))
            full.reset();
    }
    GDALDatasetH page = full ? full.get() : drawn.get();
    const bool exact = static_cast<long long>(GDALGetRasterXSize(page)) * GDALGetRasterYSize(page) <= kExactPixels;
    for (int b = 0; b < bands; ++b) {
        double range[2] = {0.0, 0.0};
        if (!BandRange(GDALGetRasterBand(page, b + 1), exact, range))
            return false;
        // A constant band would divide by zero; it shows at the lowest level.
        const double span = range[1] > range[0] ? range[1] - range[0] : 0.1;
        // With a range of 1000 to 3550 the scale is 255 / 2550 = 0.1 and the offset -100, so 1000
        // becomes 0, 2000 becomes 100 and 3550 becomes 255.
        stretches[b].scale = 255.0 / span;
        stretches[b].offset = -range[0] * stretches[b].scale;
    }
    return true;
}

std::string StretchedTiffName(const std::string& path, int directory)
{
    // GDAL counts TIFF directories from 1, so directory 0 is asked for as GTIFF_DIR:1.
    return "GTIFF_DIR:" + std::to_string(directory + 1) + ":" + path;
}

GDALDatasetH OpenStretchedTiffPage(const std::string& path, int directory)
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    static const char* const kTiffOnly[] = {"GTiff", nullptr};
    return GDALOpenEx(StretchedTiffName(path, directory).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kTiffOnly,
                      nullptr, nullptr);
}

StretchedTiff ReadStretchedTiffDib(const std::string& path, int directory, DibStream* dib)
{
    if (!dib || directory < 0)
        return StretchedTiff::NotDeep;
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    const QuietGdal quiet;
    const platform::GdalDatasetKeeper dataset(GDALOpen(StretchedTiffName(path, directory).c_str(), GA_ReadOnly));
    if (!dataset || GDALGetRasterCount(dataset.get()) < 1)
        return StretchedTiff::NotDeep;
    const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(dataset.get(), 1));
    if (GDALGetDataTypeSizeBits(type) <= 8)
        return StretchedTiff::NotDeep;

    const int width = GDALGetRasterXSize(dataset.get());
    const int height = GDALGetRasterYSize(dataset.get());
    const int count = GDALGetRasterCount(dataset.get()) >= 3 ? 3 : 1;
    GDALRasterBandH bands[3] = {};
    SampleStretch stretches[3];
    for (int b = 0; b < count; ++b) {
        bands[b] = GDALGetRasterBand(dataset.get(), b + 1);
        if (!bands[b])
            return StretchedTiff::Unreadable;
    }
    // Comes before Create, so that a file whose range cannot be read leaves the DibStream as it
    // was.
    if (!FileStretches(path, directory, count, stretches))
        return StretchedTiff::Unreadable;
    if (width < 1 || height < 1 || !dib->Create(width, height, 24))
        return StretchedTiff::Unreadable;
    std::vector<double> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib->GetRowFromTop(y);
        for (int b = 0; b < count; ++b) {
            // GDAL converts the samples to double while reading, so one buffer serves the
            // different sample types.
            if (GDALRasterIO(bands[b], GF_Read, 0, y, width, 1, line.data(), width, 1, GDT_Float64, 0, 0) != CE_None)
                return StretchedTiff::Unreadable;
            // Rows are blue, green, red; grey fills all three.
            for (int x = 0; x < width; ++x) {
                const BYTE level = stretches[b].Apply(line[static_cast<std::size_t>(x)]);
                BYTE* pixel = row + 3 * static_cast<std::size_t>(x);
                // With three bands, band 0 (red) goes to byte 2 and band 2 (blue) to byte 0.
                if (count == 1)
                    pixel[0] = pixel[1] = pixel[2] = level;
                else
                    pixel[2 - b] = level;
            }
        }
    }
    return StretchedTiff::Read;
}
