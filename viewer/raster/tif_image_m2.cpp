/*
 * Computes regional mesh codes for points and draws the tile of each coded cell in a view.
 * CTIFImageM2::Draw gives MeshCells::Walk a callback; Walk steps over the grid, asks the static
 * code functions for the cell names and calls back with the tile's path parts, which DrawCellTile
 * opens and draws. The code functions take latitude first, while KeyAt and GetMeshKeyAt take
 * longitude first.
 */
#include "viewer/raster/tif_image_m2.h"

#include "viewer/canvas/draw_ctrl.h"
#include "geodata/regional_mesh.h"

#include <cmath>
#include <string>

namespace {

bool InDomain(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= 20.0 / 3.0 && lat < 200.0 / 3.0 && lon >= 100.0
        && lon < 200.0;
}

// Looks at the first `count` characters only; a longer key passes whatever follows them.
bool AllDigits(const std::string& key, std::size_t count)
{
    if (key.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
    }
    return true;
}

} // namespace

CTIFImageM2::CTIFImageM2(int meshLevel)
    : TiledTifImage(meshLevel)
{
    Name = "TIF Image M2";
    Index = 221;
    LayerKind = 221;
    FileType = "tif";
}

std::string CTIFImageM2::LegendText() const
{
    return "TM" + std::to_string(MeshLevel);
}

// --- Keys ---------------------------------------------------------------------------

// The keys are those of every other mesh-coded layer; only the domain is
// this layer's own.
std::string CTIFImageM2::FirstLevelCode(double lat, double lon)
{
    return InDomain(lat, lon) ? RegionalMeshCode(kMeshLevelFirst, lat, lon) : std::string();
}

std::string CTIFImageM2::SecondLevelCode(double lat, double lon)
{
    return InDomain(lat, lon) ? RegionalMeshCode(kMeshLevelSecond, lat, lon) : std::string();
}

std::string CTIFImageM2::FiveTimesCode(double lat, double lon)
{
    return InDomain(lat, lon) ? RegionalMeshCode(kMeshLevelFiveTimes, lat, lon) : std::string();
}

std::string CTIFImageM2::ThirdLevelCode(double lat, double lon)
{
    return InDomain(lat, lon) ? RegionalMeshCode(kMeshLevelThird, lat, lon) : std::string();
}

std::string CTIFImageM2::GetMeshKeyAt(double x, double y)
{
    return MeshCells(MeshLevel).KeyAt(x, y);
}

std::string CTIFImageM2::GetMeshGroupKey(double lat, double lon)
{
    return FirstLevelCode(lat, lon);
}

std::string CTIFImageM2::GetMeshKey(double lat, double lon)
{
    return SecondLevelCode(lat, lon);
}

BOOL CTIFImageM2::SelectMesh(const std::string& key)
{
    const bool known = MeshLevel == 1 || MeshLevel == 2 || MeshLevel == 25 || MeshLevel == 3;
    // Another level reads the key as a third-level one and is refused.
    if (!MeshCells(known ? MeshLevel : kMeshLevelThird).Bounds(key, &MeshLeft, &MeshTop, &MeshRight, &MeshBottom))
        return FALSE;
    return known ? TRUE : FALSE;
}

// --- Drawing ------------------------------------------------------------------------

int CTIFImageM2::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    // Held in a local so that it lasts through the whole walk.
    const TranslateColorScope key = HandOverTranslateColor(view);
    m_finder = TilePathFinder();
    return MeshCells(MeshLevel).Walk(view, MinMeshPixels, ".tif",
                                     [&](std::initializer_list<std::string> parts, const std::string& finest) {
                                         return DrawCellTile(view, parts, finest);
                                     });
}

// --- Cells --------------------------------------------------------------------------

std::string MeshCells::KeyAt(double lon, double lat) const
{
    switch (MeshLevel) {
    case 1: return CTIFImageM2::FirstLevelCode(lat, lon);
    case 2: return CTIFImageM2::SecondLevelCode(lat, lon);
    case 25: return CTIFImageM2::FiveTimesCode(lat, lon);
    case 3: return CTIFImageM2::ThirdLevelCode(lat, lon);
    default: return {};
    }
}

bool MeshCells::Bounds(const std::string& key, double* left, double* top, double* right, double* bottom) const
{
    if (!(MeshLevel == 1 || MeshLevel == 2 || MeshLevel == 25 || MeshLevel == 3))
        return false;
    // Levels 25 and 3 both have eight digits, so the key's length cannot tell them apart and the
    // level goes along to RegionalMeshBounds.
    const std::size_t digits = MeshLevel == 1 ? 4 : MeshLevel == 2 ? 6 : 8;
    if (!AllDigits(key, digits))
        return false;
    const auto bounds = RegionalMeshBounds(key, MeshLevel);
    if (!bounds)
        return false;
    *left = bounds->west;
    *top = bounds->north;
    *right = bounds->east;
    *bottom = bounds->south;
    return true;
}

int MeshCells::Walk(CDrawCtrl* view, int minPixels, const std::string& extension, const Visit& visit) const
{
    MeshCellSize cell;
    if (!view || !RegionalMeshCellSize(MeshLevel, &cell))
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    // The loops below end by comparison with the view's edges, so these have to be finite.
    if (!ViewLonLatRect(view, &left, &top, &right, &bottom))
        return 0;

    // The first cell from its key; outside the keys' domain from the grid,
    // which the keys follow, so that the walk still ends at the view's edges.
    double firstLeft = std::floor(left / cell.width + 1e-8) * cell.width;
    // The upper edge is one row above the rounded-down one: at level 1, with cells 2/3 degree
    // high, top 35.5 gives 53.25, then 54 rows, or 36 degrees. The 1e-8 keeps a value that lies on
    // an edge from falling into the cell before it through rounding.
    double firstTop = (std::floor(top / cell.height + 1e-8) + 1) * cell.height;
    double firstRight = firstLeft + cell.width;
    double firstBottom = firstTop - cell.height;
    const std::string firstKey = KeyAt(left, top);
    if (!firstKey.empty())
        Bounds(firstKey, &firstLeft, &firstTop, &firstRight, &firstBottom);
    // Copies, because LonLatToWorld converts in place and the walk still needs the first cell in
    // degrees.
    double worldLeft = firstLeft, worldTop = firstTop, worldRight = firstRight, worldBottom = firstBottom;
    view->LonLatToWorld(&worldLeft, &worldTop);
    view->LonLatToWorld(&worldRight, &worldBottom);
    // The first cell stands for the whole view; the others are not measured.
    if (CellIsSmallOnDevice(view, minPixels, worldLeft, worldTop, worldRight, worldBottom))
        return 0;

    int count = 0;
    for (int r = 1;; ++r) {
        // The south edge of row r, counted from 1 because firstTop is the top of the first row.
        // Multiplying from the start keeps rounding errors from adding up over many cells.
        const double lat = firstTop - r * cell.height;
        double cellBottom = lat;
        for (int j = 0;; ++j) {
            const double lon = firstLeft + j * cell.width;
            double cellRight = lon + cell.width;
            const std::string first = CTIFImageM2::FirstLevelCode(lat, lon);
            // A cell without a code is passed over, not the end of the row: a view that starts
            // west of 100 degrees still reaches the cells east of it.
            if (!first.empty()) {
                const std::string second = CTIFImageM2::SecondLevelCode(lat, lon);
                const std::string finest = KeyAt(lon, lat);
                bool drawn = false;
                switch (MeshLevel) {
                case 1: drawn = visit({first + extension}, finest); break;
                case 2: drawn = visit({first, second + extension}, finest); break;
                // Levels 25 and 3 both lie in the second-level folder, as in
                // 5339/533946/53394600.tif.
                default: drawn = visit({first, second, finest + extension}, finest); break;
                }
                if (drawn)
                    ++count;
                double l = 0, t = 0, b = 0;
                // The edges of the key's own cell replace the computed ones, so the loops stop by
                // the bounds the key stands for. Without a key the computed edges remain and the
                // walk still advances.
                if (Bounds(finest, &l, &t, &cellRight, &b))
                    cellBottom = b;
            }
            // A cell that would only touch the view's edge is not probed: with right at 141 and a
            // cell ending at 141 the row is done.
            if (!(right > cellRight))
                break;
        }
        if (!(cellBottom > bottom))
            break;
    }
    return count;
}
