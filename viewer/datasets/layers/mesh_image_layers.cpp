/*
 * Builds layers from a table of facts and draws them as one image file per regional mesh. The
 * constructor fills the base fields, lets the ini section change them, then settles the pixel
 * density from the centre image or from the image size. Draw brings the view to degrees, steps
 * over the meshes from the north-west corner, and for each one sets CurrentFile and the mesh
 * rectangle before DrawMesh looks up the file. WriteViewMeshes makes a similar walk from the
 * south-west and writes polygons. Both walks move the layer's current mesh as they go.
 */
#include "viewer/datasets/layers/mesh_image_layers.h"

#include "platform/desktop/message_box.h"
#include "platform/system/profile.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/datasets/layers/mesh_drawing.h"
#include "viewer/datasets/layers/mesh_shape_export.h"
#include "geodata/regional_mesh.h"
#include "viewer/layer/mesh_shape_writer.h"

#include <QRegularExpression>
#include <QStatusBar>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The area the data sets cover; nothing is drawn or walked outside it.
constexpr double kWest = 122.0;
constexpr double kEast = 154.0;
constexpr double kSouth = 20.0;
constexpr double kNorth = 46.0;

constexpr const char* kLonLatGrs80 = "+proj=longlat +ellps=GRS80 +no_defs";

// A key without bounds gives a default rectangle instead of an error; Draw recognises it by east
// being equal to west.
MeshBounds BoundsOf(const std::string& key, int level)
{
    return RegionalMeshBounds(key, level).value_or(MeshBounds {});
}

// Images of about 1 MB come from a slow server: the web tiles' second is too short.
constexpr std::chrono::milliseconds kMapImageTimeout {30000};

} // namespace

CMeshImageLayer::CMeshImageLayer(const MeshImageTraits& traits)
    : m_traits(traits)
{
    Name = traits.name;
    SavePath = GetMapDataFolder() + traits.folder;
    FileType = traits.fileType;
    LegendImage = traits.icon;
    Index = traits.index;
    ImageWidth = traits.width;
    ImageHeight = traits.height;
    MinScale = traits.minScale;
    MaxScale = traits.maxScale;
    MinObjectSize = traits.levelMinScale;
    ProjModel = 2;
    EPSG = traits.epsg;
    ProjName = traits.datum;
    DatumName = traits.datum;
    Radius = traits.radius;
    Factor = traits.factor;
    ProjZone = -1;
    Proj4 = traits.proj4;
    UpPlus = 1;
    GCJ = 0;
    WrapAround = 0;
    LevelScales.clear();
    MeshCode = FileKeyOf(CentreX, CentreY);

    // ProjModel is still 2 here, so ToLayer changes nothing and the world spans 122 to 154
    // degrees. The projectable branch below computes it again once the ini may have changed EPSG.
    double x = kWest, y = kNorth;
    ToLayer(&x, &y);
    WorldMinX = x;
    x = kEast;
    y = kSouth;
    ToLayer(&x, &y);
    WorldMaxX = x;

    // Has to follow the defaults above, or they would overwrite the ini's values, and precede
    // AdoptEpsg, which acts on the EPSG found here.
    ReadMapIniSection();
    if (traits.projectable) {
        // These densities stay in force when ReadCentreFile finds no usable image.
        PixelsPerUnitX = traits.densityX;
        PixelsPerUnitY = traits.densityY;
        // Must run before the corners are converted, because ToLayer depends on the ProjModel and
        // Proj4 set by it.
        AdoptEpsg();
        double west = kWest, north = kNorth, east = kEast, south = kSouth;
        ToLayer(&west, &north);
        ToLayer(&east, &south);
        WorldMinX = west;
        WorldMaxX = east;
        MeshCode = FileKeyOf(CentreX, CentreY);
        // ReadCentreFile divides the image size by this rectangle, so the centre mesh must be
        // selected first.
        SelectMesh(MeshCode);
        ReadCentreFile();
    } else {
        if (HasDefaultCentre)
            MeshCode = GetMeshKeyAt(CentreX, CentreY);
        SetDensity();
    }
}

void CMeshImageLayer::SetDensity()
{
    switch (m_traits.density) {
    case MeshImageTraits::Density::Sixteenth:
        PixelsPerUnitX = ImageWidth * 16;
        PixelsPerUnitY = ImageHeight * 24;
        break;
    // A second-level mesh is 1/8 degree wide and 1/12 high, so an image of 2250 x 1806 gives 2250
    // * 8 = 18000 and 1806 * 12 = 21672 pixels per degree.
    case MeshImageTraits::Density::Eighth:
        PixelsPerUnitX = ImageWidth * 8;
        PixelsPerUnitY = ImageHeight * 12;
        break;
    // The mesh is 1 degree wide and 2/3 high. Multiplying before dividing keeps the precision: a
    // height of 4266 gives 12798 / 2 = 6399.
    case MeshImageTraits::Density::FirstLevel:
        PixelsPerUnitX = ImageWidth;
        PixelsPerUnitY = ImageHeight * 3 / 2;
        break;
    // Nothing to derive: the members with this density are projectable, and the constructor takes
    // their values from the traits and then the centre file.
    case MeshImageTraits::Density::CentreFile:
        break;
    }
}

// Brings the projection fields in line with EPSG for the two codes it knows. Any other code
// returns early and leaves those fields as they were.
void CMeshImageLayer::AdoptEpsg()
{
    if (EPSG == 3857) {
        // This value turns ToLonLat and ToLayer from no-ops into real conversions.
        ProjModel = 1;
        ProjName = "WGS 84 / Pseudo-Mercator";
        DatumName = "WGS 84";
        Radius = 6378137.0;
        Factor = 298.257223563;
        // Equal a and b make the projection spherical, while Radius and Factor above describe the
        // WGS 84 ellipsoid.
        Proj4 = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
                "+nadgrids=@null +no_defs";
    } else if (EPSG == 4612) {
        ProjModel = 2;
        ProjName = "JGD2000";
        DatumName = "JGD2000";
        Radius = 6378137.0;
        Factor = 298.257222101;
        Proj4 = "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +no_defs";
    } else {
        return;
    }
    UpPlus = 1;
    ProjZone = -1;
}

// Measures the density from the image at the layer's centre. On failure it tells the user and
// leaves sizes and densities untouched.
void CMeshImageLayer::ReadCentreFile()
{
    std::string path = FindMeshFile(CentreX, CentreY);
    int width = 0, height = 0, bits = 0;
    if (path.empty() || !GetImageFileSize(path, &width, &height, &bits) || width <= 0 || height == 0) {
        // The lookup found nothing, so the message names the path as built; a file that was found
        // but could not be measured is named by its own path.
        if (path.empty())
            path = MeshFilePath(CentreX, CentreY);
        platform::AfxMessageBox(QStringLiteral("初期設定のファイル %1 がありません。\n保存ディレクトリを確認ください。")
                                    .arg(QString::fromStdString(path)));
        return;
    }
    // A negative height passes the test above, which refuses only zero, so the sign is dropped
    // before the height is stored.
    height = std::abs(height);
    ImageWidth = width;
    ImageHeight = height;
    // Pixels per layer unit: in degrees, a 5 m image 225 wide over 1/80 degree gives 18000. In Web
    // Mercator the rectangle is in metres, and so is the result.
    PixelsPerUnitX = width / (MeshRight - MeshLeft);
    PixelsPerUnitY = height / std::abs(MeshTop - MeshBottom);
}

// Does nothing unless the layer is in Web Mercator, so callers convert without testing the
// projection first.
void CMeshImageLayer::ToLonLat(double* x, double* y) const
{
    if (ProjModel == 1)
        ProjToLonLat(Proj4.c_str(), x, y);
}

void CMeshImageLayer::ToLayer(double* x, double* y) const
{
    if (ProjModel == 1)
        LonLatToProj(Proj4.c_str(), x, y);
}

// Sizes are height first, then width. The default is the second-level mesh; a five-times mesh is
// half of it on each side, a third-level mesh a tenth.
void CMeshImageLayer::CellSize(double* height, double* width) const
{
    switch (m_traits.keyLevel) {
    case kMeshLevelFirst: *height = 2.0 / 3.0; *width = 1.0; break;
    case kMeshLevelFiveTimes: *height = 1.0 / 24.0; *width = 1.0 / 16.0; break;
    case kMeshLevelThird: *height = 1.0 / 120.0; *width = 1.0 / 80.0; break;
    default: *height = 1.0 / 12.0; *width = 1.0 / 8.0; break;
    }
}

// RegionalMeshCode takes latitude first, the members here longitude first, so the arguments change
// places.
std::string CMeshImageLayer::FileKeyOf(double lon, double lat) const
{
    return RegionalMeshCode(m_traits.keyLevel, lat, lon, m_traits.firstLevelTolerance);
}

// Folder depth follows the key level: first-level files lie directly in SavePath, third-level ones
// below a first-level and a second-level folder, the rest below a first-level folder.
std::string CMeshImageLayer::MeshFilePath(double lon, double lat) const
{
    const std::string first = RegionalMeshCode(kMeshLevelFirst, lat, lon, m_traits.firstLevelTolerance);
    const std::string file = FileKeyOf(lon, lat) + "." + FileType;
    switch (m_traits.keyLevel) {
    case kMeshLevelFirst: return TilePathFinder::Join(SavePath, {file});
    case kMeshLevelThird:
        return TilePathFinder::Join(SavePath, {first, RegionalMeshCode(kMeshLevelSecond, lat, lon), file});
    default: return TilePathFinder::Join(SavePath, {first, file});
    }
}

// Uses the same path parts as MeshFilePath and must stay in step with it, or the paths reported
// for absent files would differ from those looked up.
std::string CMeshImageLayer::FindMeshFile(double lon, double lat)
{
    const std::string first = RegionalMeshCode(kMeshLevelFirst, lat, lon, m_traits.firstLevelTolerance);
    const std::string file = FileKeyOf(lon, lat) + "." + FileType;
    switch (m_traits.keyLevel) {
    case kMeshLevelFirst: return m_finder.Find(SavePath, {file});
    case kMeshLevelThird:
        return m_finder.Find(SavePath, {first, RegionalMeshCode(kMeshLevelSecond, lat, lon), file});
    default: return m_finder.Find(SavePath, {first, file});
    }
}

int CMeshImageLayer::GetLevel()
{
    return m_traits.projectable ? Level : CImageObj::GetLevel();
}

int CMeshImageLayer::GetLevelCount()
{
    return m_traits.projectable ? LevelCount : CImageObj::GetLevelCount();
}

// Two corners are enough even in Web Mercator, where meridians and parallels stay parallel to the
// axes. The result is TRUE for an unreadable key too.
BOOL CMeshImageLayer::SelectMesh(const std::string& key)
{
    const MeshBounds bounds = BoundsOf(key, m_traits.keyLevel);
    double west = bounds.west, north = bounds.north, east = bounds.east, south = bounds.south;
    ToLayer(&west, &north);
    ToLayer(&east, &south);
    MeshLeft = west;
    MeshTop = north;
    MeshRight = east;
    MeshBottom = south;
    return TRUE;
}

// Gets the bounds by selecting the mesh, so on layers not restored below the call also moves the
// current mesh.
BOOL CMeshImageLayer::GetMeshBounds(const std::string& key, double* left, double* top, double* right,
                                    double* bottom)
{
    const double saved[4] = {MeshLeft, MeshTop, MeshRight, MeshBottom};
    SelectMesh(key);
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    // The coloured 1:25,000, 250 m and 1 km layers leave the current mesh alone.
    if (m_traits.index == 11 || m_traits.keyLevel == kMeshLevelFirst) {
        MeshLeft = saved[0];
        MeshTop = saved[1];
        MeshRight = saved[2];
        MeshBottom = saved[3];
    }
    return TRUE;
}

// Takes layer coordinates and converts them itself, unlike GetMeshGroupKey and GetMeshKey, which
// use their arguments as degrees.
std::string CMeshImageLayer::GetMeshKeyAt(double x, double y)
{
    if (m_traits.projectable)
        ToLonLat(&x, &y);
    return FileKeyOf(x, y);
}

std::string CMeshImageLayer::GetMeshGroupKey(double x, double y)
{
    return RegionalMeshCode(kMeshLevelFirst, y, x, m_traits.firstLevelTolerance);
}

std::string CMeshImageLayer::GetMeshKey(double x, double y)
{
    if (!m_traits.secondLevelKey)
        return CImageObj::GetMeshKey(x, y);
    return RegionalMeshCode(kMeshLevelSecond, y, x);
}

// Needs AttachedView to be set, which Draw ensures before its walk. When the lookup fails,
// CurrentFile keeps the path built by the caller.
bool CMeshImageLayer::DrawMesh(double lon, double lat)
{
    const std::string found = FindMeshFile(lon, lat);
    if (!found.empty())
        CurrentFile = found;
    return DrawCurrentMesh(*this, *AttachedView, !found.empty());
}

int CMeshImageLayer::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    if (!view)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    if (m_traits.projectable) {
        ToLonLat(&left, &top);
        ToLonLat(&right, &bottom);
    } else {
        view->WorldToLonLat(&left, &top);
        view->WorldToLonLat(&right, &bottom);
    }
    // All four edges are in degrees by now, so this test and the limits below hold for either
    // projection.
    if (right < kWest || left > kEast || top < kSouth || bottom > kNorth)
        return 0;
    // A view wider than the data area walks only the area (no mesh lies outside).
    left = std::max(left, kWest);
    right = std::min(right, kEast);
    top = std::min(top, kNorth);
    bottom = std::max(bottom, kSouth);

    double h = 0, w = 0;
    CellSize(&h, &w);
    // Starts from the edges of the mesh holding the view's north-west corner, so that the steps
    // below land on mesh corners.
    const MeshBounds nw = BoundsOf(FileKeyOf(left, top), m_traits.keyLevel);
    // A new finder, so that nothing remembered from an earlier walk is carried into this one.
    m_finder = TilePathFinder();
    DrawnCount = 0;
    for (int i = 0;; ++i) {
        // Rows are probed at their south edge, which belongs to the mesh above it. With
        // second-level meshes and a top of 35.70, nw.north is 35.75 and the first row's south is
        // 35.6667.
        const double south = nw.north - (i + 1) * h;
        // Reset for each row: if the first key is empty, east still equals west and the outer loop
        // ends as well.
        MeshBounds mesh {};
        for (int j = 0;; ++j) {
            const double west = nw.west + j * w;
            const std::string key = FileKeyOf(west, south);
            if (key.empty())
                break;
            mesh = BoundsOf(key, m_traits.keyLevel);
            CurrentFile = MeshFilePath(west, south);
            SelectMesh(key);
            DrawMesh(west, south);
            // A view edge lying exactly on the mesh edge adds no further column; the negated form
            // also stops on NaN.
            if (!(right > mesh.east))
                break;
        }
        if (!(mesh.south > bottom) || mesh.east == mesh.west)
            break;
    }
    // Comes before the count is returned because an override may still change DrawnCount, as
    // GSII25KD does.
    FinishDraw();
    return DrawnCount;
}

int CMeshImageLayer::WriteViewMeshes(const std::string& path)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    // Without a view the extent stays zero, which is south of the limit below, so no polygon is
    // added.
    if (AttachedView)
        AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    if (m_traits.projectable) {
        ToLonLat(&left, &top);
        ToLonLat(&right, &bottom);
    }
    double h = 0, w = 0;
    CellSize(&h, &w);
    MeshShapeWriter set(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = set.Begin();
    const MeshBounds sw = BoundsOf(FileKeyOf(left, bottom), m_traits.keyLevel);
    // Lets a projectable layer take one more column when the view ends just short of a mesh edge:
    // with east at 140, a right of 139.9999995 exceeds 139.999999 and the row goes on.
    const double eastSlack = m_traits.projectable ? 1e-6 : 0.0;
    for (int i = 0; written; ++i) {
        const double south = sw.south + i * h;
        if (south < 20.0 || south > 46.0)
            break;
        for (int j = 0; written; ++j) {
            const double west = sw.west + j * w;
            if (west < 120.0 || west > 150.0)
                break;
            const std::string key = FileKeyOf(west, south);
            const MeshBounds mesh = BoundsOf(key, m_traits.keyLevel);
            // Puts the rectangle into layer units for the polygon, while mesh stays in degrees for
            // the test that ends the row.
            SelectMesh(key);
            written = set.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, key, set.Count());
            if (!(right > mesh.east - eastSlack))
                break;
        }
        // south + h is this row's north edge; a view top exactly on it adds no further row.
        if (!(top > south + h))
            break;
    }
    if (!written || !set.Finish())
        return -1;
    return set.Count();
}

void CMeshImageLayer::WriteViewMeshShape()
{
    ExportMeshShape(*this, [this](const std::string& path) { return WriteViewMeshes(path); });
}

// Projectable layers write nothing: the message refers the user to the supplied second-level mesh
// file, which has to be projected first when the layer is in Web Mercator.
void CMeshImageLayer::WriteAllMeshShape()
{
    if (!m_traits.projectable) {
        CImageObj::WriteAllMeshShape();
        return;
    }
    platform::AfxMessageBox(EPSG == 3857 ? QStringLiteral("付属2次メッシュファイルを投影変換して使用ください。")
                                         : QStringLiteral("付属2次メッシュファイルを参照してください。"));
}

// --- The members -------------------------------------------------------------

namespace {

using Density = MeshImageTraits::Density;

// The starting densities match the image size: 1125 pixels over 1/8 degree and 750 over 1/12 both
// give 9000.
constexpr MeshImageTraits k10m {13, "10M段彩標高図", "GSI10MDEM", "tif", 1125, 750, kMeshLevelSecond, 5, 10,
                                1000000, 1, Density::CentreFile, 9000, 9000, 6668, "JGD2011", kLonLatGrs80,
                                6378137.0, 298.257222101, kFirstLevelTolerance, true, true};
constexpr MeshImageTraits k5m {38, "5M段彩標高図", "GSI5MDEM", "tif", 225, 150, kMeshLevelThird, 5, 10,
                               1000000, 1, Density::CentreFile, 18000, 18000, 6668, "JGD2011", kLonLatGrs80,
                               6378137.0, 298.257222101, kFirstLevelTolerance, true, true};
constexpr MeshImageTraits k25kc {10, "25000地形図", "GSII25KC", "png", 1967, 1612, kMeshLevelFiveTimes, 6, 1,
                                 10000000, 1, Density::Sixteenth, 0, 0, 4612, "JGD2000", kLonLatGrs80,
                                 6378137.0, 298.257222101, kFirstLevelTolerance, true, false};
// GetMeshBounds tests for index 11 to keep this layer's current mesh, so the number cannot change
// here alone.
constexpr MeshImageTraits k25kd {11, "25000彩色地形図", "GSII25KD", "jpg", 2250, 1806, kMeshLevelSecond, 6, 1,
                                 10000000, 1, Density::Eighth, 0, 0, 4301, "Tokyo",
                                 "+proj=longlat +ellps=bessel +no_defs", 6377397.155, 299.1528128,
                                 kFirstLevelTolerance, true, false};
constexpr MeshImageTraits k50m {14, "50M段彩標高図", "GSICD50MDEM", "tif", 200, 200, kMeshLevelSecond, 5, 15,
                                10000000, 15, Density::Eighth, 0, 0, 4612, "JGD2000", kLonLatGrs80,
                                6378137.0, 298.257222101, kFirstLevelTolerance, true, false};
constexpr MeshImageTraits k250m {15, "250M段彩標高図", "GSICD250MDEM", "tif", 320, 320, kMeshLevelFirst, 5, 100,
                                 10000000, 100, Density::FirstLevel, 0, 0, 4612, "JGD2000", kLonLatGrs80,
                                 6378137.0, 298.257222101, kFirstLevelToleranceWide, false, false};
constexpr MeshImageTraits k1km {16, "1KM段彩標高図", "GSICD1KMDEM", "tif", 80, 80, kMeshLevelFirst, 5, 300,
                                10000000, 300, Density::FirstLevel, 0, 0, 4612, "JGD2000", kLonLatGrs80,
                                6378137.0, 298.257222101, kFirstLevelToleranceWide, false, false};

constexpr MeshImageTraits kLandsat {29, "LandsatETM", "LandsatETM", "tif", 5120, 4266, kMeshLevelFirst, 12, 100,
                                    100000, 1, Density::FirstLevel, 0, 0, 4326, "WGS84",
                                    "+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs", 6378137.0, 298.257222101,
                                    kFirstLevelTolerance, true, false};

} // namespace

GSI10MDEM::GSI10MDEM() : CMeshImageLayer(k10m) {}
const MeshImageTraits& GSI10MDEM::MemberTraits() { return k10m; }
GSI5MDEM::GSI5MDEM() : CMeshImageLayer(k5m) {}
const MeshImageTraits& GSI5MDEM::MemberTraits() { return k5m; }
GSI25KC::GSI25KC() : CMeshImageLayer(k25kc) {}
const MeshImageTraits& GSI25KC::MemberTraits() { return k25kc; }
GSICD50MDEM::GSICD50MDEM() : CMeshImageLayer(k50m) {}
const MeshImageTraits& GSICD50MDEM::MemberTraits() { return k50m; }
CGSICD250MDEM::CGSICD250MDEM() : CMeshImageLayer(k250m) {}
const MeshImageTraits& CGSICD250MDEM::MemberTraits() { return k250m; }
CGSICD1KMDEM::CGSICD1KMDEM() : CMeshImageLayer(k1km) {}
const MeshImageTraits& CGSICD1KMDEM::MemberTraits() { return k1km; }

LandsatETM::LandsatETM() : CMeshImageLayer(kLandsat)
{
    // Set after the base constructor, which has limited the world to the data area and turned
    // WrapAround off.
    WorldMinX = -180.0;
    WorldMaxX = 180.0;
    WrapAround = 1;
}
const MeshImageTraits& LandsatETM::MemberTraits() { return kLandsat; }

// UrlTemplate stays empty when neither the ini nor the host setting gives an address; DrawMesh
// then queues no download.
GSII25KD::GSII25KD() : CMeshImageLayer(k25kd)
{
    TileTimeout = kMapImageTimeout;
    // The ini's URL, read by the base, names the whole address.
    if (UrlTemplate.empty())
        UrlTemplate = ImageFolderAddress(
            platform::GetProfileString(QStringLiteral("Settings"), QString::fromLatin1(kServerSetting)).toStdString());
}
const MeshImageTraits& GSII25KD::MemberTraits() { return k25kd; }

std::string GSII25KD::ImageFolderAddress(const std::string& host)
{
    QString text = QString::fromStdString(host).trimmed();
    QString scheme = QStringLiteral("http://");
    // The match ignores case but takes the spelling of the list, so HTTPS becomes https. One
    // scheme is never mistaken for the other, as they differ before the colon.
    for (const QString& known : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (text.startsWith(known, Qt::CaseInsensitive)) {
            scheme = known;
            text = text.mid(known.size());
        }
    }
    // A setting made only of slashes ends up empty here and is refused below.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Another scheme, or a value with spaces, is no host this layer asks.
    if (text.isEmpty() || text.contains(QStringLiteral("://")) || text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {};
    // Ends with a slash because DrawMesh appends the file name directly.
    return (scheme + text + QStringLiteral("/saishiki/mapImg/")).toStdString();
}

bool GSII25KD::DrawMesh(double lon, double lat)
{
    const std::string second = RegionalMeshCode(kMeshLevelSecond, lat, lon);
    const std::string found = FindMeshFile(lon, lat);
    if (!found.empty())
        CurrentFile = found;
    // QueueTileDownload takes no arguments, so the address must be in the layer's fields before it
    // is called.
    TileUrl = UrlTemplate + second + "." + FileType;
    if (DrawCachedTile(500))
        return true;
    if (UrlTemplate.empty()) {
        // No server named: the mesh stays white until its image is cached.
        AttachedView->SetImage(CurrentFile.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, ZoomLevel);
        AttachedView->ClearImageArea();
        m_missingAddress = true;
        return false;
    }
    QueueTileDownload();
    // False even if the image arrives later: downloads are finished in FinishDraw and stay out of
    // the count.
    return false;
}

void GSII25KD::FinishDraw()
{
    // Finishing the downloads may change DrawnCount, so the count of cached images is kept and put
    // back for Draw to return.
    const int cached = DrawnCount;
    FinishTileDownloads(TileWorker::Curl);
    DrawnCount = cached;
    if (!m_missingAddress || m_toldMissingAddress)
        return;
    m_missingAddress = false;
    // Never cleared again, so the message appears once in the layer's lifetime.
    m_toldMissingAddress = true;
    // Told from inside painting: a box would come back at every redraw.
    const QString text = QStringLiteral("%1: 画像サーバーが設定されていないため、保存されていない画像を取得しません。"
                                        "設定「%2」にホスト名を入れるか、Chartwise.iniの URL を設定ください。")
                             .arg(QString::fromStdString(Name), QString::fromLatin1(kServerSetting));
    // Prefers the status bar of the view, then the layer's own; with neither, the text goes to the
    // log.
    QStatusBar* bar = AttachedView && AttachedView->StatusBar ? AttachedView->StatusBar : StatusBar;
    if (bar)
        bar->showMessage(text);
    else
        qWarning("%s", text.toUtf8().constData());
}
