/*
 * Samples one height from a GeoTIFF elevation tile per call. The call opens the file, checks its
 * sample type, collects size, scale, tie point and no-data value in a layout, and turns the
 * position into fractional pixel coordinates. The nearest or bilinear sampler then fetches pixels
 * through a reader that decodes whole strips and keeps the last one for the next row. The no-data
 * tag must be registered with libtiff before the file is opened, or its value could not be looked
 * up by tag.
 */
#include "geodata/dem_tile_reader.h"

#include "platform/formats/tiff_no_data.h"
#include "platform/system/handles.h"
#include "geodata/elevation_settings.h"

#include <xtiffio.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The scales are model units per pixel and are non-zero in a layout that ReadLayout returns. An
// empty noData means the tag is absent or does not begin with a number.
struct TileLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double originX = 0; // model coordinates of the corner of pixel (0, 0)
    double originY = 0;
    double scaleX = 0;
    double scaleY = 0;
    std::optional<double> noData;
};

// libtiff does not know the no-data tag by itself; registered once for every
// TIFF opened afterwards, after whatever extender came before.
TIFFExtendProc previousExtender = nullptr;

// libtiff holds a single extender, so this one passes the call on; otherwise tags added by an
// extender registered earlier would be lost.
void ExtendWithNoDataTag(TIFF* tif)
{
    // With a pass count of 0 the value is fetched as a bare string pointer, without a length.
    static const TIFFFieldInfo fields[] = {
        {TIFFTAG_GDAL_NODATA, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
         const_cast<char*>("GDALNoDataValue")},
    };
    TIFFMergeFieldInfo(tif, fields, 1);
    if (previousExtender)
        previousExtender(tif);
}

void RegisterNoDataTag()
{
    // A second registration could hand this extender back as its own predecessor, and the chained
    // call would then never end.
    static std::once_flag once;
    std::call_once(once, [] { previousExtender = TIFFSetTagExtender(&ExtendWithNoDataTag); });
}

// Takes the leading number and ignores what follows it, so "-9999 m" gives -9999. from_chars reads
// a decimal point whatever the locale.
std::optional<double> ParseNoData(const char* text)
{
    if (!text)
        return std::nullopt;
    std::string_view view(text);
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end == view.data())
        return std::nullopt;
    return value;
}

// Tags the file omits take their TIFF defaults. A missing sample format therefore reads as
// unsigned integer, which matches neither accepted type.
bool HasSampleType(TIFF* tif, DemSampleType type)
{
    std::uint16_t bits = 0;
    std::uint16_t samples = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // The reader below addresses pixels by strip and by one value per column, so tiled and
    // multi-band images are refused.
    if (samples != 1 || TIFFIsTiled(tif))
        return false;
    if (type == DemSampleType::Float32)
        return bits == 32 && format == SAMPLEFORMAT_IEEEFP;
    return bits == 16 && format == SAMPLEFORMAT_INT;
}

// The scale and tie-point arrays belong to libtiff and last only while the file is open, so the
// needed values are copied out.
std::optional<TileLayout> ReadLayout(TIFF* tif)
{
    TileLayout layout;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width)
        || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
        return std::nullopt;
    std::uint16_t scaleCount = 0;
    double* scale = nullptr;
    std::uint16_t tieCount = 0;
    double* tie = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) || !scale || scaleCount < 2)
        return std::nullopt;
    if (!TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) || !tie || tieCount < 5)
        return std::nullopt;
    layout.scaleX = scale[0];
    layout.scaleY = scale[1];
    // A tie point is stored as raster i, j, k followed by model x, y, z, so x and y stand at 3 and
    // 4.
    layout.originX = tie[3];
    layout.originY = tie[4];
    // The position is later divided by both scales.
    if (layout.scaleX == 0 || layout.scaleY == 0)
        return std::nullopt;
    layout.noData = ParseNoData(platform::TiffNoDataText(tif));
    return layout;
}

// One scanline of samples as doubles, read through libtiff's buffer.
class ScanlineReader {
public:
    // Keeps a reference to the layout, which must outlive the reader. The buffer holds one row of
    // bytes; if libtiff reports no usable row size it stays empty, and Read then refuses every
    // request.
    ScanlineReader(TIFF* tif, DemSampleType type, const TileLayout& layout)
        : tif_(tif),
          type_(type),
          layout_(layout),
          buffer_(static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFScanlineSize(tif))))
    {
        std::uint32_t rows = 0;
        // Never zero, since ReadRow divides by it. Without the tag, the default is so large that
        // the whole image counts as strip 0.
        rowsPerStrip_ = TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows) && rows > 0 ? rows : 1;
    }

    // Samples `column` and `column + 1` (when `pair`) of `row`; false when
    // the row cannot be read.
    bool Read(std::uint32_t row, std::uint32_t column, bool pair, double& first, double& second)
    {
        // The last byte needed must lie inside the row: columns 9 and 10 of 16-bit samples need
        // (10 + 1) * 2 = 22 bytes.
        const std::size_t size = type_ == DemSampleType::Float32 ? 4 : 2;
        const std::size_t last = column + (pair ? 1 : 0);
        if (buffer_.empty() || (last + 1) * size > buffer_.size())
            return false;
        if (!ReadRow(row))
            return false;
        first = SampleAt(column);
        // Without a pair the second value repeats the first, which makes the edge pixel its own
        // right neighbour.
        second = pair ? SampleAt(column + 1) : first;
        return true;
    }

    bool IsNoData(double sample) const
    {
        if (std::isnan(sample))
            return true;
        if (!layout_.noData)
            return false;
        // The tag is decimal text parsed as a double, while samples are floats. A value such as
        // -32767.1 has no exact float, so both sides are rounded to float before comparing.
        if (type_ == DemSampleType::Float32)
            return static_cast<float>(sample) == static_cast<float>(*layout_.noData);
        return sample == *layout_.noData;
    }

private:
    // Whole strips: compressed strips of several rows cannot be entered at
    // any row by scanline reads.
    bool ReadRow(std::uint32_t row)
    {
        // With 8 rows per strip, row 19 is row 3 of strip 2. Bilinear's second row often falls in
        // the strip already loaded and costs no further decoding.
        const std::uint32_t strip = row / rowsPerStrip_;
        if (strip != loadedStrip_) {
            const tmsize_t size = TIFFStripSize(tif_);
            if (size <= 0)
                return false;
            strip_.resize(static_cast<std::size_t>(size));
            const tmsize_t got = TIFFReadEncodedStrip(tif_, strip, strip_.data(), size);
            if (got < 0)
                return false;
            // Shrunk to the bytes actually decoded, so that the check below rejects rows a short
            // strip does not contain.
            strip_.resize(static_cast<std::size_t>(got));
            loadedStrip_ = strip;
        }
        const std::size_t offset = static_cast<std::size_t>(row % rowsPerStrip_) * buffer_.size();
        if (offset + buffer_.size() > strip_.size())
            return false;
        std::memcpy(buffer_.data(), strip_.data() + offset, buffer_.size());
        return true;
    }

    double SampleAt(std::size_t index) const
    {
        if (type_ == DemSampleType::Float32) {
            float value = 0;
            // Copied rather than cast, because the byte buffer is not an array of floats and the
            // offset is only a byte position.
            std::memcpy(&value, buffer_.data() + index * 4, 4);
            return value;
        }
        std::int16_t value = 0;
        std::memcpy(&value, buffer_.data() + index * 2, 2);
        return value;
    }

    TIFF* tif_;
    DemSampleType type_;
    const TileLayout& layout_;
    std::vector<unsigned char> buffer_;
    std::uint32_t rowsPerStrip_ = 1;
    // No strip has this number, so the first read always loads one.
    std::uint32_t loadedStrip_ = UINT32_MAX;
    std::vector<unsigned char> strip_;
};

// Flooring comes before the range check, so a point at -0.2 becomes column -1 and is outside,
// where a plain cast would have put it in column 0.
double Nearest(ScanlineReader& reader, const TileLayout& layout, double fc, double fr)
{
    const double column = std::floor(fc);
    const double row = std::floor(fr);
    // Written as a negated condition so that NaN is rejected too, and placed before the casts,
    // which need values in range.
    if (!(column >= 0 && column < layout.width && row >= 0 && row < layout.height))
        return kNoElevation;
    double sample = 0;
    double unused = 0;
    if (!reader.Read(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), false, sample, unused))
        return kNoElevation;
    return reader.IsNoData(sample) ? kNoElevation : sample;
}

// Offsets are measured from the pixel's upper-left corner, not its centre. At column 10.25, row
// 4.5 the weights are 0.375 for the pixel, 0.125 right, 0.375 below and 0.125 below right; they
// always add up to 1.
double Bilinear(ScanlineReader& reader, const TileLayout& layout, double fc, double fr)
{
    if (!(fc >= 0 && fc < layout.width && fr >= 0 && fr < layout.height))
        return kNoElevation;
    const auto i = static_cast<std::uint32_t>(fc);
    const auto j = static_cast<std::uint32_t>(fr);
    const double dx = fc - i;
    const double dy = fr - j;
    const bool hasRight = i + 1 < layout.width;
    const bool hasBelow = j + 1 < layout.height;

    double a = 0, b = 0, c = 0, d = 0;
    if (!reader.Read(j, i, hasRight, a, b))
        return kNoElevation;
    if (hasBelow) {
        if (!reader.Read(j + 1, i, hasRight, c, d))
            return kNoElevation;
    } else {
        // In the last row the upper samples stand in for the missing ones, so the vertical offset
        // has no effect.
        c = a;
        d = b;
    }

    const double weights[4] = {(1 - dx) * (1 - dy), dx * (1 - dy), (1 - dx) * dy, dx * dy};
    const double samples[4] = {a, b, c, d};
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        // Must come before the no-data test: a point exactly on a pixel corner gives its
        // neighbours no weight, and a gap there must not void the result.
        if (weights[k] == 0)
            continue;
        if (reader.IsNoData(samples[k]))
            return kNoElevation;
        sum += weights[k] * samples[k];
    }
    return sum;
}

double ReadDemTileSampleOf(const std::string& path, double lat, double lon, DemSampleType type, int interpolation)
{
    RegisterNoDataTag();
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif || !HasSampleType(tif.get(), type))
        return kNoElevation;
    const std::optional<TileLayout> layout = ReadLayout(tif.get());
    if (!layout)
        return kNoElevation;
    // Rows run downward from the tie point.
    const double fc = (lon - layout->originX) / layout->scaleX;
    // Latitude falls as rows grow, hence the minus: with origin 36 and scale 0.25, latitude 35.5
    // gives -0.5 / -0.25 = row 2.
    const double fr = (lat - layout->originY) / -layout->scaleY;
    ScanlineReader reader(tif.get(), type, *layout);
    return interpolation < 1 ? Nearest(reader, *layout, fc, fr) : Bilinear(reader, *layout, fc, fr);
}

} // namespace

double ReadDemTileSample(const std::string& path, double lat, double lon, DemSampleType type, int interpolation)
{
    // A damaged header can ask for a scanline buffer that cannot be had.
    try {
        return ReadDemTileSampleOf(path, lat, lon, type, interpolation);
    } catch (const std::bad_alloc&) {
        // The caller gets the same answer as for an unreadable tile.
        return kNoElevation;
    }
}
