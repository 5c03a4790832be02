/*
 * Draws a map from 2560-pixel blocks kept as JPEG files and produces missing ones on demand. Draw
 * turns the view's rectangle into block numbers, selects each block and looks for its cache file.
 * On a miss it hands the block's centre to RenderBlock, which writes a page, has an outside
 * program picture it and cuts the block out. BlockAt and SelectMesh convert in opposite directions
 * between layer coordinates and block numbers, so a change to one must be matched in the other.
 * ListMeshFiles names the same cache files without rendering them.
 */
#include "viewer/tiles/services/google_map.h"

#include "platform/system/hidden_process.h"
#include "platform/system/profile.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/tiles/mesh_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// This array and the next hold one entry per level, so their lengths must match levelCount, which
// is 6.
constexpr int kLevelZooms[] = {4, 6, 10, 14, 16, 18};
constexpr double kLevelMinScales[] = {4000, 400, 40, 4, 1, 0.4};

WebTileTraits GoogleTraits(int index, const char* name, int legendImage, const char* cacheFolder, char letter,
                           int imageWidth, int imageHeight)
{
    return WebTileTraits {
        .index = index,
        .name = name,
        .legendImage = legendImage,
        .zoomOffset = 0,
        .levelCount = 6,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 0,
        .cacheFolder = cacheFolder,
        .letter = letter,
        .fileType = "jpg",
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = 0,
        .defaultUrl = "",
        .attribution = "",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kMercatorClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
        .levelZooms = kLevelZooms,
        .levelMinScales = kLevelMinScales,
        .levelScaleTable = false,
        .imageWidth = imageWidth,
        .imageHeight = imageHeight,
    };
}

QString Setting(const char* entry)
{
    // Trimming makes a value of blanks only count as unset.
    return platform::GetProfileString(QStringLiteral("Settings"), QString::fromLatin1(entry)).trimmed();
}

bool FileExists(const std::string& path)
{
    // A folder of the same name does not count as a cached block.
    return QFileInfo(QString::fromStdString(path)).isFile();
}

std::string Decimal6(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

QString CGoogleLayer::Renderer()
{
    const QString path = Setting("GoogleRenderer");
    // Only the configured program runs: never one found in the current
    // folder (or a work file's) or on PATH.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? path : QString();
}

CGoogleLayer::CGoogleLayer(const WebTileTraits& traits, int level, bool satellite)
    : CWebTileLayer(traits, level)
    , m_satellite(satellite)
{
    // While the base class is being constructed, a virtual call cannot reach this class's
    // SetLevel, so the block range has to be set here.
    ApplyBlocks();
}

void CGoogleLayer::SetLevel(int level)
{
    // The base class goes first because ApplyBlocks works from the new ZoomLevel.
    CWebTileLayer::SetLevel(level);
    ApplyBlocks();
}

void CGoogleLayer::ApplyBlocks()
{
    // The last tile number divided by the ten tiles along a block's side. Zoom 4 has tiles 0 to
    // 15, giving blocks 0 and 1; the second is only partly covered by the map.
    const int last = static_cast<int>((std::ldexp(1.0, ZoomLevel) - 1) / 10);
    MinCol = MinRow = 0;
    MaxCol = MaxRow = last;
    int px = 0, py = 0;
    // Latitude is passed before longitude. The integer division below then finds the block: pixel
    // 6000 lies in block 6000 / 2560 = 2.
    tiles::LonLatToTilePixel(CentreY, CentreX, ZoomLevel, tiles::kMercatorClamp, &px, &py);
    MeshCode = tiles::TileKey(px / kBlockSize, py / kBlockSize);
}

void CGoogleLayer::BlockAt(double x, double y, int* column, int* row) const
{
    // Layer coordinates start at the map's centre with y northward, pixels at the north-west
    // corner with y southward. The nudge below is a thousandth of a block, 2.56 pixels, so a
    // corner that rounding left at 1.9999999 still falls in block 2.
    const double px = x / GroundResolution + MapSize / 2;
    const double py = MapSize / 2 - y / GroundResolution;
    // Truncated, not floored: a point less than a block west of the west
    // edge is in column 0.
    *column = static_cast<int>(px / kBlockSize + (px > 0 ? 0.001 : -0.001));
    *row = static_cast<int>(py / kBlockSize + (py > 0 ? 0.001 : -0.001));
}

std::string CGoogleLayer::GetMeshKey(double x, double y)
{
    int column = 0, row = 0;
    BlockAt(x, y, &column, &row);
    return tiles::TileKey(column, row);
}

std::string CGoogleLayer::GetMeshGroupKey(double x, double y)
{
    int column = 0, row = 0;
    BlockAt(x, y, &column, &row);
    return tiles::FolderKey(column, row);
}

std::string CGoogleLayer::GetMeshKeyAt(double x, double y)
{
    return GetMeshKey(x, y);
}

BOOL CGoogleLayer::SelectMesh(const std::string& key)
{
    int column = 0, row = 0;
    // A key that does not parse leaves the current mesh edges as they were.
    if (!tiles::ParseTileKey(key, &column, &row))
        return FALSE;
    // The reverse of BlockAt's shift and scaling. The casts make the products floating point, so a
    // large column or row cannot overflow an int.
    const double half = MapSize / 2;
    MeshLeft = (static_cast<double>(column) * kBlockSize - half) * GroundResolution;
    MeshTop = (half - static_cast<double>(row) * kBlockSize) * GroundResolution;
    MeshRight = ((static_cast<double>(column) + 1) * kBlockSize - half) * GroundResolution;
    MeshBottom = (half - (static_cast<double>(row) + 1) * kBlockSize) * GroundResolution;
    return TRUE;
}

void CGoogleLayer::BlockCentre(double x, double y, double* lon, double* lat) const
{
    const double size = std::ldexp(static_cast<double>(tiles::kTileSize), ZoomLevel);
    // Doubling, adding and halving amounts to the corner pixel plus 1280, cut to a whole pixel and
    // held inside the map. At zoom 4, block 1 starts at 2560 and has its centre at 3840, below the
    // limit of 4095.
    const double cx = std::clamp(std::trunc(((x / GroundResolution + MapSize / 2) * 2 + kBlockSize) * 0.5), 0.0,
                                 size - 1);
    const double cy = std::clamp(std::trunc(((MapSize / 2 - y / GroundResolution) * 2 + kBlockSize) * 0.5), 0.0,
                                 size - 1);
    // Inverse Mercator: at half the map's height the exponent is 0, the arctangent is pi / 4 and
    // the latitude is 90 - 90 = 0, the equator.
    const double pi = 3.14159265358979;
    *lon = (cx / size - 0.5) * 360;
    *lat = 90 - 360 * std::atan(std::exp((cy / size - 0.5) * 2 * pi)) / pi;
}

std::string CGoogleLayer::PageText(double lon, double lat) const
{
    // The "t=k" key is what separates the satellite page from the road map; the rest of the
    // address is formed alike.
    const std::string address = Setting("GoogleEmbedEndpoint").toStdString() + "/?ie=UTF8&ll=" + Decimal6(lat) + ","
        + Decimal6(lon) + (m_satellite ? "&t=k&z=" : "&z=") + std::to_string(ZoomLevel)
        + "&output=embed&s=" + Setting("GoogleEmbedToken").toStdString();
    return "<iframe width=\"2760\" height=\"2760\" frameborder=\"0\" scrolling=\"no\" marginheight=\"0\" "
           "marginwidth=\"0\" src=\""
        + address + "\"></iframe><br/>";
}

std::string CGoogleLayer::BlockCachePath(int column, int row) const
{
    // Rendered blocks are always JPEG, whatever the file type says, and are
    // looked for under the same name.
    return SavePath + "/" + Traits().letter + std::to_string(ZoomLevel) + "/" + tiles::FolderKey(column, row) + "/"
        + tiles::TileKey(column, row) + ".jpg";
}

bool CGoogleLayer::RenderBlock(double lon, double lat, const std::string& cacheFile)
{
    // The settings are checked before a folder is made or a program started, so an unconfigured
    // renderer costs little per missing block.
    const QString renderer = Renderer();
    if (renderer.isEmpty() || Setting("GoogleEmbedEndpoint").isEmpty() || Setting("GoogleEmbedToken").isEmpty())
        return false;
    // The page carries the token: it lives in a folder of this run only.
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    const QString page = work.filePath(QStringLiteral("block.htm"));
    const QString image = work.filePath(QStringLiteral("block.png"));
    QFile file(page);
    const std::string text = PageText(lon, lat);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return false;
    // Closing writes out buffered text; the renderer is another process and must find the whole
    // page on disk.
    file.close();

    if (StatusBar)
        StatusBar->showMessage(QStringLiteral("必要なファイルを取得中..."));
    const int seconds = platform::GetProfileInt(QStringLiteral("Settings"), QStringLiteral("GoogleRendererTimeout"), 60);
    const QStringList arguments {QStringLiteral("--headless"), QStringLiteral("--hide-scrollbars"),
                                 QStringLiteral("--window-size=%1,%1").arg(kRenderSize),
                                 QStringLiteral("--screenshot=") + image, QUrl::fromLocalFile(page).toString()};
    // The setting is in seconds, the call takes milliseconds. A zero or negative setting is raised
    // to one second.
    if (RunHiddenProcess(renderer, arguments, std::max(1, seconds) * 1000) != 0)
        return false;
    const QImageReader reader(image);
    // A missing or unreadable image yields an invalid size, so it fails this test too.
    if (reader.size() != QSize(kRenderSize, kRenderSize))
        return false;
    // The zoom and group folders may not exist yet when their first block is written.
    QDir().mkpath(QFileInfo(QString::fromStdString(cacheFile)).absolutePath());
    return CropImageFile(image.toStdString(), cacheFile, kCropLeft, kCropTop, kBlockSize, kBlockSize)
        && FileExists(cacheFile);
}

int CGoogleLayer::Draw(CDrawCtrl* view)
{
    AttachedView = view;
    DrawnCount = 0;
    if (!view)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // Rows grow southward, so the north-west corner gives the lowest block numbers and the
    // south-east corner the highest.
    BlockAt(left, top, &c1, &r1);
    BlockAt(right, bottom, &c2, &r2);
    // Blocks outside the level's range do nothing, so the walk starts and
    // ends inside it.
    const int lastColumn = std::min(c2, MaxCol), lastRow = std::min(r2, MaxRow);
    for (int row = std::max(r1, 0); row <= lastRow; ++row) {
        for (int column = std::max(c1, 0); column <= lastColumn; ++column) {
            // Must come first: BlockCentre and SetImage below take the edges that this call sets.
            SelectMesh(tiles::TileKey(column, row));
            CurrentFile = BlockCachePath(column, row);
            bool present = FileExists(CurrentFile);
            if (!present) {
                double lon = 0, lat = 0;
                BlockCentre(MeshLeft, MeshTop, &lon, &lat);
                // A failure is not remembered, so the next Draw that needs this block tries again.
                present = RenderBlock(lon, lat, CurrentFile);
            }
            // Needed for a missing block as well, since ClearImageArea is given no edges of its
            // own.
            view->SetImage(CurrentFile.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, 0);
            view->SetImageSourceRect(0, 0, kBlockSize, kBlockSize);
            if (present) {
                view->DrawImagePart();
                // Left at the last block drawn; blocks that could not be had change neither
                // FileName nor DrawnCount.
                FileName = CurrentFile;
                ++DrawnCount;
            } else {
                view->ClearImageArea();
            }
        }
    }
    return DrawnCount;
}

int CGoogleLayer::ListMeshFiles(double left, double top, double right, double bottom,
                                std::vector<std::string>& files, int* columns, int* rows)
{
    tiles::MeshWalk walk;
    // With no resolution or an inverted rectangle the walk stays empty, and zeros are reported.
    if (GroundResolution > 0 && right >= left && top >= bottom) {
        double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
        GetMeshBounds(GetMeshKey(left, bottom), &l0, &t0, &r0, &b0);
        const double w = kBlockSize * GroundResolution;
        const double h = kBlockSize * GroundResolution;
        walk = tiles::WalkMeshes(*this, right, top, [&](int across, int up) {
            int column = 0, row = 0;
            // The point is the north-west corner of the wanted block, counted from the
            // south-western one; BlockAt's nudge absorbs rounding in the sums.
            BlockAt(l0 + across * w, b0 + (up + 1) * h, &column, &row);
            CurrentFile = BlockCachePath(column, row);
            files.push_back(CurrentFile);
            // WalkMeshes compares MeshRight and MeshTop after each visit, so without this
            // selection its loops would not advance towards their end.
            SelectMesh(tiles::TileKey(column, row));
        });
    }
    return walk.Report(columns, rows);
}

const WebTileTraits& CGooglePhoto::MemberTraits()
{
    static const WebTileTraits traits = GoogleTraits(18, "Google Map Raster", 15, "GoogleMapR", 'R', 2760, 2760);
    return traits;
}

CGooglePhoto::CGooglePhoto(int level)
    : CGoogleLayer(MemberTraits(), level, true)
{
}

const WebTileTraits& CGoogleVector::MemberTraits()
{
    static const WebTileTraits traits = GoogleTraits(19, "Google Map Vector", 3, "GoogleMapV", 'V', 2768, 2776);
    return traits;
}

CGoogleVector::CGoogleVector(int level)
    : CGoogleLayer(MemberTraits(), level, false)
{
}
