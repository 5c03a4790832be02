/*
 * Shows and exports one image per first-level mesh, an area 1 degree wide and 40 minutes high.
 * Coordinates become a four-digit code, EdgesOf turns the code back into edges, and SelectMesh
 * stores these in the Mesh members that end the loops. Second-level codes serve as mesh keys, but
 * since EdgesOf reads just the first four digits, they lead to the bounds of the first-level mesh
 * around them.
 */
#include "viewer/tiles/map_index.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/mesh_shape_writer.h"
#include "viewer/tiles/mesh_walk.h"

#include <QString>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kTolerance = 0.0000001;
// 40 minutes of latitude, two thirds of a degree.
constexpr double kMeshHeight = 0.6666666666666666;

// South and west edge of the first-level mesh named by the key's first four digits.
bool EdgesOf(const std::string& key, double* south, double* west)
{
    // Checking the length and digits first means that std::stoi cannot throw. Later characters are
    // ignored: 5339 and 533935 both give south 53 / 1.5 = 35.3333 and west 139.
    if (key.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
    }
    *south = std::stoi(key.substr(0, 2)) / 1.5;
    *west = std::stoi(key.substr(2, 2)) + 100.0;
    return true;
}

} // namespace

MapIndex::MapIndex()
{
    Index = 0;
    Name = "日本索引図";
    LegendImage = 7;
    SavePath = GetMapDataFolder() + "MapIndex";
    UrlTemplate = SavePath;
    FileType = "png";
    ImageWidth = 1200;
    ImageHeight = 800;
    PixelsPerUnitX = ImageWidth;
    // A mesh is two thirds of a degree high, so 800 pixels make 1200 per degree, the same as
    // across.
    PixelsPerUnitY = ImageHeight * 3 / 2;
    CentreX = 139.741354;
    CentreY = 35.658099;
    MinScale = 20;
    MinObjectSize = 20;
    WorldMinX = 122;
    WorldMaxX = 154;
    WrapAround = 0;
    ProjModel = 2;
    EPSG = 6668;
    ProjName = "JGD2011";
    DatumName = "JGD2011";
    ProjZone = -1;
    Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    UpPlus = 1;
    GCJ = 0;
    LevelScales.clear();
    MeshCode = SecondLevelCode(CentreX, CentreY);
    ReadMapIniSection();
    // The key and the pixel scales are worked out again from the members as they stand after the
    // ini section is read. The centre set above gives 533935.
    MeshCode = GetMeshKeyAt(CentreX, CentreY);
    PixelsPerUnitX = ImageWidth;
    PixelsPerUnitY = ImageHeight * 3 / 2;
}

std::string MapIndex::FirstLevelCode(double lon, double lat)
{
    // The tolerance lifts a latitude just under an edge: 35.3333333333 * 1.5 is slightly below 53
    // and would otherwise be cut to 52. Longitude edges are whole degrees, which a double holds
    // exactly, and get no tolerance.
    const int code = static_cast<int>(lat * 1.5 + kTolerance) * 100 + static_cast<int>(lon - 100);
    return std::to_string(code);
}

std::string MapIndex::SecondLevelCode(double lon, double lat)
{
    const std::string first = FirstLevelCode(lon, lat);
    double south = 0, west = 0;
    // A code without four digits is returned as it is: latitude 5, longitude 139 gives 739.
    if (!EdgesOf(first, &south, &west))
        return first;
    // Eight rows of 5 minutes and eight columns of 7.5 minutes divide a mesh. For latitude
    // 35.658099, 0.324766 * 12 = 3.9 gives row 3; for longitude 139.741354, 0.741354 * 8 = 5.9
    // gives column 5.
    const int row = static_cast<int>((lat - south + kTolerance) * 12);
    const int column = static_cast<int>((lon - west + kTolerance) * 8);
    return first + std::to_string(row) + std::to_string(column);
}

std::string MapIndex::ImagePath(const std::string& code) const
{
    return TilePathFinder::Join(SavePath, {code + "." + FileType});
}

BOOL MapIndex::SelectMesh(const std::string& key)
{
    // A key that cannot be read leaves the previous edges in place, and the result is still TRUE.
    double south = 0, west = 0;
    if (EdgesOf(key, &south, &west)) {
        MeshLeft = west;
        MeshBottom = south;
        MeshTop = south + kMeshHeight;
        MeshRight = west + 1;
    }
    return TRUE;
}

BOOL MapIndex::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    // The outputs are not written for an unreadable key, so callers set them beforehand.
    double south = 0, west = 0;
    if (EdgesOf(key, &south, &west)) {
        *left = west;
        *bottom = south;
        *top = south + kMeshHeight;
        *right = west + 1;
    }
    return TRUE;
}

std::string MapIndex::GetMeshKeyAt(double x, double y)
{
    return SecondLevelCode(x, y);
}

std::string MapIndex::GetMeshKey(double x, double y)
{
    return SecondLevelCode(x, y);
}

std::string MapIndex::GetMeshGroupKey(double x, double y)
{
    return FirstLevelCode(x, y);
}

int MapIndex::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    if (!view)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!tiles::ViewWithinExtent(*view, 122, 46, 154, 20, &left, &top, &right, &bottom))
        return 0;

    double t0 = 0, l0 = 0, r0 = 0, b0 = 0;
    GetMeshBounds(GetMeshGroupKey(left, top), &l0, &t0, &r0, &b0);
    // A new finder, so that nothing held from an earlier draw affects the search.
    m_finder = TilePathFinder();
    DrawnCount = 0;
    for (int i = 0;; ++i) {
        // The south edge of row i. Rounding may put it a little low, which the tolerance in
        // FirstLevelCode makes up for.
        const double lat = t0 - (i + 1) * 40.0 / 60.0;
        for (int j = 0;; ++j) {
            const std::string key = GetMeshGroupKey(l0 + j, lat);
            const std::string found = m_finder.Find(SavePath, {key + "." + FileType});
            // A missing image still gets the path it would have, and SetImage is called for it
            // too, because ClearImageArea is given no area of its own.
            CurrentFile = found.empty() ? ImagePath(key) : found;
            SelectMesh(key);
            view->SetImage(CurrentFile.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, ZoomLevel);
            if (found.empty()) {
                view->ClearImageArea();
            } else {
                view->DrawImage();
                FileName = CurrentFile;
                ++DrawnCount;
            }
            if (!(right > MeshRight))
                break;
        }
        if (!(MeshBottom > bottom))
            break;
    }
    return DrawnCount;
}

int MapIndex::ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                            int* columns, int* rows)
{
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    // The key is second-level, but its bounds are those of the first-level mesh, so the steps of 1
    // and 2/3 degree fit.
    GetMeshBounds(GetMeshKey(left, bottom), &l0, &t0, &r0, &b0);
    const tiles::MeshWalk walk = tiles::WalkMeshes(*this, right, top, [&](int column, int row) {
        const std::string key = GetMeshGroupKey(l0 + column, b0 + row * 2.0 / 3.0);
        files.push_back(ImagePath(key));
        SelectMesh(key);
    });
    return walk.Report(columns, rows);
}

int MapIndex::WriteViewMeshes(const std::string& path)
{
    // Without a view the zeros give the code -100, which EdgesOf refuses; the latitude stays 0 and
    // the loop ends before a record is added.
    double left = 0, top = 0, right = 0, bottom = 0;
    if (AttachedView)
        AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    GetMeshBounds(GetMeshGroupKey(left, bottom), &l0, &t0, &r0, &b0);
    MeshShapeWriter set(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = set.Begin();
    for (int l = 0; written; ++l) {
        const double lat = b0 + l * 2.0 / 3.0;
        if (lat < 20 || lat > 46)
            break;
        // Stands in for MeshTop when the column loop ends before selecting a mesh.
        double north = lat + kMeshHeight;
        for (int m = 0; written; ++m) {
            const double lon = l0 + m;
            if (lon < 120 || lon > 150)
                break;
            const std::string key = GetMeshGroupKey(lon, lat);
            SelectMesh(key);
            north = MeshTop;
            written = set.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, key, set.Count());
            if (!(right > MeshRight))
                break;
        }
        if (!(top > north))
            break;
    }
    if (!written || !set.Finish())
        return -1;
    return set.Count();
}

void MapIndex::WriteViewMeshShape()
{
    const std::string path = ChooseShapeFile(AttachedView, LastFolderName(SavePath) + ".shp");
    if (path.empty())
        return;
    // An old spatial index would not match the new records.
    std::remove(MakeQixPath(path).c_str());
    if (WriteViewMeshes(path) < 0) {
        platform::AfxMessageBox(QStringLiteral("「%1」を作成できませんでした。").arg(QString::fromStdString(path)));
        return;
    }
    platform::MessageBox(QStringLiteral("作成が完了しました"), QStringLiteral("作成状況"), MB_OK);
}
