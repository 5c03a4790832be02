/*
 * Decodes TIFF pages that can have see-through pixels into an ARGB32 picture. OpenPage sorts a
 * page into a kind, and Read turns its bands into pixels by the rule of that kind. IsMaskedTiff
 * needs only the kind and remembers the answer; DecodeWholeMaskedTiff opens the page itself,
 * reduces its size where needed and reads it, so neither has to be called before the other.
 */
#include "viewer/canvas/masked_raster.h"

#include "platform/system/handles.h"
#include "viewer/canvas/stretched_tiff.h"

#include <QFileInfo>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace canvas {

namespace {

enum class Kind { None, FloatGrey, Alpha };

// The kind stays None when the page cannot be opened or is not a masked one, and callers must test
// it before they use the dataset.
struct Page {
    platform::GdalDatasetKeeper dataset;
    Kind kind = Kind::None;
    int colourBands = 0; // before the alpha band: 1 grey, 3 colour
    int alphaBand = 0;   // 1-based; 0 none
    bool hasNoData = false;
    double noData = 0.0;
};

Page OpenPage(const std::string& path, int directory)
{
    Page page;
    if (directory < 0)
        return page;
    const QuietGdal quiet;
    page.dataset.reset(OpenStretchedTiffPage(path, directory));
    if (!page.dataset)
        return page;
    GDALDatasetH dataset = page.dataset.get();
    const int bands = GDALGetRasterCount(dataset);
    if (bands < 1 || GDALGetRasterXSize(dataset) < 1 || GDALGetRasterYSize(dataset) < 1)
        return page;
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    const GDALDataType type = GDALGetRasterDataType(first);
    // A float page counts as masked even without a no-data value, since its samples can still be
    // NaN.
    if (bands == 1 && (type == GDT_Float32 || type == GDT_Float64)) {
        page.kind = Kind::FloatGrey;
        page.colourBands = 1;
        int has = 0;
        page.noData = GDALGetRasterNoDataValue(first, &has);
        page.hasNoData = has != 0;
        return page;
    }
    GDALRasterBandH last = GDALGetRasterBand(dataset, bands);
    // Two bands are grey with alpha, four are three colours with alpha. Palette pages are left out
    // because their samples are indexes, not levels.
    if ((bands == 2 || bands == 4) && GDALGetRasterColorInterpretation(last) == GCI_AlphaBand
        && GDALGetRasterColorInterpretation(first) != GCI_PaletteIndex) {
        page.kind = Kind::Alpha;
        page.colourBands = bands - 1;
        page.alphaBand = bands;
    }
    return page;
}

// Size and time of change are part of the key, so a file that was rewritten misses its old entry
// and is examined again.
struct KindKey {
    std::string path;
    int directory = 0;
    qint64 size = 0;
    qint64 modified = 0;
    bool operator<(const KindKey& other) const
    {
        return std::tie(path, directory, size, modified)
            < std::tie(other.path, other.directory, other.size, other.modified);
    }
};

KindKey KeyOf(const std::string& path, int directory)
{
    const QFileInfo info(QString::fromStdString(path));
    return {path, directory, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// The whole of an opened masked page at outWidth x outHeight.
std::optional<QImage> Read(const std::string& path, int directory, const Page& page, int outWidth, int outHeight)
{
    GDALDatasetH dataset = page.dataset.get();
    const int width = GDALGetRasterXSize(dataset);
    const int height = GDALGetRasterYSize(dataset);
    SampleStretch stretches[3];
    // Byte samples show as they are; wider ones by the file's range.
    const bool bytes = GDALGetRasterDataType(GDALGetRasterBand(dataset, 1)) == GDT_Byte;
    // Ranges are asked for the colour bands only; alpha is scaled by its type further down.
    if (!bytes && !FileStretches(path, directory, page.colourBands, stretches))
        return std::nullopt;
    if (bytes) {
        for (SampleStretch& stretch : stretches)
            stretch = SampleStretch {1.0, 0.0};
    }
    const QuietGdal quiet;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // Nearest neighbour passes samples on unmixed. An average of valid and no-data samples would
    // equal neither and would get past the no-data test below as a false grey.
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = 0;
    extra.dfYOff = 0;
    extra.dfXSize = width;
    extra.dfYSize = height;
    const std::size_t count = static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight);
    // The planes hold the colour bands first and alpha last, which is why alpha is later found at
    // reads - 1.
    const int reads = page.colourBands + (page.alphaBand ? 1 : 0);
    std::vector<std::vector<double>> planes(static_cast<std::size_t>(reads));
    try {
        // Each plane takes 8 bytes per output pixel, so a big page can run out of memory here;
        // that ends in nullopt, not in an exception for the caller.
        for (std::vector<double>& plane : planes)
            plane.resize(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (int b = 0; b < reads; ++b) {
        const int band = b < page.colourBands ? b + 1 : page.alphaBand;
        if (GDALRasterIOEx(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, width, height,
                           planes[static_cast<std::size_t>(b)].data(), outWidth, outHeight, GDT_Float64, 0, 0, &extra)
            != CE_None)
            return std::nullopt;
    }
    // Alpha counts up to the largest value of its type: 65535 is opaque in 16 bits.
    const GDALDataType alphaType
        = page.alphaBand ? GDALGetRasterDataType(GDALGetRasterBand(dataset, page.alphaBand)) : GDT_Byte;
    // A 16-bit sample of 32768 becomes about 127.5 and is rounded to 128.
    const double alphaScale = alphaType == GDT_UInt16 ? 255.0 / 65535.0 : 1.0;
    QImage image(outWidth, outHeight, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < outHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * outWidth + x;
            const double first = planes[0][k];
            if (page.kind == Kind::FloatGrey) {
                // Zero is a fully transparent pixel. The test comes before Apply so that NaN,
                // infinity and no-data samples are never turned into a level.
                if (!std::isfinite(first) || (page.hasNoData && first == page.noData)) {
                    line[x] = 0;
                    continue;
                }
                const int level = stretches[0].Apply(first);
                line[x] = qRgb(level, level, level);
                continue;
            }
            const int alpha = std::clamp(
                static_cast<int>(std::lround(planes[static_cast<std::size_t>(reads - 1)][k] * alphaScale)), 0, 255);
            int levels[3];
            // Grey with alpha has one colour plane and one range, so index 0 serves red, green and
            // blue alike.
            for (int c = 0; c < 3; ++c)
                levels[c] = stretches[page.colourBands == 1 ? 0 : c].Apply(planes[static_cast<std::size_t>(page.colourBands == 1 ? 0 : c)][k]);
            line[x] = qRgba(levels[0], levels[1], levels[2], alpha);
        }
    }
    return image;
}

} // namespace

// Opening a page is the costly part, so the answer is kept by path, directory, size and time;
// asking again costs only a look at the file's details.
bool IsMaskedTiff(const std::string& path, int directory)
{
    static std::map<KindKey, bool> known;
    const KindKey key = KeyOf(path, directory);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    // Files come and go while the program runs; the list stays short.
    if (known.size() > 1024)
        known.clear();
    const bool masked = OpenPage(path, directory).kind != Kind::None;
    known.emplace(key, masked);
    return masked;
}

std::optional<QImage> DecodeWholeMaskedTiff(const std::string& path, int directory)
{
    const Page page = OpenPage(path, directory);
    if (page.kind == Kind::None)
        return std::nullopt;
    const int width = GDALGetRasterXSize(page.dataset.get());
    const int height = GDALGetRasterYSize(page.dataset.get());
    // The longer side sets the factor for both: at twice kMaxWholeSide it is 2 and each side is
    // halved, while a smaller page keeps 1.0 and is not enlarged.
    const double reduce = std::max(1.0, static_cast<double>(std::max(width, height)) / kMaxWholeSide);
    // A very narrow page could be reduced to a width of 0, for which there is no picture, so at
    // least one pixel remains.
    const int outWidth = std::max(1, static_cast<int>(width / reduce));
    const int outHeight = std::max(1, static_cast<int>(height / reduce));
    return Read(path, directory, page, outWidth, outHeight);
}

} // namespace canvas
