/*
 * Draws the five-degree cells a view covers, one file per cell. Draw finds the cells at the view's
 * north-west and south-east corners, walks the grid between them row by row and builds each file
 * name with CellKey. SelectMesh turns that key back into bounds in degrees, held in the shared
 * Mesh fields, which Draw replaces with world coordinates before ReadDirectories and DrawTile run.
 */
#include "viewer/raster/tif_image_d5.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kCell = 5.0;
constexpr int kColumns = 72;

// Rounds down to a multiple of 5: the shift for lon <= 0 makes truncation go west, and 1e-7 keeps
// an exact edge in the cell it begins. 135 gives k 27 and column 64, -7 gives k -2 and column 35,
// 180 gives 73, wrapped to 1.
int ColumnOf(double lon)
{
    const int k = TruncToInt((lon > 0 ? lon : lon - 5) / 5 + 1e-7);
    int column = TruncToInt((5.0 * k + 185 + 1e-7) / 5);
    if (column > kColumns)
        column -= kColumns;
    return column;
}

// A latitude on an edge belongs to the cell north of it: 35 and 37 both give m 7 and row 11. 90
// itself gives row 0.
int RowOf(double lat)
{
    const int m = TruncToInt((lat > 0 ? lat : lat - 5) / 5 + 1e-7);
    return TruncToInt((90 - 5.0 * m + 1e-7) / 5);
}

// Longitude into [-180, 180).
double Normalised(double lon)
{
    // fmod keeps the sign of its dividend, hence the correction below; 190 becomes -170.
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

struct Cell {
    double left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace

CTIFImageD5::CTIFImageD5(int level)
    : TiledTifImage(level)
{
    Name = "TIF Image D5";
    Index = 241;
    LayerKind = 241;
    FileType = "tif";
}

std::string CTIFImageD5::CellKey(double lat, double lon)
{
    char key[32];
    std::snprintf(key, sizeof key, "%02d_%02d", ColumnOf(lon), RowOf(lat));
    return key;
}

std::string CTIFImageD5::GetMeshGroupKey(double lat, double lon)
{
    return CellKey(lat, lon);
}

std::string CTIFImageD5::GetMeshKeyAt(double x, double y)
{
    return GetMeshGroupKey(y, x);
}

BOOL CTIFImageD5::SelectMesh(const std::string& key)
{
    if (key.size() < 5)
        return FALSE;
    const std::string cell = key.substr(key.size() - 5);
    const int column = std::atoi(cell.substr(0, 2).c_str());
    const int row = std::atoi(cell.substr(3, 2).c_str());
    MeshLeft = 5.0 * column - 180 - 5;
    MeshBottom = 90 - 5.0 * row;
    MeshTop = MeshBottom + 5;
    MeshRight = MeshLeft + 5;
    return FALSE;
}

BOOL CTIFImageD5::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    SelectedMeshBounds(*this, key, left, top, right, bottom);
    return TRUE;
}

int CTIFImageD5::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    // Has to be a named local: the view's former colour setting comes back when it is destroyed,
    // after the last tile.
    const TranslateColorScope key = HandOverTranslateColor(view);
    m_finder = TilePathFinder();

    double left = 0, top = 0, right = 0, bottom = 0;
    if (!ViewLonLatRect(view, &left, &top, &right, &bottom))
        return 0;
    // A wrapped world map can show longitudes beyond +-180 degrees.
    left = Normalised(left);
    right = Normalised(right);
    if (left > right)
        right += 360;

    Cell a, b;
    GetMeshBounds(CellKey(top, left), &a.left, &a.top, &a.right, &a.bottom);
    GetMeshBounds(CellKey(bottom, right), &b.left, &b.top, &b.right, &b.bottom);
    if (LonLatCellIsSmall(view, a.left, a.top, a.right, a.bottom))
        return 0;

    // For a view from 170 to 190, b.left is -170 and becomes 190, so columns is 5; CellKey wraps
    // 180, 185 and 190 to columns 1, 2 and 3.
    double endLon = b.left;
    if (endLon < a.left)
        endLon += 360;
    const int columns = std::min(kColumns + 1, TruncToInt(std::round((endLon - a.left) / kCell)) + 1);
    const int rows = std::min(37, TruncToInt(std::round((a.bottom - b.bottom) / kCell)) + 1);
    int count = 0;
    for (int r = 0; r < rows; ++r) {
        const double lat = a.bottom - r * kCell;
        for (int c = 0; c < columns; ++c) {
            const double lon = a.left + c * kCell;
            const std::string key = CellKey(lat, lon);
            CurrentFile = TilePathFinder::Join(SavePath, {key + ".tif"});
            const std::string path = m_finder.Find(SavePath, {key + ".tif"});
            if (path.empty())
                continue;
            CurrentFile = path;
            FileName = path;
            SelectMesh(key);
            double cellLeft = MeshLeft, cellTop = MeshTop, cellRight = MeshRight, cellBottom = MeshBottom;
            view->LonLatToWorld(&cellLeft, &cellTop);
            view->LonLatToWorld(&cellRight, &cellBottom);
            MeshLeft = cellLeft;
            MeshTop = cellTop;
            MeshRight = cellRight;
            MeshBottom = cellBottom;
            ReadDirectories(path);
            DrawTile(view);
            ++count;
        }
    }
    return count;
}
