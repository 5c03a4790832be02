#include "viewer/raster/tif_image_m2.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/datasets/regional_mesh.h"

#include <cmath>
#include <string>

namespace {

bool InDomain(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= 20.0 / 3.0 && lat < 200.0 / 3.0 && lon >= 100.0
        && lon < 200.0;
}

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
    switch (MeshLevel) {
    case 1: return FirstLevelCode(y, x);
    case 2: return SecondLevelCode(y, x);
    case 25: return FiveTimesCode(y, x);
    case 3: return ThirdLevelCode(y, x);
    default: return {};
    }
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
    const std::size_t digits = MeshLevel == 1 ? 4 : MeshLevel == 2 ? 6 : 8;
    if (!AllDigits(key, digits))
        return FALSE;
    // Another level reads the key as a third-level one and is refused.
    const auto bounds = RegionalMeshBounds(key, known ? MeshLevel : kMeshLevelThird);
    MeshLeft = bounds->west;
    MeshTop = bounds->north;
    MeshRight = bounds->east;
    MeshBottom = bounds->south;
    return known ? TRUE : FALSE;
}

BOOL CTIFImageM2::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    const BOOL result = SelectMesh(key);
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    return result;
}

// --- Drawing ------------------------------------------------------------------------

int CTIFImageM2::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    const TranslateColorScope key = HandOverTranslateColor(view);
    MeshCellSize cell;
    if (!RegionalMeshCellSize(MeshLevel, &cell))
        return 0;
    m_finder = TilePathFinder();

    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    view->WorldToLonLat(&left, &top);
    view->WorldToLonLat(&right, &bottom);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return 0;

    // The first cell from its key; outside the keys' domain from the grid,
    // which the keys follow, so that the walk still ends at the view's edges.
    double firstLeft = std::floor(left / cell.width + 1e-8) * cell.width;
    double firstTop = (std::floor(top / cell.height + 1e-8) + 1) * cell.height;
    double firstRight = firstLeft + cell.width;
    double firstBottom = firstTop - cell.height;
    const std::string firstKey = GetMeshKeyAt(left, top);
    if (!firstKey.empty())
        GetMeshBounds(firstKey, &firstLeft, &firstTop, &firstRight, &firstBottom);
    if (LonLatCellIsSmall(view, firstLeft, firstTop, firstRight, firstBottom))
        return 0;

    int count = 0;
    for (int r = 1;; ++r) {
        const double lat = firstTop - r * cell.height;
        double cellBottom = lat;
        for (int j = 0;; ++j) {
            const double lon = firstLeft + j * cell.width;
            double cellRight = lon + cell.width;
            const std::string first = FirstLevelCode(lat, lon);
            if (!first.empty()) {
                const std::string second = SecondLevelCode(lat, lon);
                const std::string finest = GetMeshKeyAt(lon, lat);
                std::string path;
                switch (MeshLevel) {
                case 1:
                    CurrentFile = TilePathFinder::Join(SavePath, {first + ".tif"});
                    path = m_finder.Find(SavePath, {first + ".tif"});
                    break;
                case 2:
                    CurrentFile = TilePathFinder::Join(SavePath, {first, second + ".tif"});
                    path = m_finder.Find(SavePath, {first, second + ".tif"});
                    break;
                default:
                    CurrentFile = TilePathFinder::Join(SavePath, {first, second, finest + ".tif"});
                    path = m_finder.Find(SavePath, {first, second, finest + ".tif"});
                    break;
                }
                if (!path.empty()) {
                    CurrentFile = path;
                    if (OpenTile(path, finest)) {
                        DrawTile(view);
                        ++count;
                    }
                }
                SelectMesh(finest);
                cellRight = MeshRight;
                cellBottom = MeshBottom;
            }
            if (!(right > cellRight))
                break;
        }
        if (!(cellBottom > bottom))
            break;
    }
    return count;
}
