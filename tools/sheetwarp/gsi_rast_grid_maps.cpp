/*
 * Warps map sheets onto square tiles of the plane rectangular and UTM grids. A tile code becomes a
 * square in metres in tile_, the sheet's projected corners are cut to it to give clip_, and
 * WarpClip unprojects each tile pixel inside the clip, tests it against the sheet's frame and
 * samples the source through an affine. The base class holds this path; the two zone classes
 * supply the projection, the block lists, the tile names and the corners for the affine. The
 * projection must be open before a frame is computed or a sheet is warped.
 */
#include "tools/sheetwarp/gsi_rast_grid_maps.h"

#include "DibLib/dib_stream.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sheetwarp {
namespace {

// Blocks of the plane rectangular zones 1 to 19.
const char* const kPlaneBlocks[19] = {
    "m02m02 m02m01 m01m03 m01m02 m01m01 m01p00 m01p01 p00m04 p00m03 p00m02 p00m01 p00p00 p00p01 p00p02 p01m04 p01m03 p01m02 p01m01 p01p00 p01p01 p01p02",
    "m02m03 m02m02 m02m01 m02p00 m02p01 m01m04 m01m03 m01m02 m01m01 m01p00 m01p01 p00m03 p00m02 p00m01 p00p00 p00p01 p00p02 p01m01 p01p00 p01p01 p01p02",
    "m02m04 m02m03 m02m02 m01m04 m01m03 m01m02 m01m01 m01p01 p00m04 p00m03 p00m02 p00m01 p00p00 p01m04 p01m03 p01m02 p01m01 p01p00",
    "m02m02 m02m01 m02p00 m02p01 m02p02 m01m01 m01p00 m01p01 m01p02 m01p03 p00p00 p00p01 p00p02 p01p00 p01p01 p01p02 p01p03",
    "m02m04 m02m03 m02m02 m02m01 m02p00 m01m04 m01m03 m01m02 m01m01 m01p00 p00m03 p00m02 p00m01 p01m03 p01m02 p01m01 p01p00",
    "m02m04 m02m03 m02m02 m02m01 m01m03 m01m02 m01m01 m01p00 p00m03 p00m02 p00m01 p00p00 p00p01 p00p02 p01m02 p01m01 p01p00 p01p01 p01p02",
    "m02m03 m02m02 m02m01 m02p00 m01m03 m01m02 m01m01 m01p00 m01p01 m01p02 p00m02 p00m01 p00p00 p00p01 p00p02 p01m03 p01m02 p01m01 p01p00 p01p01 p01p02",
    "m02m02 m02m01 m02p00 m02p01 m02p02 m01m02 m01m01 m01p00 m01p01 m01p02 p00m03 p00m02 p00m01 p00p00 p00p01 p00p02 p01m04 p01m03 p01m02 p01m01 p01p00 p01p01 p01p02 p01p03",
    "m02m02 m02m01 m02p00 m02p01 m02p02 m01m03 m01m02 m01m01 m01p00 m01p01 m01p02 m01p03 p00m03 p00m01 p00p00 p00p01 p00p02 p00p03 p01p01 p01p02 p01p03 m02m03",
    "m02m04 m02m03 m02m02 m02m01 m02p00 m02p01 m02p02 m01m04 m01m03 m01m02 m01m01 m01p00 m01p01 m01p02 m01p03 p00m04 p00m03 p00m02 p00m01 p00p00 p00p01 p00p02 p00p03 p01m01 p01p02 p01p03",
    "m01m03 m01m02 p00m04 p00m03 p00m02 p00m01 p00p00 p00p01 p01m03 p01m02 p01m01 p01p00 p01p01",
    "m02m04 m02m03 m02m02 m02m01 m02p01 m01m04 m01m03 m01m02 m01m01 m01p00 m01p01 p00m03 p00m02 p00m01 p00p00 p00p01 p01m02 p01m01 p01p00",
    "m02m03 m02m02 m02m01 m02p00 m02p01 m01m03 m01m02 m01m01 m01p00 p00m02 p00m01 p00p00 p01m01 p01p00",
    "m02p01 m01m02 m01m01 p00p00 p00p01",
    "m01p00 p00p00 p00p01 p00p02 p01p01 p01p02 p01p03",
    "m02m02 m01m03 m01m02 m01m01 p00m02 p00m01 p01m02",
    "m02p02 m02p03 m01p02 p00m02 p00m01",
    "p00p00",
    "m01m02",
};

// Blocks of the UTM zones 51 to 55.
const char* const kUtmBlocks[5] = {
    "p05p28 p06p28 p04p27 p05p27 p06p27 p07p27 p05p26 p06p26",
    "p05p38 p06p38 p07p38 p05p37 p06p37 p07p37 p04p36 p05p36 p06p36 p07p36 p04p35 p05p35 p06p35 p07p35 p05p34 p06p34 p07p34 p05p33 p06p33 p05p32 p04p31 p05p31 p06p31 p04p30 p05p30 p02p29 p03p29 p04p29 p03p28 p07p28 p07p27",
    "p07p42 p06p41 p07p41 p03p40 p05p40 p06p40 p07p40 p02p39 p03p39 p04p39 p05p39 p06p39 p07p39 p02p38 p03p38 p04p38 p05p38 p06p38 p07p38 p02p37 p03p37 p04p37 p05p37 p06p37 p02p36 p03p36 p04p36 p05p36",
    "p04p50 p05p50 p06p50 p05p49 p06p49 p07p49 p04p48 p05p48 p06p48 p07p48 p04p47 p05p47 p06p47 p07p47 p03p46 p04p46 p05p46 p06p46 p03p45 p04p45 p05p45 p03p44 p04p44 p05p44 p03p43 p04p43 p05p43 p02p42 p03p42 p04p42 p05p42 p02p41 p03p41 p04p41 p05p41 p02p40 p03p40 p04p40 p02p39 p03p39 p04p39 p02p38 p03p38 p04p38 p02p37 p03p37 p03p36 p03p35 p04p34 p04p33 p04p32 p04p30 p06p30 p06p29 p05p28 p05p27 p05p26",
    "p05p50 p06p50 p02p49 p03p49 p04p49 p05p49 p02p48 p03p48 p04p48 p02p47 p03p47 p04p47",
};

// Origins of the plane rectangular zones, degrees.
constexpr double kPlaneOrigins[19][2] = {
    {33, 129.5}, {33, 131.0}, {36, 132 + 1 / 6.0}, {33, 133.5}, {36, 134 + 1 / 3.0}, {36, 136.0},
    {36, 137 + 1 / 6.0}, {36, 138.5}, {36, 139 + 5 / 6.0}, {40, 140 + 5 / 6.0}, {44, 140.25}, {44, 142.25},
    {44, 144.25}, {26, 142.0}, {26, 127.5}, {26, 124.0}, {26, 131.0}, {20, 136.0}, {26, 154.0},
};

std::vector<std::string> SplitBlocks(const char* text)
{
    std::vector<std::string> blocks;
    for (const QString& b : QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts))
        blocks.push_back(b.toStdString());
    return blocks;
}

// A sign letter and digits: "m01" is -1, "p013" 13.
double SignedAxis(const std::string& axis)
{
    if (axis.empty())
        return 0;
    const int number = ReadInt(axis.substr(1));
    // Any first character other than 'p' counts as minus.
    return axis[0] == 'p' ? number : -number;
}

} // namespace

void GsiRastGridMap::ListSheetCodes(std::vector<std::string>& codes)
{
    // Blocks are listed without the zone prefix, which GroupFolder and GroupTiles put in front.
    for (const std::string& block : ZoneBlocks())
        codes.push_back(block);
}

void GsiRastGridMap::SelectSheets(const std::vector<std::string>& folderNames, std::vector<std::string>& codes)
{
    // Blocks are squares of 100 km, the size ParseSheetCode gives at this scale, so it is set
    // whatever the job's scale was. The scale, tileCode_ and tile_ keep their last values
    // afterwards, so a caller working at another scale must set them again.
    scale_ = 200;
    for (const std::string& block : ZoneBlocks()) {
        tileCode_ = ZonePrefix() + block;
        ParseSheetCode(tileCode_);
        if (TileMeetsAnySheet(folderNames))
            codes.push_back(block);
    }
}

void GsiRastGridMap::ParseSheetCode(const std::string& code)
{
    if (scale_ == 25 || scale_ == 50) {
        // Reading from the end makes the length of the zone prefix irrelevant. "u54p038p394"
        // leaves "p038p394": west 380000 and south 3940000, with east 390000 at scale 25 and
        // 400000 at 50.
        const std::string tail = code.size() >= 8 ? code.substr(code.size() - 8) : std::string(8, 'p');
        tile_.west = SignedAxis(tail.substr(0, 4)) * 10000;
        tile_.south = SignedAxis(tail.substr(4, 4)) * 10000;
        const double extent = scale_ == 25 ? 10000 : 20000;
        tile_.east = tile_.west + extent;
        tile_.north = tile_.south + extent;
    } else {
        // Here an axis has two digits in units of 100 km: "p09m01m01" leaves "m01m01", which runs
        // from -100000 to 0 both ways.
        const std::string tail = code.size() >= 6 ? code.substr(code.size() - 6) : std::string(6, 'p');
        tile_.west = SignedAxis(tail.substr(0, 3)) * 100000;
        tile_.south = SignedAxis(tail.substr(3, 3)) * 100000;
        tile_.east = tile_.west + 100000;
        tile_.north = tile_.south + 100000;
    }
}

bool GsiRastGridMap::ComputeSheetFrame(int part)
{
    // A part that misses the tile leaves nothing to warp, not the previous clip.
    clip_ = Bounds{};
    Bounds frame;
    if (!PartFrame(part, UsesPlaneTable(), frame) || !projection_)
        return false;
    // Corners in the order north-west, south-west, south-east, north-east; the picks of left,
    // right, south and north below depend on it.
    double x[4] = {frame.west, frame.west, frame.east, frame.east};
    double y[4] = {frame.north, frame.south, frame.south, frame.north};
    for (int i = 0; i < 4; ++i) {
        ProjectLonLat(x[i], y[i]);
        // A value that is not finite or is too large for long long would make the casts below
        // undefined, so such a corner gives up the part.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || std::fabs(x[i]) > 1e9 || std::fabs(y[i]) > 1e9)
            return false;
    }
    // The sheet's sides slant in the projection, so each side takes its outermost corner. The
    // corners of the slanted strip that lie outside the sheet are left for the frame test in
    // WarpClip to drop. The casts cut to whole metres.
    const auto left = static_cast<long long>(std::min(x[0], x[1]));
    const auto right = static_cast<long long>(std::max(x[2], x[3]));
    const auto south = static_cast<long long>(std::min(y[1], y[2]));
    const auto north = static_cast<long long>(std::max(y[0], y[3]));
    const long long l = std::max(left, static_cast<long long>(tile_.west));
    const long long r = std::min(right, static_cast<long long>(tile_.east));
    const long long s = std::max(south, static_cast<long long>(tile_.south));
    const long long n = std::min(north, static_cast<long long>(tile_.north));
    // A sheet that only touches the tile's edge has no area in it and counts as a miss.
    if (r <= l || n <= s)
        return false;
    clip_ = {double(l), double(n), double(r), double(s)};
    return true;
}

bool GsiRastGridMap::CheckJob(const SheetJobOptions& options)
{
    // The range is tested first because the UTM InitProjection does not test the zone itself.
    if (!ZoneInRange(options.zone))
        return false;
    return InitProjection(options.zone);
}

std::string GsiRastGridMap::GroupFolder(const std::string& group)
{
    return TilePathFinder::Join(outputFolder_, {ZonePrefix() + group});
}

void GsiRastGridMap::InterpolatedRow(int row, std::vector<double>& lon, std::vector<double>& lat) const
{
    const double psx = (tile_.east - tile_.west) / outputWidth_;
    const double psy = (tile_.north - tile_.south) / outputHeight_;
    // Rows count up from the tile's south edge. The origin is taken in pixels and scaled back, the
    // same arithmetic as in WarpClip, so both get the same coordinates: south 3940000, 5 m pixels
    // and row 2 give (2 + 788000) * 5 = 3940010.
    UnprojectRow(0, tile_.west / psx, psx, (row + tile_.south / psy) * psy, outputWidth_, ThreadProjection(), lon,
                 lat);
}

// Works from members set earlier: tile_, clip_ from ComputeSheetFrame, and affine_, which must
// suit this source. The frame is in degrees, while the clip is in metres.
bool GsiRastGridMap::WarpClip(const DibStream& source, DibStream& tile, const Bounds& frame, const GridWarp& warp)
{
    ShowStepLabel();
    const int W = tile.GetWidth(), H = tile.GetAbsHeight();
    const double psx = (tile_.east - tile_.west) / W;
    const double psy = (tile_.north - tile_.south) / H;
    // Rows and columns are half-open ranges held within the tile, with row 0 at the south edge.
    // With 5 m pixels, a clip starting 13 m above the tile's edge gives 2.6 and so row 2, or row 3
    // when the half is added first.
    const double firstRow = (clip_.south - tile_.south) / psy + (warp.roundFirstRow ? 0.5 : 0.0);
    const int i0 = std::max(0, static_cast<int>(firstRow));
    const int i1 = std::min(H, static_cast<int>((clip_.north - tile_.south) / psy));
    const int j0 = std::max(0, static_cast<int>((clip_.west - tile_.west) / psx));
    const int j1 = std::min(W, static_cast<int>((clip_.east - tile_.west) / psx));
    int shown = 0;
    if (!StepProgress(0, 1, shown))
        return false;
    const PictureRows sourceRows(source);
    const PictureRows tileRows(tile);
    const PixelSampler sampler = Sampler(sourceRows, tileRows);
    // Rows are unprojected and sampled on their own, a few at a time on
    // worker threads, each thread on its own projection handle.
    const double originX = tile_.west / psx, originY = tile_.south / psy;
    const FrameTest frameTest(frame, 2 * RowBoundDegrees(psx), warp.upperExcluded);
    const bool affineOnPixels = warp.affineOnPixels;
    // Runs on several threads at once, so it may write only to its own tile row and must treat
    // everything captured as read-only.
    const auto warpRow = [&](int r) {
        const int i = i0 + r;
        const double y = (i + originY) * psy;
        // Has to be fetched inside the row function: outside it, all rows would share the calling
        // thread's handle.
        const platform::projPJ projection = ThreadProjection();
        thread_local std::vector<double> rowLon, rowLat; // kept for the thread's next row
        // The first entry belongs to column j0, hence the index j - j0 in the loop.
        UnprojectRow(j0, originX, psx, y, j1 - j0, projection, rowLon, rowLat);
        // What every pixel reads is held apart from the tile row it writes.
        const FrameTest inFrame = frameTest;
        const conversion::AffineCoefficients affine = affine_;
        const PixelSampler sample = sampler;
        const double* lon = rowLon.data();
        const double* lat = rowLat.data();
        // The affine must be fed the units it was fitted in. GsiRastS19Map::WarpSheet fits its
        // corners in tile pixels and GsiRastUTMMap::WarpSheet in metres, and the warp's flag has
        // to agree with that.
        const double affineY = affineOnPixels ? static_cast<double>(i) : y;
        BYTE* out = tileRows.FromBottom(i);
        for (int j = j0; j < j1; ++j) {
            const double x = (j + originX) * psx;
            // Unprojects this one pixel by itself. It is passed as a function so that the cost
            // arises only when the frame test calls it.
            const auto exact = [&](double& u, double& v) {
                u = x;
                v = y;
                UnprojectToLonLat(u, v, projection);
            };
            // The clip is a rectangle around a slanted sheet, so some of its pixels lie outside
            // the frame; they keep what the tile already holds.
            if (!inFrame(lon[j - j0], lat[j - j0], exact))
                continue;
            double sx, sy;
            affine.Apply(affineOnPixels ? static_cast<double>(j) : x, affineY, sx, sy);
            sample(sx, sy, out, j);
        }
    };
    WarpRows(i1 - i0, warpRow, shown);
    SetGeoreference(tile, warp.crsType, zone_);
    return true;
}

// --- plane rectangular

bool GsiRastS19Map::InitProjection(int zone)
{
    // A zone that is already open is kept. The ellipsoid below follows indexKind_, so that must be
    // set before a zone is opened.
    if (zone == zone_ && projection_)
        return true;
    if (zone < 1 || zone > 19)
        return false;
    char definition[200];
    // Zones count from 1 and the table from 0: zone 9 reads entry 8, which gives lat_0 36.00 and
    // lon_0 139.833333333.
    const double* origin = kPlaneOrigins[zone - 1];
    std::snprintf(definition, sizeof definition,
                  indexKind_ < 2
                      ? "+proj=tmerc +lat_0=%4.2f +lon_0=%12.9f +k=0.999900 +x_0=0 +y_0=0 +ellps=bessel +units=m +no_defs"
                      : "+proj=tmerc +lat_0=%4.2f +lon_0=%12.9f +k=0.999900 +x_0=0 +y_0=0 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
                  origin[0], origin[1]);
    return OpenProjection(zone, definition);
}

std::vector<std::string> GsiRastS19Map::ZoneBlocks() const
{
    // Without a valid zone the list is empty, so nothing is listed or selected.
    return zone_ >= 1 && zone_ <= 19 ? SplitBlocks(kPlaneBlocks[zone_ - 1]) : std::vector<std::string>{};
}

std::string GsiRastS19Map::ZonePrefix() const
{
    char prefix[8];
    // Two digits keep the prefix at three characters: zone 9 gives "p09".
    std::snprintf(prefix, sizeof prefix, "p%02d", zone_);
    return prefix;
}

std::string GsiRastS19Map::TileAxisCode(const std::string& blockAxis, int i)
{
    // On the plus side the tile digit is simply appended: "p01" and 3 give "p013", whose lower
    // edge is at 130000 m.
    if (!blockAxis.empty() && blockAxis[0] == 'p')
        return blockAxis + std::to_string(i);
    // Minus codes name their lower edge, so the tiles count down.
    const int n = ReadInt(blockAxis.substr(1)) * 10 - i;
    // The zeros pad the number to three digits. "m01" gives "m010" for i = 0 and "m001" for i = 9,
    // so the lower edges run from -100000 to -10000 m.
    return (n < 10 ? "m00" : "m0") + std::to_string(n);
}

std::vector<std::string> GsiRastS19Map::GroupTiles(const std::string& group)
{
    // Tiles are 20 km wide at scale 50 and 10 km otherwise, so a block has 25 or 100 of them. The
    // group must be a six-character block code, easting first.
    const int step = scale_ == 50 ? 2 : 1;
    std::vector<std::string> tiles;
    for (int i = 0; i < 10; i += step)
        for (int j = 0; j < 10; j += step)
            tiles.push_back(ZonePrefix() + TileAxisCode(group.substr(0, 3), i) + TileAxisCode(group.substr(3, 3), j));
    return tiles;
}

bool GsiRastS19Map::WarpSheet(const DibStream& source, DibStream& tile)
{
    PrepareColours(source, tile);
    const double psx = (tile_.east - tile_.west) / tile.GetWidth();
    const double psy = (tile_.north - tile_.south) / tile.GetAbsHeight();
    double x[4] = {nwLon_, swLon_, seLon_, neLon_};
    double y[4] = {nwLat_, swLat_, seLat_, neLat_};
    for (int i = 0; i < 4; ++i) {
        ProjectLonLat(x[i], y[i]);
        // Turns metres into tile pixels from the south-west corner: x -20000 in a tile with west
        // -40000 and 5 m pixels gives -4000 + 8000 = 4000.
        x[i] = x[i] / psx - tile_.west / psx;
        y[i] = y[i] / psy - tile_.south / psy;
    }
    // The fit has to come before WarpClip, which samples through the affine.
    FitSheetAffine(source, x, y);
    return WarpClip(source, tile, {nwLon_, nwLat_, seLon_, seLat_}, kPlaneWarp);
}

bool GsiRastS19Map::WarpMarginPart(const DibStream& source, DibStream& tile, int)
{
    // Neither colours nor an affine are prepared here, so both must already suit this source when
    // a part is warped; the limits come from partFrame_ instead of the sheet's corners.
    return WarpClip(source, tile, partFrame_, kPlaneWarp);
}

// --- UTM

bool GsiRastUTMMap::InitProjection(int zone)
{
    if (zone == zone_ && projection_)
        return true;
    char definition[128];
    // Splits the index kinds as the plane map does: 0 and 1 use the Bessel ellipsoid, 2 and above
    // GRS80.
    std::snprintf(definition, sizeof definition,
                  indexKind_ > 1 ? "+proj=utm +zone=%d +ellps=GRS80 +units=m +no_defs"
                                 : "+proj=utm +zone=%d +ellps=bessel +units=m +no_defs",
                  zone);
    return OpenProjection(zone, definition);
}

std::vector<std::string> GsiRastUTMMap::ZoneBlocks() const
{
    // The table starts at zone 51, so zone 54 reads entry 3; zones outside it have no blocks.
    return zone_ >= 51 && zone_ <= 55 ? SplitBlocks(kUtmBlocks[zone_ - 51]) : std::vector<std::string>{};
}

std::string GsiRastUTMMap::ZonePrefix() const
{
    return "u" + std::to_string(zone_);
}

std::vector<std::string> GsiRastUTMMap::GroupTiles(const std::string& group)
{
    const int step = scale_ == 50 ? 2 : 1;
    std::vector<std::string> tiles;
    for (int i = 0; i < 10; i += step)
        for (int j = 0; j < 10; j += step)
            tiles.push_back(ZonePrefix() + group.substr(0, 3) + std::to_string(i) + group.substr(3, 3)
                            + std::to_string(j));
    return tiles;
}

bool GsiRastUTMMap::WarpSheet(const DibStream& source, DibStream& tile)
{
    PrepareColours(source, tile);
    double x[4] = {nwLon_, swLon_, seLon_, neLon_};
    double y[4] = {nwLat_, swLat_, seLat_, neLat_};
    // The corners stay in metres here, unlike in the plane map, so the affine runs from grid
    // metres to the source.
    for (int i = 0; i < 4; ++i)
        ProjectLonLat(x[i], y[i]);
    FitSheetAffine(source, x, y);
    return WarpClip(source, tile, {nwLon_, nwLat_, seLon_, seLat_}, UtmWarp(true));
}

bool GsiRastUTMMap::WarpMarginPart(const DibStream& source, DibStream& tile, int)
{
    // As in the plane map, the affine and colours must be ready beforehand.
    return WarpClip(source, tile, partFrame_, UtmWarp(false));
}

} // namespace sheetwarp
