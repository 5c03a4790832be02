#pragma once
// The shaded-relief pipeline of one elevation tile: hillshade, colours from
// the class table, half-and-half blend, cells at or below the lowest class
// painted flat in its colour, and the outputs (elevation GeoTIFF, RGB relief
// GeoTIFF, optionally in Web Mercator or as ECW). One builder serves a whole
// job; its buffers and projection persist from tile to tile.
//
// The tile readers fill `tile` and one of the grids and then hand over to a
// Finish entry, which runs the rest with that source's messages. Every
// failure is shown (caption "エラーメセージ") and returns 0, which stops the job.

#include "tools/raster/color_class.h"
#include "tools/raster/web_mercator.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace raster {

inline constexpr const char* kErrorCaption = "エラーメセージ";
inline constexpr const char* kEcwUnavailableMessage = "ECWファイルを作成する機能がありません。";

struct ClassColour {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

// The colour of `value`, interpolated between the enclosing classes (values
// beyond the table take the end class's colour). False for an empty table.
bool LookupClassColor(const ColorClassTable& classes, float value, ClassColour& colour);

// LookupClassColor for one run without a scan of the table per cell: the
// enclosing classes are found by a binary search over the classes sorted by
// value (of equal values the first in table order, as the scan takes them).
// Gives the scan's colour for every value, NaN and infinities included.
class ClassColourRamp {
public:
    explicit ClassColourRamp(const ColorClassTable& classes);
    bool operator()(float value, ClassColour& colour) const;

    // The stretch of values around one that share its enclosing classes:
    // every value strictly between `low` and `high` takes its colour by the
    // same rule, so a row of smooth heights searches once per stretch.
    struct Stretch {
        float low = 0, high = 0;
        bool flat = true; // one class's colour; otherwise interpolated
        ClassColour colour;
        float base = 0, span = 1;
        std::int32_t from[3] = {};
        float delta[3] = {};

        void Colour(float value, ClassColour& out) const
        {
            if (flat) {
                out = colour;
                return;
            }
            const float t = (value - base) / span;
            out = {from[0] + static_cast<std::int32_t>(delta[0] * t), from[1] + static_cast<std::int32_t>(delta[1] * t),
                   from[2] + static_cast<std::int32_t>(delta[2] * t)};
        }
    };
    // Of a non-empty table.
    Stretch StretchOf(float value) const;
    bool Empty() const { return classes_.empty(); }

private:
    std::vector<ColorClass> classes_;
    // Candidates of the lower class (above -64000) and of the upper class
    // (below 64000), by ascending value.
    std::vector<float> lowerValues_;
    std::vector<std::size_t> lowers_;
    std::vector<float> upperValues_;
    std::vector<std::size_t> uppers_;
};

// The elevation-CD sources, which differ in their messages and naming.
enum class CdSource { Mem, Sem, Tem };

// Output paths. Each gives nullopt when the tile's names would not make a
// path of the folder: the mesh code must be digits (6 or 8 for the GML rule),
// the GML group 4 digits, the CD prefix 4 characters without separators.
// Rule A: folder/group/mesh.tif, or folder/group/first 6 of mesh/mesh.tif.
std::optional<QString> GmlTilePath(const QString& folder, const QString& xmlPath, const std::string& meshCode);
// Rule B: folder/first 4 characters of the source's name/mesh.tif.
std::optional<QString> CdDemTilePath(const QString& folder, const QString& sourcePath, const std::string& meshCode);
// Rule C: folder/mesh.tif.
std::optional<QString> CdReliefTilePath(const QString& folder, const std::string& meshCode);
// The ECW companion: the last 3 characters replaced by "ecw".
QString EcwPathOf(const QString& reliefPath);

class ReliefBuilder {
public:
    // The current tile; the readers set it, the Web Mercator step rewrites it.
    DemTile tile;
    double noData = -9999.0;
    int webMercator = 1;
    int ecwOutput = 1;
    float sunAzimuth = 315.0f;
    float sunAltitude = 45.0f;
    double zFactor = 30.0;
    const ColorClassTable* colorClasses = nullptr; // not owned

    // Progress of the stages: the lower bar and text of the job's dialog.
    toolcommon::JobReporter* reporter = nullptr; // none: no progress, boxes shown directly
    int barId = 0;
    int textId = 0;
    QString programName = QStringLiteral("Reliefmaker");

    // Grids, row-major, northern row first; the readers size them to the tile.
    std::vector<float> floatGrid;
    std::vector<std::int16_t> shortGrid;
    // Stage buffers: 1 byte a cell for the shade, 3 for the colours.
    std::vector<std::uint8_t> shade;
    std::vector<std::uint8_t> classColours;
    std::vector<std::uint8_t> blended;
    std::vector<std::uint8_t> projected;

    // After a reader: steps from the elevation file on. demFolder and
    // outputFolder empty: that output is skipped.
    int FinishGmlTile(const QString& xmlPath, const QString& demFolder, const QString& outputFolder);
    // The elevation file goes to demPath when a DEM folder is set. Sets the
    // no-data value to -32768 for the rest of the job.
    int FinishTifTile(const QString& demFolder, const QString& demPath, const QString& outputPath);
    int FinishCdTile(CdSource source, const QString& sourcePath, const QString& demFolder,
                     const QString& outputFolder);

    // Stages; nonzero for success.
    int ComputeHillshadeFloat();
    int ComputeHillshadeShort();
    int ColorizeDemFloat();
    int ColorizeDemShort();
    // Blends into the colours' buffer, which it moves to `blended`.
    int BlendShadeAndColor(double weight = 0.5);
    int ApplySeaLevelColor();
    int ApplySeaLevelColorShort();
    int WriteFloatDem(const QString& path);
    int WriteShortDem(const QString& path);
    // `rgb` is tile.width x tile.height x 3 bytes.
    int WriteRgbGeoTiff(const QString& path, const std::vector<std::uint8_t>& rgb);

    // Shows `text` as the pipeline's failure; returns 0.
    int Fail(const QString& text);
    // The same for an output that could not be written: the file and the
    // cause follow the text, and what was written of the file is removed.
    int FailWrite(const QString& text, const QString& path);

private:
    template <typename Cell>
    int Hillshade(const std::vector<Cell>& grid);
    template <typename Cell>
    int Colorize(const std::vector<Cell>& grid);
    template <typename Cell>
    int SeaLevel(const std::vector<Cell>& grid);
    template <typename Cell>
    int WriteDem(const QString& path, const std::vector<Cell>& grid);

    // The relief output by the two flags (Web Mercator, ECW).
    int WriteRelief(const QString& path, const QString& writeFailure);
    // A plain geographic relief is made and written a band of rows at a
    // time, holding no whole-tile picture but the grid; the other outputs
    // take the whole blended picture from the stages.
    bool Streamed() const;
    // Fails, with the stage's message, where the stages could not run.
    template <typename Cell>
    int StagesRunnable(const std::vector<Cell>& grid, const QString& shadeFailure);
    template <typename Cell>
    int StreamRelief(const std::vector<Cell>& grid, const QString& path);
    // The GML and TIF tiles' relief: the stages (or their checks, where the
    // relief is streamed) with their messages, then the output.
    template <typename Cell>
    int ReliefStages(const std::vector<Cell>& grid);
    template <typename Cell>
    int ReliefOutput(const std::vector<Cell>& grid, const QString& path);
    void Progress(int row, int rows, const char* stage, int& lastPercent);
    std::size_t Cells() const;
};

} // namespace raster
