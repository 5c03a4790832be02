#include "viewer/canvas/stretched_tiff.h"

#include "DibLib/dib_stream.h"
#include "platform/handles.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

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
    if (!(value == value))
        return 0;
    const double level = std::clamp(value * scale + offset, 0.0, 255.0);
    return static_cast<unsigned char>(std::lround(level));
}

bool BandStretch(GDALRasterBandH band, SampleStretch* stretch)
{
    double range[2] = {0.0, 0.0};
    if (GDALComputeRasterMinMax(band, FALSE, range) != CE_None)
        return false;
    // A constant band would divide by zero; it shows at the lowest level.
    const double span = range[1] > range[0] ? range[1] - range[0] : 0.1;
    stretch->scale = 255.0 / span;
    stretch->offset = -range[0] * stretch->scale;
    return true;
}

std::string StretchedTiffName(const std::string& path, int directory)
{
    return "GTIFF_DIR:" + std::to_string(directory + 1) + ":" + path;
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
        if (!bands[b] || !BandStretch(bands[b], &stretches[b]))
            return StretchedTiff::Unreadable;
    }
    if (width < 1 || height < 1 || !dib->Create(width, height, 24))
        return StretchedTiff::Unreadable;
    std::vector<double> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib->GetRowFromTop(y);
        for (int b = 0; b < count; ++b) {
            if (GDALRasterIO(bands[b], GF_Read, 0, y, width, 1, line.data(), width, 1, GDT_Float64, 0, 0) != CE_None)
                return StretchedTiff::Unreadable;
            // Rows are blue, green, red; grey fills all three.
            for (int x = 0; x < width; ++x) {
                const BYTE level = stretches[b].Apply(line[static_cast<std::size_t>(x)]);
                BYTE* pixel = row + 3 * static_cast<std::size_t>(x);
                if (count == 1)
                    pixel[0] = pixel[1] = pixel[2] = level;
                else
                    pixel[2 - b] = level;
            }
        }
    }
    return StretchedTiff::Read;
}
