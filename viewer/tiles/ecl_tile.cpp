/*
 * Draws, lists and exports square map tiles named by their south-west corner in hundredths of a
 * second of arc. A level sets ZoomLevel, the side of a tile in seconds, and the grid arithmetic,
 * cache paths and addresses are all derived from it, so a level must be applied before they are
 * used. Origin snaps a coordinate to the grid, KeyOf turns two origins into a key, and SelectMesh
 * turns a key back into the Mesh edges. The loops step by Side() from a first tile and read those
 * edges to know when the view is covered, so each tile is selected before the test.
 */
#include "viewer/tiles/ecl_tile.h"

#include "platform/desktop/message_box.h"
#include "platform/system/profile.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/mesh_shape_writer.h"
#include "viewer/tiles/mesh_walk.h"
#include "viewer/tiles/web_tile_layer.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Both tables are indexed by level - 1 and must stay the same length. Level 3, for example, has
// tiles of 120 seconds and a MinObjectSize of 8.
constexpr int kDataLevels[] = {960, 480, 120, 15};
constexpr double kLevelMinScales[] = {100, 40, 8, 1};
constexpr double kWest = 122.0, kEast = 154.0, kSouth = 20.0, kNorth = 46.0;
// Used in two units: Origin adds it to hundredths of a second, SelectMesh to degrees, where it
// amounts to 0.036 hundredths.
constexpr double kEdge = 0.0000001;
constexpr int kMinimumBytes = 500;

// A degree has 3600 seconds, so 139.77 degrees become 50317200.
double Hundredths(double degrees)
{
    return degrees * 360000.0;
}

std::string KeyOf(int x, int y)
{
    // Two ints of any value, the dash and the suffix take at most 27 characters.
    char key[48];
    std::snprintf(key, sizeof key, "%d-%d-img", x, y);
    return key;
}

// The service keeps its finest levels under another folder.
const char* LevelFolder(int dataLevel)
{
    // A data level added to kDataLevels needs a case here, because ApplyDataLevel appends the
    // result to a std::string, which must not be given a null pointer.
    switch (dataLevel) {
    case 15:
    case 30:
    case 60:
        return "nti/new/";
    case 120:
    case 240:
    case 480:
    case 960:
    case 1920:
    case 3840:
        return "bafd/new/";
    default:
        return nullptr;
    }
}

} // namespace

const char* const CEclTile::kName = "電子国土";

std::string CEclTile::DataAddress()
{
    return platform::GetProfileString(QStringLiteral("Settings"), QStringLiteral("EclDataAddress")).trimmed().toStdString();
}

CEclTile::CEclTile(int level)
{
    Name = kName;
    Index = kIndex;
    LegendImage = 20;
    SavePath = GetMapDataFolder() + "EclTile";
    FileType = "png";
    Attribution = "(C)国土地理院";
    LevelCount = 4;
    MeshCode = "50316000-12844500-img";
    ImageWidth = 300;
    ImageHeight = 369;
    WrapAround = 0;
    ProjModel = 2;
    EPSG = 4612;
    ProjName = "JGD2000";
    DatumName = "JGD2000";
    ProjZone = -1;
    Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    UpPlus = 1;
    GCJ = 0;
    WorldMinX = kWest;
    WorldMaxX = kEast;
    // A level the layer does not have (from a work file) still needs a
    // data level that the tile arithmetic and the address agree on.
    ApplyDataLevel(4);
    // ApplyDataLevel has just replaced the key with one worked out from the centre, so the
    // starting key is put back before the ini section is read.
    MeshCode = "50316000-12844500-img";
    ReadMapIniSection();
    Level = level;
    if (level >= 1 && level <= 4)
        ApplyDataLevel(level);
}

CEclTile::~CEclTile() = default;

void CEclTile::ApplyDataLevel(int level)
{
    // The level must be 1 to 4; the callers check this, as the table is read without a test.
    const int d = kDataLevels[level - 1];
    ZoomLevel = d;
    // Pixels per degree: 300 pixels over d / 3600 degrees give 300 * 3600 / d, and 369 pixels give
    // 1328400 / d. At d = 15 that is 72000 by 88560.
    PixelsPerUnitX = 1080000.0 / d;
    PixelsPerUnitY = 1328400.0 / d;
    const double step = d * 100.0;
    const int x = static_cast<int>(step * std::trunc(Hundredths(CentreX) / step));
    const int y = static_cast<int>(step * std::trunc(Hundredths(CentreY) / step));
    MeshCode = KeyOf(x, y);
    const std::string address = DataAddress();
    // Without an address the template is empty, which TileUrlAt passes on and Draw takes as
    // nothing to download.
    UrlTemplate = address.empty() ? std::string() : address + "data/" + std::to_string(d) + LevelFolder(d);
    MinObjectSize = kLevelMinScales[level - 1];
}

int CEclTile::GetLevel()
{
    return Level;
}

int CEclTile::GetLevelCount()
{
    return 4;
}

void CEclTile::SetLevel(int level)
{
    // Any number is stored and reported by GetLevel, but outside 1 to 4 the data level and what
    // follows from it stay as they were.
    Level = level;
    if (level >= 1 && level <= 4)
        ApplyDataLevel(level);
}

int CEclTile::Origin(double degrees) const
{
    // At d = 15 the step is 1500: longitude 139.77 gives 50317200 / 1500 = 33544.8, cut to 33544,
    // so the origin is 50316000. The small addition keeps a coordinate that lies on a corner but
    // came out a rounding error too low from falling into the neighbouring tile. Cutting towards
    // zero yields the south-west corner for coordinates from zero up, as throughout the extent.
    const double step = ZoomLevel * 100.0;
    return static_cast<int>(step * std::trunc((Hundredths(degrees) + kEdge) / step));
}

std::string CEclTile::GetMeshKey(double x, double y)
{
    return KeyOf(Origin(x), Origin(y));
}

std::string CEclTile::GetMeshGroupKey(double x, double)
{
    // The X origin alone, which is also the folder name in CachePath.
    return std::to_string(Origin(x));
}

std::string CEclTile::GetMeshKeyAt(double x, double y)
{
    return GetMeshKey(x, y);
}

BOOL CEclTile::SelectMesh(const std::string& key)
{
    // Latitudes south of 27.7778 degrees have seven digits, so the parts are
    // found by their dashes, not by place.
    long long x = 0, y = 0;
    // %n is reached only after "-img" has matched, so a missing suffix leaves 0 here and trailing
    // text leaves less than the key's length. Both are refused, with the edges untouched.
    int used = 0;
    if (std::sscanf(key.c_str(), "%lld-%lld-img%n", &x, &y, &used) != 2 || used != static_cast<int>(key.size()))
        return FALSE;
    // The edges lie 1e-7 degrees inside the tile, so looking up its own corner gives the same key
    // again. The key does not carry its size; Side() takes it from the current level.
    MeshLeft = x / 360000.0 + kEdge;
    MeshBottom = y / 360000.0 + kEdge;
    MeshRight = MeshLeft + Side();
    MeshTop = MeshBottom + Side();
    return TRUE;
}

BOOL CEclTile::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    // The key also becomes the selected mesh, replacing the earlier edges. On FALSE the outputs
    // are not written.
    if (!SelectMesh(key))
        return FALSE;
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    return TRUE;
}

std::string CEclTile::CachePath(double lon, double lat) const
{
    const std::string folder = std::to_string(Origin(lon));
    return SavePath + "/" + std::to_string(ZoomLevel) + "/" + folder + "/" + KeyOf(Origin(lon), Origin(lat)) + "."
        + FileType;
}

std::string CEclTile::TileUrlAt(double lon, double lat) const
{
    if (UrlTemplate.empty())
        return {};
    return UrlTemplate + std::to_string(Origin(lon)) + "/" + KeyOf(Origin(lon), Origin(lat)) + "." + FileType;
}

int CEclTile::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    if (!view)
        return 0;
    // A view zoomed far out would otherwise ask for millions of squares
    // that do not exist.
    double west = 0, north = 0, east = 0, south = 0;
    if (!tiles::ViewWithinExtent(*view, kWest, kNorth, kEast, kSouth, &west, &north, &east, &south))
        return 0;

    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    // The north-west tile of the clipped view; rows then go south and columns east.
    GetMeshBounds(GetMeshKey(west, north), &l0, &t0, &r0, &b0);
    const double s = Side();
    const bool fetch = view->FetchesTiles();
    DrawnCount = 0;
    for (int i = 0;; ++i) {
        // The south edge of row i: for i = 0 it is t0 - s, the bottom of the first tile.
        const double lat = t0 - (i + 1) * s;
        for (int j = 0;; ++j) {
            const double lon = l0 + j * s;
            // The file, edges and address are set in members first, since DrawCachedTile and
            // QueueTileDownload are not handed the tile.
            CurrentFile = CachePath(lon, lat);
            SelectMesh(GetMeshKey(lon, lat));
            TileUrl = TileUrlAt(lon, lat);
            if (!DrawCachedTile(kMinimumBytes) && fetch && !TileUrl.empty())
                QueueTileDownload();
            if (!(east > MeshRight))
                break;
        }
        if (!(MeshBottom > south))
            break;
    }
    FinishTileDownloads(TileWorker::Curl);
    return DrawnCount;
}

int CEclTile::FitLevelToScale(double scale)
{
    // 0 means that the scale fits no level, and the current one is kept. A scale of 500 gives
    // level 3.
    int level = 0;
    if (scale >= 1 && scale < 200)
        level = 4;
    else if (scale >= 200 && scale < 1000)
        level = 3;
    else if (scale >= 1000 && scale < 2000)
        level = 2;
    else if (scale >= 2000 && scale < 10000)
        level = 1;
    if (level != 0)
        SetLevel(level);
    return level;
}

int CEclTile::ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                            int* columns, int* rows)
{
    tiles::MeshWalk walk;
    // An inverted rectangle adds no files and reports the walk as it was constructed.
    if (right >= left && top >= bottom) {
        double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
        GetMeshBounds(GetMeshKey(left, bottom), &l0, &t0, &r0, &b0);
        const double s = Side();
        walk = tiles::WalkMeshes(*this, right, top, [&](int column, int row) {
            const double lon = l0 + column * s, lat = b0 + row * s;
            CurrentFile = CachePath(lon, lat);
            files.push_back(CurrentFile);
            SelectMesh(GetMeshKey(lon, lat));
        });
    }
    return walk.Report(columns, rows);
}

void CEclTile::WriteViewMeshShape()
{
    if (!AttachedView)
        return;
    double west = 0, north = 0, east = 0, south = 0;
    AttachedView->GetWorldRect(&west, &north, &east, &south);
    AttachedView->WorldToLonLat(&west, &north);
    AttachedView->WorldToLonLat(&east, &south);
    const double step = ZoomLevel * 100.0;
    // Counts the grid squares touched between two coordinates, before any is built. At d = 960 the
    // step is 96000, so 139.0 to 139.5 runs from square 521 to 523, which makes 3. The 64-bit type
    // leaves room for the product of both directions.
    const auto across = [&](double from, double to) {
        return to < from ? std::int64_t {1}
                         : static_cast<std::int64_t>(std::floor((Hundredths(to) + kEdge) / step))
                - static_cast<std::int64_t>(std::floor((Hundredths(from) + kEdge) / step)) + 1;
    };
    if (!CWebTileLayer::AcceptMeshCount(across(west, east) * across(south, north), true, AttachedView))
        return;
    const std::string path =
        ChooseShapeFile(AttachedView, LastFolderName(SavePath) + std::to_string(ZoomLevel) + ".shp");
    if (path.empty())
        return;
    // A spatial index left from an earlier set of this name would not match the new records.
    std::remove(MakeQixPath(path).c_str());

    MeshShapeWriter set(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = set.Begin();
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    GetMeshBounds(GetMeshKey(west, south), &l0, &t0, &r0, &b0);
    const double s = Side();
    for (int v = 0; written; ++v) {
        const double lat = b0 + v * s;
        for (int a = 0; written; ++a) {
            const double lon = l0 + a * s;
            const std::string key = GetMeshKey(lon, lat);
            SelectMesh(key);
            // Cuts the four characters of "-img" from the key; the last argument numbers the
            // records in the order written.
            written = set.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, key.substr(0, key.size() - 4), set.Count());
            if (!(east > MeshRight))
                break;
        }
        if (!(north > MeshTop))
            break;
    }
    // Finish is not called once a step has failed.
    if (!written || !set.Finish()) {
        platform::AfxMessageBox(QStringLiteral("「%1」を作成できませんでした。").arg(QString::fromStdString(path)));
        return;
    }
    platform::MessageBox(QStringLiteral("作成が完了しました"), QStringLiteral("作成状況"), MB_OK);
}
