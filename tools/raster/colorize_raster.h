#pragma once
// Hueramp's colouring: a single-band Int16 or Float32 GeoTIFF becomes an RGB,
// 256-colour or 16-colour PackBits TIFF of the same georeferencing, every
// sample coloured by the value-class table (highest value first). A source
// placed only by its world file gives the output a world file beside it.

#include "platform/system/win_types.h"
#include "tools/raster/color_class.h"

#include <QString>

#include <geo_normalize.h>

#include <cstdint>
#include <limits>
#include <vector>

typedef struct tiff TIFF;

namespace toolcommon {
class JobReporter;
}

namespace raster {

inline constexpr int kInputInt16 = 1;
inline constexpr int kInputFloat32 = 2;

inline constexpr int kOutputReducedRgb = 1;
inline constexpr int kOutputRgb = 2;
inline constexpr int kOutputPalette256 = 3;
inline constexpr int kOutputPalette16 = 4;

inline constexpr int kColorizeProgressBarId = 1000;
inline constexpr int kColorizeStatusTextId = 1001;

struct ValueColour {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

// LookupValueColor without a table scan per sample, for one run: the lowest
// value that has a lower class, and the upper classes sorted by value (of
// equal values the first in table order). `bottom` and `top` are the
// exclusive bounds of the sample kind.
class ValueRamp {
public:
    ValueRamp(const ColorClassTable* classes, float bottom, float top);
    ValueColour operator()(float value) const;
    // The colours of `count` values as RGB bytes (each channel cast to a byte).
    void ColourRow(const float* values, std::size_t count, std::uint8_t* rgb) const;

private:
    struct Entry {
        float value;
        ValueColour colour;
    };
    // NaN when no class is a lower one: then no value, not even infinity, has one.
    float minLower_ = std::numeric_limits<float>::quiet_NaN();
    std::vector<Entry> uppers_;
    // Up to this many upper classes are ranked by counting, more by search.
    static constexpr std::size_t kCountedClasses = 16;
    bool counted_ = false;
    float thresholds_[kCountedClasses];
    // Below every class, then each upper class, then above every class.
    std::uint8_t rgbByRank_[kCountedClasses + 2][4] = {};
};

// A palette TIFF's 16-bit colour map of `entries` colours: channels clipped
// to 0-255 and widened x 257 (full scale), entries past `colours` at `fill`.
struct TiffColourMap {
    std::vector<std::uint16_t> red, green, blue;
};
TiffColourMap BuildTiffColourMap(const std::vector<ValueColour>& colours, std::size_t entries, std::uint16_t fill);

// The tags of the colouring programs' PackBits output: RGB when `map` is
// null, else a palette image whose map holds 2^bitsPerSample entries. The
// caller sets the strip or tile layout. False when the map is not taken.
bool SetColourImageTags(TIFF* output, std::uint32_t width, std::uint32_t height, int bitsPerSample,
                        const TiffColourMap* map, const char* software, const char* artist);

// Writes the output's GeoKeys from the input's normalised definition and
// raster type (pixel-is-area when the input has none). Shared by the palette
// writers of both colouring programs.
int CopyGeoTiffKeys(GTIF* input, GTIF* output);

class ColorizeContext {
public:
    const ColorClassTable* classes = nullptr;
    // Progress goes to the bar and text of the progress dialog; none, none shown.
    toolcommon::JobReporter* reporter = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double left = 0, right = 0, bottom = 0, top = 0;
    bool hasGeoExtent = false;
    GTIFDefn definition{};

    // The colour of the first class above `value`; (150,150,255) below every
    // class or for NaN, white at or above every class.
    ValueColour LookupValueColor(float value) const;
    ValueColour LookupValueColor(std::int16_t value) const;
    // The position of the last class above `value` in table order, 255 for
    // none; below every class, the entry after the classes, which a palette
    // of `entries` colours holds (150,150,255) in while it has room.
    int PaletteIndex(float value, std::size_t entries = 256) const;
    int PaletteIndex(std::int16_t value, std::size_t entries = 256) const;

    // The source's declared NoData value (GDAL's tag), read by ColorizeRaster:
    // such cells are coloured as below every class and left out of means.
    bool hasNoData = false;
    double noData = 0;
    bool IsNoData(double value) const { return hasNoData && value == noData; }

    // 1 when the output was written. On 0, `error` holds the reason (Japanese)
    // and no output is left behind.
    int ColorizeRaster(int outputKind, int inputKind, const QString& sourcePath, const QString& outputPath,
                       QString* error = nullptr);

    void ReadGeoExtent(TIFF* input);
    void ReadNoData(TIFF* input);
    void WriteGeoTransformTags(TIFF* output) const;

private:
    int Fail(QString* error, const QString& text);
    // The reduced RGB output: the mean of each 4 x 4 block, one pixel each.
    // A failure of the output names `outputPath`.
    bool WriteReduced(TIFF* input, TIFF* output, const QString& outputPath, std::uint32_t tileWidth,
                      std::uint32_t tileLength, QString* error);
};

} // namespace raster
