#include "viewer/canvas/image_window.h"

#include "DibLib/bitmap_info.h"
#include "DibLib/tiff_codec.h"
#include "platform/formats/quiet_tiff.h"
#include "platform/system/handles.h"
#include "viewer/canvas/stretched_tiff.h"

#include <gdal.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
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
    bool separate = false; // one plane per sample
    QRgb colours[256] = {}; // of 8-bit grey and palette pages
};

bool ReadFacts(TIFF* tif, int directory, TiffFacts& facts)
{
    // A directory past the last is not served: the decoders disagree on it.
    if (directory < 0 || static_cast<tdir_t>(directory) >= TIFFNumberOfDirectories(tif)
        || (directory > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(directory))))
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)
        || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    facts.width = static_cast<int>(width);
    facts.height = static_cast<int>(height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &facts.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &facts.spp);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &facts.photometric))
        facts.photometric = PHOTOMETRIC_MINISBLACK;
    facts.tiled = TIFFIsTiled(tif) != 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    facts.separate = planar == PLANARCONFIG_SEPARATE && facts.spp > 1;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Both decoders have JPEG turn its luma and chroma into red, green and
    // blue; other YCbCr the whole decoder converts on its own.
    if (facts.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && !facts.separate) {
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return false;
        facts.photometric = PHOTOMETRIC_RGB;
    }
    if (facts.bps != 8 || facts.spp != 1)
        return true;
    if (facts.photometric != PHOTOMETRIC_MINISBLACK && facts.photometric != PHOTOMETRIC_MINISWHITE
        && facts.photometric != PHOTOMETRIC_PALETTE)
        return true;
    // The colour table as the whole-picture decoder builds it.
    RGBQUAD table[256] = {};
    if (!TiffColourTable(tif, facts.bps, facts.photometric, table, 256))
        return false;
    for (int i = 0; i < 256; ++i)
        facts.colours[i] = qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    return true;
}

// How a servable picture's samples become pixels, as the whole-picture
// decoder turns them: 8-bit red, green and blue; 8-bit indexes into the
// colour table; 16-bit and float grey scaled by the fixed deep grey rule;
// any other samples wider than a byte stretched band by band by the file's
// range.
enum class Samples { Rgb, Indexed, DeepGrey, Stretched };

bool IsGrey(uint16_t photometric)
{
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

std::optional<Samples> SamplesOf(const TiffFacts& facts)
{
    if (facts.bps == 8) {
        if (facts.spp == 3 && facts.photometric == PHOTOMETRIC_RGB)
            return Samples::Rgb;
        if (facts.spp == 1 && (IsGrey(facts.photometric) || facts.photometric == PHOTOMETRIC_PALETTE))
            return Samples::Indexed;
        return std::nullopt;
    }
    if (facts.bps < 8)
        return std::nullopt;
    if ((facts.bps == 16 || facts.bps == 32) && IsGrey(facts.photometric))
        return Samples::DeepGrey;
    return Samples::Stretched;
}

// A picked source row: `samples` values per pixel of `sampleBytes` each,
// from `pixelStride` bytes apart (interleaved as stored), or, for the
// stretched kind, one run of doubles per band `bandBytes` apart.
struct Row {
    Samples samples = Samples::Rgb;
    const unsigned char* data = nullptr;
    std::size_t pixelStride = 0;
    std::size_t sampleBytes = 1;
    std::size_t bandBytes = 0;
    int bands = 1;
};

// The pixels of one source row at the picked columns.
void PickRow(const Row& row, const TiffFacts& facts, const SampleStretch* stretches,
             const std::vector<int>& columns, int x0, QRgb* out)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const unsigned char* p = row.data + static_cast<std::size_t>(columns[i] - x0) * row.pixelStride;
        switch (row.samples) {
        case Samples::Rgb:
            out[i] = qRgb(p[0], p[row.sampleBytes], p[2 * row.sampleBytes]);
            break;
        case Samples::Indexed:
            out[i] = facts.colours[p[0]];
            break;
        case Samples::DeepGrey: {
            // The deep grey decoder takes the first sample's bits as unsigned
            // 16-bit or float, whatever the sample format says.
            double value = 0.0;
            if (row.sampleBytes == 2) {
                std::uint16_t sample = 0;
                std::memcpy(&sample, p, 2);
                value = sample;
            } else {
                float sample = 0.0f;
                std::memcpy(&sample, p, 4);
                value = sample;
            }
            const int level = DeepGreyLevel(value);
            out[i] = qRgb(level, level, level);
            break;
        }
        case Samples::Stretched: {
            int levels[3] = {};
            for (int b = 0; b < row.bands; ++b) {
                double value = 0.0;
                std::memcpy(&value, p + b * row.bandBytes, sizeof(double));
                levels[b] = stretches[b].Apply(value);
            }
            out[i] = row.bands == 1 ? qRgb(levels[0], levels[0], levels[0]) : qRgb(levels[0], levels[1], levels[2]);
            break;
        }
        }
    }
}

// Rows of a page as stored, through libtiff: each strip or tile decoded
// once while the rows asked for (in rising order) still fall in it. Pages
// whose blocks would take too much memory are declined.
class TiffRows {
public:
    static constexpr std::size_t kMaxBytes = 256 * 1024 * 1024;

    TiffRows(TIFF* tif, const TiffFacts& facts, int samples)
        : m_tif(tif), m_facts(facts), m_samples(samples), m_sampleBytes(facts.bps / 8),
          m_planes(facts.separate ? samples : 1),
          m_blockPixel(facts.separate ? m_sampleBytes : static_cast<std::size_t>(facts.spp) * m_sampleBytes)
    {
    }

    bool Init()
    {
        if (m_facts.tiled) {
            uint32_t tw = 0;
            uint32_t th = 0;
            if (!TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &th) || tw == 0
                || th == 0)
                return false;
            m_blockWidth = tw;
            m_blockRows = th;
            m_blockBytes = static_cast<std::size_t>(std::max<tmsize_t>(TIFFTileSize(m_tif), 0));
        } else {
            uint32_t rows = static_cast<uint32_t>(m_facts.height);
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rows);
            m_blockWidth = static_cast<uint32_t>(m_facts.width);
            m_blockRows = std::clamp<uint32_t>(rows, 1, static_cast<uint32_t>(m_facts.height));
            m_blockBytes = static_cast<std::size_t>(std::max<tmsize_t>(TIFFStripSize(m_tif), 0));
        }
        // Declared sizes are the file's word: each is bounded before any
        // product of them is taken.
        m_rowBytes = m_blockWidth * m_blockPixel;
        if (m_blockBytes == 0 || m_blockBytes > kMaxBytes || m_rowBytes > kMaxBytes || m_blockRows > kMaxBytes)
            return false;
        const std::size_t across = (static_cast<std::size_t>(m_facts.width) + m_blockWidth - 1) / m_blockWidth;
        if (m_blockBytes < m_rowBytes * m_blockRows || across > kMaxBytes / m_blockBytes / m_planes)
            return false;
        // Plain strips whose pixels are kept as stored are read straight
        // from the file, only the part of each row that is picked from.
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
        m_direct = compression == COMPRESSION_NONE && !m_facts.tiled && !m_facts.separate
            && m_blockPixel == static_cast<std::size_t>(m_samples) * m_sampleBytes
            && (m_sampleBytes == 1 || !TIFFIsByteSwapped(m_tif)) && TIFFFileno(m_tif) >= 0;
        return true;
    }

    // Samples [0, samples) of pixels x0 .. x0 + span - 1 of the row,
    // interleaved into `out` (span * samples * sample bytes).
    bool Read(int row, int x0, int span, unsigned char* out)
    {
        if (m_direct)
            return ReadStored(row, x0, span, out);
        const auto blockRow = static_cast<uint32_t>(row) / m_blockRows;
        if (blockRow != m_blockRow) {
            // The buffers stay for the next row of blocks.
            for (auto& block : m_blocks)
                block.first = kNoBlock;
            m_blockRow = blockRow;
        }
        const std::size_t inBlock = (static_cast<uint32_t>(row) % m_blockRows) * m_rowBytes;
        const std::size_t outPixel = static_cast<std::size_t>(m_samples) * m_sampleBytes;
        int x = x0;
        while (x < x0 + span) {
            const uint32_t column = static_cast<uint32_t>(x) / m_blockWidth;
            const int end = static_cast<int>(
                std::min<std::int64_t>(x0 + span, (static_cast<std::int64_t>(column) + 1) * m_blockWidth));
            for (int plane = 0; plane < m_planes; ++plane) {
                const unsigned char* block = Block(row, column, plane);
                if (!block)
                    return false;
                const unsigned char* from = block + inBlock + (static_cast<std::size_t>(x) - column * m_blockWidth) * m_blockPixel;
                unsigned char* to = out + static_cast<std::size_t>(x - x0) * outPixel + plane * m_sampleBytes;
                const std::size_t take = m_facts.separate ? m_sampleBytes : outPixel;
                if (!m_facts.separate && take == m_blockPixel) {
                    std::memcpy(to, from, static_cast<std::size_t>(end - x) * take);
                } else {
                    for (int k = 0; k < end - x; ++k)
                        std::memcpy(to + k * outPixel, from + k * m_blockPixel, take);
                }
            }
            x = end;
        }
        return true;
    }

private:
    bool ReadStored(int row, int x0, int span, unsigned char* out)
    {
        const uint32_t strip = TIFFComputeStrip(m_tif, static_cast<uint32_t>(row), 0);
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(m_tif, strip, &error);
        if (error)
            return false;
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(m_tif, strip, &error);
        const uint64_t at = (static_cast<uint32_t>(row) % m_blockRows) * m_rowBytes + static_cast<uint64_t>(x0) * m_blockPixel;
        const std::size_t length = static_cast<std::size_t>(span) * m_blockPixel;
        if (error || at + length > bytes || offset > static_cast<uint64_t>(INT64_MAX) - at)
            return false;
        return pread(TIFFFileno(m_tif), out, length, static_cast<off_t>(offset + at)) == static_cast<ssize_t>(length);
    }

    const unsigned char* Block(int row, uint32_t column, int plane)
    {
        const uint32_t index = m_facts.tiled
            ? TIFFComputeTile(m_tif, column * m_blockWidth, static_cast<uint32_t>(row), 0, static_cast<uint16_t>(plane))
            : TIFFComputeStrip(m_tif, static_cast<uint32_t>(row), static_cast<uint16_t>(plane));
        auto free = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->first == index)
                return it->second.get();
            if (it->first == kNoBlock && free == m_blocks.end())
                free = it;
        }
        if (free == m_blocks.end()) {
            m_blocks.emplace_back(kNoBlock, std::make_unique_for_overwrite<unsigned char[]>(m_blockBytes));
            free = std::prev(m_blocks.end());
        }
        // A short last strip holds fewer rows; the rows asked for must be in it.
        const std::size_t needed = (static_cast<uint32_t>(row) % m_blockRows + 1) * m_rowBytes;
        const tmsize_t got = m_facts.tiled
            ? TIFFReadEncodedTile(m_tif, index, free->second.get(), static_cast<tmsize_t>(m_blockBytes))
            : TIFFReadEncodedStrip(m_tif, index, free->second.get(), static_cast<tmsize_t>(m_blockBytes));
        if (got < 0 || static_cast<std::size_t>(got) < needed)
            return nullptr;
        free->first = index;
        return free->second.get();
    }

    static constexpr uint32_t kNoBlock = UINT32_MAX;

    TIFF* m_tif;
    const TiffFacts& m_facts;
    int m_samples;
    std::size_t m_sampleBytes;
    int m_planes;
    std::size_t m_blockPixel; // bytes of a pixel in a block
    uint32_t m_blockWidth = 0;
    uint32_t m_blockRows = 0;
    std::size_t m_blockBytes = 0;
    std::size_t m_rowBytes = 0;
    uint32_t m_blockRow = UINT32_MAX;
    bool m_direct = false;
    std::vector<std::pair<uint32_t, std::unique_ptr<unsigned char[]>>> m_blocks;
};

// One page of one version of a file.
struct PageKey {
    std::string path;
    qint64 size = 0;
    qint64 modified = 0;
    int directory = 0;
    bool operator==(const PageKey&) const = default;
};

// Rows of the last pages decoded as stored (the kept samples of a run of
// pixels of each row), so that a pan or a return to a view reads only the
// rows and columns it has not read yet. At a far zoom a view picks a few
// rows of each block, which are all that is kept of it; the blocks
// themselves would not fit. Bounded in bytes, the rows least recently used
// dropped first.
class RowCache {
public:
    static constexpr std::size_t kMaxBytes = 128 * 1024 * 1024;

    // Reads `count` pixels of a row from pixel `x` into `out`.
    using Reader = std::function<bool(int row, int x, int count, unsigned char* out)>;

    // Starts the use of one page whose pixels are `pixelBytes` wide.
    void Begin(const PageKey& key, std::size_t pixelBytes)
    {
        ++m_stamp;
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.key == key; });
        if (it == m_pages.end()) {
            m_pages.push_front(Page{key, pixelBytes, {}});
        } else {
            m_pages.splice(m_pages.begin(), m_pages, it);
            // The same file read with other kept samples starts afresh.
            if (it->pixelBytes != pixelBytes) {
                Forget(*it);
                it->pixelBytes = pixelBytes;
            }
        }
    }

    // Pixels x0 .. x0 + span - 1 of a row of the page begun last, read
    // through `reader` where they are not kept; null when that fails.
    const unsigned char* Row(int row, int x0, int span, const Reader& reader)
    {
        Page& page = m_pages.front();
        const std::size_t pixel = page.pixelBytes;
        Segment& kept = page.rows[row];
        kept.stamp = m_stamp;
        const int end = x0 + span;
        const int keptEnd = kept.x0 + kept.width();
        const auto at = [&](int x) { return kept.bytes.data() + static_cast<std::size_t>(x - kept.x0) * pixel; };
        if (!kept.bytes.empty() && kept.x0 <= x0 && keptEnd >= end)
            return at(x0);
        m_bytes -= kept.bytes.size();
        bool read = false;
        if (kept.bytes.empty() || end < kept.x0 || x0 > keptEnd) {
            kept.x0 = x0;
            kept.pixel = pixel;
            kept.bytes.resize(static_cast<std::size_t>(span) * pixel);
            read = reader(row, x0, span, kept.bytes.data());
        } else {
            // Overlapping runs become one, the missing ends read.
            const int from = std::min(x0, kept.x0);
            const int to = std::max(end, keptEnd);
            std::vector<unsigned char> joined(static_cast<std::size_t>(to - from) * pixel);
            std::copy(kept.bytes.begin(), kept.bytes.end(),
                      joined.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(kept.x0 - from) * pixel));
            read = (from == kept.x0 || reader(row, from, kept.x0 - from, joined.data()))
                && (to == keptEnd
                    || reader(row, keptEnd, to - keptEnd,
                              joined.data() + static_cast<std::size_t>(keptEnd - from) * pixel));
            kept.bytes = std::move(joined);
            kept.x0 = from;
        }
        if (!read) {
            page.rows.erase(row);
            return nullptr;
        }
        m_bytes += kept.bytes.size();
        return at(x0);
    }

    // Drops the least recently used rows, of older pages first, until the
    // bound holds again.
    void Trim()
    {
        while (m_bytes > kMaxBytes && m_pages.size() > 1) {
            Forget(m_pages.back());
            m_pages.pop_back();
        }
        if (m_bytes <= kMaxBytes || m_pages.empty())
            return;
        Page& page = m_pages.front();
        std::vector<std::pair<unsigned, int>> ages;
        ages.reserve(page.rows.size());
        for (const auto& [row, segment] : page.rows)
            ages.emplace_back(segment.stamp, row);
        std::sort(ages.begin(), ages.end());
        for (const auto& [stamp, row] : ages) {
            if (m_bytes <= kMaxBytes)
                break;
            Drop(page, row);
        }
    }

private:
    struct Segment {
        int x0 = 0;
        std::size_t pixel = 1;
        unsigned stamp = 0;
        std::vector<unsigned char> bytes;
        int width() const { return static_cast<int>(bytes.size() / pixel); }
    };
    struct Page {
        PageKey key;
        std::size_t pixelBytes = 1;
        std::unordered_map<int, Segment> rows;
    };

    void Drop(Page& page, int row)
    {
        const auto it = page.rows.find(row);
        if (it == page.rows.end())
            return;
        m_bytes -= it->second.bytes.size();
        page.rows.erase(it);
    }

    void Forget(Page& page)
    {
        for (const auto& [row, segment] : page.rows)
            m_bytes -= segment.bytes.size();
        page.rows.clear();
    }

    std::list<Page> m_pages;
    std::size_t m_bytes = 0;
    unsigned m_stamp = 0;
};

RowCache& KeptRows()
{
    static RowCache rows;
    return rows;
}

// The stretches of the last deep pictures: finding a file's range may read
// many samples, which must not happen at each redraw.
struct StretchEntry {
    PageKey key;
    SampleStretch stretches[3];
};

bool CachedStretches(const PageKey& key, int bands, SampleStretch (&stretches)[3])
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
    if (!FileStretches(key.path, key.directory, bands, entry.stretches))
        return false;
    std::copy(std::begin(entry.stretches), std::end(entry.stretches), stretches);
    entries.push_front(entry);
    if (entries.size() > 16)
        entries.pop_back();
    return true;
}

// Rows of a page with samples wider than a byte, as the stretch reads them:
// through GDAL, each band as doubles.
class StretchedRows {
public:
    bool Open(const std::string& path, int directory, const TiffFacts& facts, const PageKey& key)
    {
        m_dataset.reset(OpenStretchedTiffPage(path, directory));
        if (!m_dataset)
            return false;
        GDALDatasetH dataset = m_dataset.get();
        const int bands = GDALGetRasterCount(dataset);
        if (bands < 1 || GDALGetRasterXSize(dataset) != facts.width || GDALGetRasterYSize(dataset) != facts.height)
            return false;
        const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(dataset, 1));
        if (GDALDataTypeIsComplex(type) || GDALGetDataTypeSizeBits(type) <= 8)
            return false;
        m_bands = bands >= 3 ? 3 : 1;
        return CachedStretches(key, m_bands, stretches);
    }

    int Bands() const { return m_bands; }

    bool Read(int row, int x0, int span, unsigned char* out)
    {
        int bandMap[3] = {1, 2, 3};
        return GDALDatasetRasterIO(m_dataset.get(), GF_Read, x0, row, span, 1, out, span, 1, GDT_Float64, m_bands,
                                   bandMap, sizeof(double), 0, static_cast<GSpacing>(span) * sizeof(double))
            == CE_None;
    }

    SampleStretch stretches[3];

private:
    platform::GdalDatasetKeeper m_dataset;
    int m_bands = 1;
};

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

    const platform::QuietTiff quietTiff;
    const QuietGdal quietGdal;
    const platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "rmO"));
    TiffFacts facts;
    if (!tif || !ReadFacts(tif.get(), directory, facts)
        || static_cast<long long>(facts.width) * facts.height < kMinPixels)
        return std::nullopt;
    const std::optional<Samples> samples = SamplesOf(facts);
    if (!samples)
        return std::nullopt;
    const int width = facts.width;
    const int height = facts.height;

    // The picks of the painter's nearest-pixel stretch of the whole picture,
    // in its 16.16 fixed point: from the first visible pixel's position
    // rounded up, by a step truncated to 1/65536 of a source pixel. Colour
    // indexes on a stretch whose rows the device cuts go through the
    // painter's general path instead, which places each row on its own.
    const int w = visible.width();
    const int h = visible.height();
    const bool rowsAlone = *samples == Samples::Indexed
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

    // Samples wider than a byte that are stretched are read through GDAL,
    // as the stretch of the whole picture reads them; the rest as stored.
    Row row;
    row.samples = *samples;
    std::optional<TiffRows> stored;
    std::optional<StretchedRows> stretched;
    if (*samples == Samples::Stretched) {
        stretched.emplace();
        if (!stretched->Open(path, directory, facts, PageKey{path, info.size(), modified, directory}))
            return std::nullopt;
        row.bands = stretched->Bands();
        row.sampleBytes = sizeof(double);
        row.pixelStride = sizeof(double);
        row.bandBytes = static_cast<std::size_t>(span) * sizeof(double);
    } else {
        const int kept = *samples == Samples::Rgb ? 3 : 1;
        stored.emplace(tif.get(), facts, kept);
        if (!stored->Init())
            return std::nullopt;
        row.sampleBytes = facts.bps / 8;
        row.pixelStride = row.sampleBytes * kept;
        KeptRows().Begin({path, info.size(), modified, directory}, row.pixelStride);
    }
    std::vector<unsigned char> line(stretched ? static_cast<std::size_t>(span) * row.pixelStride * row.bands : 0);
    const RowCache::Reader readStored = [&](int source, int x, int count, unsigned char* out) {
        return stored->Read(source, x, count, out);
    };
    static const SampleStretch kUnstretched[3];
    const SampleStretch* stretches = stretched ? stretched->stretches : kUnstretched;

    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    int lastRow = -1;
    for (int j = 0; j < h; ++j) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(j));
        const int source = rows[static_cast<std::size_t>(j)];
        if (source == lastRow) {
            std::memcpy(out, image.scanLine(j - 1), static_cast<std::size_t>(w) * sizeof(QRgb));
            continue;
        }
        lastRow = source;
        if (stretched) {
            if (!stretched->Read(source, x0, span, line.data()))
                return std::nullopt;
            row.data = line.data();
        } else {
            row.data = KeptRows().Row(source, x0, span, readStored);
            if (!row.data)
                return std::nullopt;
        }
        PickRow(row, facts, stretches, columns, x0, out);
    }
    if (stored)
        KeptRows().Trim();
    Remember(key, image);
    return image;
}

} // namespace canvas
