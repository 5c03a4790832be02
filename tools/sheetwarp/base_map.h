#pragma once
// CBaseMap: one sheet conversion job over a sheet list file. It lists the
// candidate output tiles, reads the sheet records, decides which sheet meets
// which tile (counting pass, then converting pass: a sheet is converted once
// for every tile it meets), loads the sheet image, creates or reopens the
// tile, warps the sheet and its flagged margin parts into it, saves the tile
// and logs per-sheet errors to "Sheetwarp.log" of the tile folder. The three
// output classes (GsiRastLLMap, GsiRastS19Map, GsiRastUTMMap) give the tile
// grid, the projection and the warp.
//
// Runs on the job's worker thread and reports only through its JobReporter
// (bars and texts by the progress dialog's control ids, message boxes, the
// run state). Without a reporter no tile is warped. Results are bools;
// nothing throws. Paths are joined with "/"; sheet images are found without
// regard to letter case.

#include "DibLib/bitmap_info.h"
#include "platform/formats/proj_classic.h"
#include "platform/formats/tile_path_finder.h"
#include "platform/system/win_types.h"
#include "tools/common/parallel_rows.h"
#include "tools/conversion/image_conv.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class DibStream;

namespace toolcommon {
class JobReporter;
}

namespace sheetwarp {

// Controls of the progress dialog that the job writes.
inline constexpr int kSheetProgressBarId = 1095;
inline constexpr int kSheetProgressTextId = 1096;
inline constexpr int kStepProgressBarId = 138;
inline constexpr int kStepProgressTextId = 135;

inline constexpr int kRecordFieldCount = 80;

// The options of one ConvertSheet call, as the job runner holds them.
struct SheetJobOptions {
    std::string sheetListFile;
    std::string sourceFolder;
    std::string outputFolder;
    int outputWidth = 0;
    int outputHeight = 0;
    int zone = 0;
    int scale = 25;    // 25, 50 or 200 (thousands)
    int bitDepth = 8;  // 8 or 24
    std::string fileExtension = "tif"; // "tif", "png", "jpg" or "bmp"
    const RGBQUAD* colourTable = nullptr; // 256 entries, or none
    const int* sourceMargins = nullptr;   // left, top, right, bottom, or none
    std::string indexFile;
};

// How far a warp's interpolated position may lie from the exact projection,
// in pixels: a hundredth moves no pixel but one whose exact position lies
// that close to a pixel edge, yet leaves a row only a few exact points.
inline constexpr double kRowBoundPixels = 0.01;

// West, north, east, south in the class's units.
struct Bounds {
    double west = 0, north = 0, east = 0, south = 0;
};

class CBaseMap {
public:
    CBaseMap();
    virtual ~CBaseMap();
    CBaseMap(const CBaseMap&) = delete;
    CBaseMap& operator=(const CBaseMap&) = delete;

    void SetReporter(toolcommon::JobReporter* reporter) { reporter_ = reporter; }
    // In batch mode (unattended) every error is logged and nothing waits for a click.
    void SetBatchMode(bool batch) { batchMode_ = batch; }
    // The threads a warp shares its tile rows among; the pixels are the
    // same for any number.
    void SetRowThreads(int threads) { rowThreads_ = threads; }

    // The whole job; false when it could not start, when the user chose to
    // stop after an error, or on a class check (see each class). A list
    // that holds no sheet, or none that meets an output tile, converts
    // nothing and leaves MatchTotal() at 0.
    virtual bool ConvertSheet(const SheetJobOptions& options);

    // --- the output grid, overridden by each class
    virtual bool InitProjection(int zone) = 0;
    virtual void ListSheetCodes(std::vector<std::string>& codes) = 0;
    virtual void SelectSheets(const std::vector<std::string>& folderNames, std::vector<std::string>& codes) = 0;
    virtual void ParseSheetCode(const std::string& code) = 0;
    virtual bool ComputeSheetFrame(int part) = 0;
    virtual bool WarpSheet(const DibStream& source, DibStream& tile) = 0;
    virtual bool WarpMarginPart(const DibStream& source, DibStream& tile, int part) = 0;

    // --- record reading, public for the job's tests and the fuzz target
    // Splits at commas into the 80 field slots; every slot is cleared first.
    void SplitListRecord(const std::string& line);
    const std::string& Field(int index) const { return recordFields_[index]; }
    // The record tests against the current tile (ParseSheetCode first).
    bool ParseRecord25k();
    bool ParseRecord50k();
    bool ParseRecord200k();
    // Sets the sheet frame to a first-level mesh widened on every side.
    void SetMeshSearchFrame(const std::string& name);

    // --- state after a job, for callers and tests
    int MatchTotal() const { return matchTotal_; }
    // Sheets of every job of this object that failed (logged, or told and
    // gone past): a run with any did not do all it was asked.
    int FailedSheets() const { return failedSheets_; }
    int MatchIndex() const { return matchIndex_; }
    int IndexKind() const { return indexKind_; }
    const Bounds& TileBounds() const { return tile_; }
    const Bounds& ClipBounds() const { return clip_; }
    int PartFlag(int part) const { return partFlags_[part]; }
    // The metres-to-source-pixels map of the last sheet warped.
    const conversion::AffineCoefficients& SheetAffine() const { return affine_; }
    // The positions the warp of the last tile interpolates along tile row
    // `row` (from the bottom) for every column, before any is made exact:
    // source pixels for latitude/longitude tiles, longitude and latitude in
    // degrees for the metre grids. For the tests of their bound.
    virtual void InterpolatedRow(int row, std::vector<double>& u, std::vector<double>& v) const = 0;

    // The index kind that ConvertSheet takes from the list title, for callers
    // that test records without a job.
    void SetIndexKind(int kind) { indexKind_ = kind; }
    // The scale that ParseSheetCode and the record tests use (ConvertSheet sets it).
    void SetScale(int scale) { scale_ = scale; }
    // The tiles of a candidate group at scales 25 and 50, in processing
    // order, and the folder they lie in.
    virtual std::vector<std::string> GroupTiles(const std::string& group) = 0;
    virtual std::string GroupFolder(const std::string& group) = 0;

    // 1 to 5 from the list file's title ("kanri", "kanri2k", "kanri2kn",
    // "kanri2kw", "kanri2kz", any case), else 0.
    static int DetectIndexKind(const std::string& path);
    // The sub-folders and the 8-character files "NNNNx..." of a folder.
    static void ListSourceFolder(const std::string& folder, std::vector<std::string>& names);

protected:
    // Whether a sheet named in the source folder meets the current tile
    // (main frame), for the classes' SelectSheets.
    bool TileMeetsAnySheet(const std::vector<std::string>& folderNames);
    // The class's checks before the job (and, for projected classes, the
    // projection); false ends the job without a message.
    virtual bool CheckJob(const SheetJobOptions& options) = 0;
    // Tile code of a candidate at scale 200.
    virtual std::string SingleTileCode(const std::string& group) { return group; }
    // Called before the converting pass works on a group (or 200k tile).
    virtual bool OpenGroup(const std::string&) { return true; }
    // The step text at the start of the counting pass.
    virtual QString EmptyStepText() const { return QString(); }

    // Frame of a part in degrees by the geographic (false) or the plane
    // rectangular (true) table; false when the part cannot be placed.
    bool PartFrame(int part, bool planeTable, Bounds& frame);

    void ProjectLonLat(double& x, double& y) const;
    // The same on a handle of the open projection's definition: a worker
    // thread takes its own (ThreadProjection), as a handle serves only the
    // thread that obtained it.
    static void ProjectLonLat(double& x, double& y, platform::projPJ projection);
    platform::projPJ ThreadProjection() const;
    void UnprojectToLonLat(double& x, double& y) const;
    static void UnprojectToLonLat(double& x, double& y, platform::projPJ projection);
    // Opens a projection from a definition, replacing the open one; shows
    // (or, in batch mode, logs) the failure.
    bool OpenProjection(int zone, const std::string& definition);

    // Palette work of a warp, then the affine fitted from the image corners
    // to the given target corners (north-west, south-west, south-east,
    // north-east) and inverted.
    void PrepareColours(const DibStream& source, DibStream& tile);
    void FitSheetAffine(const DibStream& source, const double targetX[4], const double targetY[4]);
    // A picture's rows counted from the bottom, found once per warp rather
    // than once per pixel.
    struct PictureRows {
        explicit PictureRows(const DibStream& image);
        BYTE* FromBottom(int y) const { return first + y * step; }
        BYTE* first = nullptr;
        std::ptrdiff_t step = 0;
        int width = 0;
        int height = 0;
        int bits = 0;
    };
    // Samples the source at (x, y), y from the bottom, into pixel `column`
    // of a tile row: the nearest palette index, or for 24-bit tiles the
    // colours blended. A row loop holds its own copy, so that what it reads
    // stays apart from the tile bytes it writes.
    struct PixelSampler {
        const BYTE* first = nullptr;
        std::ptrdiff_t step = 0;
        int width = 0, height = 0;
        int pixelBytes = 1;
        bool colour = false;
        const std::array<RGBQUAD, 256>* colours = nullptr;

        void operator()(double x, double y, BYTE* out, int column) const
        {
            if (!(x > -2.0 && x < width + 2.0 && y > -2.0 && y < height + 2.0)) // NaN and infinities too
                return;
            if (colour) {
                SampleColour(*this, x, y, out + column * 3);
                return;
            }
            const int X = static_cast<int>(x + 0.5), Y = static_cast<int>(y + 0.5);
            if (X >= 0 && X + 1 < width && Y >= 0 && Y + 1 < height)
                out[column * pixelBytes] = first[Y * step + X];
        }
    };
    PixelSampler Sampler(const PictureRows& source, const PictureRows& tile) const;
    static void SampleColour(PixelSampler s, double x, double y, BYTE* pixel);
    // Longitude and latitude of the row of projected points ((first + k +
    // originX) * dx, y) for k below count, through the calling thread's
    // projection handle, interpolated within RowBoundDegrees(dx).
    static void UnprojectRow(int first, double originX, double dx, double y, int count,
                             platform::projPJ projection, std::vector<double>& lon, std::vector<double>& lat);
    // The interpolation bound of a row of dx metres a pixel, in degrees.
    static double RowBoundDegrees(double dx);
    // The sheet frame test of a row's interpolated positions, answering as
    // the exact transform would: a position farther than `margin` (twice
    // the interpolation bound) inside or outside every edge is taken as it
    // is, one closer to an edge is made exact (exact(lon, lat)) first. The
    // upper edges belong to the frame unless `upperExcluded`.
    struct FrameTest {
        FrameTest(const Bounds& frame, double margin, bool upperExcluded);
        template <typename Exact>
        bool operator()(double lon, double lat, Exact&& exact) const
        {
            if (lon > innerWest && lon < innerEast && lat > innerSouth && lat < innerNorth)
                return true;
            if (lon < outerWest || lon > outerEast || lat < outerSouth || lat > outerNorth)
                return false;
            exact(lon, lat);
            if (upperExcluded)
                return f.west <= lon && lon < f.east && f.south <= lat && lat < f.north;
            return f.west <= lon && lon <= f.east && f.south <= lat && lat <= f.north;
        }
        Bounds f;
        bool upperExcluded;
        double innerWest, innerEast, innerSouth, innerNorth;
        double outerWest, outerEast, outerSouth, outerNorth;
    };
    // Runs row(r) for every r below rows on the warp's threads (each call
    // writes only its own tile row) and moves the step bar as rows finish.
    template <typename Row>
    void WarpRows(int rows, Row row, int& shown)
    {
        rows = std::max(rows, 0);
        toolcommon::ForEachRow(rows, row, [&](int done) { StepProgress(done, rows, shown); }, rowThreads_);
    }
    // Sets the step bar when the percentage grew; false without a reporter.
    bool StepProgress(int done, int total, int& shown);
    void SetGeoreference(DibStream& tile, int crsType, int zone) const;
    void ShowStepLabel();
    int Datum() const { return indexKind_ < 2 ? 4301 : 4612; }

    void WriteLog(const QString& text);
    void ShowError(const QString& text, const QString& caption);

    // The current sheet, degrees: NW, SE, SW, NE corners.
    double nwLon_ = 0, nwLat_ = 0, seLon_ = 0, seLat_ = 0, swLon_ = 0, neLat_ = 0, neLon_ = 0, swLat_ = 0;
    // Image corners, pixels from the top-left.
    int nwRow_ = 0, nwCol_ = 0, swRow_ = 0, swCol_ = 0, neRow_ = 0, neCol_ = 0, seRow_ = 0, seCol_ = 0;
    double sheetWidthDeg_ = 0, sheetHeightDeg_ = 0;
    std::array<int, 10> partFlags_{};
    Bounds tile_;      // tile bounds of the current tile
    Bounds clip_;      // clip rectangle of the last ComputeSheetFrame
    Bounds partFrame_; // frame of the last margin part, degrees
    int sourceWidth_ = 0, sourceHeight_ = 0;

    int zone_ = 0;
    std::string definition_; // of projection_
    platform::projPJ projection_ = nullptr;
    conversion::AffineCoefficients affine_;
    std::array<RGBQUAD, 256> workColours_{};

    toolcommon::JobReporter* reporter_ = nullptr;
    bool batchMode_ = false;
    int rowThreads_ = toolcommon::DefaultRowThreads();
    int indexKind_ = 0;
    int scale_ = 25;
    int outputWidth_ = 0, outputHeight_ = 0, bitDepth_ = 8;
    std::string fileExtension_ = "tif";
    const RGBQUAD* colourTable_ = nullptr;
    std::array<int, 4> sourceMargins_{75, 75, 75, 75};
    std::string sheetListFile_, sourceFolder_, outputFolder_, tileFolder_, indexFile_, tileCode_;
    std::string sourceImagePath_, tileImagePath_;
    QString progressLabel_, stepLabel_;
    int listLineCount_ = 0, matchTotal_ = 0, matchIndex_ = 0;
    int failedSheets_ = 0;

private:
    bool ParseRecord(int base, int flagColumn, int nameColumn, bool nameTable);
    bool ReadSourceImageSize();
    std::string SourceImagePath();
    void PrepareSheetPaths();
    bool ConvertOneSheet();
    bool SmallScale() const { return scale_ == 25 || scale_ == 50; }
    // The tiles of a candidate group (a tile code itself at scale 200) and
    // the folder they lie in.
    std::vector<std::string> TilesOf(const std::string& group);
    std::string FolderOf(const std::string& group);
    // The converting pass over the candidate tiles; false as ConvertSheet.
    bool ConvertMatches(const std::vector<std::string>& candidates, const std::vector<std::string>& lines);
    // The current sheet's image, read when it is not the one read last;
    // null when it cannot be read.
    const DibStream* LoadSheet();
    bool SaveImage(DibStream& image, const std::string& path);
    bool RecordTest();
    bool CountListLines();
    bool ReadListLines(std::vector<std::string>& lines);
    void SetText(int id, const QString& text);
    void SetPos(int id, int position);
    bool Cancelled() const;

    std::array<std::string, kRecordFieldCount> recordFields_;
    int nameColumn_ = 1;
    TilePathFinder finder_;
    // The sheet image read last, kept while the tiles it meets come in
    // turn, so that a sheet is decoded once rather than once a tile.
    std::unique_ptr<DibStream> sheet_;
    std::string sheetPath_;
};

// The numbers of a list field: leading digits (0 when there are none),
// clamped to sane ranges.
int ReadInt(const std::string& text);
double ReadDouble(const std::string& text);

} // namespace sheetwarp
