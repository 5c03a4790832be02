/*
 * Holds the settings that image layers share and moves them between their sources and the view.
 * Built-in values come first, ReadMapIniSection overrides them from the ini section called Name,
 * ReadXml applies those saved in a work file, and AttachView hands the coordinate system to the
 * view. Name must thus be set before the ini section is read. The level and mesh operations here
 * are inert, except FitLevelToBands, which picks a level from LevelScales and applies it through
 * the virtual SetLevel.
 */
#include "viewer/layer/image_obj.h"

#include "platform/desktop/message_box.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/tile_fetcher.h"

#include <QFileInfo>
#include <QString>
#include <QThread>

#include <algorithm>

namespace {

constexpr const char* kMapIniFileName = "Chartwise.ini";
// Applies to the ini file and the work file alike: "jpg" is taken, while "jpeg" is refused and
// leaves FileType as it was.
constexpr std::size_t kFileTypeMax = 3;
constexpr std::size_t kMeshCodeMax = 260;
// Map images of a mesh are a few thousand pixels on a side; the sides feed
// products of pixels that must stay within int.
constexpr int kMaxMeshImageSide = 100000;

} // namespace

CImageObj::CImageObj()
{
    // The folder text already ends with its separator, so the file name is joined on directly.
    const std::string path = GetMapDataFolder() + kMapIniFileName;
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        platform::AfxMessageBox(QString::fromStdString(path) + QStringLiteral(" 初期マップデーター設定ファイルが見つかりません。"));
        return;
    }
    MapIni.SetPath(path);
}

CImageObj::~CImageObj()
{
    // Downloads never reach a layer; its tiles are simply no longer wanted.
    if (TileFetcher* fetcher = TileFetcher::Existing(); fetcher && QThread::currentThread() == fetcher->thread())
        fetcher->Cancel(this);
}

// --- Work file ------------------------------------------------------------------

void CImageObj::WriteXml(CXml* document, CXmlNode parent)
{
    // Checked before the element is appended, so a null target throws without leaving a
    // half-written "Layer" behind.
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    // Two decimals keep a small lower limit such as 0.25; the upper limit is written as a whole
    // number.
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    AppendXmlInt(layer, "Range", Level);
    AppendXmlInt(layer, "RangeNum", LevelCount);
    AppendXmlText(layer, "SavePath", SavePath);
    AppendXmlText(layer, "FileType", FileType);
    AppendXmlText(layer, "MeshuCode", MeshCode);
    AppendXmlInt(layer, "ImageWidth", ImageWidth);
    AppendXmlInt(layer, "ImageHeight", ImageHeight);
    AppendXmlDecimal(layer, "PixesPerUnitX", PixelsPerUnitX, 10);
    AppendXmlDecimal(layer, "PixesPerUnitY", PixelsPerUnitY, 10);
    AppendXmlInt(layer, "DrawTranslateColor", DrawTranslateColor);
    AppendXmlColor(layer, "TranslateColor", TranslateColor);
}

void CImageObj::ReadXml(CXmlNode layer)
{
    // Keys are applied as they are read: a missing one ends the reading with
    // the earlier ones kept, as the work-file reader expects.
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    Level = ReadXmlInt(layer, "Range");
    LevelCount = ReadXmlInt(layer, "RangeNum");
    SavePath = ReadXmlText(layer, "SavePath");
    // Values too long for the layer's fields are not taken; the built-in
    // value stays.
    if (std::string type = ReadXmlText(layer, "FileType"); type.size() <= kFileTypeMax)
        FileType = std::move(type);
    if (std::string code = ReadXmlText(layer, "MeshuCode"); code.size() <= kMeshCodeMax)
        MeshCode = std::move(code);
    // Out-of-range sides are pulled in rather than refused: 150000 becomes 100000 and -5 becomes
    // 0.
    ImageWidth = ReadXmlInt(layer, "ImageWidth", 0, kMaxMeshImageSide);
    ImageHeight = ReadXmlInt(layer, "ImageHeight", 0, kMaxMeshImageSide);
    PixelsPerUnitX = ReadXmlDecimal(layer, "PixesPerUnitX");
    PixelsPerUnitY = ReadXmlDecimal(layer, "PixesPerUnitY");
}

// --- Levels and meshes ------------------------------------------------------------

int CImageObj::GetLevel()
{
    return -1;
}

int CImageObj::GetLevelCount()
{
    return -1;
}

void CImageObj::SetLevel(int) {}

BOOL CImageObj::SelectMesh(const std::string&)
{
    return FALSE;
}

BOOL CImageObj::GetMeshBounds(const std::string&, double*, double*, double*, double*)
{
    return FALSE;
}

std::string CImageObj::GetMeshKeyAt(double, double)
{
    return {};
}

// The 0 means "no change", as in FitLevelToBands, so a layer without levels never reports a
// switch.
int CImageObj::FitLevelToScale(double)
{
    return 0;
}

void CImageObj::BuildLevelScales(CDrawCtrl*) {}

int CImageObj::GetMaxScale()
{
    return -1;
}

int CImageObj::GetMinScale()
{
    return -1;
}

void CImageObj::AttachView(CDrawCtrl* view)
{
    // Stored before the null test, so that passing null clears the binding and does nothing else.
    AttachedView = view;
    if (!view)
        return;
    view->ProjModel = ProjModel;
    view->EPSG = EPSG;
    view->ProjName = ProjName;
    view->DatumName = DatumName;
    view->Radius = Radius;
    view->Factor = Factor;
    view->ProjZone = ProjZone;
    view->Proj4 = Proj4;
    view->UpPlus = UpPlus;
    view->GCJ = GCJ;
    view->PixelsPerUnitX = PixelsPerUnitX;
    view->PixelsPerUnitY = PixelsPerUnitY;
    view->WrapAround = WrapAround;
    view->WrapMinX = WorldMinX;
    view->WrapMaxX = WorldMaxX;
    // Here the flow reverses: the layer takes over the view's bars, having given it everything
    // above.
    StatusBar = view->StatusBar;
    ProgressBar = view->ProgressBar;
}

int CImageObj::ListMeshFiles(double, double, double, double, std::vector<std::string>&, int*, int*)
{
    return 0;
}

std::string CImageObj::GetMeshGroupKey(double, double)
{
    return "1";
}

std::string CImageObj::GetMeshKey(double, double)
{
    return "1";
}

// Returns the new level after applying it, or 0 when nothing changes. With LevelScales 400, 200,
// 100 and LevelCount 3, a scale of 500 or 300 gives level 1, 150 gives level 2 and 50 gives level
// 3; exactly 200 matches no band and gives 0.
int CImageObj::FitLevelToBands(double scale)
{
    // Must come first, because front() and back() are undefined on an empty vector.
    if (LevelScales.empty())
        return 0;
    const int count = static_cast<int>(LevelScales.size());
    // Levels count from 1, which leaves 0 free to mean that no band matched.
    int level = 0;
    if (scale > LevelScales.front()) {
        level = 1;
    } else if (scale < LevelScales.back()) {
        // LevelCount has to equal the number of entries: with three scales the loop yields at most
        // 2, and only a LevelCount of 3 continues the numbering.
        level = LevelCount;
    } else {
        // The bound on i + 1 keeps the second lookup inside the vector; a single entry skips the
        // loop.
        for (int i = 0; i + 1 < count; ++i) {
            if (LevelScales[i] > scale && scale > LevelScales[i + 1]) {
                level = i + 1;
                break;
            }
        }
    }
    if (level == 0 || level == Level)
        return 0;
    // An override has to store the value in Level, or the comparison above would report the same
    // change on every call.
    SetLevel(level);
    return level;
}

// --- Map-definition ini file -------------------------------------------------------

void CImageObj::ReadMapIniSection()
{
    // The empty default makes a missing key and a blank value look alike, so the file can replace
    // these texts but not blank them.
    std::string text;
    MapIni.GetString(Name, "URL", text, "");
    if (!text.empty())
        UrlTemplate = text;
    MapIni.GetString(Name, "SavePath", text, "");
    if (!text.empty())
        SavePath = text;
    // A type longer than the field holds is refused; the built-in one stays.
    MapIni.GetString(Name, "FileType", text, "");
    if (!text.empty() && text.size() <= kFileTypeMax)
        FileType = text;

    const double x = MapIni.GetDouble(Name, "ViewCenterX", -1);
    const double y = MapIni.GetDouble(Name, "ViewCenterY", -1);
    // The centre is taken only as a pair; with ViewCenterX alone, both coordinates and
    // HasDefaultCentre stay as they were. Since -1 marks a missing key, it cannot be used as a
    // coordinate.
    if (x != -1 && y != -1) {
        HasDefaultCentre = 1;
        CentreX = x;
        CentreY = y;
    }
    const int width = MapIni.GetInt(Name, "ImageWidth", -1);
    const int height = MapIni.GetInt(Name, "ImageHeight", -1);
    // The test for -1 has to precede the clamp, which would turn the marker into 0 and wipe the
    // built-in size. Other negative sides, such as -5, do become 0.
    if (width != -1 && height != -1) {
        ImageWidth = std::clamp(width, 0, kMaxMeshImageSide);
        ImageHeight = std::clamp(height, 0, kMaxMeshImageSide);
    }
    const int epsg = MapIni.GetInt(Name, "EPSGCode", -1);
    // A missing code keeps the one set earlier, so the file need not repeat it.
    if (epsg != -1)
        EPSG = epsg;
}
