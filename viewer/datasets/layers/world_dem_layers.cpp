/*
 * Draws and exports world elevation tiles: ALOS in one-degree tiles, SRTM and ETOPO1 in
 * five-degree ones. A view is turned into longitudes that run on past 180 degrees, and its tiles
 * are walked row by row from the north. For each one the rectangle is first placed in the layer's
 * Mesh fields, then the visitor draws or records it, so these fields are shared state that the
 * next tile overwrites. Positions use the running longitude while names use the wrapped one, which
 * lets one file appear on either side of the meridian. The constructors set built-in values first,
 * then read the map ini, then look for the tile at the centre to learn the real density.
 */
#include "viewer/datasets/layers/world_dem_layers.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/raster_failure_reporter.h"
#include "geodata/alos_tile_names.h"
#include "viewer/datasets/layers/mesh_drawing.h"
#include "viewer/datasets/layers/mesh_shape_export.h"
#include "viewer/layer/mesh_shape_writer.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPoleLatitude = 89.9999999; // Web Mercator has no pole

// A copy of one tile's rectangle and values. The layer holds a single current mesh, so an export
// has to collect copies before writing.
struct TileRecord {
    double left, top, right, bottom;
    std::vector<MeshShapeValue> values;
};

// The current mesh of the layer with its attribute values.
TileRecord MeshRecord(const CImageObj& layer, std::vector<MeshShapeValue> values)
{
    return {layer.MeshLeft, layer.MeshTop, layer.MeshRight, layer.MeshBottom, std::move(values)};
}

// Returns the number of shapes written, or -1 as soon as beginning, adding or finishing fails. The
// values of each record must stand in the order of the fields.
int WriteRecords(const std::string& path, std::vector<MeshShapeField> fields, const std::vector<TileRecord>& records)
{
    MeshShapeWriter set(path, std::move(fields));
    if (!set.Begin())
        return -1;
    for (const TileRecord& record : records) {
        if (!set.Add(record.left, record.top, record.right, record.bottom, record.values))
            return -1;
    }
    return set.Finish() ? set.Count() : -1;
}

// Longitude brought into -180 (inclusive) to 180.
double WrapLongitude(double lon)
{
    // Floor, unlike truncation, also works below -180: 182.5 gives -177.5, -190 gives 170, and 180
    // itself becomes -180.
    return lon - 360.0 * std::floor((lon + 180.0) / 360.0);
}

// Reads decimal digits up to the first other character, so "035" is 35. Text without a leading
// number leaves the 0.
int NumberOf(const std::string& text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct ProjectionValues {
    int model;
    int epsg;
    const char* name;
    const char* datum;
    const char* proj4;
};

const ProjectionValues kWgs84 = {2, 4326, "WGS84", "WGS84", "+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs"};
const ProjectionValues kWebMercator = {1, 3857, "WGS 84 / Pseudo-Mercator", "WGS 84",
                                       "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 "
                                       "+k=1.0 +units=m +nadgrids=@null +no_defs"};

// Sets the whole group of projection fields at once, so that none is left over from the projection
// before. Both choices share the WGS84 radius and inverse flattening.
void SetProjection(CImageObj& layer, const ProjectionValues& values)
{
    layer.ProjModel = values.model;
    layer.EPSG = values.epsg;
    layer.ProjName = values.name;
    layer.DatumName = values.datum;
    layer.Radius = 6378137;
    layer.Factor = 298.257223563;
    layer.ProjZone = -1;
    layer.Proj4 = values.proj4;
    layer.UpPlus = 1;
    layer.GCJ = 0;
}

} // namespace

// --- Shared --------------------------------------------------------------------------

void CWorldDemLayer::SetWgs84()
{
    SetProjection(*this, kWgs84);
}

void CWorldDemLayer::SetWebMercator()
{
    SetProjection(*this, kWebMercator);
}

// Constructors call this before reading the map ini, so that FileType and the rest serve as
// defaults. The folder is appended without a separator, which the map data folder therefore has to
// end with.
void CWorldDemLayer::SetTileFolder(const char* name, int index, const char* folder, const char* fileType,
                                   double minScale)
{
    Name = name;
    Index = index;
    SavePath = GetMapDataFolder() + folder;
    UrlTemplate = SavePath;
    FileType = fileType;
    MinScale = minScale;
    MaxScale = 1000000;
}

void CWorldDemLayer::SetWorldBounds(double latitude)
{
    // The view wraps the world by these bounds: degrees in a Mercator view
    // would repeat it every 360 metres.
    double x = -180, y = latitude;
    // Proj4 must already be set. Only x is kept; the latitude just has to be one that the
    // projection can convert.
    LonLatToProj(Proj4.c_str(), &x, &y);
    WorldMinX = x;
    WorldMaxX = -x; // 180 itself may come back as -180
}

// An EPSG other than these two leaves the projection fields as they are. The bounds come last
// because they are computed from Proj4.
void CWorldDemLayer::ApplyMapIniProjection(double edgeLatitude)
{
    if (EPSG == 3857)
        SetWebMercator();
    else if (EPSG == 4326)
        SetWgs84();
    SetWorldBounds(edgeLatitude);
}

// Gives false without an attached view. East is not wrapped: a view from 170 east across the
// meridian ends at 190, not -170, so the callers can rely on west being the smaller.
bool CWorldDemLayer::ViewLonLat(double* west, double* north, double* east, double* south) const
{
    if (!AttachedView)
        return false;
    double left = 0, top = 0, right = 0, bottom = 0;
    AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    ContinuousLonLat(left, top, west, north);
    ContinuousLonLat(right, bottom, east, south);
    return true;
}

// Width of the whole world in layer units: 360 in degrees, about 40075017 in Mercator metres. It
// is measured from -180 because 180 may come back with the wrong sign and make the width negative.
double CWorldDemLayer::WorldPeriod() const
{
    double x = -180.0, y = 0.0;
    LonLatToProj(Proj4.c_str(), &x, &y);
    return -2.0 * x;
}

// Sets the Mesh rectangle from longitudes that may lie outside -180 to 180. Only the wrapped value
// is projected; the whole turns are added back in layer units. For a tile from 175 to 180, the
// east edge wraps to -180 and is moved one period up again, so right stays greater than left.
void CWorldDemLayer::PlaceLonLat(double west, double north, double east, double south)
{
    const double period = WorldPeriod();
    const auto place = [&](double lon, double lat, double* x, double* y) {
        const double wrapped = WrapLongitude(lon);
        *x = wrapped;
        *y = std::clamp(lat, -kPoleLatitude, kPoleLatitude);
        LonLatToProj(Proj4.c_str(), x, y);
        *x += (lon - wrapped) / 360.0 * period;
    };
    place(west, north, &MeshLeft, &MeshTop);
    place(east, south, &MeshRight, &MeshBottom);
}

void CWorldDemLayer::ContinuousLonLat(double x, double y, double* lon, double* lat) const
{
    const double period = WorldPeriod();
    const double turns = period > 0 ? std::floor((x + period / 2) / period) : 0.0;
    double u = x - turns * period, v = y;
    ProjToLonLat(Proj4.c_str(), &u, &v);
    *lon = u + 360.0 * turns;
    *lat = v;
}

// Expects the tile's rectangle to be placed already. With no file found, CurrentFile gets the path
// where it would be, and the last argument tells the drawing that there is no image.
bool CWorldDemLayer::DrawTile(CDrawCtrl* view, const std::string& found, const std::string& built)
{
    CurrentFile = found.empty() ? built : found;
    return DrawCurrentMesh(*this, *view, !found.empty());
}

// Replaces the built-in size and density by those of the file. The Mesh rectangle must be that of
// the tile, as the density is pixels over its extent: 60 pixels over 5 degrees make 12. On false
// the old values stay, and unreadable tells a bad file from an empty path.
bool CWorldDemLayer::ReadDefaultTile(const std::string& path, bool* unreadable)
{
    *unreadable = false;
    if (path.empty())
        return false;
    int width = 0, height = 0, bits = 0;
    // A negative height is accepted, as the absolute value is taken below; only zero is refused.
    if (!GetImageFileSize(path, &width, &height, &bits) || width <= 0 || height == 0) {
        *unreadable = true;
        return false;
    }
    ImageWidth = width;
    ImageHeight = std::abs(height);
    PixelsPerUnitX = width / (MeshRight - MeshLeft);
    PixelsPerUnitY = ImageHeight / std::fabs(MeshTop - MeshBottom);
    return true;
}

// Tells a missing file and an unreadable one in different words, since the user has to act
// differently. For the missing one the built path is named, as there is no found path.
void CWorldDemLayer::CheckDefaultTile(const std::string& found, const std::string& built)
{
    bool unreadable = false;
    if (found.empty()) {
        platform::AfxMessageBox(QStringLiteral("初期設定のファイル %1 がありません。\n保存ディレクトリを確認ください。")
                                    .arg(QString::fromStdString(built)));
    } else if (!ReadDefaultTile(found, &unreadable) && unreadable) {
        platform::AfxMessageBox(QStringLiteral("初期設定のファイル %1 は読めません。\nファイルを確認ください。")
                                    .arg(QString::fromStdString(found)));
    }
}

// The order matters: the ini may change the EPSG code, the projection then decides the units, and
// only then can the centre tile be placed. Call it from the body of the concrete layer's
// constructor, where its own key and SelectMesh are in effect. It passes latitude first, so it
// does not suit ETOPO1.
void CWorldDemLayer::ReadMapIniAtCentre(double edgeLatitude)
{
    ReadMapIniSection();
    ApplyMapIniProjection(edgeLatitude);
    MeshCode = GetMeshGroupKey(CentreY, CentreX);
    SelectMesh(MeshCode);
}

// As a side effect the asked tile stays selected as the layer's current mesh.
BOOL CWorldDemLayer::GetMeshBounds(const std::string& key, double* left, double* top, double* right,
                                   double* bottom)
{
    SelectMesh(key);
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    return TRUE;
}

// The count, or -1 for a failure, travels back through the lambda to the shared export command.
void CWorldDemLayer::WriteAllMeshShape()
{
    ExportMeshShape(*this, [this](const std::string& path) { return WriteAllTiles(path); }, DoneMessage());
}

void CWorldDemLayer::WriteViewMeshShape()
{
    ExportMeshShape(*this, [this](const std::string& path) { return WriteViewTiles(path); }, DoneMessage());
}

// --- ALOS ----------------------------------------------------------------------------

namespace {

// The type may come from the map ini, so "ECW" and "ecw" must count as the same.
bool IsEcw(const std::string& type)
{
    return QString::fromStdString(type).compare(QLatin1String("ecw"), Qt::CaseInsensitive) == 0;
}

const QString kAlosGeoTiffHint = QStringLiteral(
    "ECW形式のタイルはこのシステムでは読めません。GeoTIFFのタイルは、地図定義ファイルの「ALOS30M段彩標高図」の"
    "FileType を tif にすると表示されます。");

} // namespace

CAlos30mDem::CAlos30mDem()
{
    SetTileFolder("ALOS30M段彩標高図", 37, "ALOS", "ecw", 10);
    LegendImage = 8;
    SetWgs84();
    WrapAround = 1;
    MinCol = -179;
    MaxCol = 179;
    MinRow = -85;
    MaxRow = 85;
    LevelScales.clear();
    CentreX = 139.741354;
    CentreY = 35.658099;
    MeshCode = GetMeshGroupKey(CentreY, CentreX);

    ReadMapIniAtCentre(85);

    // The built path follows from the naming rules alone; the found one is what the finder
    // reports, empty when there is no such file.
    const std::string built = TilePath(CentreY, CentreX);
    const std::string found = m_finder.Find(SavePath, {GetGroupName(CentreY, CentreX), MeshCode + "." + FileType});
    if (!found.empty() && IsEcw(FileType)) {
        // Present but undecodable here: saying "missing" would send the user looking for it.
        platform::AfxMessageBox(QStringLiteral("初期設定のファイル %1 は読めません。\n%2")
                                    .arg(QString::fromStdString(found), kAlosGeoTiffHint));
    } else {
        CheckDefaultTile(found, built);
    }
    // Start-up lookups are not carried over; Draw begins with a new finder as well.
    m_finder = TilePathFinder();
}

// Passes the longitude on without wrapping it. TilePath wraps first, and the view walk hands out
// wrapped values.
std::string CAlos30mDem::GetGroupName(double lat, double lon)
{
    return AlosGroupName(lat, lon);
}

std::string CAlos30mDem::GetMeshGroupKey(double lat, double lon)
{
    return AlosTileName(lat, WrapLongitude(lon));
}

std::string CAlos30mDem::GetMeshKeyAt(double x, double y)
{
    double lon = 0, lat = 0;
    ContinuousLonLat(x, y, &lon, &lat);
    return GetMeshGroupKey(lat, lon);
}

std::string CAlos30mDem::TilePath(double lat, double lon) const
{
    return TilePathFinder::Join(SavePath, {GetGroupName(lat, WrapLongitude(lon)),
                                           AlosTileName(lat, WrapLongitude(lon)) + "." + FileType});
}

// Longitude is read from the end of the key and latitude from its start: S001W072 gives -1 and
// -72, so the tile runs from -72 to -71 and from -1 to 0. A key under eight characters leaves the
// current mesh alone, yet the result is still TRUE.
BOOL CAlos30mDem::SelectMesh(const std::string& key)
{
    if (key.size() < 8)
        return TRUE;
    double lon = NumberOf(key.substr(key.size() - 3));
    if (key[key.size() - 4] != 'E')
        lon = -lon;
    double lat = NumberOf(key.substr(1, 3));
    if (key[0] != 'N')
        lat = -lat;
    PlaceLonLat(lon, lat + 1, lon + 1, lat);
    return TRUE;
}

// Limits the view to the rows -85 to 84; 84.5 is used so that the floor lands on row 84. A view
// wholly beyond the rows gives north below south and so false. The columns are left unwrapped and
// may pass 179.
bool CAlos30mDem::ViewTiles(int* north, int* south, int* west, int* east) const
{
    double lonW = 0, latN = 0, lonE = 0, latS = 0;
    if (!ViewLonLat(&lonW, &latN, &lonE, &latS))
        return false;
    *north = static_cast<int>(std::floor(std::min(latN, 84.5)));
    *south = static_cast<int>(std::floor(std::max(latS, -85.0)));
    *west = static_cast<int>(std::floor(lonW));
    *east = static_cast<int>(std::floor(lonE));
    // More than once round the world shows nothing new.
    *east = std::min(*east, *west + 359);
    return *north >= *south && *east >= *west;
}

// Prefers the status bar of the view being drawn and falls back on the layer's own.
void CAlos30mDem::ReportEcwTiles(CDrawCtrl* view) const
{
    ReportRasterFailure(view && view->StatusBar ? view->StatusBar : StatusBar, SavePath, kAlosGeoTiffHint.toStdString());
}

// Each tile is placed before the visit, so the visitor finds its rectangle in the Mesh fields.
// With a view over the meridian, column 180 is placed just right of 179 but visited as -180, which
// is the one that names the file.
void CAlos30mDem::ForEachViewTile(const std::function<void(int lat, int lon)>& visit)
{
    int north = 0, south = 0, west = 0, east = 0;
    if (!ViewTiles(&north, &south, &west, &east))
        return;
    for (int lat = north; lat >= south; --lat) {
        for (int lon = west; lon <= east; ++lon) {
            PlaceLonLat(lon, lat + 1, lon + 1, lat);
            visit(lat, static_cast<int>(WrapLongitude(lon)));
        }
    }
}

int CAlos30mDem::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    DrawnCount = 0;
    if (!view)
        return 0;
    m_finder = TilePathFinder();
    const bool ecw = IsEcw(FileType);
    ForEachViewTile([&](int lat, int lon) {
        // Half a degree is added to name the tile by its middle, clear of the edges it shares with
        // its neighbours.
        const std::string group = GetGroupName(lat + 0.5, lon + 0.5);
        const std::string tile = AlosTileName(lat + 0.5, lon + 0.5);
        std::string found = m_finder.Find(SavePath, {group, tile + "." + FileType});
        if (ecw && !found.empty()) {
            ReportEcwTiles(view);
            // An ECW file cannot be decoded, so after the report the tile is handled like a
            // missing one.
            found.clear();
        }
        DrawTile(view, found, TilePath(lat + 0.5, lon + 0.5));
    });
    return DrawnCount;
}

namespace {

// AlosRecord must supply its values in this order.
const std::vector<MeshShapeField> kAlosFields = {
    {"No", FTInteger, 10}, {"PathCode", FTString, 20}, {"MeshCode", FTString, 10}};

// The current mesh as the record of the tile of whole degrees (lat, lon),
// lon in the world.
TileRecord AlosRecord(const CImageObj& layer, int number, int lat, int lon)
{
    return MeshRecord(layer, {number, AlosGroupName(lat + 0.5, lon + 0.5), AlosTileName(lat + 0.5, lon + 0.5)});
}

} // namespace

int CAlos30mDem::WriteAllTiles(const std::string& path)
{
    std::vector<TileRecord> records;
    records.reserve(170 * 360);
    for (int lat = -85; lat <= 84; ++lat) {
        for (int lon = -180; lon <= 179; ++lon) {
            PlaceLonLat(lon, lat + 1, lon + 1, lat);
            // The list's size is read before the record is added, so the numbers start at 0.
            records.push_back(AlosRecord(*this, static_cast<int>(records.size()), lat, lon));
        }
    }
    return WriteRecords(path, kAlosFields, records);
}

// Here the numbers follow the walk over the view, so the same tile can get another number than in
// the whole-world export.
int CAlos30mDem::WriteViewTiles(const std::string& path)
{
    std::vector<TileRecord> records;
    ForEachViewTile([&](int lat, int lon) { records.push_back(AlosRecord(*this, static_cast<int>(records.size()), lat, lon)); });
    return WriteRecords(path, kAlosFields, records);
}

// --- SRTM and ETOPO1 -----------------------------------------------------------------

CFiveDegreeDem::CFiveDegreeDem(double northEdge, const char* numberField)
    : m_northEdge(northEdge)
    , m_numberField(numberField)
{
    // MaxRow is left to the derived constructors, as it depends on the north edge: 23 rows from 60
    // reach -55, 36 rows from 90 reach -90.
    LegendImage = 8;
    MinCol = 1;
    MaxCol = 72;
    MinRow = 1;
    LevelScales.clear();
    WrapAround = 1;
}

// Column of the five-degree tile that holds the longitude, without wrapping. 139.7 truncates to
// 135, and (135 + 185) / 5 = 64. Values from zero down are shifted by 5 first so that truncation
// acts like a floor: -71.5 gives -75 and column 22. The small addition keeps exact multiples in
// the tile that begins there, so 0 is column 37.
int CFiveDegreeDem::ColumnOf(double lon)
{
    const double shifted = lon > 0 ? lon : lon - 5;
    return static_cast<int>(std::trunc((std::trunc(shifted / 5 + 0.0000001) * 5 + 185 + 0.0000001) / 5));
}

// Rounds as ColumnOf does, then counts down from the north edge: with 60, latitude 35.6 gives (60
// - 35) / 5 = 5. An exact multiple belongs to the tile north of it. Latitudes beyond the grid give
// rows out of range, which the callers limit.
int CFiveDegreeDem::RowOf(double lat) const
{
    const double shifted = lat > 0 ? lat : lat - 5;
    return static_cast<int>(std::trunc((m_northEdge - std::trunc(shifted / 5 + 0.0000001) * 5 + 0.0000001) / 5));
}

std::string CFiveDegreeDem::Key(int column, int row)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%02d", column, row);
    return text;
}

int CFiveDegreeDem::WrapColumn(int column)
{
    // The second addition of 72 is for columns below 1, where the remainder is negative: 73
    // becomes 1, and 0 becomes 72.
    return ((column - 1) % 72 + 72) % 72 + 1;
}

// Column 64, row 5 under a north edge of 60 gives 135 to 140 and 35 to 40. A column above 72 is
// allowed and lands beyond 180 degrees.
void CFiveDegreeDem::PlaceTile(int column, int row)
{
    const double left = 5.0 * column - 185;
    const double bottom = m_northEdge - 5.0 * row;
    PlaceLonLat(left, bottom + 5, left + 5, bottom);
}

// Only the last five characters count, as in "64_05", so a longer text may stand before them.
// Anything shorter leaves the current mesh unchanged.
BOOL CFiveDegreeDem::SelectMesh(const std::string& key)
{
    if (key.size() < 5)
        return TRUE;
    const std::string tail = key.substr(key.size() - 5);
    PlaceTile(NumberOf(tail.substr(0, 2)), NumberOf(tail.substr(3, 2)));
    return TRUE;
}

std::string CFiveDegreeDem::GetMeshKeyAt(double x, double y)
{
    double lon = 0, lat = 0;
    ContinuousLonLat(x, y, &lon, &lat);
    // The column wraps round the world but the row is limited, so a point north or south of the
    // grid gets the key of the nearest row.
    return Key(WrapColumn(ColumnOf(lon)), std::clamp(RowOf(lat), MinRow, MaxRow));
}

// Columns stay unwrapped and cover at most one turn of 72. A view wholly north or south of the
// rows ends up with the start after the end, which gives false.
bool CFiveDegreeDem::ViewTiles(int* startColumn, int* endColumn, int* startRow, int* endRow) const
{
    double lonW = 0, latN = 0, lonE = 0, latS = 0;
    if (!ViewLonLat(&lonW, &latN, &lonE, &latS))
        return false;
    *startColumn = ColumnOf(lonW);
    *endColumn = std::min(ColumnOf(lonE), *startColumn + 71);
    *startRow = std::max(RowOf(latN), MinRow);
    *endRow = std::min(RowOf(latS), MaxRow);
    return *startRow <= *endRow && *startColumn <= *endColumn;
}

void CFiveDegreeDem::ForEachViewTile(const std::function<void(const std::string& key)>& visit)
{
    int c1 = 0, c2 = 0, r1 = 0, r2 = 0;
    if (!ViewTiles(&c1, &c2, &r1, &r2))
        return;
    for (int row = r1; row <= r2; ++row) {
        for (int column = c1; column <= c2; ++column) {
            PlaceTile(column, row);
            // The rectangle uses the running column and the key the wrapped one: column 73 is
            // placed at 180 to 185 but read from tile 01.
            visit(Key(WrapColumn(column), row));
        }
    }
}

int CFiveDegreeDem::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    DrawnCount = 0;
    if (!view)
        return 0;
    m_finder = TilePathFinder();
    ForEachViewTile([&](const std::string& key) {
        const std::string file = key + "." + FileType;
        // Tiles lie directly in the layer's folder, with no group folder as ALOS has.
        DrawTile(view, m_finder.Find(SavePath, {file}), TilePathFinder::Join(SavePath, {file}));
    });
    return DrawnCount;
}

int CFiveDegreeDem::WriteAllTiles(const std::string& path)
{
    std::vector<TileRecord> records;
    for (int row = MinRow; row <= MaxRow; ++row) {
        for (int column = 1; column <= 72; ++column) {
            PlaceTile(column, row);
            // The number depends on the grid position and not on the walk, so an export that
            // starts at row 2 begins with 72.
            records.push_back(MeshRecord(*this, {Key(column, row), 72 * (row - 1) + column - 1}));
        }
    }
    return WriteRecords(path, {{"MeshCode", FTString, 10}, {m_numberField, FTInteger, 10}}, records);
}

// Unlike the whole-world export, tiles are numbered from 0 in walking order. The key names the
// file, so a tile past the meridian is written with its wrapped column.
int CFiveDegreeDem::WriteViewTiles(const std::string& path)
{
    std::vector<TileRecord> records;
    ForEachViewTile(
        [&](const std::string& key) { records.push_back(MeshRecord(*this, {key, static_cast<int>(records.size())})); });
    return WriteRecords(path, {{"MeshCode", FTString, 255}, {m_numberField, FTInteger, 10}}, records);
}

CSrtm90mDem::CSrtm90mDem()
    : CFiveDegreeDem(60.0, "No")
{
    SetTileFolder("SRTM90M段彩標高図", 17, "SRTM90MDEM", "tif", 10);
    MaxRow = 23;
    ImageWidth = 6001;
    ImageHeight = 6001;
    PixelsPerUnitX = 1200;
    PixelsPerUnitY = 1200;
    SetWgs84();
    WorldMinX = -180;
    WorldMaxX = 180;
    MeshCode = GetMeshGroupKey(CentreY, CentreX);

    ReadMapIniAtCentre(60);
    // Composed after the ini is read, since both the centre and the file type may have changed.
    const std::string file = MeshCode + "." + FileType;
    CheckDefaultTile(m_finder.Find(SavePath, {file}), TilePathFinder::Join(SavePath, {file}));
    m_finder = TilePathFinder();
}

std::string CSrtm90mDem::GetMeshGroupKey(double lat, double lon)
{
    return Key(ColumnOf(lon), RowOf(lat));
}

CEtopo1Dem::CEtopo1Dem()
    : CFiveDegreeDem(90.0, "MeshNo")
{
    SetTileFolder("世界索引図", 36, "ETOPO1", "tif", 1);
    MaxRow = 36;
    SetWebMercator();
    SetWorldBounds(kPoleLatitude);
    CentreX = 139.741354;
    CentreY = 35.658099;
    MeshCode = GetMeshGroupKey(CentreX, CentreY);

    ReadMapIniSection();
    // Worked out again because the ini may have moved the centre. The steps are done here and not
    // by ReadMapIniAtCentre, whose latitude-first call would swap the arguments of this class's
    // key.
    MeshCode = GetMeshGroupKey(CentreX, CentreY);
    SelectMesh(MeshCode);
    // Silent without its default tile: the index map is often used bare.
    bool unreadable = false;
    ReadDefaultTile(m_finder.Find(SavePath, {MeshCode + "." + FileType}), &unreadable);
    m_finder = TilePathFinder();
}

// Takes longitude first, the reverse of the SRTM layer.
std::string CEtopo1Dem::GetMeshGroupKey(double lon, double lat)
{
    return Key(ColumnOf(lon), RowOf(lat));
}

// Row 1 spans 85 to 90 north and row 36 the same in the south. Since the changed limits stay,
// later drawing and view exports also leave these rows out.
int CEtopo1Dem::WriteAllTiles(const std::string& path)
{
    // The polar rows have no Mercator rectangle; the layer keeps the range.
    MinRow = 2;
    MaxRow = 35;
    return CFiveDegreeDem::WriteAllTiles(path);
}
