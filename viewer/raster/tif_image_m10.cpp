/*
 * Names the cells of a square grid by signed indices, turns such names back into bounds, and walks
 * the cells of a view to draw their tiles. IndexOf is the one rounding rule: GridKey builds keys
 * from it and CellStart finds the first cell of the walk, so names and positions agree. Draw
 * passes each cell to DrawCellTile of the base class, which calls back into SelectMesh with the
 * key.
 */
#include "viewer/raster/tif_image_m10.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct GridIndex {
    char letter;
    int index;
};

// Negative values round away from zero, so there is no cell m0: with 100 km cells -1 and -100000
// both give m1, and -100001 gives m2.
GridIndex IndexOf(double v, double size)
{
    if (v >= 0)
        return {'p', TruncToInt(v / size)};
    return {'m', TruncToInt(std::ceil(-v / size))};
}

std::string GridKey(double x, double y, double size, int digits)
{
    const GridIndex gx = IndexOf(x, size);
    const GridIndex gy = IndexOf(y, size);
    char key[64];
    // The digit count is a minimum width, so a larger index lengthens the key. For x -60000 and y
    // 250000 the 10 km key is m0006p0025 and the 100 km key m001p002.
    std::snprintf(key, sizeof key, "%c%0*d%c%0*d", gx.letter, digits, gx.index, gy.letter, digits, gy.index);
    return key;
}

// The lower edge of the cell holding v.
double CellStart(double v, double size)
{
    const GridIndex g = IndexOf(v, size);
    // An "m" index counts to the lower edge: -60000 with 100 km cells is m1, which starts at
    // -100000.
    return g.letter == 'p' ? g.index * size : -g.index * size;
}

bool DigitsOnly(const std::string& text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.empty();
}

} // namespace

CTIFImageM10::CTIFImageM10(int level)
    : TiledTifImage(level)
{
    Name = "TIF Image M10";
    Index = 231;
    LayerKind = 231;
    FileType = "tif";
}

std::string CTIFImageM10::Key100km(double x, double y)
{
    return GridKey(x, y, 100000.0, 3);
}

std::string CTIFImageM10::Key10km(double x, double y)
{
    return GridKey(x, y, 10000.0, 4);
}

std::string CTIFImageM10::GetMeshGroupKey(double x, double y)
{
    return Key100km(x, y);
}

std::string CTIFImageM10::GetMeshKey(double x, double y)
{
    return Key10km(x, y);
}

std::string CTIFImageM10::GetMeshKeyAt(double x, double y)
{
    return Key10km(x, y);
}

BOOL CTIFImageM10::SelectMesh(const std::string& key)
{
    std::size_t digits = 0;
    double size = 0;
    // A key is letter, digits, letter, digits: 1 + 3 + 1 + 3 characters for 100 km, 1 + 4 + 1 + 4
    // for 10 km.
    if (key.size() == 8) {
        digits = 3;
        size = 100000.0;
    } else if (key.size() == 10) {
        digits = 4;
        size = 10000.0;
    } else {
        return FALSE;
    }
    const std::string xDigits = key.substr(1, digits);
    const std::string yDigits = key.substr(digits + 2, digits);
    if (!DigitsOnly(xDigits) || !DigitsOnly(yDigits))
        return FALSE;
    const double xSign = key[0] == 'm' ? -1.0 : 1.0;
    const double ySign = key[digits + 1] == 'm' ? -1.0 : 1.0;
    MeshLeft = xSign * std::atoi(xDigits.c_str()) * size;
    MeshBottom = ySign * std::atoi(yDigits.c_str()) * size;
    MeshRight = MeshLeft + size;
    MeshTop = MeshBottom + size;
    // The bounds are set for both sizes, so FALSE alone does not mean that the key was refused.
    // CellExtent therefore looks at the bounds and not at this answer.
    return digits == 3 ? TRUE : FALSE;
}

BOOL CTIFImageM10::CellExtent(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    if (key.size() != 8 && key.size() != 10)
        return FALSE;
    GetMeshBounds(key, left, top, right, bottom);
    return *right > *left ? TRUE : FALSE;
}

int CTIFImageM10::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    const TranslateColorScope key = HandOverTranslateColor(view);
    if (MeshLevel != 1 && MeshLevel != 2)
        return 0;
    m_finder = TilePathFinder();

    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    // An infinite edge would keep the loops below from ending.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return 0;

    double l = 0, t = 0, r = 0, b = 0;
    // The key is a 10 km one at level 1 too, so the size test measures a 10 km cell at both
    // levels.
    GetMeshBounds(GetMeshKeyAt(left, top), &l, &t, &r, &b);
    if (WorldCellIsSmall(view, l, t, r, b))
        return 0;

    const double size = MeshLevel == 1 ? 100000.0 : 10000.0;
    const double startLeft = CellStart(left, size);
    // One cell above the top row's lower edge, as rows count from 1: for top 250000 and 100 km
    // cells this is 300000, and row 1 has its lower edge y at 200000.
    const double startTop = CellStart(top, size) + size;
    int count = 0;
    for (int row = 1;; ++row) {
        const double y = startTop - row * size;
        for (int column = 0;; ++column) {
            const double x = startLeft + column * size;
            const std::string group = Key100km(x, y);
            const std::string finest = MeshLevel == 1 ? group : Key10km(x, y);
            const bool drawn = MeshLevel == 1 ? DrawCellTile(view, {group + ".tif"}, finest)
                                              : DrawCellTile(view, {group, finest + ".tif"}, finest);
            if (drawn)
                ++count;
            // The cell's edges from the probe itself: a key's three or four
            // digits cannot name every cell of a far-off view.
            if (!(right > x + size))
                break;
        }
        if (!(y > bottom))
            break;
    }
    return count;
}
