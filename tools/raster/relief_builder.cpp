/*
 * Turns a grid of heights into a shaded, coloured relief picture and writes that picture, and the
 * heights themselves, as GeoTIFF or ECW. The Finish methods drive a tile: they set its code or
 * void value, write the height file if a folder is given, then run ReliefStages and ReliefOutput
 * or, for the CD tiles, StreamRelief. A plain geographic TIFF is made band by band while it is
 * written; projection and ECW need the picture in memory, so there the stages pass it on through
 * shade, classColours, blended and projected. Both ways share the same row functions. Methods
 * return 1 for done and 0 for failure.
 */
#include "tools/raster/relief_builder.h"

#include "tools/common/tool_outputs.h"

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"
// after the two above: the TIFF headers define TRUE and FALSE as macros
#include "platform/system/handles.h"
#include "tools/common/parallel_rows.h"
#include "tools/raster/geotiff_epsg_keys.h"
#include "tools/raster/mem_recompressor.h"

#include <QDir>
#include <QFileInfo>

#include <geo_normalize.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace raster {

namespace {

// The single-precision degree-to-radian factor the shading is defined with.
constexpr float kRadian = 0.017453277483582497f;
// Used for both axes of the gradients, so a degree of longitude counts as long as a degree of
// latitude, wherever the tile lies.
constexpr double kMetresPerDegree = 111120.0;
constexpr int kEcwRatio = 25;
// The ASCII tag from which GDAL reads the void value. libtiff has no definition of it, so setting
// it would fail without the extender below.
constexpr ttag_t kNoDataTag = 42113;
constexpr tmsize_t kCodingBufferBytes = 1 << 20;

// libtiff holds a single extender, so the one that was installed before ours is kept here and
// called on from ours; dropping it would lose the tags it defines.
TIFFExtendProc previousExtender = nullptr;

// libtiff calls this while it sets up the directory of a file being opened, for any TIFF the
// process opens once RegisterNoDataTag has run.
void ExtendWithNoDataTag(TIFF* tif)
{
    // The counts of -1 make the length variable, and the 0 before the name means that TIFFSetField
    // takes just the terminated string, with no count argument, as WriteDem passes it.
    static const TIFFFieldInfo fields[] = {
        {kNoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")},
    };
    TIFFMergeFieldInfo(tif, fields, 1);
    if (previousExtender)
        previousExtender(tif);
}

void RegisterNoDataTag()
{
    // Registering twice would store our own extender as its predecessor, and the next file opened
    // would recurse without end. The flag also covers builders working on several threads.
    static std::once_flag once;
    std::call_once(once, [] { previousExtender = TIFFSetTagExtender(&ExtendWithNoDataTag); });
}

bool AllDigits(const std::string& text)
{
    // An empty text is refused, since all_of alone would accept it. The path builders rely on this
    // test to keep separators and dots out of the names they make from mesh codes.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool MakeFolderOf(const QString& path)
{
    // mkpath creates missing parents too and succeeds when the folder is already there, so tiles
    // sharing a folder need no check of their own.
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// ModelPixelScale, ModelTiepoint at the north-west corner and the keys of
// the tile's code.
void WriteGeoTransformTags(TIFF* tif, GTIF* gtif, const DemTile& tile)
{
    // Cell size in degrees, positive on both axes as GeoTIFF wants it; the rows run south from the
    // tie point. A tile 0.125 degrees wide with 1250 columns gives 0.0001.
    const double scale[3] = {std::fabs((tile.east - tile.west) / tile.width),
                             std::fabs((tile.north - tile.south) / tile.height), 0};
    const double tie[6] = {0, 0, 0, tile.west, tile.north, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    // A tile without a code keeps the scale and tie point but gets no definition of its coordinate
    // system.
    if (tile.epsg > 0) {
        GTIFDefn defn{};
        SetGeoTiffDefinitionFromEpsg(&defn, gtif, tile.epsg);
    }
}

// The shade byte from the gradients in single precision through slope and
// aspect angles.
std::uint8_t AngleShade(float p, float q, float azimuth, float cosAltitude, float sinAltitude)
{
    // s is the complement of the slope, so sin(s) is the cosine of the slope and cos(s) its sine.
    // On flat ground p and q are 0, s is 90 degrees and the light is sinAltitude: for a sun at 45
    // degrees 0.7071 * 254 + 1 = 180.6, which rounds to 181.
    const float slope = std::atan(std::sqrt(p * p + q * q)) * 57.29583f;
    const float s = (90.0f - slope) * kRadian;
    const float aspect = std::atan2(p, q);
    const float light = std::cos(azimuth - aspect) * std::cos(s) * cosAltitude + std::sin(s) * sinAltitude;
    // Cells turned away from the sun get 1 and full light gets 255, so 0 stays free for the border
    // and for cells beside a void.
    const float value = light <= 0 ? 1.0f : light * 254.0f + 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(value + 0.5f));
}

} // namespace

namespace {

// The colour rule between the enclosing classes, either of which may be
// missing; its stretch is left to the caller.
ClassColourRamp::Stretch RuleBetween(const std::vector<ColorClass>& classes, const ColorClass* lower,
                                     const ColorClass* upper)
{
    ClassColourRamp::Stretch rule;
    // The table is expected highest class first and must not be empty. A value below the classes
    // takes the last colour, one above them the first; when both are missing, as for NaN, the last
    // one wins because lower is tested first.
    const ColorClass* pick = !lower ? &classes.back() : !upper ? &classes.front() : nullptr;
    // A value exactly on a class finds that class from both sides. It must be taken flat here,
    // because the span worked out below would be 0.
    if (!pick && lower == upper)
        pick = lower;
    if (pick) {
        rule.flat = true;
        rule.colour = {pick->red, pick->green, pick->blue};
        return rule;
    }
    // Between two classes the rule holds the lower end and the distance to the upper one. Classes
    // at 100 with red 40 and at 200 with red 60 give base 100, span 100, from 40 and delta 20. A
    // delta may be negative.
    rule.flat = false;
    rule.base = static_cast<float>(lower->value);
    rule.span = static_cast<float>(upper->value - lower->value);
    const std::int32_t lows[3] = {lower->red, lower->green, lower->blue};
    const std::int32_t highs[3] = {upper->red, upper->green, upper->blue};
    for (int ch = 0; ch < 3; ++ch) {
        rule.from[ch] = lows[ch];
        rule.delta[ch] = static_cast<float>(highs[ch] - lows[ch]);
    }
    return rule;
}

// The lookup by a scan of the table.
bool LookupIn(const std::vector<ColorClass>& classes, float value, ClassColour& colour)
{
    if (classes.empty())
        return false;
    // Finds the nearest class at or below the value and the nearest at or above it, in a table of
    // any order. With classes 200, 100 and 0, the value 150 gives 100 and 200, while 100 gives the
    // same class twice.
    const ColorClass* lower = nullptr;
    const ColorClass* upper = nullptr;
    for (const ColorClass& c : classes) {
        const float v = static_cast<float>(c.value);
        // Classes at -64000 or lower cannot serve as the lower end, and below those at 64000 or
        // higher cannot serve as the upper one. The strict comparison with the class held so far
        // keeps the first of several equal values; ClassColourRamp has to reproduce both rules.
        if (v <= value && v > -64000.0f && (!lower || v > static_cast<float>(lower->value)))
            lower = &c;
        if (v >= value && v < 64000.0f && (!upper || v < static_cast<float>(upper->value)))
            upper = &c;
    }
    RuleBetween(classes, lower, upper).Colour(value, colour);
    return true;
}

std::vector<ColorClass> Flat(const ColorClassTable& classes)
{
    // The table holds pointers, none of which may be null. Copying the classes puts them side by
    // side and makes a ramp independent of later changes to the table.
    std::vector<ColorClass> flat;
    flat.reserve(classes.size());
    for (const auto& c : classes)
        flat.push_back(*c);
    return flat;
}

// The shade of one row of a grid, as the hillshade stage makes it: 0 on the
// border rows and columns and beside a void.
template <typename Cell>
class RowShader {
public:
    // The denominators are eight cell widths in metres, because the weights 1, 2, 1 on two sides
    // add up to four cells over a distance of two. With cells of 0.0001 degrees that is 88.896; a
    // west column at 10 and an east column at 12 give p = (40 - 48) / 88.896 = -0.09 for a zFactor
    // of 1. The Y denominator is negative, which makes q positive where the ground rises to the
    // north, while p is positive where it falls to the east.
    RowShader(const DemTile& tile, double zFactor, double noData, float sunAzimuth, float sunAltitude)
        : w_(tile.width), h_(tile.height), z_(zFactor),
          denomX_((tile.east - tile.west) / tile.width * 8 * kMetresPerDegree),
          denomY_((tile.north - tile.south) * -1 / tile.height * 8 * kMetresPerDegree),
          noData_(static_cast<float>(noData)), azimuth_((sunAzimuth - 90.0f) * kRadian),
          cosAltitude_(std::cos(sunAltitude * kRadian)), sinAltitude_(std::sin(sunAltitude * kRadian)),
          cosAzimuth_(std::cos(double(azimuth_))), sinAzimuth_(std::sin(double(azimuth_)))
    {
    }

    // Shades row r of the whole grid into out, which holds one row. The grid pointer is that of
    // the tile and not of the row, since the rows above and below are read too.
    void Row(const Cell* grid, int r, std::uint8_t* out) const
    {
        // Has to come first: the code below just skips the border columns and the cells beside a
        // void, and their 0 comes from here.
        std::fill(out, out + w_, std::uint8_t{0});
        if (r <= 0 || r >= h_ - 1)
            return;
        const Cell* north = grid + static_cast<std::size_t>(r - 1) * w_;
        const Cell* middle = north + w_;
        const Cell* south = middle + w_;
        // The loops share c, each going on where the one before stopped. Their bounds keep the
        // column right of the last cell inside the row. For 12 columns the inner ones are 1 to 10:
        // Four takes 1 to 4 and 5 to 8, Pair takes 9 and 10, and nothing is left for One. Rows of
        // one or two columns have no inner cells and stay 0.
        int c = 1;
#if defined(__x86_64__)
        if (wide_)
            for (; c + 3 < w_ - 1; c += 4)
                Four(north, middle, south, c, out);
        for (; c + 1 < w_ - 1; c += 2)
            Pair(north, middle, south, c, out);
#endif
        for (; c < w_ - 1; ++c)
            One(north, middle, south, c, out);
    }

private:
    // The shade of one cell from the double-precision light; only a value
    // close to a rounding edge takes the single-precision angle form, so the
    // bytes stay those of the angle form.
    void One(const Cell* north, const Cell* middle, const Cell* south, int c, std::uint8_t* out) const
    {
        // The comparison is made in single precision on both sides, so a void value that has no
        // exact float form still matches the cells that were rounded the same way.
        const float noDataValue = noData_;
        const float a = north[c - 1], b = north[c], cc = north[c + 1];
        const float d = middle[c - 1], e = middle[c], f = middle[c + 1];
        const float g = south[c - 1], hh = south[c], i = south[c + 1];
        // The middle cell has no part in the gradients but is tested too, so that a lone void is
        // not shaded from its intact neighbours.
        if (a == noDataValue || b == noDataValue || cc == noDataValue || d == noDataValue || e == noDataValue ||
            f == noDataValue || g == noDataValue || hh == noDataValue || i == noDataValue)
            return;
        // Computed in double and then rounded to float, because AngleShade takes floats: both
        // forms of the light must start from identical gradients.
        const float p = static_cast<float>(((double(a) + 2.0 * d + g) - (double(cc) + 2.0 * f + i)) * z_ / denomX_);
        const float q = static_cast<float>(((double(g) + 2.0 * hh + i) - (double(a) + 2.0 * b + cc)) * z_ / denomY_);
        // The same light as in AngleShade without the angles: the sine of the slope is sqrt(p*p +
        // q*q) and its cosine 1, both divided by sqrt(1 + p*p + q*q), and cos(azimuth - aspect)
        // unfolds into the two products. This saves the trigonometric calls for each cell.
        const double light = (sinAltitude_ + cosAltitude_ * (cosAzimuth_ * q + sinAzimuth_ * p)) /
                             std::sqrt(1.0 + double(p) * p + double(q) * q);
        const double value = (light <= 0 ? 1.0 : light * 254.0 + 1.0) + 0.5;
        const double fraction = value - std::floor(value);
        // The 0.5 is already in value, so a fraction near 0 or 1 means that a tiny difference
        // would change the byte. 181.105 is stored as 181 at once; 181.001 goes to AngleShade,
        // whose less exact sum may land on either side.
        if (fraction < kEdge || fraction > 1 - kEdge || std::fabs(light) < 1e-3)
            out[c] = AngleShade(p, q, azimuth_, cosAltitude_, sinAltitude_);
        else
            out[c] = static_cast<std::uint8_t>(static_cast<int>(value));
    }

#if defined(__x86_64__)
    // Loads exactly two floats, eight bytes, so that nothing right of the pair's last neighbour is
    // read.
    static __m128d Two(const float* cells)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells))));
    }
    static __m128d Two(const std::int16_t* cells) { return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, cells[1], cells[0])); }

    // Cells c and c + 1 at once: the same operations in the same order as
    // One(), each correctly rounded, so the bytes are One()'s.
    void Pair(const Cell* north, const Cell* middle, const Cell* south, int c, std::uint8_t* out) const
    {
        // Nine overlapping windows, one for each neighbour: lane 0 belongs to cell c and lane 1 to
        // cell c + 1. The letters are those of One().
        const __m128d a = Two(north + c - 1), b = Two(north + c), cc = Two(north + c + 1);
        const __m128d d = Two(middle + c - 1), e = Two(middle + c), f = Two(middle + c + 1);
        const __m128d g = Two(south + c - 1), hh = Two(south + c), i = Two(south + c + 1);
        const __m128d noData = _mm_set1_pd(double(noData_));
        const __m128d voids = _mm_or_pd(
            _mm_or_pd(_mm_or_pd(_mm_cmpeq_pd(a, noData), _mm_cmpeq_pd(b, noData)),
                      _mm_or_pd(_mm_cmpeq_pd(cc, noData), _mm_cmpeq_pd(d, noData))),
            _mm_or_pd(_mm_or_pd(_mm_cmpeq_pd(e, noData), _mm_cmpeq_pd(f, noData)),
                      _mm_or_pd(_mm_or_pd(_mm_cmpeq_pd(g, noData), _mm_cmpeq_pd(hh, noData)),
                                _mm_cmpeq_pd(i, noData))));
        // One bit for each lane. With both lanes void the zeros from Row() stay; with one, both
        // are computed and Store() skips the void one.
        const int voidLanes = _mm_movemask_pd(voids);
        if (voidLanes == 3)
            return;
        const __m128d two = _mm_set1_pd(2.0);
        const __m128d z = _mm_set1_pd(z_);
        const auto weighted = [&two](__m128d x, __m128d y, __m128d w) {
            return _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(two, y)), w);
        };
        // The two p values go into the low half and the two q values into the high half. The
        // conversion to float rounds as the casts in One() do and must stay for the bytes to
        // agree.
        const __m128 pq = _mm_movelh_ps(
            _mm_cvtpd_ps(_mm_div_pd(_mm_mul_pd(_mm_sub_pd(weighted(a, d, g), weighted(cc, f, i)), z),
                                    _mm_set1_pd(denomX_))),
            _mm_cvtpd_ps(_mm_div_pd(_mm_mul_pd(_mm_sub_pd(weighted(g, hh, i), weighted(a, b, cc)), z),
                                    _mm_set1_pd(denomY_))));
        const __m128d p = _mm_cvtps_pd(pq);
        const __m128d q = _mm_cvtps_pd(_mm_movehl_ps(pq, pq));
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d aim = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(cosAzimuth_), q), _mm_mul_pd(_mm_set1_pd(sinAzimuth_), p));
        const __m128d light = _mm_div_pd(
            _mm_add_pd(_mm_set1_pd(double(sinAltitude_)), _mm_mul_pd(_mm_set1_pd(double(cosAltitude_)), aim)),
            _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(one, _mm_mul_pd(p, p)), _mm_mul_pd(q, q))));
        // The mask picks 1.0 in the dark lanes and the scaled light in the others, in place of the
        // conditional in One().
        const __m128d dark = _mm_cmple_pd(light, _mm_setzero_pd());
        const __m128d lit = _mm_add_pd(_mm_mul_pd(light, _mm_set1_pd(254.0)), one);
        const __m128d value =
            _mm_add_pd(_mm_or_pd(_mm_and_pd(dark, one), _mm_andnot_pd(dark, lit)), _mm_set1_pd(0.5));
        // Every value lies above 1, so truncation is the floor.
        const __m128i whole = _mm_cvttpd_epi32(value);
        const __m128d fraction = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
        // Clearing the sign bit gives the absolute value.
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), light);
        const __m128d edges =
            _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(fraction, _mm_set1_pd(kEdge)), _mm_cmpgt_pd(fraction, _mm_set1_pd(1 - kEdge))),
                      _mm_cmplt_pd(magnitude, _mm_set1_pd(1e-3)));
        alignas(16) float pLanes[4];
        _mm_store_ps(pLanes, pq);
        alignas(16) std::int32_t bytes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), whole);
        // pLanes holds p, p, q, q, so the q values start two floats in.
        Store(2, voidLanes, _mm_movemask_pd(edges), pLanes, pLanes + 2, bytes, out + c);
    }

    // Shares its name with the shading method below and is told apart by its arguments. The avx
    // target is set function by function, so these may run only behind the wide_ test in Row().
    // Widening the target to fused multiply-add could change the rounding and with it the match
    // with One().
    static __attribute__((target("avx"))) __m256d Four(const float* cells)
    {
        return _mm256_cvtps_pd(_mm_loadu_ps(cells));
    }
    static __attribute__((target("avx"))) __m256d Four(const std::int16_t* cells)
    {
        return _mm256_cvtepi32_pd(_mm_set_epi32(cells[3], cells[2], cells[1], cells[0]));
    }

    static __attribute__((target("avx"))) __m256d Same(__m256d x, __m256d noData)
    {
        // The ordered comparison is false for NaN, just like == in One().
        return _mm256_cmp_pd(x, noData, _CMP_EQ_OQ);
    }
    static __attribute__((target("avx"))) __m256d Weighted(__m256d x, __m256d y, __m256d w)
    {
        // The order of the additions matters: x + 2y first, then w, as in One() and Pair(), since
        // another order may round differently.
        return _mm256_add_pd(_mm256_add_pd(x, _mm256_mul_pd(_mm256_set1_pd(2.0), y)), w);
    }

    // Pair() four cells wide, where the processor has the instructions.
    __attribute__((target("avx"))) void Four(const Cell* north, const Cell* middle, const Cell* south, int c,
                                             std::uint8_t* out) const
    {
        const __m256d a = Four(north + c - 1), b = Four(north + c), cc = Four(north + c + 1);
        const __m256d d = Four(middle + c - 1), e = Four(middle + c), f = Four(middle + c + 1);
        const __m256d g = Four(south + c - 1), hh = Four(south + c), i = Four(south + c + 1);
        const __m256d noData = _mm256_set1_pd(double(noData_));
        const __m256d voids = _mm256_or_pd(
            _mm256_or_pd(_mm256_or_pd(Same(a, noData), Same(b, noData)), _mm256_or_pd(Same(cc, noData), Same(d, noData))),
            _mm256_or_pd(_mm256_or_pd(Same(e, noData), Same(f, noData)),
                         _mm256_or_pd(_mm256_or_pd(Same(g, noData), Same(hh, noData)), Same(i, noData))));
        const int voidLanes = _mm256_movemask_pd(voids);
        // 15 is all four lanes void; as in Pair(), the zeros already in the row stay.
        if (voidLanes == 15)
            return;
        const __m256d z = _mm256_set1_pd(z_);
        const __m128 pSingle = _mm256_cvtpd_ps(_mm256_div_pd(
            _mm256_mul_pd(_mm256_sub_pd(Weighted(a, d, g), Weighted(cc, f, i)), z), _mm256_set1_pd(denomX_)));
        const __m128 qSingle = _mm256_cvtpd_ps(_mm256_div_pd(
            _mm256_mul_pd(_mm256_sub_pd(Weighted(g, hh, i), Weighted(a, b, cc)), z), _mm256_set1_pd(denomY_)));
        const __m256d p = _mm256_cvtps_pd(pSingle);
        const __m256d q = _mm256_cvtps_pd(qSingle);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d aim =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(cosAzimuth_), q), _mm256_mul_pd(_mm256_set1_pd(sinAzimuth_), p));
        const __m256d light = _mm256_div_pd(
            _mm256_add_pd(_mm256_set1_pd(double(sinAltitude_)), _mm256_mul_pd(_mm256_set1_pd(double(cosAltitude_)), aim)),
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_add_pd(one, _mm256_mul_pd(p, p)), _mm256_mul_pd(q, q))));
        const __m256d dark = _mm256_cmp_pd(light, _mm256_setzero_pd(), _CMP_LE_OQ);
        // Where dark is set the blend takes its second operand, 1.0, so a dark lane ends at 1.5
        // and truncates to 1.
        const __m256d value = _mm256_add_pd(
            _mm256_blendv_pd(_mm256_add_pd(_mm256_mul_pd(light, _mm256_set1_pd(254.0)), one), one, dark),
            _mm256_set1_pd(0.5));
        // Truncation serves as the floor here too, as no value is below 1.5.
        const __m128i whole = _mm256_cvttpd_epi32(value);
        const __m256d fraction = _mm256_sub_pd(value, _mm256_cvtepi32_pd(whole));
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), light);
        const __m256d edges = _mm256_or_pd(
            _mm256_or_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(kEdge), _CMP_LT_OQ),
                         _mm256_cmp_pd(fraction, _mm256_set1_pd(1 - kEdge), _CMP_GT_OQ)),
            _mm256_cmp_pd(magnitude, _mm256_set1_pd(1e-3), _CMP_LT_OQ));
        alignas(16) float pLanes[4];
        alignas(16) float qLanes[4];
        _mm_store_ps(pLanes, pSingle);
        _mm_store_ps(qLanes, qSingle);
        alignas(16) std::int32_t bytes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), whole);
        Store(4, voidLanes, _mm256_movemask_pd(edges), pLanes, qLanes, bytes, out + c);
    }

    // The lanes' bytes, but none beside a void and the angle form's near
    // a rounding edge.
    void Store(int lanes, int voidLanes, int edgeLanes, const float* p, const float* q, const std::int32_t* bytes,
               std::uint8_t* out) const
    {
        // Bit n of both masks belongs to cell n of out, which already points at the first cell of
        // the group. A void is tested first, so that a lane that is both void and near an edge is
        // left at 0.
        for (int lane = 0; lane < lanes; ++lane) {
            if (voidLanes & (1 << lane))
                continue;
            out[lane] = edgeLanes & (1 << lane) ? AngleShade(p[lane], q[lane], azimuth_, cosAltitude_, sinAltitude_)
                                                : static_cast<std::uint8_t>(bytes[lane]);
        }
    }
#endif

    // Distance from a rounding edge, in shade steps, within which the angle form decides. It must
    // stay larger than the difference between the two forms of the light, or bytes would start to
    // differ; a larger value just sends more cells the slow way.
    static constexpr double kEdge = 2e-3;
#if defined(__x86_64__)
    // Asked once for each shader, that is once for a tile, instead of for every row.
    bool wide_ = __builtin_cpu_supports("avx");
#else
    bool wide_ = false;
#endif

    int w_;
    int h_;
    double z_;
    double denomX_;
    double denomY_;
    float noData_;
    float azimuth_;
    float cosAltitude_;
    float sinAltitude_;
    // Initialised from azimuth_, so these two must stay declared after it: members are set up in
    // the order of their declaration.
    double cosAzimuth_;
    double sinAzimuth_;
};

// The class colours of `count` cells into `rgb`, three bytes a cell.
template <typename Cell>
void ColourRow(const ClassColourRamp& ramp, const Cell* grid, int count, std::uint8_t* rgb)
{
    // With no classes the colours in rgb are left as they were; the callers refuse an empty table
    // before they get here. It also keeps grid[0] from being read when there are no cells.
    if (ramp.Empty() || count <= 0)
        return;
    // Neighbouring cells mostly lie between the same two classes: the
    // classes are searched again only when a value leaves their stretch.
    ClassColourRamp::Stretch stretch = ramp.StretchOf(static_cast<float>(grid[0]));
    ClassColour colour;
    for (int k = 0; k < count; ++k) {
        const float value = static_cast<float>(grid[k]);
        // The ends of a stretch do not belong to it, as a value on a class takes that class's flat
        // colour. Such a value has low equal to high and would be searched for each time, so a run
        // of equal cells, such as a level sea, is caught by comparing with the cell before.
        if (!(value > stretch.low && value < stretch.high) && !(k > 0 && value == static_cast<float>(grid[k - 1])))
            stretch = ramp.StretchOf(value);
        stretch.Colour(value, colour);
        rgb[k * 3] = static_cast<std::uint8_t>(colour.red);
        rgb[k * 3 + 1] = static_cast<std::uint8_t>(colour.green);
        rgb[k * 3 + 2] = static_cast<std::uint8_t>(colour.blue);
    }
}

// The shade blended into `count` colours in place.
void BlendRow(const std::uint8_t* shade, std::uint8_t* rgb, int count, double weight)
{
    // The usual case. A colour of 101 and a shade of 100 give 201 >> 1 = 100, the same as 100.5
    // truncated by the general form below.
    if (weight == 0.5) {
        // Half and half is exact in integers: (colour + shade) / 2 truncated.
        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < 3; ++ch)
                rgb[k * 3 + ch] = static_cast<std::uint8_t>((rgb[k * 3 + ch] + shade[k]) >> 1);
        return;
    }
    // weight is the share of the shade and must lie between 0 and 1 for the sum to fit a byte.
    // With 0.25, a colour of 200 and a shade of 100 give 150 + 25 = 175.
    for (int k = 0; k < count; ++k) {
        const double s = shade[k] * weight;
        for (int ch = 0; ch < 3; ++ch)
            rgb[k * 3 + ch] = static_cast<std::uint8_t>(rgb[k * 3 + ch] * (1 - weight) + s);
    }
}

// Cells at or below the lowest class painted flat in its colour.
template <typename Cell>
void SeaRow(const ColorClass& sea, const Cell* grid, int count, std::uint8_t* rgb)
{
    // Overwrites the blend, so the sea shows no shading; it has to run after BlendRow. Voids
    // stored as a very low number, such as -32768, fall under the same test and take this colour
    // as long as the lowest class lies above them.
    const float seaValue = static_cast<float>(sea.value);
    for (int k = 0; k < count; ++k) {
        if (static_cast<float>(grid[k]) <= seaValue) {
            rgb[k * 3] = static_cast<std::uint8_t>(sea.red);
            rgb[k * 3 + 1] = static_cast<std::uint8_t>(sea.green);
            rgb[k * 3 + 2] = static_cast<std::uint8_t>(sea.blue);
        }
    }
}

// An RGB relief file being written: tags set, pixels to come.
struct RgbTiff {
    // Declared before gtif and therefore destroyed after it, so the key handle goes while the file
    // it was made for is still open.
    platform::TiffKeeper tif;
    platform::GtifKeeper gtif;
};

// Opens the file and sets the tags of an 8-bit RGB picture of the tile's size. A failure is
// reported by an empty tif in the result, the one thing callers check.
RgbTiff OpenRgbTiff(const ReliefBuilder& builder, const QString& path)
{
    const DemTile& tile = builder.tile;
    RgbTiff out;
    out.tif.reset(XTIFFOpen(path.toLocal8Bit().constData(), "w"));
    if (!out.tif)
        return out;
    out.gtif.reset(GTIFNew(out.tif.get()));
    if (!out.gtif) {
        // Without this the caller would see an open file and go on with no key handle.
        out.tif.reset();
        return out;
    }
    TIFF* tif = out.tif.get();
    if (builder.reporter && builder.textId)
        builder.reporter->SetText(builder.textId, QStringLiteral("変換状況: 処理済みファイル保存中..."));
    const QByteArray software = (builder.programName + " 1.1.0").toUtf8();
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, tile.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, tile.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The whole picture is one strip. WriteRgbGeoTiff depends on this when it writes strip 0 in a
    // single call, and StreamRelief must deliver the rows from top to bottom because a compressed
    // strip cannot be filled out of order.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tile.height);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, software.constData());
    TIFFSetField(tif, TIFFTAG_ARTIST, "OSTREL VANE");
    // The one strip is coded through a small buffer, written out as it
    // fills, instead of one as big as the picture.
    if (!TIFFWriteBufferSetup(tif, nullptr, kCodingBufferBytes))
        out.tif.reset();
    return out;
}

int CloseRgbTiff(const DemTile& tile, RgbTiff& out)
{
    // The georeferencing goes in before the directory is written, or the file would lack it.
    // Writing the directory also flushes coded pixels still in the buffer, so a disk that fills up
    // at the very end shows in this result and not in the pixel writes.
    WriteGeoTransformTags(out.tif.get(), out.gtif.get(), tile);
    out.gtif.reset();
    return TIFFWriteDirectory(out.tif.get()) ? 1 : 0;
}

} // namespace

bool LookupClassColor(const ColorClassTable& classes, float value, ClassColour& colour)
{
    // Copies the table on every call, which suits a single value; for rows of cells a
    // ClassColourRamp is built once and reused. An empty table gives false and leaves colour
    // alone.
    return LookupIn(Flat(classes), value, colour);
}

// Prepares the scan of LookupIn for binary search: the possible lower ends and the possible upper
// ends go into sorted lists, each with a parallel list of indices into classes_. Classes 200, 100
// and 0 give the values 0, 100, 200 with the indices 2, 1, 0.
ClassColourRamp::ClassColourRamp(const ColorClassTable& classes) : classes_(Flat(classes))
{
    std::vector<std::size_t> order(classes_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [this](std::size_t i) { return static_cast<float>(classes_[i].value); };
    // Must be stable: equal values then keep their table order, and the loop below, which takes
    // the first of them, picks the same class as the scan.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    for (const std::size_t i : order) {
        const float v = key(i);
        // The scan keeps the first class of a value; later equal ones never win.
        if (v > -64000.0f && (lowerValues_.empty() || lowerValues_.back() != v)) {
            lowerValues_.push_back(v);
            lowers_.push_back(i);
        }
        if (v < 64000.0f && (upperValues_.empty() || upperValues_.back() != v)) {
            upperValues_.push_back(v);
            uppers_.push_back(i);
        }
    }
}

// Finds the colour rule for a value together with the open interval in which that rule holds, so
// that ColourRow can reuse it. The table must not be empty, because RuleBetween reads its first or
// last class; callers test that beforehand.
ClassColourRamp::Stretch ClassColourRamp::StretchOf(float value) const
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const ColorClass* lower = nullptr;
    const ColorClass* upper = nullptr;
    float low = value; // NaN, or a value on a class: no stretch
    float high = value;
    // NaN compares with nothing: the scan finds neither class.
    if (value == value) {
        // upper_bound stops at the first value above, so the entry before it is the greatest one
        // at or below. The neighbours on both sides are kept even where they are not the class
        // sought, because they limit the stretch.
        const auto above = std::upper_bound(lowerValues_.begin(), lowerValues_.end(), value);
        const float lowerBelow = above != lowerValues_.begin() ? above[-1] : -kInfinity;
        const float lowerNext = above != lowerValues_.end() ? *above : kInfinity;
        if (above != lowerValues_.begin())
            lower = &classes_[lowers_[static_cast<std::size_t>(above - lowerValues_.begin()) - 1]];
        // lower_bound stops at the first value at or above, so a value on a class finds that class
        // here and also in the lower list.
        const auto from = std::lower_bound(upperValues_.begin(), upperValues_.end(), value);
        const float upperBefore = from != upperValues_.begin() ? from[-1] : -kInfinity;
        const float upperAt = from != upperValues_.end() ? *from : kInfinity;
        if (from != upperValues_.end())
            upper = &classes_[uppers_[static_cast<std::size_t>(from - upperValues_.begin())]];
        // Strictly between classes, the nearest value of either list on each side ends the
        // stretch. With classes 200, 100 and 0, the value 150 holds from 100 to 200, and 250 from
        // 200 to infinity in the first class's flat colour. The value 100 keeps low and high at
        // 100, an interval that contains nothing.
        if (value != lowerBelow && value != upperAt) {
            low = std::max(lowerBelow, upperBefore);
            high = std::min(lowerNext, upperAt);
        }
    }
    Stretch stretch = RuleBetween(classes_, lower, upper);
    stretch.low = low;
    stretch.high = high;
    return stretch;
}

bool ClassColourRamp::operator()(float value, ClassColour& colour) const
{
    if (classes_.empty())
        return false;
    StretchOf(value).Colour(value, colour);
    return true;
}

std::optional<QString> GmlTilePath(const QString& folder, const QString& xmlPath, const std::string& meshCode)
{
    // Takes the four characters from index 7 of the file name: FG-GML-5339-45.xml gives 5339. A
    // shorter name gives fewer characters and is refused by the size test.
    const std::string group = QFileInfo(xmlPath).fileName().mid(7, 4).toStdString();
    if (group.size() != 4 || !AllDigits(group) || !AllDigits(meshCode))
        return std::nullopt;
    const QString mesh = QString::fromStdString(meshCode);
    const QString base = folder + '/' + QString::fromStdString(group) + '/';
    // A code of six digits lies directly in the group's folder, as 5339/533945.tif. One of eight
    // gets a folder for its first six digits in between, as 5339/533945/53394512.tif. Codes of
    // other lengths have no path.
    if (meshCode.size() == 6)
        return base + mesh + ".tif";
    if (meshCode.size() == 8)
        return base + mesh.left(6) + '/' + mesh + ".tif";
    return std::nullopt;
}

std::optional<QString> CdDemTilePath(const QString& folder, const QString& sourcePath, const std::string& meshCode)
{
    // Unlike the group of a GML name, these four characters need not be digits. Separators and a
    // leading dot are therefore refused, so that the prefix stays one folder below the given one
    // and cannot climb out of it.
    const QString prefix = QFileInfo(sourcePath).fileName().left(4);
    if (prefix.size() != 4 || prefix.contains('/') || prefix.contains('\\') || prefix.startsWith('.') ||
        !AllDigits(meshCode) || meshCode.size() > 15)
        return std::nullopt;
    return folder + '/' + prefix + '/' + QString::fromStdString(meshCode) + ".tif";
}

std::optional<QString> CdReliefTilePath(const QString& folder, const std::string& meshCode)
{
    // The same limits on the code as in CdDemTilePath, but the file lies straight in the folder,
    // with no prefix level.
    if (!AllDigits(meshCode) || meshCode.size() > 15)
        return std::nullopt;
    return folder + '/' + QString::fromStdString(meshCode) + ".tif";
}

QString EcwPathOf(const QString& reliefPath)
{
    // Removes three characters and keeps the dot, so a.tif becomes a.ecw. The path must end in an
    // extension of three letters.
    return reliefPath.left(std::max<qsizetype>(0, reliefPath.size() - 3)) + "ecw";
}

// Shows the text in the job's dialog, or in a message box when there is no reporter, and returns 0
// so that callers can report and leave in one statement. A method that gets 0 from one that has
// already called Fail must not report again.
int ReliefBuilder::Fail(const QString& text)
{
    if (reporter)
        reporter->Message(text, QString::fromUtf8(kErrorCaption), MB_OK);
    else
        platform::MessageBox(text, QString::fromUtf8(kErrorCaption), MB_OK);
    return 0;
}

// For a file that could not be written to its end: removes what is there, so that no half-written
// tile is taken for a finished one. The writing methods hold their file handles as locals, so the
// file is closed again by the time this runs.
int ReliefBuilder::FailWrite(const QString& text, const QString& path)
{
    // The cause first: the part written is what shows a full disk.
    const QString shown = text + '\n' + path + '\n' + toolcommon::WriteFailureCause(QFile::encodeName(path).toStdString());
    QFile::remove(path);
    return Fail(shown);
}

std::size_t ReliefBuilder::Cells() const
{
    // A size of zero or less gives 0, which the stages treat as a failure. The product is formed
    // in size_t, because 50000 x 50000 cells are already more than an int holds.
    return tile.width > 0 && tile.height > 0 ? static_cast<std::size_t>(tile.width) * tile.height : 0;
}

// Updates the dialog only when the percentage has grown, not for each row. lastPercent belongs to
// the caller and has to start at 0 for each stage.
void ReliefBuilder::Progress(int row, int rows, const char* stage, int& lastPercent)
{
    if (!reporter)
        return;
    const int percent = toolcommon::ProgressPercent(row + 1, rows);
    if (percent <= lastPercent)
        return;
    lastPercent = percent;
    if (textId)
        reporter->SetText(textId, QString::asprintf("変換状況: %d/%d %s", row + 1, rows, stage));
    if (barId)
        reporter->SetPos(barId, percent);
}

template <typename Cell>
int ReliefBuilder::Hillshade(const std::vector<Cell>& grid)
{
    const int w = tile.width;
    const int h = tile.height;
    const std::size_t cells = Cells();
    // The grid may be longer than the tile but not shorter. Failures here and in the other stages
    // are silent; ReliefStages chooses the message.
    if (cells == 0 || grid.size() < cells)
        return 0;
    try {
        shade.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const RowShader<Cell> shader(tile, zFactor, noData, sunAzimuth, sunAltitude);
    int lastPercent = 0;
    // Each call writes its own row of shade and just reads the grid, so the rows do not depend on
    // the order in which they are worked through.
    auto shadeRow = [&](int r) { shader.Row(grid.data(), r, shade.data() + static_cast<std::size_t>(r) * w); };
    toolcommon::ForEachRow(h, shadeRow, [&](int end) { Progress(end - 1, h, "陰影起伏図変換中...", lastPercent); });
    return 1;
}

int ReliefBuilder::ComputeHillshadeFloat()
{
    return Hillshade(floatGrid);
}

int ReliefBuilder::ComputeHillshadeShort()
{
    return Hillshade(shortGrid);
}

template <typename Cell>
int ReliefBuilder::Colorize(const std::vector<Cell>& grid)
{
    const std::size_t cells = Cells();
    if (!colorClasses || colorClasses->empty() || cells == 0 || grid.size() < cells)
        return 0;
    try {
        // The new bytes need no particular value: the table is not empty, so ColourRow fills all
        // three bytes of each cell.
        classColours.resize(cells * 3);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const ClassColourRamp ramp(*colorClasses);
    int lastPercent = 0;
    auto colourRow = [&](int r) {
        const std::size_t begin = static_cast<std::size_t>(r) * tile.width;
        ColourRow(ramp, grid.data() + begin, tile.width, classColours.data() + begin * 3);
    };
    toolcommon::ForEachRow(tile.height, colourRow, [&](int end) { Progress(end - 1, tile.height, "段彩図変換中...", lastPercent); });
    return 1;
}

int ReliefBuilder::ColorizeDemFloat()
{
    return Colorize(floatGrid);
}

int ReliefBuilder::ColorizeDemShort()
{
    return Colorize(shortGrid);
}

int ReliefBuilder::BlendShadeAndColor(double weight)
{
    const std::size_t cells = Cells();
    // Needs the results of Hillshade and Colorize for this tile. As the colours are given away
    // below, a second call without a new Colorize ends here with 0.
    if (cells == 0 || shade.size() < cells || classColours.size() < cells * 3)
        return 0;
    // The blend is made in the colours' own buffer, which becomes the
    // blended picture: a third whole-tile picture would not fit beside the
    // others for big tiles.
    int lastPercent = 0;
    std::uint8_t* rgb = classColours.data();
    auto blendRow = [&](int r) {
        const std::size_t begin = static_cast<std::size_t>(r) * tile.width;
        BlendRow(shade.data() + begin, rgb + begin * 3, tile.width, weight);
    };
    toolcommon::ForEachRow(tile.height, blendRow,
               [&](int end) { Progress(end - 1, tile.height, "段彩陰影起伏図変換中...", lastPercent); });
    // After the swap classColours holds the old buffer of blended; clearing and shrinking it asks
    // for that memory back before projection or ECW need theirs.
    blended.swap(classColours);
    classColours.clear();
    classColours.shrink_to_fit();
    return 1;
}

template <typename Cell>
int ReliefBuilder::SeaLevel(const std::vector<Cell>& grid)
{
    const std::size_t cells = Cells();
    if (!colorClasses || colorClasses->empty() || cells == 0 || grid.size() < cells || blended.size() < cells * 3)
        return 0;
    // The last class counts as the sea, which again relies on a table ordered from high to low.
    // The stage works on blended and so must follow BlendShadeAndColor.
    const ColorClass& sea = *colorClasses->back();
    int lastPercent = 0;
    for (int r = 0; r < tile.height; ++r) {
        const std::size_t begin = static_cast<std::size_t>(r) * tile.width;
        SeaRow(sea, grid.data() + begin, tile.width, blended.data() + begin * 3);
        Progress(r, tile.height, "海平面の処理中...", lastPercent);
    }
    return 1;
}

int ReliefBuilder::ApplySeaLevelColor()
{
    return SeaLevel(floatGrid);
}

int ReliefBuilder::ApplySeaLevelColorShort()
{
    return SeaLevel(shortGrid);
}

template <typename Cell>
int ReliefBuilder::WriteDem(const QString& path, const std::vector<Cell>& grid)
{
    const std::size_t cells = Cells();
    if (cells == 0 || grid.size() < cells)
        return 0;
    // Must precede the opening, because libtiff runs the extender while it opens a file; otherwise
    // this file would not know the tag set further down.
    RegisterNoDataTag();
    platform::TiffKeeper tif(XTIFFOpen(path.toLocal8Bit().constData(), "w"));
    if (!tif)
        return 0;
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    if (!gtif)
        return 0;
    constexpr bool isFloat = std::is_same_v<Cell, float>;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, tile.width);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, tile.height);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, isFloat ? 32 : 16);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Signed heights: the -32768 voids and heights below the sea stay what they are.
    TIFFSetField(tif.get(), TIFFTAG_SAMPLEFORMAT, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_INT);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff derives the strip height from the bytes in a row, so width, samples and bits must be
    // set before this call.
    const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(tif.get(), 0);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // 17 significant digits bring any double back unchanged, while a whole number stays short:
    // -32768 is written as just that.
    const QByteArray noDataText = QByteArray::number(noData, 'g', 17);
    TIFFSetField(tif.get(), kNoDataTag, noDataText.constData());
    const std::uint32_t strips = TIFFNumberOfStrips(tif.get());
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::size_t first = static_cast<std::size_t>(s) * rowsPerStrip;
        // The last strip holds what is left: 100 rows in strips of 32 make four strips, the last
        // with 4 rows. Asking for full strips there would read past the grid.
        const std::size_t rows = std::min<std::size_t>(rowsPerStrip, tile.height - first);
        const tmsize_t bytes = static_cast<tmsize_t>(rows * tile.width * sizeof(Cell));
        if (TIFFWriteEncodedStrip(tif.get(), s, const_cast<Cell*>(grid.data() + first * tile.width), bytes) != bytes)
            return 0;
    }
    WriteGeoTransformTags(tif.get(), gtif.get(), tile);
    // The key handle is released while the file is still open; the directory then writes out the
    // tags set above.
    gtif.reset();
    return TIFFWriteDirectory(tif.get()) ? 1 : 0;
}

int ReliefBuilder::WriteFloatDem(const QString& path)
{
    return WriteDem(path, floatGrid);
}

int ReliefBuilder::WriteShortDem(const QString& path)
{
    return WriteDem(path, shortGrid);
}

int ReliefBuilder::WriteRgbGeoTiff(const QString& path, const std::vector<std::uint8_t>& rgb)
{
    const std::size_t cells = Cells();
    if (cells == 0 || rgb.size() < cells * 3)
        return 0;
    RgbTiff out = OpenRgbTiff(*this, path);
    if (!out.tif)
        return 0;
    // Three bytes a cell with no padding, the whole picture, which matches the single strip that
    // OpenRgbTiff declares.
    const tmsize_t bytes = static_cast<tmsize_t>(cells * 3);
    if (TIFFWriteEncodedStrip(out.tif.get(), 0, const_cast<std::uint8_t*>(rgb.data()), bytes) != bytes)
        return 0;
    return CloseRgbTiff(tile, out);
}

template <typename Cell>
int ReliefBuilder::StagesRunnable(const std::vector<Cell>& grid, const QString& shadeFailure)
{
    // Tests beforehand what Hillshade and Colorize would refuse, so the banded way fails with the
    // same messages and before a file is created. StreamRelief relies on it and uses the colour
    // table without a test of its own.
    const std::size_t cells = Cells();
    if (cells == 0 || grid.size() < cells)
        return Fail(shadeFailure);
    if (!colorClasses || colorClasses->empty())
        return Fail(QStringLiteral("段彩図を作成できません。ColorRef失敗。"));
    return 1;
}

template <typename Cell>
int ReliefBuilder::StreamRelief(const std::vector<Cell>& grid, const QString& path)
{
    RgbTiff out = OpenRgbTiff(*this, path);
    if (!out.tif)
        return 0;
    const int w = tile.width;
    const int h = tile.height;
    // Shade and colours take 4 bytes a cell, so a tile 10000 cells wide needs about 10 MB for its
    // band, however many rows it has.
    constexpr int kBandRows = 256;
    const RowShader<Cell> shader(tile, zFactor, noData, sunAzimuth, sunAltitude);
    const ClassColourRamp ramp(*colorClasses);
    const ColorClass& sea = *colorClasses->back();
    std::vector<std::uint8_t> bandShade;
    std::vector<std::uint8_t> bandRgb;
    try {
        bandShade.resize(static_cast<std::size_t>(w) * kBandRows);
        bandRgb.resize(static_cast<std::size_t>(w) * 3 * kBandRows);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int lastPercent = 0;
    for (int first = 0; first < h; first += kBandRows) {
        const int rows = std::min(kBandRows, h - first);
        toolcommon::ForEachRow(
            rows,
            [&](int i) {
                // r counts rows in the tile and i rows in the band; the heights are addressed by
                // r, the two buffers by i.
                const int r = first + i;
                const Cell* cells = grid.data() + static_cast<std::size_t>(r) * w;
                std::uint8_t* shadeRow = bandShade.data() + static_cast<std::size_t>(i) * w;
                std::uint8_t* rgb = bandRgb.data() + static_cast<std::size_t>(i) * w * 3;
                // Gets the whole grid and the tile's row number, so a band's first and last rows
                // find their neighbours in the next bands and no seam appears.
                shader.Row(grid.data(), r, shadeRow);
                // The order is that of the in-memory stages: colour, blend with the shade at one
                // half, then the sea on top. A change to one way must be made in the other as
                // well, or the same tile will look different depending on the output.
                ColourRow(ramp, cells, w, rgb);
                BlendRow(shadeRow, rgb, w, 0.5);
                SeaRow(sea, cells, w, rgb);
            },
            [](int) {});
        // Written after the band is finished and from this one loop, since the rows of the
        // compressed strip must arrive in order.
        for (int i = 0; i < rows; ++i) {
            if (TIFFWriteScanline(out.tif.get(), bandRgb.data() + static_cast<std::size_t>(i) * w * 3,
                                  static_cast<std::uint32_t>(first + i), 0) < 0)
                return 0;
        }
        Progress(first + rows - 1, h, "段彩陰影起伏図変換中...", lastPercent);
    }
    return CloseRgbTiff(tile, out);
}

template <typename Cell>
int ReliefBuilder::ReliefStages(const std::vector<Cell>& grid)
{
    const QString shadeFailure = QStringLiteral("陰影図を作成できません。HillShade失敗。");
    // Nothing is drawn yet in this case; the pixels are made by StreamRelief when ReliefOutput is
    // called.
    if (Streamed())
        return StagesRunnable(grid, shadeFailure);
    if (!Hillshade(grid))
        return Fail(shadeFailure);
    if (!Colorize(grid))
        return Fail(QStringLiteral("段彩図を作成できません。ColorRef失敗。"));
    if (!BlendShadeAndColor(0.5))
        return Fail(QStringLiteral("陰影図と段彩図を合成できません。ColorMix失敗。"));
    // The result needs no test: what SeaLevel checks has been established by the three stages
    // before it.
    SeaLevel(grid);
    return 1;
}

template <typename Cell>
int ReliefBuilder::ReliefOutput(const std::vector<Cell>& grid, const QString& path)
{
    const QString writeFailure = QStringLiteral("陰影段彩図を保存できません。CreateRGB失敗。");
    // Must make the same choice as ReliefStages, so neither webMercator nor ecwOutput may change
    // between the two calls; otherwise blended would not hold this tile's picture.
    if (Streamed())
        return StreamRelief(grid, path) ? 1 : FailWrite(writeFailure, path);
    return WriteRelief(path, writeFailure);
}

bool ReliefBuilder::Streamed() const
{
    // Only the unprojected TIFF can be made in bands. The projection and the ECW writer are handed
    // a complete picture.
    return webMercator == 0 && ecwOutput == 0;
}

int ReliefBuilder::WriteRelief(const QString& path, const QString& writeFailure)
{
    const std::vector<std::uint8_t>* image = &blended;
    // The writers below take the size, corners and code from tile, so from here on it has to
    // describe the picture that image points to.
    if (webMercator == 1) {
        if (!ProjectToWebMercator(blended, tile, projected, reporter, barId, textId))
            return Fail(writeFailure);
        image = &projected;
    }
    if (ecwOutput == 0) {
        // Another projection value writes no TIFF and still counts as done, as does an ecwOutput
        // other than 0 and 1 further down.
        if (webMercator != 0 && webMercator != 1)
            return 1;
        return WriteRgbGeoTiff(path, *image) ? 1 : FailWrite(writeFailure, path);
    }
    if (ecwOutput != 1)
        return 1;
    // A new writer for each file, so its progress starts again at 0. The ECW takes the relief's
    // path with the extension changed.
    CMemRecompressor writer;
    writer.reporter = reporter;
    writer.barId = barId;
    writer.textId = textId;
    const int result = writer.Compress(*image, tile, EcwPathOf(path).toStdString(), kEcwRatio);
    // A missing ECW library gets a message of its own, apart from a compression that failed.
    if (result == platform::kEcwNotAvailable)
        return Fail(QString::fromUtf8(kEcwUnavailableMessage));
    if (result != platform::kEcwSuccess)
        return Fail(QStringLiteral("陰影段彩図を保存できません。ECW圧縮失敗。"));
    return 1;
}

int ReliefBuilder::FinishGmlTile(const QString& xmlPath, const QString& demFolder, const QString& outputFolder)
{
    // EPSG 6668 is JGD2011 in latitude and longitude. It is set first because both the height file
    // and the relief take their keys from the tile.
    tile.epsg = 6668;
    const QString badName = QStringLiteral("メッシュコードから保存ファイル名を作成できません。");
    if (!demFolder.isEmpty()) {
        const auto demPath = GmlTilePath(demFolder, xmlPath, tile.meshCode);
        if (!demPath)
            return Fail(badName);
        if (!MakeFolderOf(*demPath))
            return Fail(QStringLiteral("DEM保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
        if (!WriteFloatDem(*demPath))
            return FailWrite(QStringLiteral("DEMを作成できません。CreateFlaot失敗。"), *demPath);
    }
    // Either folder may be empty, which leaves out that output. The heights are written before any
    // stage runs, so they remain when the relief fails afterwards.
    if (outputFolder.isEmpty())
        return 1;
    // ReliefStages has already shown its message, hence the plain 0.
    if (!ReliefStages(floatGrid))
        return 0;
    const auto reliefPath = GmlTilePath(outputFolder, xmlPath, tile.meshCode);
    if (!reliefPath)
        return Fail(badName);
    if (!MakeFolderOf(*reliefPath))
        return Fail(QStringLiteral("陰影段彩図保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
    return ReliefOutput(floatGrid, *reliefPath);
}

int ReliefBuilder::FinishTifTile(const QString& demFolder, const QString& demPath, const QString& outputPath)
{
    // Set before anything else, as the height file's void tag and the shading both read it. The
    // coordinate code stays what the caller put into the tile.
    noData = -32768.0;
    // demFolder decides whether heights are written and is the folder created; demPath is the file
    // itself and should lie in that folder.
    if (!demFolder.isEmpty()) {
        if (!QDir().mkpath(demFolder))
            return Fail(QStringLiteral("DEM保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
        if (!WriteShortDem(demPath))
            return FailWrite(QStringLiteral("DEMを作成できません。CreateFlaot失敗。"), demPath);
    }
    if (outputPath.isEmpty())
        return 1;
    if (!ReliefStages(shortGrid))
        return 0;
    if (!MakeFolderOf(outputPath))
        return Fail(QStringLiteral("陰影段彩図保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
    return ReliefOutput(shortGrid, outputPath);
}

int ReliefBuilder::FinishCdTile(CdSource source, const QString& sourcePath, const QString& demFolder,
                                const QString& outputFolder)
{
    // The source changes the wording of messages and the relief's path, not the pixels.
    const bool mem = source == CdSource::Mem;
    // EPSG 4612 is JGD2000 in latitude and longitude, as against JGD2011 for the GML tiles.
    tile.epsg = 4612;
    const QString badName = QStringLiteral("メッシュコードから保存ファイル名を作成できません。");
    if (!demFolder.isEmpty()) {
        const auto demPath = CdDemTilePath(demFolder, sourcePath, tile.meshCode);
        if (!demPath)
            return Fail(badName);
        if (!MakeFolderOf(*demPath))
            return Fail(mem ? QStringLiteral("DEM保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。")
                            : QStringLiteral("DEM変換ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
        if (!WriteFloatDem(*demPath))
            return FailWrite(mem ? QStringLiteral("DEMファイルを保存できません。CreateFlaot失敗。")
                                 : QStringLiteral("DEMを作成できません。CreateFlaot失敗。"),
                             *demPath);
    }
    // The CD relief is always the plain geographic file: made as it is
    // written, a band of rows at a time.
    if (!StagesRunnable(floatGrid, mem ? QStringLiteral("陰影図を作成できません。HillShad失敗。")
                                       : QStringLiteral("陰影図を作成できません。HillShade失敗。")))
        return 0;
    // The check above comes first, so a usable grid and colour table are needed even when no
    // relief is asked for.
    if (outputFolder.isEmpty())
        return 1;
    // For Mem the relief goes into a folder named by the source file's first four characters, like
    // the heights; for other sources it goes straight into outputFolder.
    const auto reliefPath = mem ? CdDemTilePath(outputFolder, sourcePath, tile.meshCode)
                                : CdReliefTilePath(outputFolder, tile.meshCode);
    if (!reliefPath)
        return Fail(badName);
    if (!MakeFolderOf(*reliefPath))
        return Fail(QStringLiteral("保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。"));
    // Called directly and not through ReliefOutput, so webMercator and ecwOutput have no effect on
    // CD tiles.
    if (!StreamRelief(floatGrid, *reliefPath))
        return FailWrite(mem ? QStringLiteral("陰影段彩図を保存できません。CreateRGB失敗。")
                             : QStringLiteral("陰影段彩図を保存できません。CreateFlaot失敗。"),
                         *reliefPath);
    return 1;
}

} // namespace raster
