#include "viewer/shape/mesh/shp_mesh.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::size_t CodeLength(int level)
{
    switch (level) {
    case kMeshLevelFirst: return 4;
    case kMeshLevelSecond: return 6;
    default: return 8;
    }
}

bool IsDigits(const std::string& text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string Slashed(const std::string& path)
{
    std::string text = path;
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool FileExists(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isFile();
}

} // namespace

std::string ShpMeshCode(int level, double lat, double lon)
{
    // The first-level code has two digits for the row and two for the
    // column only inside this range; beyond it the arithmetic would name a
    // cell elsewhere (a longitude of 99.5 truncates into column 00).
    if (!std::isfinite(lat) || !std::isfinite(lon) || lon < 100.0 || lon >= 200.0)
        return {};
    const double row = std::trunc(lat * 1.5 + kFirstLevelTolerance);
    if (row < 10.0 || row > 99.0)
        return {};
    return RegionalMeshCode(level, lat, lon);
}

BOOL ShpMeshSelect(int level, const std::string& code, MeshBounds* rect)
{
    const bool known = level == kMeshLevelFirst || level == kMeshLevelSecond || level == kMeshLevelFiveTimes
        || level == kMeshLevelThird;
    if (!rect || code.size() != CodeLength(level) || !IsDigits(code))
        return FALSE;
    const std::optional<MeshBounds> bounds = RegionalMeshBounds(code, known ? level : kMeshLevelThird);
    if (!bounds)
        return FALSE;
    *rect = *bounds;
    return known ? TRUE : FALSE;
}

std::string ShpMeshCellPath(const std::string& root, int level, double lat, double lon)
{
    const std::string own = ShpMeshCode(level, lat, lon);
    if (own.empty())
        return {};
    const std::string base = Slashed(root);
    const std::string first = ShpMeshCode(kMeshLevelFirst, lat, lon);
    if (level == kMeshLevelFirst)
        return base + "/" + first + ".shp";
    const std::string second = ShpMeshCode(kMeshLevelSecond, lat, lon);
    if (level == kMeshLevelSecond)
        return base + "/" + first + "/" + second + ".shp";
    return base + "/" + first + "/" + second + "/" + own + ".shp";
}

ShpMeshWalkResult WalkShpMeshCells(CDrawCtrl* view, int level, int pixelLimit, const std::string& root,
                                   MeshBounds* meshRect, const std::function<bool(const std::string& path)>& drawCell)
{
    ShpMeshWalkResult result;
    MeshCellSize cell;
    if (!view || !meshRect || !RegionalMeshCellSize(level, &cell))
        return result;

    double west = 0, north = 0, east = 0, south = 0;
    view->GetWorldRect(&west, &north, &east, &south);
    view->WorldToLonLat(&west, &north);
    view->WorldToLonLat(&east, &south);
    if (!std::isfinite(west) || !std::isfinite(north) || !std::isfinite(east) || !std::isfinite(south))
        return result;

    // The first cell from its code; outside the codes' domain from the grid
    // that the codes follow.
    MeshBounds first;
    first.west = std::floor(west / cell.width + 1e-8) * cell.width;
    first.south = std::floor(north / cell.height + 1e-8) * cell.height;
    first.north = first.south + cell.height;
    first.east = first.west + cell.width;
    const std::string firstCode = ShpMeshCode(level, north, west);
    if (!firstCode.empty())
        ShpMeshSelect(level, firstCode, &first);
    *meshRect = first;

    double x1 = first.west, y1 = first.north, x2 = first.east, y2 = first.south;
    view->LonLatToWorld(&x1, &y1);
    view->LonLatToWorld(&x2, &y2);
    int px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    view->WorldToDevice(x1, y1, &px1, &py1);
    view->WorldToDevice(x2, y2, &px2, &py2);
    // Either y direction of the map: the cell's size on the device counts.
    // A limit below one pixel would walk every cell of a view zoomed out
    // over the whole country, none of them visible.
    pixelLimit = std::max(pixelLimit, 1);
    if (std::abs(px2 - px1) < pixelLimit || std::abs(py2 - py1) < pixelLimit)
        return result;
    result.walked = true;

    for (int r = 1;; ++r) {
        // The sample point is the south-west corner of the cell, which the
        // codes' tolerance keeps inside it.
        const double lat = first.north - r * cell.height;
        double cellSouth = lat;
        for (int c = 0;; ++c) {
            const double lon = first.west + c * cell.width;
            double cellEast = lon + cell.width;
            const std::string code = ShpMeshCode(level, lat, lon);
            if (!code.empty()) {
                const std::string path = ShpMeshCellPath(root, level, lat, lon);
                if (FileExists(path) && drawCell(path))
                    ++result.drawn;
                ShpMeshSelect(level, code, meshRect);
                cellEast = meshRect->east;
                cellSouth = meshRect->south;
            }
            if (!(east > cellEast))
                break;
        }
        if (!(cellSouth > south))
            break;
    }
    return result;
}
