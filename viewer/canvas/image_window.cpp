#include "viewer/canvas/image_window.h"

#include "platform/handles.h"

#include <gdal.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace canvas {

namespace {

// Enough for a few full-screen windows; older ones are dropped first.
constexpr qsizetype kCacheBytes = 96 * 1024 * 1024;

struct Key {
    std::string path;
    qint64 size = 0;
    qint64 modified = 0;
    QRect dest;
    QRect visible;
    bool operator==(const Key&) const = default;
};

struct Entry {
    Key key;
    QImage image;
};

std::list<Entry>& Cache()
{
    static std::list<Entry> entries;
    return entries;
}

void Remember(const Key& key, const QImage& image)
{
    std::list<Entry>& cache = Cache();
    cache.push_front({key, image});
    qsizetype bytes = 0;
    for (auto it = cache.begin(); it != cache.end();) {
        bytes += it->image.sizeInBytes();
        if (bytes > kCacheBytes && it != cache.begin())
            it = cache.erase(it);
        else
            ++it;
    }
}

// What the whole-picture decoder shows the same way: three 8-bit bands of
// red, green and blue, or one 8-bit band of grey levels or palette indexes
// (their colours into `colours`); no packed bits, no inverted grey.
bool Servable(GDALDatasetH dataset, bool& rgb, QRgb (&colours)[256])
{
    const int bands = GDALGetRasterCount(dataset);
    if (bands != 3 && bands != 1)
        return false;
    for (int b = 1; b <= bands; ++b) {
        if (GDALGetRasterDataType(GDALGetRasterBand(dataset, b)) != GDT_Byte)
            return false;
    }
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    if (GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE")
        || GDALGetMetadataItem(dataset, "MINISWHITE", "IMAGE_STRUCTURE"))
        return false;
    const GDALColorInterp interp = GDALGetRasterColorInterpretation(first);
    rgb = bands == 3;
    if (rgb)
        return interp == GCI_RedBand;
    for (int i = 0; i < 256; ++i)
        colours[i] = qRgb(i, i, i);
    if (interp == GCI_GrayIndex)
        return true;
    GDALColorTableH table = GDALGetRasterColorTable(first);
    if (interp != GCI_PaletteIndex || !table)
        return false;
    const int count = std::min(GDALGetColorEntryCount(table), 256);
    for (int i = 0; i < 256; ++i) {
        GDALColorEntry entry{0, 0, 0, 255};
        if (i < count)
            GDALGetColorEntryAsRGB(table, i, &entry);
        colours[i] = qRgb(entry.c1, entry.c2, entry.c3);
    }
    return true;
}

} // namespace

std::optional<QImage> ImageWindow::Decode(const std::string& path, int directory, const QRect& dest,
                                          const QRect& visible)
{
    if (directory != 0 || dest.isEmpty() || visible.isEmpty() || !dest.contains(visible))
        return std::nullopt;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile())
        return std::nullopt;
    const Key key{path, info.size(), info.lastModified().toMSecsSinceEpoch(), dest, visible};
    std::list<Entry>& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().image;
        }
    }

    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    static const char* const kTiffOnly[] = {"GTiff", nullptr};
    platform::GdalDatasetKeeper dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kTiffOnly, nullptr, nullptr));
    if (!dataset)
        return std::nullopt;
    const int width = GDALGetRasterXSize(dataset.get());
    const int height = GDALGetRasterYSize(dataset.get());
    if (static_cast<long long>(width) * height < kMinPixels)
        return std::nullopt;
    bool rgb = false;
    QRgb colours[256];
    if (!Servable(dataset.get(), rgb, colours))
        return std::nullopt;

    // The picks of the painter's nearest-pixel stretch of the whole picture,
    // in its 16.16 fixed point: from the first visible pixel's position
    // rounded up, by a step truncated to 1/65536 of a source pixel. Colour
    // indexes on a stretch whose rows the device cuts go through the
    // painter's general path instead, which places each row on its own.
    const int w = visible.width();
    const int h = visible.height();
    const bool rowsAlone = !rgb && (visible.top() != dest.top() || visible.bottom() != dest.bottom());
    const auto picks = [](int first, int origin, int size, int length, int count, bool alone) {
        const double scale = static_cast<double>(size) / length;
        const auto step = static_cast<std::int64_t>(65536.0 * scale);
        const auto at = [&](int d) {
            return static_cast<std::int64_t>(std::ceil((d + 0.5 - origin) * scale * 65536.0)) - 1;
        };
        const std::int64_t start = at(first);
        std::vector<int> picked(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const std::int64_t position = alone ? at(first + k) : start + k * step;
            picked[static_cast<std::size_t>(k)] = static_cast<int>(std::clamp<std::int64_t>(position >> 16, 0, size - 1));
        }
        return picked;
    };
    const std::vector<int> columns = picks(visible.x(), dest.x(), width, dest.width(), w, false);
    const std::vector<int> rows = picks(visible.y(), dest.y(), height, dest.height(), h, rowsAlone);
    const int x0 = columns.front();
    const int span = columns.back() - x0 + 1;

    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const int bandCount = rgb ? 3 : 1;
    int bandMap[3] = {1, 2, 3};
    std::vector<unsigned char> line(static_cast<std::size_t>(span) * bandCount);
    CPLErr error = CE_None;
    int lastRow = -1;
    for (int j = 0; j < h && error == CE_None; ++j) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(j));
        const int row = rows[static_cast<std::size_t>(j)];
        if (row == lastRow) {
            std::memcpy(out, image.scanLine(j - 1), static_cast<std::size_t>(w) * sizeof(QRgb));
            continue;
        }
        lastRow = row;
        error = GDALDatasetRasterIO(dataset.get(), GF_Read, x0, row, span, 1, line.data(), span, 1, GDT_Byte,
                                    bandCount, bandMap, bandCount, 0, 1);
        for (int i = 0; i < w; ++i) {
            const unsigned char* p = line.data() + static_cast<std::size_t>(columns[static_cast<std::size_t>(i)] - x0)
                * bandCount;
            out[i] = rgb ? qRgb(p[0], p[1], p[2]) : colours[p[0]];
        }
    }
    if (error != CE_None)
        return std::nullopt;
    Remember(key, image);
    return image;
}

} // namespace canvas
