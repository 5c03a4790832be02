/*
 * Draws map-CD sheets and exports their outlines for nine layers that differ only in their traits:
 * coordinate system, scale, folder and image size. A position becomes a sheet key in FileKey, and
 * KeyBounds turns the key back into a rectangle; Draw and WriteViewSheets step over the grid
 * through this pair, so the two must agree on the key layout. Key functions taking (a, b) expect
 * latitude, longitude for geographic layers and x, y for projected ones. Projected keys also
 * depend on ProjZone, which ChooseZone must set first. The Mesh edges hold the current sheet and
 * are overwritten by both walks.
 */
#include "viewer/datasets/layers/map_cd_sheet_layers.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/datasets/layers/mesh_drawing.h"
#include "viewer/datasets/layers/mesh_shape_export.h"
#include "geodata/regional_mesh.h"
#include "viewer/layer/mesh_shape_writer.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using System = MapCdSheetTraits::System;
using Scale = MapCdSheetTraits::Scale;

// The area the map CDs cover; nothing is drawn outside it.
constexpr double kWest = 122.0;
constexpr double kEast = 154.0;
constexpr double kSouth = 20.0;
constexpr double kNorth = 46.0;

// The number at a fixed place of a key; what does not parse reads as 0,
// as keys are not validated beyond their length.
int NumberAt(const std::string& key, std::size_t position, std::size_t count)
{
    // substr throws for a position past the end, so a key that is too short is caught here.
    if (position >= key.size())
        return 0;
    const std::string part = key.substr(position, count);
    // from_chars leaves the value alone when no digit is found, so the 0 stays; "5x" reads as 5.
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

// Clamping keeps a point on or just past the far edge in the last cell: 8.0 with highest 7 gives
// 7, and a slightly negative value gives 0.
int Digit(double value, int highest)
{
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, static_cast<double>(highest)));
}

// South and west edges of the first-level mesh named by the code's text.
void FirstLevelOrigin(const std::string& code, double* lat0, double* lon0)
{
    *lat0 = NumberAt(code, 0, 2) / 1.5;
    *lon0 = NumberAt(code, code.size() >= 2 ? code.size() - 2 : 0, 2) + 100;
}

// Truncation toward zero for the UTM keys; the sheets never lie where it
// differs from the plane keys' rule.
int TruncIndex(double v, double size)
{
    return static_cast<int>(std::trunc(v / size));
}

// A plane coordinate's index: the square east of (or north of) a boundary.
int PlaneIndex(double v, double size)
{
    // Below zero the index is rounded up, so that with its sign it names the lower edge of the
    // square. With size 10000, 25000 gives 2 (20000 to 30000) and -25000 gives 3, read back as
    // -30000 to -20000.
    return v >= 0 ? static_cast<int>(std::trunc(v / size)) : static_cast<int>(std::ceil(-v / size));
}

const char* PlaneSign(double v)
{
    return v >= 0 ? "p" : "m";
}

// Builds keys such as "u54p03p39": system letter, zone, then a sign and an index for x and for y.
// Two-digit indexes make 9 characters and three-digit ones 11, and KeyBounds tells them apart by
// that length.
std::string Format(const char* format, const char* a, int zone, const char* b, int x, const char* c, int y)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, zone, b, x, c, y);
    return text;
}

} // namespace

CMapCdSheetLayer::CMapCdSheetLayer(const MapCdSheetTraits& traits)
    : m_traits(traits)
{
    Name = traits.name;
    SavePath = GetMapDataFolder() + traits.folder;
    UrlTemplate = SavePath;
    FileType = "tif";
    LegendImage = 4;
    Index = traits.index;
    ImageWidth = traits.width;
    ImageHeight = traits.height;
    // Smallest drawing scale by sheet scale: 8 for K200, 2 for K50 and 1 for K25.
    MinScale = traits.scale == Scale::K200 ? 8 : traits.scale == Scale::K50 ? 2 : 1;
    MinObjectSize = MinScale;
    DatumName = "JGD2000";
    UpPlus = 1;
    GCJ = 0;
    WrapAround = 0;
    LevelScales.clear();
    if (Geographic()) {
        ProjModel = 2;
        EPSG = 4612;
        ProjName = "JGD2000";
        ProjZone = -1;
        Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
        MeshCode = GetMeshKeyAt(CentreX, CentreY);
        BoundsLeft = kWest;
        BoundsTop = kNorth;
        BoundsRight = kEast;
        BoundsBottom = kSouth;
    } else {
        ChooseZone();
    }
    WorldMinX = BoundsLeft;
    WorldMaxX = BoundsRight;

    // Kept so that a centre from the map section that lies in no plane zone can be undone below.
    const double builtInX = CentreX, builtInY = CentreY;
    ReadMapIniSection();
    if (HasDefaultCentre) {
        if (Geographic()) {
            // The projection and bounds of a geographic layer do not depend on its centre, so the
            // key alone is renewed.
            MeshCode = GetMeshKeyAt(CentreX, CentreY);
        } else if (m_traits.system == System::Plane && FindPlaneZone(CentreX, CentreY) == 0) {
            // Zone 0 has no origin: the layer would draw another system's grid.
            platform::AfxMessageBox(
                QStringLiteral("「%1」の中心 (経度 %2, 緯度 %3) は平面直角座標系のどの系にも入りません。\n"
                               "初期設定の中心 (第%4系) を使います。")
                    .arg(QString::fromStdString(Name))
                    .arg(CentreX, 0, 'f', 6)
                    .arg(CentreY, 0, 'f', 6)
                    .arg(ProjZone));
            // ChooseZone does not run on this path, so the centre goes back to the one the zone
            // was chosen from.
            CentreX = builtInX;
            CentreY = builtInY;
            HasDefaultCentre = 0;
        } else {
            // ChooseZone overwrites EPSG with the zone's own code, so the section's code is read
            // again and applied after it; -1 means the section has none.
            const int sectionEpsg = MapIni.GetInt(Name, "EPSGCode", -1);
            ChooseZone();
            if (sectionEpsg != -1)
                EPSG = sectionEpsg;
            WorldMinX = BoundsLeft;
            WorldMaxX = BoundsRight;
        }
    }
    // Comes last, so that the density is worked out from the image size as it stands after the
    // section was read.
    SetDensity();
}

// Derives the projection, the bounds and the centre's key from CentreX and CentreY, which are in
// degrees. It has to run again whenever the centre changes, and the caller then copies the new
// bounds to WorldMinX and WorldMaxX.
void CMapCdSheetLayer::ChooseZone()
{
    int zone = 0;
    char proj4[200];
    if (m_traits.system == System::Utm) {
        // Zones are 6 degrees wide, counted from 180 west: longitude 139.7 gives 319 / 6, cut to
        // 53, plus 1, which is zone 54 and EPSG code 3100.
        zone = static_cast<int>(std::trunc(std::trunc(CentreX + 180) / 6)) + 1;
        std::snprintf(proj4, sizeof proj4, "+proj=utm +zone=%d +ellps=GRS80 +units=m +no_defs", zone);
        // JGD2000 has UTM codes for the zones over Japan only.
        EPSG = zone >= 51 && zone <= 55 ? zone + 3046 : -1;
        ProjName = "UTM";
    } else {
        zone = FindPlaneZone(CentreX, CentreY);
        double lat = 0, lon = 0;
        GetPlaneZoneOrigin(zone, &lat, &lon);
        std::snprintf(proj4, sizeof proj4,
                      "+proj=tmerc +lat_0=%.8f +lon_0=%.8f +k=0.999900 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs",
                      lat, lon);
        EPSG = zone + 2442;
        ProjName = "Japan Plane Rectangular CS";
    }
    ProjModel = 1;
    DatumName = "JGD2000";
    ProjZone = zone;
    Proj4 = proj4;

    // The area's north-west and south-east corners are projected with the new Proj4 string, which
    // therefore has to be set before this.
    double x = kWest, y = kNorth;
    LonLatToProj(Proj4.c_str(), &x, &y);
    BoundsLeft = x;
    BoundsTop = y;
    x = kEast;
    y = kSouth;
    LonLatToProj(Proj4.c_str(), &x, &y);
    BoundsRight = x;
    BoundsBottom = y;

    // GetMeshKeyAt puts ProjZone into the key, so the key is formed after the zone is stored.
    x = CentreX;
    y = CentreY;
    LonLatToProj(Proj4.c_str(), &x, &y);
    MeshCode = GetMeshKeyAt(x, y);
}

// Pixels per degree for geographic layers, per metre for the others. A K200 geographic sheet is
// 2/3 degree high, so its 3700 rows are multiplied by 1.5, giving 5550; a K200 UTM sheet has 5000
// / 100000 = 0.05 pixels per metre.
void CMapCdSheetLayer::SetDensity()
{
    if (Geographic()) {
        switch (m_traits.scale) {
        case Scale::K200:
            PixelsPerUnitX = ImageWidth;
            PixelsPerUnitY = ImageHeight * 3.0 * 0.5;
            break;
        case Scale::K50:
            PixelsPerUnitX = ImageWidth * 4;
            PixelsPerUnitY = ImageHeight * 6;
            break;
        case Scale::K25:
            PixelsPerUnitX = ImageWidth * 8;
            PixelsPerUnitY = ImageHeight * 12;
            break;
        }
        return;
    }
    PixelsPerUnitX = ImageWidth / SheetWidth();
    PixelsPerUnitY = ImageHeight / SheetHeight();
}

// Degrees for geographic layers, metres for the others. The walks use it as their row step, so it
// must equal the height KeyBounds gives, or sheets would be skipped or visited twice.
double CMapCdSheetLayer::SheetHeight() const
{
    if (Geographic())
        return m_traits.scale == Scale::K200 ? 2.0 / 3.0 : m_traits.scale == Scale::K50 ? 1.0 / 6.0 : 1.0 / 12.0;
    return m_traits.scale == Scale::K200 ? 100000 : m_traits.scale == Scale::K50 ? 20000 : 10000;
}

double CMapCdSheetLayer::SheetWidth() const
{
    if (Geographic())
        return m_traits.scale == Scale::K200 ? 1.0 : m_traits.scale == Scale::K50 ? 0.25 : 0.125;
    return SheetHeight();
}

// In metres, for projected layers: 9900000 / 100000 is index 99, and 9990000 / 10000 is index 999.
double CMapCdSheetLayer::WalkLimit() const
{
    // Every index stays inside its two or three digits.
    return m_traits.scale == Scale::K200 ? 9900000 : 9990000;
}

// --- Keys ----------------------------------------------------------------------

std::string CMapCdSheetLayer::GetMeshGroupKey(double a, double b)
{
    return GroupKeyOf(a, b);
}

// Gives the finer key at K200 too, although the files of that scale are named by the group key;
// FileKey makes that choice.
std::string CMapCdSheetLayer::GetMeshKey(double a, double b)
{
    return FinerKeyOf(a, b);
}

// The key of the large square: a first-level mesh, or a 100 km square of the current zone. It
// names the K200 files and the folders of the finer scales.
std::string CMapCdSheetLayer::GroupKeyOf(double a, double b) const
{
    switch (m_traits.system) {
    case System::Geographic:
        return RegionalMeshCode(kMeshLevelFirst, a, b, m_traits.scale == Scale::K200 ? 1e-9 : kFirstLevelTolerance);
    case System::Utm:
        return Format("%s%02d%s%02d%s%02d", "u", ProjZone, "p", TruncIndex(a, 100000), "p", TruncIndex(b, 100000));
    case System::Plane:
        return Format("%s%02d%s%02d%s%02d", "p", ProjZone, PlaneSign(a), PlaneIndex(a, 100000), PlaneSign(b),
                      PlaneIndex(b, 100000));
    }
    return {};
}

std::string CMapCdSheetLayer::FinerKeyOf(double a, double b) const
{
    const bool fifty = m_traits.scale == Scale::K50;
    switch (m_traits.system) {
    case System::Geographic: {
        const double lat = a, lon = b;
        // Added before the division into cells, so that a point on a sheet's south or west edge
        // that rounding left slightly short still falls in that sheet.
        const double tolerance = m_traits.scale == Scale::K200 ? 1e-9 : 1e-8;
        std::string code = RegionalMeshCode(kMeshLevelFirst, lat, lon, tolerance);
        if (code.empty())
            return code;
        double lat0 = 0, lon0 = 0;
        FirstLevelOrigin(code, &lat0, &lon0);
        int r = 0, c = 0;
        if (fifty) {
            // A K50 sheet covers two by two K25 meshes and is named by the south-west one, hence
            // the doubled, even digits. Latitude 35.8, longitude 139.9 lies in mesh 5339, whose
            // origin is 35.333 and 139; K25 gives digits 5 and 7 (533957), K50 gives 4 and 6
            // (533946).
            r = 2 * Digit((lat - lat0 + tolerance) * 6, 3);
            c = 2 * Digit((lon - lon0 + tolerance) * 4, 3);
        } else {
            r = Digit((lat - lat0 + tolerance) * 12, 7);
            c = Digit((lon - lon0 + tolerance) * 8, 7);
        }
        return code + std::to_string(r) + std::to_string(c);
    }
    case System::Utm:
        // K50 squares are 20 km wide but numbered in 10 km units: x = 390000 gives 2 * 19 = 38,
        // read back as 380000 to 400000.
        if (fifty)
            return Format("%s%02d%s%03d%s%03d", "u", ProjZone, "p", 2 * TruncIndex(a, 20000), "p",
                          2 * TruncIndex(b, 20000));
        return Format("%s%02d%s%03d%s%03d", "u", ProjZone, "p", TruncIndex(a, 10000), "p", TruncIndex(b, 10000));
    case System::Plane:
        // The doubling also holds below zero: x = -25000 gives index 2, doubled to "m004", read
        // back as -40000 to -20000.
        if (fifty)
            return Format("%s%02d%s%03d%s%03d", "p", ProjZone, PlaneSign(a), 2 * PlaneIndex(a, 20000), PlaneSign(b),
                          2 * PlaneIndex(b, 20000));
        return Format("%s%02d%s%03d%s%03d", "p", ProjZone, PlaneSign(a), PlaneIndex(a, 10000), PlaneSign(b),
                      PlaneIndex(b, 10000));
    }
    return {};
}

std::string CMapCdSheetLayer::FileKey(double a, double b) const
{
    return m_traits.scale == Scale::K200 ? GroupKeyOf(a, b) : FinerKeyOf(a, b);
}

// Takes x, y in every system and swaps them for geographic layers, whose keys want latitude first.
std::string CMapCdSheetLayer::GetMeshKeyAt(double x, double y)
{
    return Geographic() ? FileKey(y, x) : FileKey(x, y);
}

// The path where a sheet is expected, whether or not it exists: directly in SavePath for K200,
// otherwise in a folder named by the group key, as in 5339/533946.tif.
std::string CMapCdSheetLayer::SheetPath(double a, double b) const
{
    const std::string file = FileKey(a, b) + "." + FileType;
    return m_traits.scale == Scale::K200 ? TilePathFinder::Join(SavePath, {file})
                                         : TilePathFinder::Join(SavePath, {GroupKeyOf(a, b), file});
}

// The reverse of FileKey. Returns false without touching the outputs when the key has no known
// form.
bool CMapCdSheetLayer::KeyBounds(const std::string& key, double* left, double* top, double* right,
                                 double* bottom)
{
    if (Geographic()) {
        const std::optional<MeshBounds> mesh =
            RegionalMeshBounds(key, m_traits.scale == Scale::K200 ? kMeshLevelFirst : kMeshLevelSecond);
        if (!mesh)
            return false;
        *left = mesh->west;
        *bottom = mesh->south;
        *right = mesh->east;
        *top = mesh->north;
        // The key names a mesh of 1/12 by 1/8 degree, the south-west quarter of the sheet, so the
        // north and east edges are moved out to 1/6 and 1/4 degree.
        if (m_traits.scale == Scale::K50) {
            *top = mesh->south + 0.16666666666666666;
            *right = mesh->west + 0.25;
        }
        return true;
    }
    // The key's zone becomes the layer's, and keys formed afterwards carry it.
    if (key.size() >= 3)
        ProjZone = NumberAt(key, 1, 2);
    double unit = 0;
    int x = 0, y = 0;
    char xSign = 'p', ySign = 'p';
    // The length gives the unit: 9 characters hold two-digit indexes of 100 km, 11 hold
    // three-digit indexes of 10 km. The second sign therefore sits at position 6 or 7.
    if (key.size() == 9) {
        unit = 100000;
        x = NumberAt(key, 4, 2);
        y = NumberAt(key, 7, 2);
        xSign = key[3];
        ySign = key[6];
    } else if (key.size() == 11) {
        unit = 10000;
        x = NumberAt(key, 4, 3);
        y = NumberAt(key, 8, 3);
        xSign = key[3];
        ySign = key[7];
    } else {
        return false;
    }
    if (m_traits.system == System::Plane) {
        if (xSign == 'm')
            x = -x;
        if (ySign == 'm')
            y = -y;
    }
    // K50 and K25 keys look alike, so the layer's own scale decides whether the square is 20 or 10
    // km wide.
    const double size = key.size() == 9 ? 100000 : m_traits.scale == Scale::K50 ? 20000 : 10000;
    *left = x * unit;
    *bottom = y * unit;
    *right = *left + size;
    *top = *bottom + size;
    return true;
}

// Makes the key's sheet the current one. The result is TRUE even for a key that cannot be read, in
// which case the previous sheet stays current.
BOOL CMapCdSheetLayer::SelectMesh(const std::string& key)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    if (KeyBounds(key, &left, &top, &right, &bottom)) {
        MeshLeft = left;
        MeshTop = top;
        MeshRight = right;
        MeshBottom = bottom;
    }
    return TRUE;
}

// For geographic layers the current sheet is left alone, and the outputs stay as the caller set
// them if the key does not read. For projected layers the call also selects the sheet. The return
// value does not tell these cases apart.
BOOL CMapCdSheetLayer::GetMeshBounds(const std::string& key, double* left, double* top, double* right,
                                     double* bottom)
{
    if (Geographic()) {
        double l = 0, t = 0, r = 0, b = 0;
        if (KeyBounds(key, &l, &t, &r, &b)) {
            *left = l;
            *top = t;
            *right = r;
            *bottom = b;
        }
        return TRUE;
    }
    // A key that does not read back leaves the current sheet, which is what
    // the caller then gets.
    SelectMesh(key);
    *left = MeshLeft;
    *top = MeshTop;
    *right = MeshRight;
    *bottom = MeshBottom;
    return TRUE;
}

// --- Drawing -------------------------------------------------------------------

int CMapCdSheetLayer::Draw(CDrawCtrl* view)
{
    // Remembered even when null, because WriteViewSheets later takes its rectangle from this view.
    AttachedView = view;
    if (!view)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    if (Geographic()) {
        double l = left, t = top, r = right, b = bottom;
        view->WorldToLonLat(&l, &t);
        view->WorldToLonLat(&r, &b);
        if (r < kWest || l > kEast || t < kSouth || b > kNorth)
            return 0;
        // No sheet lies outside the area, and keys are formed only near it.
        left = std::max(left, kWest);
        right = std::min(right, kEast);
        top = std::min(top, kNorth);
        bottom = std::max(bottom, kSouth);
    } else if (BoundsLeft > right || left > BoundsRight || BoundsBottom > top || bottom > BoundsTop) {
        return 0;
    }

    const double h = SheetHeight(), w = SheetWidth(), limit = WalkLimit();
    double firstLeft = 0, firstTop = 0, firstRight = 0, firstBottom = 0;
    // The walk starts at the sheet under the view's top left corner, so later rows and columns lie
    // on whole sheet edges.
    GetMeshBounds(Geographic() ? FileKey(top, left) : FileKey(left, top), &firstLeft, &firstTop, &firstRight,
                  &firstBottom);
    m_finder = TilePathFinder();
    DrawnCount = 0;
    for (int i = 0;; ++i) {
        // The row's south edge. With the column's west edge it gives the south-west corner, from
        // which the key is formed: a K200 geographic walk starting at 36.0 takes 35.333 for its
        // first row.
        const double s = firstTop - (i + 1) * h;
        if (!Geographic() && (s < -limit || s > limit))
            break;
        for (int j = 0;; ++j) {
            const double x = firstLeft + j * w;
            if (!Geographic() && (x < -limit || x > limit))
                break;
            const double a = Geographic() ? s : x;
            const double b = Geographic() ? x : s;
            const std::string key = FileKey(a, b);
            double l = 0, t = 0, r = 0, bt = 0;
            // A key that does not read back ends this row, not the whole walk.
            if (!KeyBounds(key, &l, &t, &r, &bt))
                break;
            const std::string file = key + "." + FileType;
            const std::string found = m_traits.scale == Scale::K200
                ? m_finder.Find(SavePath, {file})
                : m_finder.Find(SavePath, {GroupKeyOf(a, b), file});
            // A missing sheet still gets its expected path in CurrentFile, and DrawCurrentMesh is
            // told through its last argument that no file was found.
            CurrentFile = found.empty() ? SheetPath(a, b) : found;
            MeshLeft = l;
            MeshTop = t;
            MeshRight = r;
            MeshBottom = bt;
            DrawCurrentMesh(*this, *view, !found.empty());
            // Tested after drawing, so the sheet that reaches the view's right edge is included.
            // In this negated form a NaN edge ends the row too.
            if (!(right > MeshRight))
                break;
        }
        if (!(MeshBottom > bottom))
            break;
    }
    return DrawnCount;
}

// --- Export --------------------------------------------------------------------

int CMapCdSheetLayer::WriteViewSheets(const std::string& path)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    if (AttachedView)
        AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    MeshShapeWriter set(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = set.Begin();
    const double h = SheetHeight(), w = SheetWidth(), limit = WalkLimit();
    const double lowY = Geographic() ? 20.0 : -limit, highY = Geographic() ? 46.0 : limit;
    const double lowX = Geographic() ? 120.0 : -limit, highX = Geographic() ? 150.0 : limit;
    double firstLeft = 0, firstTop = 0, firstRight = 0, firstBottom = 0;
    GetMeshBounds(Geographic() ? FileKey(bottom, left) : FileKey(left, bottom), &firstLeft, &firstTop, &firstRight,
                  &firstBottom);
    for (int i = 0; written; ++i) {
        const double s = firstBottom + i * h;
        if (s < lowY || s > highY)
            break;
        for (int j = 0; written; ++j) {
            const double x = firstLeft + j * w;
            if (x < lowX || x > highX)
                break;
            const std::string key = Geographic() ? FileKey(s, x) : FileKey(x, s);
            double l = 0, t = 0, r = 0, b = 0;
            if (!KeyBounds(key, &l, &t, &r, &b))
                break;
            MeshLeft = l;
            MeshTop = t;
            MeshRight = r;
            MeshBottom = b;
            // Count is read before the sheet is added, so the number stored is that of the sheets
            // before it. A failed Add ends both loops through their conditions.
            written = set.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, key, set.Count());
            if (!(right > MeshRight))
                break;
        }
        if (!(top > MeshTop))
            break;
    }
    // A failure in Begin, Add or Finish ends here as -1, which keeps it distinct from a count of
    // 0.
    if (!written || !set.Finish())
        return -1;
    return set.Count();
}

void CMapCdSheetLayer::WriteViewMeshShape()
{
    ExportMeshShape(*this, [this](const std::string& path) { return WriteViewSheets(path); });
}

// --- The members -----------------------------------------------------------------

namespace {

// Each row gives index, name, folder, system, scale and image size in pixels. The constants last
// for the whole program, so the references returned by MemberTraits stay valid.
constexpr MapCdSheetTraits k200c {1, "20万緯度経度地形図CD", "GSICD20KC", System::Geographic, Scale::K200, 4400, 3700};
constexpr MapCdSheetTraits k50c {2, "5万緯度経度地形図CD", "GSICD50KC", System::Geographic, Scale::K50, 4300, 3700};
constexpr MapCdSheetTraits k25c {3, "25000緯度経度地形図CD", "GSICD25KC", System::Geographic, Scale::K25, 4300, 3700};
constexpr MapCdSheetTraits k200m {4, "20万UTM地形図CD", "GSICD20KM", System::Utm, Scale::K200, 5000, 5000};
constexpr MapCdSheetTraits k50m {5, "5万UTM地形図CD", "GSICD50KM", System::Utm, Scale::K50, 4000, 4000};
constexpr MapCdSheetTraits k25m {6, "25000UTM地形図CD", "GSICD25KM", System::Utm, Scale::K25, 4000, 4000};
constexpr MapCdSheetTraits k200s {7, "20万平面直角地形図CD", "GSICD20KS", System::Plane, Scale::K200, 5000, 5000};
constexpr MapCdSheetTraits k50s {8, "5万平面直角地形図CD", "GSICD50KS", System::Plane, Scale::K50, 4000, 4000};
constexpr MapCdSheetTraits k25s {9, "25000平面直角地形図CD", "GSICD25KS", System::Plane, Scale::K25, 4000, 4000};

} // namespace

// Constructor and MemberTraits must name the same constant: the factory registers the class under
// the index from MemberTraits, while the object takes its Index from the constructor's traits.
GSI200CDKC::GSI200CDKC() : CMapCdSheetLayer(k200c) {}
const MapCdSheetTraits& GSI200CDKC::MemberTraits() { return k200c; }
GSI50CDKC::GSI50CDKC() : CMapCdSheetLayer(k50c) {}
const MapCdSheetTraits& GSI50CDKC::MemberTraits() { return k50c; }
GSI25CDKC::GSI25CDKC() : CMapCdSheetLayer(k25c) {}
const MapCdSheetTraits& GSI25CDKC::MemberTraits() { return k25c; }
GSI200CDKM::GSI200CDKM() : CMapCdSheetLayer(k200m) {}
const MapCdSheetTraits& GSI200CDKM::MemberTraits() { return k200m; }
GSI50CDKM::GSI50CDKM() : CMapCdSheetLayer(k50m) {}
const MapCdSheetTraits& GSI50CDKM::MemberTraits() { return k50m; }
GSI25CDKM::GSI25CDKM() : CMapCdSheetLayer(k25m) {}
const MapCdSheetTraits& GSI25CDKM::MemberTraits() { return k25m; }
GSI200CDKS::GSI200CDKS() : CMapCdSheetLayer(k200s) {}
const MapCdSheetTraits& GSI200CDKS::MemberTraits() { return k200s; }
GSI50CDKS::GSI50CDKS() : CMapCdSheetLayer(k50s) {}
const MapCdSheetTraits& GSI50CDKS::MemberTraits() { return k50s; }
GSI25CDKS::GSI25CDKS() : CMapCdSheetLayer(k25s) {}
const MapCdSheetTraits& GSI25CDKS::MemberTraits() { return k25s; }
