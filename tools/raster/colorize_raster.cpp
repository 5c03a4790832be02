/*
 * Turns a one-band GeoTIFF of 32-bit floats or 16-bit integers into a coloured GeoTIFF: full-size
 * RGB, RGB reduced four times each way, or a palette image of 256 or 16 entries. ColorizeRaster
 * validates the request and the source before it creates the output, then reads extent and NoData
 * into the context, which the later steps share. The reduced output averages blocks in
 * WriteReduced; the others run strip by strip or tile by tile through one colouring lambda. RGB
 * samples go through a ValueRamp prepared once, palette samples through PaletteIndex, whose
 * numbers must agree with the map from ClassColourMap. Georeferencing goes in after the pixels,
 * and a source without its own extent has its world file carried over.
 */
#include "tools/raster/colorize_raster.h"

#include "platform/formats/tiff_no_data.h"
#include "platform/system/handles.h"
#include "tools/common/job_reporter.h"
#include "tools/common/pack_bits.h"
#include "tools/common/tool_outputs.h"
#include "tools/raster/geotiff_output.h"

#include <QFile>

#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace raster {

namespace {

// Both limits are exclusive. A class at 64000 or more gives no colour to the values under it but
// still counts as a class at or below larger values; one at -64000 or less does not count as a
// lower class, though it can still be an upper one.
constexpr float kFloatTop = 64000.0f;
constexpr float kFloatBottom = -64000.0f;
// The same exclusive limits for 16-bit input: a class of 32767 is not used as an upper class, one
// of -32768 not as a lower one.
constexpr std::int32_t kShortTop = 32767;
constexpr std::int32_t kShortBottom = -32768;

// Also the colour of NaN, of NoData and of reduced cells without a single valid sample.
constexpr ValueColour kBelowAll{150, 150, 255};
// Starts at the highest class itself, not above it: with a top class of 100, the value 100 is
// already white.
constexpr ValueColour kAboveAll{255, 255, 255};
// What NoData cells are looked up as: below every class.
constexpr float kBelowEvery = -std::numeric_limits<float>::infinity();

// A value takes the colour of the nearest class above it, provided some class lies at or below it.
// With classes 100, 50 and 0, the value 60 gets the colour of 100, 50 also gets that of 100, 100
// gets white and -5 gets kBelowAll. The scan covers the whole table, so the order of the classes
// matters only between equal values.
template <typename Above, typename AtOrBelow>
ValueColour LookupIn(const ColorClassTable& classes, Above above, AtOrBelow atOrBelow)
{
    const ColorClass* lower = nullptr;
    const ColorClass* upper = nullptr;
    for (const auto& c : classes) {
        // The strict comparison keeps the first of several classes with the same value, here and
        // for the upper class; ValueRamp removes its duplicates to the same effect.
        if (atOrBelow(*c) && (!lower || c->value > lower->value))
            lower = c.get();
        if (above(*c) && (!upper || c->value < upper->value))
            upper = c.get();
    }
    // Tested before the upper class, so an empty table gives kBelowAll and not white.
    if (!lower)
        return kBelowAll;
    if (!upper)
        return kAboveAll;
    return {upper->red, upper->green, upper->blue};
}

// The palette entry of values below every class: the one after the
// classes, while the palette has room for it and for the white of 255.
std::size_t BelowAllEntry(std::size_t classes, std::size_t entries)
{
    // A result equal to `entries` means there is no room. With 16 entries, 14 classes give entry
    // 14 and leave 15 white; 15 classes give 16, so no entry is set aside.
    return classes + 1 < entries ? classes : entries;
}

// Class k of the table lands in palette entry k, the number PaletteIndex returns for it, so both
// must walk the table in the same order. The unused entries stay white, which is what index 255,
// or 15 in a 16-entry palette, shows for values above the classes.
TiffColourMap ClassColourMap(const ColorClassTable& classes, std::size_t entries)
{
    std::vector<ValueColour> colours;
    for (const auto& c : classes)
        colours.push_back({c->red, c->green, c->blue});
    if (BelowAllEntry(classes.size(), entries) < entries)
        colours.push_back(kBelowAll);
    return BuildTiffColourMap(colours, entries, 65535);
}

// Passes progress on only when the whole percentage rises, so a run with thousands of strips does
// not update the dialog for each one. A null reporter makes it silent.
struct Progress {
    toolcommon::JobReporter* reporter;
    int total;
    int shown = 0;
    void Report(int n)
    {
        if (!reporter)
            return;
        const int percent = toolcommon::ProgressPercent(n, total);
        // As `shown` starts at 0, a result of 0 percent is not displayed.
        if (percent <= shown)
            return;
        shown = percent;
        reporter->SetText(kColorizeStatusTextId,
                          QString::asprintf("変換状況: %d/%d %s...", n, total, "完了..."));
        reporter->SetPos(kColorizeProgressBarId, percent);
    }
};

} // namespace

// Prepares the lookup once so that it gives the same colours as LookupIn without scanning the
// table for each sample. `bottom` and `top` are the exclusive class limits; the smallest class
// above `bottom` decides what counts as below all, and the classes under `top` become the sorted
// upper classes.
ValueRamp::ValueRamp(const ColorClassTable* classes, float bottom, float top)
{
    if (!classes)
        return;
    for (const auto& c : *classes) {
        const float cv = static_cast<float>(c->value);
        // NaN stands for no lower class found yet. If it stays so, the comparisons with it fail
        // and every value comes out as kBelowAll.
        if (cv > bottom && (std::isnan(minLower_) || cv < minLower_))
            minLower_ = cv;
        if (cv < top)
            uppers_.push_back({cv, {c->red, c->green, c->blue}});
    }
    // The sort must be stable because the erase after it keeps the first of equal values, which is
    // then the one standing first in the table.
    std::stable_sort(uppers_.begin(), uppers_.end(), [](const Entry& a, const Entry& b) { return a.value < b.value; });
    uppers_.erase(std::unique(uppers_.begin(), uppers_.end(),
                              [](const Entry& a, const Entry& b) { return a.value == b.value; }),
                  uppers_.end());
    // Few enough classes fit the fixed arrays that ColourRow counts through; a longer table leaves
    // those unfilled and is searched sample by sample instead.
    counted_ = uppers_.size() <= kCountedClasses;
    if (!counted_)
        return;
    auto bytes = [](std::uint8_t* to, const ValueColour& c) {
        to[0] = static_cast<std::uint8_t>(c.red);
        to[1] = static_cast<std::uint8_t>(c.green);
        to[2] = static_cast<std::uint8_t>(c.blue);
    };
    // A comparison with NaN is false, so a threshold slot without a class could not raise a rank.
    std::fill(std::begin(thresholds_), std::end(thresholds_), std::numeric_limits<float>::quiet_NaN());
    // Rank 0 is below all, rank k + 1 the k-th upper class in rising order, and the rank after the
    // last class is above all. Upper classes 0, 50 and 100 therefore fill ranks 1 to 3, with white
    // at 4.
    bytes(rgbByRank_[0], kBelowAll);
    for (std::size_t k = 0; k < uppers_.size(); ++k) {
        thresholds_[k] = uppers_[k].value;
        bytes(rgbByRank_[k + 1], uppers_[k].colour);
    }
    bytes(rgbByRank_[uppers_.size() + 1], kAboveAll);
}

// Writes exactly `count` * 3 bytes to `rgb`. Both ways through it must give the colours of
// operator(), which serves as the plain form of the same lookup.
void ValueRamp::ColourRow(const float* values, std::size_t count, std::uint8_t* rgb) const
{
    if (!counted_) {
        for (std::size_t c = 0; c < count; ++c) {
            const ValueColour colour = (*this)(values[c]);
            rgb[c * 3] = static_cast<std::uint8_t>(colour.red);
            rgb[c * 3 + 1] = static_cast<std::uint8_t>(colour.green);
            rgb[c * 3 + 2] = static_cast<std::uint8_t>(colour.blue);
        }
        return;
    }
    // Ranks in whole chunks, one threshold at a time over the chunk: fixed
    // trip counts let the comparisons vectorise across samples, and the
    // chunk stays in cache. The tail of the last chunk is padding.
    constexpr std::size_t kChunk = 512;
    // Samples are copied into an aligned local buffer, so `values` itself needs no special
    // alignment.
    alignas(64) float v[kChunk];
    alignas(64) std::int32_t ranks[kChunk];
    const std::size_t used = uppers_.size();
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = std::min(kChunk, count - start);
        std::memcpy(v, values + start, n * sizeof(float));
        // The padding only gives the fixed-length loops defined values to compare; ranks past n
        // are not written out.
        std::fill(v + n, v + kChunk, 0.0f);
        // The number of upper classes at or below the value is the upper
        // bound's position; below every lower class (or NaN) is rank 0.
        for (std::size_t c = 0; c < kChunk; ++c)
            ranks[c] = 1;
        // Ranks start at 1 and gain one for each threshold reached. With upper classes 0, 50 and
        // 100, the value 60 passes two and ends at 3, the colour of 100; the value 100 passes
        // three and ends at 4, white.
        for (std::size_t k = 0; k < used; ++k) {
            const float t = thresholds_[k];
            for (std::size_t c = 0; c < kChunk; ++c)
                ranks[c] += v[c] >= t ? 1 : 0;
        }
        const float floor = minLower_;
        // Written as a positive test so that NaN, for which it is false, falls to rank 0 along
        // with the values under the lowest class.
        for (std::size_t c = 0; c < kChunk; ++c)
            ranks[c] = v[c] >= floor ? ranks[c] : 0;
        std::uint8_t* out = rgb + start * 3;
        // Four bytes a sample, the fourth overwritten by the next; the row's
        // last sample writes three so nothing past it is touched.
        const std::size_t whole = start + n == count ? n - 1 : n;
        for (std::size_t c = 0; c < whole; ++c)
            std::memcpy(out + c * 3, rgbByRank_[ranks[c]], 4);
        if (whole < n)
            std::memcpy(out + whole * 3, rgbByRank_[ranks[whole]], 3);
    }
}

// The upper bound is the first class strictly greater than v, so a value equal to a class moves on
// to the next one: with 0, 50 and 100, the value 50 takes the colour of 100.
ValueColour ValueRamp::operator()(float v) const
{
    if (!(v >= minLower_)) // also NaN
        return kBelowAll;
    const auto it = std::upper_bound(uppers_.begin(), uppers_.end(), v,
                                     [](float value, const Entry& e) { return value < e.value; });
    return it == uppers_.end() ? kAboveAll : it->colour;
}

// Looks one value up directly in the table; WriteReduced uses it for its block means. A NaN
// satisfies neither test and so ends as kBelowAll.
ValueColour ColorizeContext::LookupValueColor(float value) const
{
    if (!classes)
        return kBelowAll;
    auto above = [value](const ColorClass& c) {
        const float cv = static_cast<float>(c.value);
        return cv > value && cv < kFloatTop;
    };
    auto atOrBelow = [value](const ColorClass& c) {
        const float cv = static_cast<float>(c.value);
        return cv > kFloatBottom && cv <= value;
    };
    return LookupIn(*classes, above, atOrBelow);
}

// Compares as 32-bit integers, so class values outside the 16-bit range keep their true order
// against the sample.
ValueColour ColorizeContext::LookupValueColor(std::int16_t value) const
{
    if (!classes)
        return kBelowAll;
    auto above = [value](const ColorClass& c) { return c.value > value && c.value < kShortTop; };
    auto atOrBelow = [value](const ColorClass& c) { return c.value > kShortBottom && c.value <= value; };
    return LookupIn(*classes, above, atOrBelow);
}

// Relies on the table running from high to low: the last class above the value wins, which is then
// the nearest one. With 100, 50 and 0, the value 60 gives 0 and 20 gives 1. No class above leaves
// 255, white in a 256-entry palette unless the classes fill it; the 4-bit writer cuts it to 15.
int ColorizeContext::PaletteIndex(float value, std::size_t entries) const
{
    int index = 255;
    if (!classes)
        return index;
    bool lower = false;
    for (std::size_t k = 0; k < classes->size(); ++k) {
        const float cv = static_cast<float>((*classes)[k]->value);
        if (cv > value && cv < kFloatTop)
            index = static_cast<int>(k);
        lower = lower || (cv > kFloatBottom && cv <= value);
    }
    const std::size_t below = BelowAllEntry(classes->size(), entries);
    // A value below every class also matched the lowest class in the loop, so -5 with classes 100,
    // 50 and 0 comes here as 2 and is moved to 3, the below-all entry. Without room for that entry
    // it keeps the lowest class's index.
    return lower || below >= entries ? index : static_cast<int>(below);
}

// The same choice for 16-bit samples with their own limits; a change to one overload has to be
// made in the other as well, or NoData cells, which go through the float one, would disagree with
// their neighbours.
int ColorizeContext::PaletteIndex(std::int16_t value, std::size_t entries) const
{
    int index = 255;
    if (!classes)
        return index;
    bool lower = false;
    for (std::size_t k = 0; k < classes->size(); ++k) {
        const std::int32_t cv = (*classes)[k]->value;
        if (cv > value && cv < kShortTop)
            index = static_cast<int>(k);
        lower = lower || (cv > kShortBottom && cv <= value);
    }
    const std::size_t below = BelowAllEntry(classes->size(), entries);
    return lower || below >= entries ? index : static_cast<int>(below);
}

// Makes the three 16-bit channels of a TIFF colour map, each `entries` long. Colours beyond
// `entries` are dropped, and entries beyond the colours get `fill`.
TiffColourMap BuildTiffColourMap(const std::vector<ValueColour>& colours, std::size_t entries, std::uint16_t fill)
{
    TiffColourMap map{std::vector<std::uint16_t>(entries, fill), std::vector<std::uint16_t>(entries, fill),
                      std::vector<std::uint16_t>(entries, fill)};
    // Channels outside a byte are clipped rather than wrapped into another colour.
    auto widen = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 255) * 257); };
    for (std::size_t k = 0; k < colours.size() && k < entries; ++k) {
        map.red[k] = widen(colours[k].red);
        map.green[k] = widen(colours[k].green);
        map.blue[k] = widen(colours[k].blue);
    }
    return map;
}

// Sets the tags that strip, tile and reduced outputs have in common; the caller adds the tile or
// strip size afterwards. A map makes a one-sample palette image, a null map a three-sample RGB
// one.
bool SetColourImageTags(TIFF* output, std::uint32_t width, std::uint32_t height, int bitsPerSample,
                        const TiffColourMap* map, const char* software, const char* artist)
{
    TIFFSetField(output, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(output, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(output, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(output, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(output, TIFFTAG_SAMPLESPERPIXEL, map ? 1 : 3);
    TIFFSetField(output, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(output, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(output, TIFFTAG_PHOTOMETRIC, map ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    // ColorizeRaster writes RGB strips it has already packed itself, so another compression here
    // would make those strips unreadable.
    TIFFSetField(output, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(output, TIFFTAG_SOFTWARE, software);
    TIFFSetField(output, TIFFTAG_ARTIST, artist);
    if (!map)
        return true;
    // libtiff takes 2 to the power of bits-per-sample values from each array without knowing their
    // length: 16 for 4 bits, 256 for 8. The check stops it reading past a shorter map, and
    // BitsPerSample has to be set before the map.
    if (map->red.size() != (std::size_t{1} << bitsPerSample))
        return false;
    return TIFFSetField(output, TIFFTAG_COLORMAP, map->red.data(), map->green.data(), map->blue.data()) == 1;
}

// Needs `width` and `height` set beforehand. With scale 2, a tie of raster (10, 20) to (1000,
// 2000) and 100 by 50 pixels, left is 980, top 2040, right 1180 and bottom 1940. When either tag
// is missing or too short, hasGeoExtent stays false and the caller falls back on the world file.
void ColorizeContext::ReadGeoExtent(TIFF* input)
{
    hasGeoExtent = false;
    std::uint16_t scaleCount = 0, tieCount = 0;
    double* scale = nullptr;
    double* tie = nullptr;
    // The arrays belong to libtiff and are only read here, not freed.
    if (!TIFFGetField(input, TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) || scaleCount < 2 ||
        !TIFFGetField(input, TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) || tieCount < 6)
        return;
    // The tie point may name any raster position, not only the corner.
    left = tie[3] - tie[0] * scale[0];
    top = tie[4] + tie[1] * scale[1];
    right = left + width * scale[0];
    bottom = top - height * scale[1];
    hasGeoExtent = true;
}

// Ties raster corner (0, 0) to the left top, whatever raster position the source's own tie point
// named.
void ColorizeContext::WriteGeoTransformTags(TIFF* output) const
{
    if (!hasGeoExtent)
        return;
    const double scale[3] = {std::fabs((right - left) / width), std::fabs((top - bottom) / height), 0};
    const double tie[6] = {0, 0, 0, left, top, 0};
    TIFFSetField(output, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(output, TIFFTAG_GEOTIEPOINTS, 6, tie);
}

// Rebuilds the keys from the decoded definition instead of copying them one by one, so only the
// keys listed here reach the output. Returns 0 and writes nothing when the source has no
// definition that can be decoded.
int CopyGeoTiffKeys(GTIF* input, GTIF* output)
{
    GTIFDefn defn{};
    if (!GTIFGetDefn(input, &defn))
        return 0;
    unsigned short rasterType = RasterPixelIsArea;
    // A source without a raster type key is taken as pixel-is-area.
    if (GTIFKeyGet(input, GTRasterTypeGeoKey, &rasterType, 0, 1) != 1)
        rasterType = RasterPixelIsArea;
    GTIFKeySet(output, GTModelTypeGeoKey, TYPE_SHORT, 1, defn.Model);
    GTIFKeySet(output, GTRasterTypeGeoKey, TYPE_SHORT, 1, rasterType);
    GTIFKeySet(output, GeographicTypeGeoKey, TYPE_SHORT, 1, defn.GCS);
    GTIFKeySet(output, GeogPrimeMeridianGeoKey, TYPE_SHORT, 1, defn.PM);
    GTIFKeySet(output, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, defn.UOMAngle);
    GTIFKeySet(output, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, defn.Datum);
    GTIFKeySet(output, GeogEllipsoidGeoKey, TYPE_SHORT, 1, defn.Ellipsoid);
    GTIFKeySet(output, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, defn.SemiMajor);
    GTIFKeySet(output, GeogSemiMinorAxisGeoKey, TYPE_DOUBLE, 1, defn.SemiMinor);
    if (defn.Model == ModelTypeProjected) {
        GTIFKeySet(output, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, defn.UOMLength);
        GTIFKeySet(output, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, defn.PCS);
        GTIFKeySet(output, ProjectionGeoKey, TYPE_SHORT, 1, defn.ProjCode);
        GTIFKeySet(output, ProjCoordTransGeoKey, TYPE_SHORT, 1, defn.CTProjection);
        // Index 4 is the scale at the origin and 5 and 6 are the false easting and northing; 2 and
        // 3 are not carried over.
        if (defn.nParms > 5) {
            GTIFKeySet(output, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[0]);
            GTIFKeySet(output, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[1]);
            GTIFKeySet(output, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[4]);
            GTIFKeySet(output, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[5]);
            GTIFKeySet(output, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[6]);
        }
    }
    // The calls above change only the key set in memory; this puts it into the output's tags, so
    // it has to come last.
    GTIFWriteKeys(output);
    return 1;
}

// The 0 it returns also serves as false, so WriteReduced can return it directly.
int ColorizeContext::Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return 0;
}

// Averages each 4 by 4 block of float samples and colours the mean, so colours are not mixed.
// Expects a tiled source with tile sides divisible by 64, and width, height, extent and NoData
// already read, as ColorizeRaster ensures. The output stays open; closing or abandoning it is the
// caller's part.
bool ColorizeContext::WriteReduced(TIFF* in, TIFF* o, const QString& outputPath, std::uint32_t tileWidth,
                                   std::uint32_t tileLength, QString* error)
{
    // The extra one takes in a partial block at the edge: 1001 columns give 251 cells, the last
    // averaging a single column.
    const std::uint32_t outWidth = width / 4 + 1;
    const std::uint32_t outHeight = height / 4 + 1;
    const std::uint32_t cellsWide = tileWidth / 4;
    const std::uint32_t cellsHigh = tileLength / 4;
    if (!SetColourImageTags(o, outWidth, outHeight, 8, nullptr, "Hueramp 1.0.0", "Quillmere Works"))
        return Fail(error, QStringLiteral("出力ファイルを作成できません。") + "\n" + outputPath + "\n"
                               + toolcommon::WriteFailureCause(QFile::encodeName(outputPath).toStdString()));
    TIFFSetField(o, TIFFTAG_TILEWIDTH, cellsWide);
    TIFFSetField(o, TIFFTAG_TILELENGTH, cellsHigh);
    const tmsize_t inSize = TIFFTileSize(in);
    const tmsize_t outSize = TIFFTileSize(o);
    // The loops below index the buffers by tile size alone, so tile sizes reported smaller than
    // that are refused before any access.
    if (inSize <= 0 || outSize <= 0 || static_cast<std::size_t>(inSize) < std::size_t{tileWidth} * tileLength * 4 ||
        static_cast<std::size_t>(outSize) < std::size_t{cellsWide} * cellsHigh * 3)
        return Fail(error, QStringLiteral("変換用のメモリを確保できません。"));
    std::vector<std::uint8_t> inBuf, outBuf;
    std::vector<double> count, sum;
    try {
        inBuf.assign(static_cast<std::size_t>(inSize), 0);
        outBuf.assign(static_cast<std::size_t>(outSize), 255);
        // Sized by the tile, whatever its size.
        count.assign(std::size_t{cellsWide} * cellsHigh, 0);
        sum.assign(count.size(), 0);
    } catch (const std::bad_alloc&) {
        return Fail(error, QStringLiteral("変換用のメモリを確保できません。"));
    }
    Progress progress{reporter, static_cast<int>(height / tileLength + 1)};
    int tileRow = 0;
    for (std::uint32_t y = 0; y < height; y += tileLength) {
        for (std::uint32_t x = 0; x < width; x += tileWidth) {
            if (TIFFReadTile(in, inBuf.data(), x, y, 0, 0) < 0)
                return Fail(error, QStringLiteral("変換元ファイルの画像データを読めません。"));
            std::fill(count.begin(), count.end(), 0.0);
            std::fill(sum.begin(), sum.end(), 0.0);
            // Edge tiles are stored at full size; samples past the image are padding and must not
            // enter the means.
            const std::uint32_t rows = std::min(tileLength, height - y);
            const std::uint32_t cols = std::min(tileWidth, width - x);
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (std::uint32_t c = 0; c < cols; ++c) {
                    float v;
                    std::memcpy(&v, inBuf.data() + (std::size_t{r} * tileWidth + c) * 4, 4);
                    // Row 5, column 9 of a tile 256 wide falls in cell row 1, column 2, which is
                    // index 1 * 64 + 2 = 66.
                    const std::size_t cell = std::size_t{r / 4} * cellsWide + c / 4;
                    // NoData cells are left out of the mean.
                    if (!IsNoData(v)) {
                        sum[cell] += v;
                        count[cell] += 1;
                    }
                }
            }
            std::fill(outBuf.begin(), outBuf.end(), 255);
            for (std::size_t cell = 0; cell < count.size(); ++cell) {
                // Cells without a sample are NoData blocks or lie beyond the image edge; the test
                // also avoids dividing by zero.
                const ValueColour colour = count[cell] > 0
                                               ? LookupValueColor(static_cast<float>(sum[cell] / count[cell]))
                                               : kBelowAll;
                outBuf[cell * 3] = static_cast<std::uint8_t>(colour.red);
                outBuf[cell * 3 + 1] = static_cast<std::uint8_t>(colour.green);
                outBuf[cell * 3 + 2] = static_cast<std::uint8_t>(colour.blue);
            }
            // Source tile corners are multiples of 64, so a quarter of them is exactly the corner
            // of an output tile.
            if (TIFFWriteTile(o, outBuf.data(), x / 4, y / 4, 0, 0) < 0)
                return Fail(error, QStringLiteral("出力ファイルを書き込めません。") + "\n" + outputPath + "\n"
                                       + toolcommon::WriteFailureCause(QFile::encodeName(outputPath).toStdString()));
        }
        progress.Report(++tileRow);
    }
    if (hasGeoExtent) {
        // Widened to whole 4-pixel blocks.
        const double wideRight = right + (right - left) / width * (4.0 * outWidth - width);
        const double wideBottom = bottom - (top - bottom) / height * (4.0 * outHeight - height);
        const double scale[3] = {std::fabs((wideRight - left) / outWidth), std::fabs((top - wideBottom) / outHeight), 0};
        const double tie[6] = {0, 0, 0, left, top, 0};
        TIFFSetField(o, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(o, TIFFTAG_GEOTIEPOINTS, 6, tie);
    }
    return true;
}

// Clears the flag first, so a context used for a second file does not keep the value of the
// previous one. Text that does not begin with a number counts as no NoData value.
void ColorizeContext::ReadNoData(TIFF* input)
{
    hasNoData = false;
    const char* text = platform::TiffNoDataText(input);
    if (!text)
        return;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text)
        return;
    hasNoData = true;
    noData = value;
}

// Returns 1 on success, 0 with a message in `error` otherwise. Everything that can be refused from
// the arguments or the source's tags is refused before the output is created; after that, failures
// go through the output object's abandon calls.
int ColorizeContext::ColorizeRaster(int outputKind, int inputKind, const QString& sourcePath,
                                    const QString& outputPath, QString* error)
{
    if (outputKind < kOutputReducedRgb || outputKind > kOutputPalette16)
        return Fail(error, QStringLiteral("この出力形式には対応していません。"));
    const bool reduced = outputKind == kOutputReducedRgb;
    if (inputKind != kInputInt16 && inputKind != kInputFloat32)
        return Fail(error, QStringLiteral("入力データの形式が正しくありません。"));
    // True for the reduced output as well, which builds no palette; the limit of 256 classes
    // therefore holds there too.
    const bool palette = outputKind != kOutputRgb;
    const std::size_t paletteSize = outputKind == kOutputPalette16 ? 16 : 256;
    // Each class needs an entry of its own, so 17 classes cannot go into a 16-colour image.
    if (palette && classes && classes->size() > paletteSize)
        return Fail(error, QStringLiteral("設定数がパレットの色数 %1 を超えています。").arg(paletteSize));
    // Opening the output would empty the source the input still maps.
    if (const std::string target = QFile::encodeName(outputPath).toStdString();
        toolcommon::IsSameFile(target, QFile::encodeName(sourcePath).toStdString()))
        return Fail(error, toolcommon::OutputIsSourceMessage(target));

    platform::TiffKeeper in(XTIFFOpen(QFile::encodeName(sourcePath).constData(), "r"));
    if (!in)
        return Fail(error, QStringLiteral("変換元ファイルを開けません。\n") + sourcePath);
    // Declared after the TIFF it reads from, so it is released before that is closed.
    platform::GtifKeeper inGtif(GTIFNew(in.get()));
    if (!inGtif)
        return Fail(error, QStringLiteral("変換元ファイルのGeoTIFF情報を読めません。\n") + sourcePath);

    // The chosen kind must match the file, or the buffers would be sized for
    // the other sample width.
    std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT, spp = 1, planar = PLANARCONFIG_CONTIG;
    // A missing tag leaves 0, which the test below refuses. The sample format defaults to
    // unsigned, so a source that does not state its format is refused too.
    TIFFGetField(in.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_PLANARCONFIG, &planar);
    // The reduced output reads every file as floats.
    const bool isFloat = reduced || inputKind == kInputFloat32;
    if (spp != 1 || bits != (isFloat ? 32 : 16) || format != (isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_INT))
        return Fail(error, isFloat ? QStringLiteral("変換元ファイルは32ビット浮動小数点の1バンド画像ではありません。")
                                   : QStringLiteral("変換元ファイルは16ビット整数の1バンド画像ではありません。"));

    // Cleared because these are members and may hold the size of an earlier run, which would hide
    // a missing tag.
    width = 0;
    height = 0;
    TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        return Fail(error, QStringLiteral("変換元ファイルの画像サイズが読めません。"));
    const bool tiled = TIFFIsTiled(in.get());
    std::uint32_t rowsPerStrip = 0, tileWidth = 0, tileLength = 0;
    if (tiled) {
        TIFFGetField(in.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(in.get(), TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth == 0 || tileLength == 0)
            return Fail(error, QStringLiteral("変換元ファイルのタイルサイズが読めません。"));
    } else {
        // No RowsPerStrip means one strip of every row; size by the rows present.
        TIFFGetFieldDefaulted(in.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // libtiff's default is the largest 32-bit number, which would ask for a huge buffer; it is
        // cut to the image height. The lower bound of 1 keeps the later division by rowsPerStrip
        // from dividing by zero.
        rowsPerStrip = std::min(std::max<std::uint32_t>(rowsPerStrip, 1), height);
    }
    // Output tiles are a quarter of the input's and must stay multiples of 16.
    if (reduced && (!tiled || tileWidth % 64 != 0 || tileLength % 64 != 0))
        return Fail(error, QStringLiteral("縮小出力の変換元ファイルは64の倍数のタイルの画像でなければなりません。"));
    ReadGeoExtent(in.get());
    ReadNoData(in.get());
    // Reset first so that a source that cannot be decoded does not leave the previous file's
    // definition in place.
    definition = GTIFDefn{};
    GTIFGetDefn(inGtif.get(), &definition);

    GeoTiffOutput output;
    if (!output.Create(outputPath, error))
        return 0;

    TIFF* o = output.Tiff();
    if (reduced) {
        QString reason;
        if (!WriteReduced(in.get(), o, outputPath, tileWidth, tileLength, &reason))
            return output.Abandon(error, reason);
        CopyGeoTiffKeys(inGtif.get(), output.Gtif());
        inGtif.reset();
        if (!output.Finish(error))
            return 0;
        QString worldError;
        // One output pixel covers four source pixels each way, hence the 4; the full-size outputs
        // pass 1.
        if (!hasGeoExtent && !CarryWorldFile(sourcePath, outputPath, 4, &worldError))
            return output.Abandon(error, worldError);
        return 1;
    }
    TiffColourMap map;
    if (palette) {
        static const ColorClassTable kNoClasses;
        // Without classes an empty table stands in, so the map can still be built.
        map = ClassColourMap(classes ? *classes : kNoClasses, paletteSize);
    }
    const char* software = tiled && outputKind == kOutputPalette16 ? "Hueramp 1.1.0" : "Hueramp 1.0.0";
    if (!SetColourImageTags(o, width, height, outputKind == kOutputPalette16 ? 4 : 8, palette ? &map : nullptr,
                            software, "Quillmere Works"))
        return output.Abandon(error, QStringLiteral("出力ファイルのカラーマップを設定できません。"));
    // The output keeps the source's tile or strip layout, so the same tile positions and strip
    // numbers serve for reading and writing below.
    if (tiled) {
        TIFFSetField(o, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(o, TIFFTAG_TILELENGTH, tileLength);
    } else {
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }

    const std::size_t sampleBytes = isFloat ? 4 : 2;
    const tmsize_t inSize = tiled ? TIFFTileSize(in.get()) : static_cast<tmsize_t>(rowsPerStrip) * width * sampleBytes;
    // libtiff works this out from the tags, so the size, sample and tile or strip tags must be set
    // before this point.
    const tmsize_t outSize = tiled ? TIFFTileSize(o) : TIFFStripSize(o);
    const std::size_t blockWidth = tiled ? tileWidth : width;
    const std::size_t blockRows = tiled ? tileLength : rowsPerStrip;
    // The colouring steps through the input by blockWidth and blockRows, so a smaller buffer would
    // be read past its end.
    if (inSize <= 0 || outSize <= 0 || static_cast<std::size_t>(inSize) < blockWidth * blockRows * sampleBytes)
        return output.Abandon(error, QStringLiteral("変換用のメモリを確保できません。"));
    std::vector<std::uint8_t> inBuf, outBuf;
    try {
        inBuf.assign(static_cast<std::size_t>(inSize), 0);
        outBuf.assign(static_cast<std::size_t>(outSize), 255);
    } catch (const std::bad_alloc&) {
        return output.Abandon(error, QStringLiteral("変換用のメモリを確保できません。"));
    }
    // Rows are spaced by whole bytes: a 4-bit strip image 1001 pixels wide takes 501 bytes a row.
    const std::size_t outRowBytes = tiled ? static_cast<std::size_t>(TIFFTileRowSize(o))
                                          : static_cast<std::size_t>(TIFFScanlineSize(o));

    // The limits repeat kFloatBottom, kFloatTop and the 16-bit pair, and must stay equal to them
    // for RGB and palette outputs to place the classes alike.
    const ValueRamp ramp = isFloat ? ValueRamp(classes, -64000.0f, 64000.0f) : ValueRamp(classes, -32768.0f, 32767.0f);
    std::vector<float> prepared(outputKind == kOutputRgb ? blockWidth : 0);
    // Colours `rows` x `cols` samples laid `blockWidth` apart into the output block.
    auto colourBlock = [&](std::size_t rows, std::size_t cols) {
        if (outputKind == kOutputRgb) {
            for (std::size_t r = 0; r < rows; ++r) {
                const std::uint8_t* samples = inBuf.data() + r * blockWidth * sampleBytes;
                if (isFloat) {
                    // Copied out because the byte buffer holds raw samples and the NoData
                    // replacement must not alter it.
                    std::memcpy(prepared.data(), samples, cols * 4);
                    if (hasNoData)
                        for (std::size_t c = 0; c < cols; ++c)
                            prepared[c] = IsNoData(prepared[c]) ? kBelowEvery : prepared[c];
                } else {
                    for (std::size_t c = 0; c < cols; ++c) {
                        std::int16_t v;
                        std::memcpy(&v, samples + c * 2, 2);
                        // Every 16-bit integer fits a float exactly, so the ramp compares the same
                        // numbers as the integer lookup.
                        prepared[c] = IsNoData(v) ? kBelowEvery : static_cast<float>(v);
                    }
                }
                ramp.ColourRow(prepared.data(), cols, outBuf.data() + r * outRowBytes);
            }
            return;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            std::uint8_t* line = outBuf.data() + r * outRowBytes;
            for (std::size_t c = 0; c < cols; ++c) {
                const std::size_t at = r * blockWidth + c;
                int index = 0;
                ValueColour colour;
                if (isFloat) {
                    float v;
                    std::memcpy(&v, inBuf.data() + at * 4, 4);
                    if (IsNoData(v))
                        v = kBelowEvery;
                    if (palette)
                        index = PaletteIndex(v, paletteSize);
                    else
                        colour = ramp(v);
                } else {
                    std::int16_t v;
                    std::memcpy(&v, inBuf.data() + at * 2, 2);
                    // NoData takes the float overload as minus infinity, which no class is at or
                    // below, so it gets the below-all entry when the palette has one.
                    if (palette)
                        index = IsNoData(v) ? PaletteIndex(kBelowEvery, paletteSize) : PaletteIndex(v, paletteSize);
                    else
                        colour = IsNoData(v) ? kBelowAll : ramp(static_cast<float>(v));
                }
                if (outputKind == kOutputRgb) {
                    line[c * 3] = static_cast<std::uint8_t>(colour.red);
                    line[c * 3 + 1] = static_cast<std::uint8_t>(colour.green);
                    line[c * 3 + 2] = static_cast<std::uint8_t>(colour.blue);
                } else if (outputKind == kOutputPalette256) {
                    line[c] = static_cast<std::uint8_t>(index);
                } else {
                    std::uint8_t& b = line[c / 2];
                    // Keeps the low four bits, which turns the 255 for values above the classes
                    // into 15, the last entry.
                    const std::uint8_t nibble = static_cast<std::uint8_t>(index & 0x0F);
                    // The even column goes in the high half of the byte, the odd one in the low
                    // half, each leaving the other alone: indexes 3 and 255 give 0x3F. In a row of
                    // odd width the spare half keeps the 15 from the buffer's fill.
                    b = (c % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | (nibble << 4))
                                     : static_cast<std::uint8_t>((b & 0xF0) | nibble);
                }
            }
        }
    };

    // The loops only note a failure and stop; the output is abandoned once, after them, with the
    // message that fits.
    bool readFailed = false;
    bool writeFailed = false;
    if (!tiled) {
        std::vector<std::uint8_t> packed;
        Progress progress{reporter, static_cast<int>(height / rowsPerStrip + 1)};
        const tstrip_t strips = TIFFNumberOfStrips(in.get());
        for (tstrip_t s = 0; s < strips; ++s) {
            // Computed in 64 bits, as strip number times rows could overflow 32.
            const std::uint64_t first = static_cast<std::uint64_t>(s) * rowsPerStrip;
            if (first >= height)
                break;
            // The last strip may be shorter: with 1000 rows in strips of 64, strip 15 starts at
            // 960 and has 40.
            const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerStrip, height - first));
            if (TIFFReadEncodedStrip(in.get(), s, inBuf.data(), static_cast<tmsize_t>(rows) * width * sampleBytes) < 0) {
                readFailed = true;
                break;
            }
            // The buffer is reused, so without this the rows past the image in a short last strip
            // would repeat the previous strip.
            std::fill(outBuf.begin(), outBuf.end(), 255);
            colourBlock(rows, width);
            if (outputKind != kOutputRgb) {
                if (TIFFWriteEncodedStrip(o, s, outBuf.data(), outSize) < 0) {
                    writeFailed = true;
                    break;
                }
            } else {
                // The library's encoder was the larger part of an RGB run; ours
                // writes the same bytes, row by row over the whole strip as it does.
                std::size_t used = 0;
                for (std::size_t at = 0; at + outRowBytes <= static_cast<std::size_t>(outSize); at += outRowBytes) {
                    // PackBits can make a row slightly longer than its input; twice the row length
                    // leaves ample room. Resizing keeps the rows already packed.
                    packed.resize(used + 2 * outRowBytes);
                    used += toolcommon::PackBitsRow(outBuf.data() + at, outRowBytes, packed.data() + used);
                }
                // Goes to the file without passing libtiff's encoder, which is why the bytes must
                // already be PackBits.
                if (TIFFWriteRawStrip(o, s, packed.data(), static_cast<tmsize_t>(used)) < 0) {
                    writeFailed = true;
                    break;
                }
            }
            progress.Report(static_cast<int>(s));
        }
    } else {
        Progress progress{reporter, static_cast<int>(height / tileLength + 1)};
        int tileRow = 0;
        // A break inside leaves only the column loop, so the flags are tested here to stop the
        // rows as well.
        for (std::uint32_t y = 0; y < height && !readFailed && !writeFailed; y += tileLength) {
            for (std::uint32_t x = 0; x < width; x += tileWidth) {
                if (!TIFFCheckTile(in.get(), x, y, 0, 0))
                    continue;
                if (TIFFReadTile(in.get(), inBuf.data(), x, y, 0, 0) < 0) {
                    readFailed = true;
                    break;
                }
                std::fill(outBuf.begin(), outBuf.end(), 255);
                // Edge tiles colour just the samples inside the image; the rest of the tile keeps
                // the 255 of the fill.
                colourBlock(std::min(tileLength, height - y), std::min(tileWidth, width - x));
                if (TIFFWriteTile(o, outBuf.data(), x, y, 0, 0) < 0) {
                    writeFailed = true;
                    break;
                }
            }
            progress.Report(++tileRow);
        }
    }
    if (readFailed)
        return output.Abandon(error, QStringLiteral("変換元ファイルの画像データを読めません。"));
    if (writeFailed)
        return output.AbandonUnwritten(error);

    // Tags and keys have to be in place before Finish, which ends the work on the output.
    WriteGeoTransformTags(o);
    CopyGeoTiffKeys(inGtif.get(), output.Gtif());
    inGtif.reset();
    if (!output.Finish(error))
        return 0;
    // A source placed by its world file alone must not give an output placed nowhere.
    QString worldError;
    // Runs once the image is finished, yet a failure here still abandons the output and fails the
    // whole run.
    if (!hasGeoExtent && !CarryWorldFile(sourcePath, outputPath, 1, &worldError))
        return output.Abandon(error, worldError);
    return 1;
}

} // namespace raster
