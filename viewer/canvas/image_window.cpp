#include "viewer/canvas/image_window.h"

#include "DibLib/tiff_codec.h"
#include "platform/handles.h"
#include "platform/quiet_tiff.h"
#include "viewer/canvas/stretched_tiff.h"

#include <gdal.h>
#include <tiffio.h>
#include <xtiffio.h>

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
    int directory = 0;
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

// The facts of one TIFF directory that decide how the whole-picture
// decoder shows it, from libtiff as that decoder reads them.
struct TiffFacts {
    int width = 0;
    int height = 0;
    uint16_t bps = 1;
    uint16_t spp = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool tiled = false;
    QRgb colours[256] = {}; // of 8-bit grey and palette pages
};

bool ReadFacts(const std::string& path, int directory, TiffFacts& facts)
{
    const platform::QuietTiff quiet;
    const platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    // A directory past the last is not served: the decoders disagree on it.
    if (!tif || directory < 0 || static_cast<tdir_t>(directory) >= TIFFNumberOfDirectories(tif.get())
        || (directory > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(directory))))
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)
        || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    facts.width = static_cast<int>(width);
    facts.height = static_cast<int>(height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &facts.bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &facts.spp);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &facts.photometric))
        facts.photometric = PHOTOMETRIC_MINISBLACK;
    facts.tiled = TIFFIsTiled(tif.get()) != 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    // Both decoders have JPEG turn its luma and chroma into red, green and
    // blue; other YCbCr the whole decoder converts on its own.
    if (facts.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG)
        facts.photometric = PHOTOMETRIC_RGB;
    if (facts.bps != 8 || facts.spp != 1)
        return true;
    // The colour table as the whole-picture decoder builds it.
    if (facts.photometric == PHOTOMETRIC_MINISBLACK || facts.photometric == PHOTOMETRIC_MINISWHITE) {
        for (int i = 0; i < 256; ++i) {
            const int level = facts.photometric == PHOTOMETRIC_MINISWHITE ? 255 - i : i;
            facts.colours[i] = qRgb(level, level, level);
        }
    } else if (facts.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
            return false;
        bool wide = false;
        for (int i = 0; i < 256; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        const auto scale = [wide](uint16_t v) { return wide ? v * 255 / 65535 : static_cast<int>(v); };
        for (int i = 0; i < 256; ++i)
            facts.colours[i] = qRgb(scale(red[i]), scale(green[i]), scale(blue[i]));
    }
    return true;
}

// How a servable picture's samples become pixels, as the whole-picture
// decoder turns them: 8-bit red, green and blue; 8-bit indexes into the
// colour table; 16-bit and float grey in strips scaled by the fixed deep
// grey rule; any other samples wider than a byte stretched band by band
// from their smallest to their largest value.
enum class Samples { Rgb, Indexed, DeepGrey, Stretched };

struct Layout {
    Samples samples = Samples::Rgb;
    int bands = 1;                         // read per pixel: 1 or 3
    GDALDataType type = GDT_Byte;          // as read
    SampleStretch stretches[3];            // of Stretched
};

bool IsGrey(uint16_t photometric)
{
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// The stretches of the last deep pictures: finding a band's range reads
// every sample, which must not happen at each redraw.
struct StretchKey {
    std::string path;
    qint64 size = 0;
    qint64 modified = 0;
    int directory = 0;
    bool operator==(const StretchKey&) const = default;
};

struct StretchEntry {
    StretchKey key;
    SampleStretch stretches[3];
};

bool CachedStretches(const StretchKey& key, GDALDatasetH dataset, int bands, SampleStretch (&stretches)[3])
{
    static std::list<StretchEntry> entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->key == key) {
            entries.splice(entries.begin(), entries, it);
            std::copy(std::begin(it->stretches), std::end(it->stretches), stretches);
            return true;
        }
    }
    StretchEntry entry{key, {}};
    for (int b = 0; b < bands; ++b) {
        if (!BandStretch(GDALGetRasterBand(dataset, b + 1), &entry.stretches[b]))
            return false;
    }
    std::copy(std::begin(entry.stretches), std::end(entry.stretches), stretches);
    entries.push_front(entry);
    if (entries.size() > 16)
        entries.pop_back();
    return true;
}

bool Servable(const TiffFacts& facts, GDALDatasetH dataset, const StretchKey& key, Layout& layout)
{
    const int bands = GDALGetRasterCount(dataset);
    if (bands < 1 || GDALGetRasterXSize(dataset) != facts.width || GDALGetRasterYSize(dataset) != facts.height)
        return false;
    const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(dataset, 1));
    for (int b = 1; b <= std::min(bands, 3); ++b) {
        if (GDALGetRasterDataType(GDALGetRasterBand(dataset, b)) != type)
            return false;
    }
    layout.type = type;
    if (facts.bps == 8) {
        if (type != GDT_Byte)
            return false;
        if (facts.spp == 3 && bands == 3 && facts.photometric == PHOTOMETRIC_RGB) {
            layout.samples = Samples::Rgb;
            layout.bands = 3;
            return true;
        }
        layout.samples = Samples::Indexed;
        layout.bands = 1;
        return facts.spp == 1 && bands == 1 && (IsGrey(facts.photometric) || facts.photometric == PHOTOMETRIC_PALETTE);
    }
    if (facts.bps < 8 || GDALDataTypeIsComplex(type) || GDALGetDataTypeSizeBits(type) <= 8)
        return false;
    if ((facts.bps == 16 || facts.bps == 32) && IsGrey(facts.photometric) && !facts.tiled) {
        // The deep grey decoder takes the first sample's bits as unsigned
        // 16-bit or float, whatever the sample format says.
        layout.samples = Samples::DeepGrey;
        layout.bands = 1;
        return GDALGetDataTypeSizeBits(type) == facts.bps;
    }
    layout.samples = Samples::Stretched;
    layout.bands = bands >= 3 ? 3 : 1;
    return CachedStretches(key, dataset, layout.bands, layout.stretches);
}

// The pixels of one source row at the picked columns.
void PickRow(const Layout& layout, const TiffFacts& facts, const unsigned char* line, std::size_t bandBytes,
             const std::vector<int>& columns, int x0, QRgb* out)
{
    const std::size_t bytes = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(layout.type));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(columns[i] - x0);
        switch (layout.samples) {
        case Samples::Rgb: {
            const unsigned char* p = line + at * 3;
            out[i] = qRgb(p[0], p[1], p[2]);
            break;
        }
        case Samples::Indexed:
            out[i] = facts.colours[line[at]];
            break;
        case Samples::DeepGrey: {
            double value = 0.0;
            if (bytes == 2) {
                std::uint16_t sample = 0;
                std::memcpy(&sample, line + at * 2, 2);
                value = sample;
            } else {
                float sample = 0.0f;
                std::memcpy(&sample, line + at * 4, 4);
                value = sample;
            }
            const int level = DeepGreyLevel(value);
            out[i] = qRgb(level, level, level);
            break;
        }
        case Samples::Stretched: {
            int levels[3] = {};
            for (int b = 0; b < layout.bands; ++b) {
                double value = 0.0;
                std::memcpy(&value, line + b * bandBytes + at * sizeof(double), sizeof(double));
                levels[b] = layout.stretches[b].Apply(value);
            }
            out[i] = layout.bands == 1 ? qRgb(levels[0], levels[0], levels[0]) : qRgb(levels[0], levels[1], levels[2]);
            break;
        }
        }
    }
}

} // namespace

std::optional<QImage> ImageWindow::Decode(const std::string& path, int directory, const QRect& dest,
                                          const QRect& visible)
{
    if (directory < 0 || dest.isEmpty() || visible.isEmpty() || !dest.contains(visible))
        return std::nullopt;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile())
        return std::nullopt;
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const Key key{path, info.size(), modified, directory, dest, visible};
    std::list<Entry>& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().image;
        }
    }

    TiffFacts facts;
    if (!ReadFacts(path, directory, facts) || static_cast<long long>(facts.width) * facts.height < kMinPixels)
        return std::nullopt;
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    const QuietGdal quiet;
    static const char* const kTiffOnly[] = {"GTiff", nullptr};
    platform::GdalDatasetKeeper dataset(GDALOpenEx(StretchedTiffName(path, directory).c_str(),
                                                   GDAL_OF_RASTER | GDAL_OF_READONLY, kTiffOnly, nullptr, nullptr));
    if (!dataset)
        return std::nullopt;
    const int width = facts.width;
    const int height = facts.height;
    Layout layout;
    if (!Servable(facts, dataset.get(), StretchKey{path, info.size(), modified, directory}, layout))
        return std::nullopt;

    // The picks of the painter's nearest-pixel stretch of the whole picture,
    // in its 16.16 fixed point: from the first visible pixel's position
    // rounded up, by a step truncated to 1/65536 of a source pixel. Colour
    // indexes on a stretch whose rows the device cuts go through the
    // painter's general path instead, which places each row on its own.
    const int w = visible.width();
    const int h = visible.height();
    const bool rowsAlone = layout.samples == Samples::Indexed
        && (visible.top() != dest.top() || visible.bottom() != dest.bottom());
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
    // Bytes of the picked source row: interleaved bytes of 8-bit pictures,
    // the grey band as stored for deep grey, a run of doubles per band for
    // stretched ones.
    const GDALDataType readType = layout.samples == Samples::Stretched ? GDT_Float64 : layout.type;
    const std::size_t sampleBytes = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(readType));
    const std::size_t bandBytes = layout.samples == Samples::Stretched ? span * sampleBytes : sampleBytes;
    const std::size_t pixelBytes = layout.samples == Samples::Stretched ? sampleBytes : sampleBytes * layout.bands;
    int bandMap[3] = {1, 2, 3};
    std::vector<unsigned char> line(static_cast<std::size_t>(span) * sampleBytes * layout.bands);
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
        error = GDALDatasetRasterIO(dataset.get(), GF_Read, x0, row, span, 1, line.data(), span, 1, readType,
                                    layout.bands, bandMap, static_cast<int>(pixelBytes), 0,
                                    static_cast<int>(bandBytes));
        PickRow(layout, facts, line.data(), bandBytes, columns, x0, out);
    }
    if (error != CE_None)
        return std::nullopt;
    Remember(key, image);
    return image;
}

} // namespace canvas
