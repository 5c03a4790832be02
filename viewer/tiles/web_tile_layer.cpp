/*
 * Draws, lists and exports the tiles of a web map pyramid, with the differences between services
 * described by WebTileTraits. ApplyLevel sets the state of a level, such as zoom, resolution and
 * tile range, which the other methods read. TileAt turns a world point into column and row,
 * SelectMesh turns a key into the edges of its square, and CachePath and MakeTileUrl name the
 * tile's file and address. Edges, CurrentFile and TileUrl are members overwritten from tile to
 * tile, so they hold good for the current tile alone.
 */
#include "viewer/tiles/web_tile_layer.h"

#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/layer/mesh_shape_writer.h"
#include "viewer/tiles/mesh_walk.h"

#include <QFileDialog>
#include <QProgressBar>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t kAskAbove = 100000;
// Cells across a tile drawn through a grid of its points: a tile of a bent
// grid strays by more than a pixel inside its four corners at coarse zooms,
// each cell of an 8 x 8 grid by a sixty-fourth of that.
constexpr int kGridCells = 8;

// Shapelib and the formats keep every offset in 32 bits: a polygon of one
// ring of five points takes 136 bytes in the .shp, a record of the two
// fields 266 bytes in the .dbf.
constexpr std::int64_t kShapeFileLimit = 2147483647LL;
constexpr std::int64_t kShpHeader = 100, kShpRecord = 136;
constexpr std::int64_t kDbfHeader = 32 + 2 * 32 + 1 + 1, kDbfRecord = 1 + 255 + 10;


// Negative exponents work too, as OriginTileIndex needs: its zoom 4 gives 2^-14.
double PowerOfTwo(int zoom)
{
    return std::ldexp(1.0, zoom);
}

} // namespace

CWebTileLayer::CWebTileLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl)
    : m_traits(traits)
{
    Name = traits.name;
    Index = traits.index;
    LegendImage = traits.legendImage;
    SavePath = GetMapDataFolder() + traits.cacheFolder;
    UrlTemplate = defaultUrl.empty() ? traits.defaultUrl : defaultUrl;
    FileType = traits.fileType;
    Attribution = traits.attribution;
    CentreX = traits.centreLon;
    CentreY = traits.centreLat;
    HasDefaultCentre = 0;
    LevelScales.clear();
    LevelCount = traits.levelCount;
    ImageWidth = traits.imageWidth;
    ImageHeight = traits.imageHeight;
    WrapAround = traits.wrapAround;

    ProjModel = 1;
    EPSG = 3857;
    ProjName = "WGS 84 / Pseudo-Mercator";
    DatumName = "WGS 84";
    Radius = kWgs84A;
    Factor = kWgs84InvF;
    ProjZone = -1;
    Proj4 = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
            "+nadgrids=@null +no_defs";
    UpPlus = 1;
    GCJ = traits.gcj;

    double west = traits.west, north = traits.north;
    double east = traits.east, south = traits.south;
    LonLatToProj(Proj4.c_str(), &west, &north);
    LonLatToProj(Proj4.c_str(), &east, &south);
    ExtentWest = west;
    ExtentNorth = north;
    ExtentEast = east;
    ExtentSouth = south;
    WorldMinX = west;
    WorldMaxX = east;

    // The ini section comes after the built-in values, which it may replace, and before
    // ApplyLevel, which reads the centre for MeshCode and settles FileType.
    ReadMapIniSection();
    ApplyLevel(level);
}

CWebTileLayer::~CWebTileLayer() = default;

// --- Levels --------------------------------------------------------------------

int CWebTileLayer::GetLevel()
{
    return Level;
}

int CWebTileLayer::GetLevelCount()
{
    return LevelCount;
}

void CWebTileLayer::SetLevel(int level)
{
    ApplyLevel(level);
}

// Sets the zoom and recomputes what depends on it: sizes, the range of tile numbers, the centre's
// key and, by the rules in the traits, file type and scales. ZoomLevel has to be set before the
// rest, which is derived from it.
void CWebTileLayer::ApplyLevel(int level)
{
    // A work file or a caller may name a level the layer does not have; the
    // pyramid arithmetic would leave the zoom range (and overflow) with it.
    level = std::clamp(level, 1, std::max(1, m_traits.levelCount));
    Level = level;
    ZoomLevel = ZoomFor(level);
    MapSize = tiles::MapSizeAt(ZoomLevel);
    GroundResolution = m_traits.resolutionAtZoom0 / PowerOfTwo(ZoomLevel);
    PixelsPerUnitX = 1.0 / GroundResolution;
    PixelsPerUnitY = 1.0 / GroundResolution;

    if (m_traits.rangeRule == TileRangeRule::CornerBox) {
        // The box's south-west corner gives the smallest column and row and its north-east corner
        // the largest, since these numbers grow with the plane's x and y.
        const tiles::LonLatClamp& box = m_traits.rangeBox;
        OriginTileIndex(box.minLon, box.minLat, ServerZoom(), &MinCol, &MinRow);
        OriginTileIndex(box.maxLon, box.maxLat, ServerZoom(), &MaxCol, &MaxRow);
    } else {
        const int last = static_cast<int>(PowerOfTwo(ZoomLevel)) - 1;
        MinCol = 0;
        MaxCol = last;
        MinRow = 0;
        MaxRow = last;
        // Counted from the equator, the southern half of the rows is negative: -8 to 7 at zoom 4.
        if (m_traits.numbering == TileNumbering::Equator) {
            MinRow = static_cast<int>(-PowerOfTwo(ZoomLevel) * 0.5);
            MaxRow = static_cast<int>(PowerOfTwo(ZoomLevel) * 0.5 - 1);
        }
    }

    if (FromOrigin()) {
        int column = 0, row = 0;
        OriginTileIndex(CentreX, CentreY, ServerZoom(), &column, &row);
        MeshCode = tiles::TileKey(column, row);
    } else if (m_traits.numbering == TileNumbering::Equator) {
        int px = 0, py = 0;
        tiles::LonLatToEquatorPixel(CentreY, CentreX, ZoomLevel, &px, &py);
        MeshCode = tiles::TileKey(px / tiles::kTileSize, py / tiles::kTileSize);
    } else {
        int px = 0, py = 0;
        tiles::LonLatToTilePixel(CentreY, CentreX, ZoomLevel, m_traits.clamp, &px, &py);
        MeshCode = tiles::TileKey(px / tiles::kTileSize, py / tiles::kTileSize);
    }

    switch (m_traits.fileTypeRule) {
    case TileFileTypeRule::Fixed:
        FileType = m_traits.fileType;
        break;
    case TileFileTypeRule::ByZoom:
        FileType = ZoomLevel > 13 ? "png" : "jpg";
        break;
    case TileFileTypeRule::FromIni:
        break;
    }
    // The table needs one entry for each level; the clamp above keeps level - 1 inside it.
    if (m_traits.levelMinScales)
        MinObjectSize = m_traits.levelMinScales[level - 1];
    if (m_traits.minScaleFollowsLevel)
        MinScale = MinObjectSize;
}

// --- Tile keys ------------------------------------------------------------------

BOOL CWebTileLayer::LonLatToTilePlane(double* x, double* y) const
{
    return LonLatToProj(Proj4.c_str(), x, y);
}

void CWebTileLayer::WorldToTilePlane(double*, double*) const
{
}

void CWebTileLayer::TilePlaneToWorld(double*, double*) const
{
}

// Finds the tile that holds a point in a numbering that starts at the plane's origin. At zoom 18 a
// tile is 256 plane units wide, one zoom lower 512. When the projection fails, column and row keep
// their former values.
BOOL CWebTileLayer::OriginTileIndex(double lon, double lat, int serverZoom, int* column, int* row) const
{
    double x = lon, y = lat;
    if (!LonLatToTilePlane(&x, &y))
        return FALSE;
    // The products are rounded down, not cut off, so that -0.5 belongs to tile -1 and not to 0.
    const double scale = PowerOfTwo(serverZoom - 18) / tiles::kTileSize;
    *column = static_cast<int>(std::floor(x * scale));
    *row = static_cast<int>(std::floor(y * scale));
    return TRUE;
}

// Turns a world point into column and row without wrapping or clamping, so they may lie outside
// the pyramid. World coordinates start at the centre of the map; half of MapSize moves the start
// to the west edge and, where rows grow southwards, to the north edge. For layers numbered from
// the origin the column is not shifted.
void CWebTileLayer::TileAt(double x, double y, TileKeyRounding rounding, int* column, int* row) const
{
    if (FromOrigin())
        WorldToTilePlane(&x, &y);
    double px = x / GroundResolution;
    double py = y / GroundResolution;
    if (!FromOrigin())
        px += MapSize / 2;
    if (!RowsNorthward())
        py = MapSize / 2 - py;
    // This rounding pulls a point towards the centre by a ten-thousandth of a pixel and then of a
    // tile: the east edge at zoom 4, pixel 4096, gives 15.9999 and column 15 instead of 16. The
    // other rounding pushes away from zero by a thousandth of a tile, so 28.9999 becomes 29.0009
    // and counts as column 29.
    if (rounding == TileKeyRounding::WorldEdge) {
        const double sx = x > 0 ? -0.0001 : 0.0001;
        const double sy = y > 0 ? -0.0001 : 0.0001;
        *column = static_cast<int>(std::floor((px + sx) / tiles::kTileSize + sx));
        *row = static_cast<int>(std::floor((py + sy) / tiles::kTileSize + sy));
        return;
    }
    *column = static_cast<int>(std::floor(px / tiles::kTileSize + (px > 0 ? 0.001 : -0.001)));
    *row = static_cast<int>(std::floor(py / tiles::kTileSize + (py > 0 ? 0.001 : -0.001)));
}

std::string CWebTileLayer::GetMeshKey(double x, double y)
{
    int column = 0, row = 0;
    TileAt(x, y, m_traits.rounding, &column, &row);
    return tiles::TileKey(column, row);
}

// Uses BoundaryNudge whatever rounding the traits name. The folders in CachePath do not come from
// here but from the tile's own column and row.
std::string CWebTileLayer::GetMeshGroupKey(double x, double y)
{
    int column = 0, row = 0;
    TileAt(x, y, TileKeyRounding::BoundaryNudge, &column, &row);
    return tiles::FolderKey(column, row);
}

std::string CWebTileLayer::GetMeshKeyAt(double x, double y)
{
    int column = 0, row = 0;
    TileAt(x, y, m_traits.rounding, &column, &row);
    // Numbered from the origin, the ranges are fixed: nothing lies beyond them.
    column = FromOrigin() ? std::clamp(column, MinCol, MaxCol) : tiles::WrapColumn(column, ZoomLevel);
    return tiles::TileKey(column, std::clamp(row, MinRow, MaxRow));
}

// Makes the tile of a key the current one by setting its edges, and its grid where it has one. The
// key is parsed first, so a bad one changes nothing. Columns are not wrapped: the square lies
// where the column puts it, even beyond the antimeridian.
BOOL CWebTileLayer::SelectMesh(const std::string& key)
{
    int column = 0, row = 0;
    if (!tiles::ParseTileKey(key, &column, &row))
        return FALSE;
    const double side = tiles::kTileSize * GroundResolution;
    const double half = MapSize / 2;
    MeshGrid.clear();
    if (RowsNorthward()) {
        const double west = FromOrigin() ? 0.0 : half * GroundResolution;
        MeshLeft = column * side - west;
        MeshRight = (static_cast<double>(column) + 1) * side - west;
        MeshBottom = row * side;
        MeshTop = (static_cast<double>(row) + 1) * side;
        if (FromOrigin()) {
            // Each edge is taken through its tile's middle line, so that
            // neighbours share it exactly and no seam opens between them.
            const double midX = (MeshLeft + MeshRight) / 2;
            const double midY = (MeshBottom + MeshTop) / 2;
            // TilePlaneToWorld writes both coordinates, so the middle value is set again before
            // each call and one result of the two is kept.
            double y = midY;
            TilePlaneToWorld(&MeshLeft, &y);
            y = midY;
            TilePlaneToWorld(&MeshRight, &y);
            double x = midX;
            TilePlaneToWorld(&x, &MeshBottom);
            x = midX;
            TilePlaneToWorld(&x, &MeshTop);
            // The grid is turned and bent against the map, so the tile is
            // drawn through a grid of its points; neighbours share their
            // edge's points exactly.
            MeshGrid.resize(2 * (kGridCells + 1) * (kGridCells + 1));
            // Writes 9 x 9 points as x, y pairs, 162 numbers in all, row by row from the plane's
            // upper edge (j = 0, at row + 1) and from left to right.
            for (int j = 0; j <= kGridCells; ++j) {
                for (int i = 0; i <= kGridCells; ++i) {
                    double* point = &MeshGrid[2 * (j * (kGridCells + 1) + i)];
                    point[0] = (column + static_cast<double>(i) / kGridCells) * side;
                    point[1] = (row + 1 - static_cast<double>(j) / kGridCells) * side;
                    TilePlaneToWorld(&point[0], &point[1]);
                }
            }
        }
        return TRUE;
    }
    // Column 16 at zoom 4 starts at 4096 - 2048 pixels, the east edge of the world. The right edge
    // of a tile and the left edge of the next come from the same calculation and so agree exactly.
    MeshLeft = (static_cast<double>(column) * tiles::kTileSize - half) * GroundResolution;
    MeshTop = (half - static_cast<double>(row) * tiles::kTileSize) * GroundResolution;
    MeshRight = ((static_cast<double>(column) + 1) * tiles::kTileSize - half) * GroundResolution;
    MeshBottom = (half - (static_cast<double>(row) + 1) * tiles::kTileSize) * GroundResolution;
    return TRUE;
}

BOOL CWebTileLayer::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    // Asking for bounds also changes the current tile. For a bad key the four outputs stay
    // untouched.
    if (!SelectMesh(key))
        return FALSE;
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    return TRUE;
}

std::string CWebTileLayer::CachePath(int column, int row) const
{
    // For tile 56_25 at zoom 6 with the letter R and type png the path ends in /R6/5_2/56_25.png.
    // The column has to be wrapped already, or one tile would get several files.
    return SavePath + "/" + m_traits.letter + std::to_string(ZoomLevel) + "/" + tiles::FolderKey(column, row) + "/"
        + tiles::TileKey(column, row) + "." + FileType;
}

std::string CWebTileLayer::MakeTileUrl(int column, int wrapped, int row)
{
    const std::string tail = std::to_string(ZoomLevel) + "/" + std::to_string(wrapped) + "/" + std::to_string(row);
    if (m_traits.urlForm == TileUrlForm::Typed)
        return UrlTemplate + tail + "." + FileType;
    std::string base = UrlTemplate;
    // Plain-http servers named a., b. and c. share the load; an https base
    // is one address.
    if (base.rfind("http://", 0) == 0 && base.size() > 7 && base[7] == 'a') {
        // Tile 14_6 gives 20 % 3 = 2 and so server c. The column is the unwrapped one and may be
        // negative; a negative sum leaves a remainder of 0 or below, which falls to a.
        const int turn = (column + row) % 3;
        base[7] = turn == 1 ? 'b' : turn == 2 ? 'c' : 'a';
    }
    return base + tail + ".png";
}

// --- Drawing ---------------------------------------------------------------------

int CWebTileLayer::Draw(CDrawCtrl* view)
{
    // Kept even when null: the scale limits and the Shape export read this member later.
    AttachedView = view;
    if (!view)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    if (m_traits.testExtentInDraw
        && (ExtentWest > right || left > ExtentEast || ExtentSouth > top || bottom > ExtentNorth))
        return 0;

    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    TileAt(left, top, m_traits.rounding, &c1, &r1);
    TileAt(right, bottom, m_traits.rounding, &c2, &r2);
    if (FromOrigin()) {
        // A grid turned against the map can reach the other two corners
        // through tiles beyond those of the first two.
        int c3 = 0, r3 = 0, c4 = 0, r4 = 0;
        TileAt(right, top, m_traits.rounding, &c3, &r3);
        TileAt(left, bottom, m_traits.rounding, &c4, &r4);
        c1 = std::min({c1, c3, c4});
        c2 = std::max({c2, c3, c4});
        r1 = RowsNorthward() ? std::max({r1, r3, r4}) : std::min({r1, r3, r4});
        r2 = RowsNorthward() ? std::min({r2, r3, r4}) : std::max({r2, r3, r4});
    }
    DrawnCount = 0;
    // A movie's file frames are exported pictures, which wait for their tiles.
    const bool fetch = m_traits.fetchDuringMovie || view->FetchesTiles();
    // North to south, within the rows that exist; rows counted from the
    // equator grow northwards. Numbered from the origin, columns beyond the
    // fixed range have no tiles either.
    const int step = RowsNorthward() ? -1 : 1;
    const int firstRow = RowsNorthward() ? std::min(r1, MaxRow) : std::max(r1, MinRow);
    const int lastRow = RowsNorthward() ? std::max(r2, MinRow) : std::min(r2, MaxRow);
    if (FromOrigin()) {
        c1 = std::max(c1, MinCol);
        c2 = std::min(c2, MaxCol);
    }
    // Multiplying by step lets one condition serve both directions: with step -1, rows 7 to 5 give
    // 2, 1 and 0, and row 4 ends the loop with -1. An empty range draws nothing.
    for (int row = firstRow; step * (lastRow - row) >= 0; row += step) {
        for (int column = c1; column <= c2; ++column) {
            // The unwrapped column places the square, so tiles beyond the antimeridian appear
            // where the view shows them; file and address take the wrapped one.
            SelectMesh(tiles::TileKey(column, row));
            const int wrapped = FromOrigin() ? column : tiles::WrapColumn(column, ZoomLevel);
            // DrawCachedTile and QueueTileDownload are not told the tile, so its edges, file and
            // address have to be in the members before they are called.
            CurrentFile = CachePath(wrapped, row);
            TileUrl = MakeTileUrl(column, wrapped, row);
            if (!DrawCachedTile(m_traits.minimumBytes) && fetch && !TileUrl.empty())
                QueueTileDownload();
        }
    }
    // Called once after the loop, also when nothing was queued, with the worker that the traits'
    // route names.
    FinishTileDownloads(m_traits.route == TileDownloadRoute::System ? TileWorker::Url : TileWorker::Curl);
    return DrawnCount;
}

// --- Level scales --------------------------------------------------------------

void CWebTileLayer::BuildLevelScales(CDrawCtrl* view)
{
    if (!m_traits.levelScaleTable)
        return;
    DeviceContext* dc = view ? view->GetOutputDC() : nullptr;
    if (!dc || dc->LogicalDpiX() < 1)
        return;
    const int count = m_traits.levelCount;
    // Half a centimetre of screen in pixels, about 18.9 at 96 dots per inch. The two points lie
    // this far left and right of the centre, so an entry is the ground length of one centimetre of
    // screen.
    const double half = dc->LogicalDpiX() / 2.54 * 0.5;
    std::vector<double> ground(count);
    for (int i = 1; i <= count; ++i) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        LevelScalePoints(ZoomFor(i), half, &x1, &y1, &x2, &y2);
        view->WorldToLonLat(&x1, &y1);
        view->WorldToLonLat(&x2, &y2);
        HubenyDistance(y1, x1, y2, x2, Radius, Factor, &ground[i - 1]);
    }
    LevelScales.assign(count, 0.0);
    for (int i = 0; i < count; ++i) {
        // Inner entries lie halfway between a level and the coarser one before it: ground lengths
        // of 400, 200, 100 become 400, 300, 100. The first and the last keep their own value.
        if (i == 0 || i == count - 1 || m_traits.levelScaleForm == LevelScaleForm::OwnLevel)
            LevelScales[i] = ground[i];
        else
            LevelScales[i] = (ground[i - 1] + ground[i]) / 2;
    }
}

// Works on the zoom it is given, not on ZoomLevel, so the table can be built for the other levels
// without leaving the current one.
void CWebTileLayer::LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const
{
    const double size = tiles::MapSizeAt(zoom);
    const double res = tiles::kEquatorLength / size;
    int px = 0, py = 0;
    tiles::LonLatToTilePixel(CentreY, CentreX, zoom, m_traits.clamp, &px, &py);
    *x1 = (px - half - size / 2) * res;
    *y1 = (size / 2 - py) * res;
    *x2 = (px + half - size / 2) * res;
    *y2 = *y1;
}

int CWebTileLayer::FitLevelToScale(double scale)
{
    if (LevelScales.empty())
        return 0;
    if (m_traits.bandRule == LevelBandRule::Strict)
        return FitLevelToBands(scale);
    const int count = static_cast<int>(LevelScales.size());
    int level = 0;
    // Level k covers scales above entry k, counted from 0, up to and including entry k - 1. With
    // 400, 300, 100 a scale of 300 gives level 2 and 350 gives level 1; 100 fits no band and falls
    // to the last level below.
    for (int k = 1; k < count && level == 0; ++k) {
        if (LevelScales[k] < scale && scale <= LevelScales[k - 1])
            level = k;
    }
    if (level == 0)
        level = scale > LevelScales.front() ? 1 : count;
    if (level == Level)
        return 0;
    SetLevel(level);
    return level;
}

int CWebTileLayer::GetMaxScale()
{
    // -1 means that the layer has no scale table by its traits, 0 that the table is still empty.
    if (!m_traits.levelScaleTable)
        return -1;
    return LevelScales.empty() ? 0 : static_cast<int>(LevelScales.front());
}

int CWebTileLayer::GetMinScale()
{
    if (!m_traits.levelScaleTable)
        return -1;
    if (LevelScales.empty())
        return 0;
    // The table is measured at one place (the layer's centre, or the
    // equator), while a view's scale at the same tiles shrinks with the
    // cosine of its latitude: the last level's scale where the view is is
    // the view's own scale carried over from its pixel to a tile pixel of
    // that level.
    const CDrawCtrl* view = AttachedView;
    if (view && view->ProjModel == 1 && view->Scale > 0 && view->ViewRight > view->ViewLeft
        && view->WorldRight > view->WorldLeft) {
        // A view at scale 1000 whose pixel is 4 units wide, with a tile pixel of 0.5 units, gives
        // 1000 * 0.5 / 4 = 125.
        const double viewPixel = (view->WorldRight - view->WorldLeft) / (view->ViewRight - view->ViewLeft);
        const double tilePixel = std::ldexp(m_traits.resolutionAtZoom0, -ZoomFor(m_traits.levelCount));
        return static_cast<int>(view->Scale * tilePixel / viewPixel);
    }
    return static_cast<int>(LevelScales.back());
}

// --- Cache files of an area ------------------------------------------------------

int CWebTileLayer::ListMeshFiles(double left, double top, double right, double bottom,
                                 std::vector<std::string>& files, int* columns, int* rows)
{
    int columnCount = 0, rowCount = 0;
    const int count = m_traits.listForm == TileListForm::IndexRange
        ? ListByRange(left, top, right, bottom, files, &columnCount, &rowCount)
        : ListByWalk(left, top, right, bottom, files, &columnCount, &rowCount);
    if (columns)
        *columns = columnCount;
    if (rows)
        *rows = rowCount;
    return count;
}

int CWebTileLayer::ListByRange(double left, double top, double right, double bottom,
                               std::vector<std::string>& files, int* columns, int* rows)
{
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    TileAt(left, top, m_traits.rounding, &c1, &r1);
    TileAt(right, bottom, m_traits.rounding, &c2, &r2);
    *rows = 0;
    *columns = 0;
    if (r2 < r1 || c2 < c1)
        return 0;
    // Goes from south to north and counts rows outside the pyramid like the others, though without
    // a path, so the returned number can be larger than the number of files added.
    for (int row = r2; row >= r1; --row) {
        ++*rows;
        *columns = 0;
        for (int column = c1; column <= c2; ++column) {
            ++*columns;
            SelectMesh(tiles::TileKey(column, row));
            if (row < MinRow || row > MaxRow)
                continue;
            CurrentFile = CachePath(tiles::WrapColumn(column, ZoomLevel), row);
            files.push_back(CurrentFile);
        }
    }
    DrawnCount = *rows * *columns;
    return DrawnCount;
}

int CWebTileLayer::ListByWalk(double left, double top, double right, double bottom,
                              std::vector<std::string>& files, int* columns, int* rows)
{
    *rows = 0;
    *columns = 0;
    // Written as negations so that a NaN is refused too.
    if (!(PixelsPerUnitX > 0) || !(PixelsPerUnitY > 0) || !(right >= left) || !(top >= bottom))
        return 0;
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    GetMeshBounds(GetMeshKey(left, bottom), &l0, &t0, &r0, &b0);
    struct {
        int column = 0, row = 0;
    } first;
    TileAt(left, bottom, m_traits.rounding, &first.column, &first.row);
    const double w = tiles::kTileSize / PixelsPerUnitX;
    const double h = tiles::kTileSize / PixelsPerUnitY;
    return tiles::WalkMeshes(*this, right, top, [&](int across, int up) {
        // A row is found by its top edge, which the rounding puts into it.
        // Rows counted from the equator: an edge of a tile west of the meridian
        // or south of the equator rounds into its neighbour, so the middle
        // of the tile finds it there.
        double y = RowsNorthward() ? (up + 0.5) * h + b0 : (up + 1) * h + b0;
        double x = RowsNorthward() ? (across + 0.5) * w + l0 : across * w + l0;
        if (FromOrigin()) {
            // Steps are whole tiles of the tile plane, which need not be
            // the world's.
            x = (first.column + across + 0.5) * w;
            y = (first.row + up + 0.5) * h;
            TilePlaneToWorld(&x, &y);
        }
        int column = 0, row = 0;
        TileAt(x, y, m_traits.rounding, &column, &row);
        // The unclamped key is selected, so the edges move on beyond the pyramid while the path
        // repeats its last valid row. With BoundaryNudge the top edge of row 0, at pixel 0, rounds
        // to row -1, and the clamp brings it back to 0.
        SelectMesh(tiles::TileKey(column, row));
        row = std::clamp(row, MinRow, MaxRow);
        if (FromOrigin()) {
            // Beyond the fixed columns there is no tile; moving the
            // column into the range would name one elsewhere.
            if (column < MinCol || column > MaxCol)
                return;
        } else {
            column = tiles::WrapColumn(column, ZoomLevel);
        }
        CurrentFile = CachePath(column, row);
        files.push_back(CurrentFile);
    }).Report(columns, rows);
}

// --- Mesh Shape export ----------------------------------------------------------

std::int64_t CWebTileLayer::MaxShapeRecords()
{
    // The .shp has room for 15790320 records and the .dbf for 8073246, so the .dbf sets the limit.
    return std::min((kShapeFileLimit - kShpHeader) / kShpRecord, (kShapeFileLimit - kDbfHeader) / kDbfRecord);
}

// The file limit holds whether or not ask is set, since no answer could make the file fit; ask
// governs just the question about large counts. A count equal to a limit passes it.
bool CWebTileLayer::AcceptMeshCount(std::int64_t count, bool ask, QWidget* owner)
{
    if (count > MaxShapeRecords()) {
        platform::MessageBox(QStringLiteral("作成メッシュ数は%1 個。\nShapeファイルの上限（2GB）を超えるため、作成できません。"
                                            "\nレベルを下げるか、表示範囲メッシュを作成してください。")
                                 .arg(count),
                             QStringLiteral("メッシュファイル作成"), MB_OK | MB_ICONEXCLAMATION, owner);
        return false;
    }
    if (ask && count > kAskAbove) {
        const int answer = platform::MessageBox(
            QStringLiteral("作成メッシュ数は%1 個。\nファイル作成時間がかがり、エラー発生の可能性もあります。\n続いて作成しますか。")
                .arg(count),
            QStringLiteral("メッシュファイル作成"), MB_OKCANCEL | MB_ICONQUESTION, owner);
        if (answer != IDOK)
            return false;
    }
    return true;
}

void CWebTileLayer::WriteAllMeshShape()
{
    if (!m_traits.ownMeshShapeExport) {
        CImageObj::WriteAllMeshShape();
        return;
    }
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // The south edge gives r2 and the north edge r1, so for rows counted southwards the first row
    // is the smaller number.
    TileAt(ExtentWest, ExtentSouth, m_traits.rounding, &c1, &r2);
    TileAt(ExtentEast, ExtentNorth, m_traits.rounding, &c2, &r1);
    WriteMeshShape(c1, c2, r1, r2, true, false);
}

void CWebTileLayer::WriteViewMeshShape()
{
    if (!m_traits.ownMeshShapeExport) {
        CImageObj::WriteViewMeshShape();
        return;
    }
    if (!AttachedView)
        return;
    double left = 0, top = 0, right = 0, bottom = 0;
    AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    TileAt(left, top, m_traits.rounding, &c1, &r1);
    TileAt(right, bottom, m_traits.rounding, &c2, &r2);
    // Codes are wrapped here, because a view can reach past the antimeridian; the squares
    // themselves stay where the view shows them.
    WriteMeshShape(c1, c2, r1, r2, false, true);
}

void CWebTileLayer::WriteMeshShape(int firstColumn, int lastColumn, int firstRow, int lastRow, bool ask,
                                   bool wrapCodes)
{
    // Calculated in 64 bits: the whole world at zoom 18 has 262144 x 262144 = 68719476736 tiles,
    // far beyond int. A reversed range counts as 0.
    const std::int64_t count = lastRow < firstRow || lastColumn < firstColumn
        ? 0
        : (static_cast<std::int64_t>(lastRow) - firstRow + 1) * (static_cast<std::int64_t>(lastColumn) - firstColumn + 1);
    if (!AcceptMeshCount(count, ask, AttachedView))
        return;
    const std::string path =
        ChooseShapeFile(AttachedView, LastFolderName(SavePath) + std::to_string(ZoomLevel) + ".shp");
    if (path.empty())
        return;
    // A spatial index left beside an older file of this name would describe the old polygons.
    std::remove(MakeQixPath(path).c_str());

    MeshShapeWriter set(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = set.Begin();
    std::int64_t done = 0;
    int shownPercent = -1;
    for (int row = firstRow; written && row <= lastRow; ++row) {
        for (int column = firstColumn; written && column <= lastColumn; ++column) {
            const std::string key = tiles::TileKey(column, row);
            SelectMesh(key);
            const std::string code = wrapCodes
                ? tiles::TileKey(tiles::WrapColumn(column, ZoomLevel), std::clamp(row, MinRow, MaxRow))
                : key;
            // The first failed write sets written to false and so ends both loops.
            written = set.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, code, set.Count());
            // count cannot be 0 here, since the loops run only for a range that is not empty. The
            // progress bar is set when the whole percent changes, not for each record.
            const int percent = static_cast<int>(++done * 100 / count);
            if (ProgressBar && percent != shownPercent) {
                shownPercent = percent;
                ProgressBar->setValue(percent);
            }
        }
    }
    // Finish is skipped after a failed write. An empty range gets here as well, with no records
    // between Begin and Finish.
    if (!written || !set.Finish()) {
        platform::AfxMessageBox(QStringLiteral("「%1」を作成できませんでした。").arg(QString::fromStdString(path)));
        return;
    }
    platform::MessageBox(QStringLiteral("作成が完了しました"), QStringLiteral("作成状況"), MB_OK);
}
