/*
 * Builds tile addresses for three world map layers in one of two forms, chosen by a flag at
 * construction: a path with server digit, token and application id, or a plain query. Draw clears
 * a flag, lets the base class draw, and then reports in the status bar if MakeTileUrl found a
 * setting absent meanwhile. An empty address stands for a tile that cannot be asked for.
 */
#include "viewer/tiles/services/yahoo_world.h"

#include "platform/system/profile.h"
#include "viewer/tiles/services/yahoo_japan.h"

#include <QStatusBar>
#include <QUrl>

namespace {

// This table and the next pair up by position, one entry per level: zoom 4 goes with minimum scale
// 4000, zoom 18 with 0.4. Their lengths must agree with levelCount in the traits.
constexpr int kLevelZooms[] = {4, 6, 10, 14, 16, 18};
constexpr double kLevelMinScales[] = {4000, 400, 40, 4, 1, 0.4};

WebTileTraits YahooWorldTraits(int index, const char* name, int legendImage, const char* cacheFolder, char letter)
{
    return WebTileTraits {
        .index = index,
        .name = name,
        .legendImage = legendImage,
        .zoomOffset = 0,
        .levelCount = 6,
        .west = -180.0,
        .east = 180.0,
        .south = -85.05112878,
        .north = 85.05112878,
        .wrapAround = 1,
        .cacheFolder = cacheFolder,
        .letter = letter,
        .fileType = "png",
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = 500,
        .defaultUrl = "", // a setting, given per layer
        .attribution = "",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kMercatorClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = true,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
        .levelZooms = kLevelZooms,
        .levelMinScales = kLevelMinScales,
        .levelScaleTable = false,
    };
}

QString Setting(const char* entry)
{
    return platform::GetProfileString(QStringLiteral("Settings"), QString::fromLatin1(entry)).trimmed();
}

// A value already written percent-encoded is sent as it is.
std::string QueryValue(const QString& value)
{
    // A raw "a/b=" becomes "a%2Fb%3D", while "a%2Fb%3D" passes through and is not encoded twice.
    // Any percent sign counts as proof of encoding, so a raw value containing one has to be stored
    // already encoded.
    return value.contains('%') ? value.toStdString() : QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

std::string CYahooWorldLayer::WorldServer()
{
    return Setting("YahooWorldServer").toStdString();
}

CYahooWorldLayer::CYahooWorldLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl,
                                   bool pathForm)
    : CWebTileLayer(traits, level, defaultUrl)
    , m_pathForm(pathForm)
    , m_random(std::random_device {}())
{
}

int CYahooWorldLayer::Draw(CDrawCtrl* view)
{
    // Cleared on each draw, so the message stops once the settings are filled in. MakeTileUrl sets
    // it however many tiles fail, and the text is shown once after the draw.
    m_notSetUp = false;
    const int drawn = CWebTileLayer::Draw(view);
    if (m_notSetUp && StatusBar)
        StatusBar->showMessage(QStringLiteral("%1: 接続先・アクセストークン・アプリケーションIDが設定されていないため、"
                                              "タイルを取得しません。")
                                   .arg(QString::fromStdString(Name)));
    return drawn;
}

// Wraps the column itself, because MakeTileUrl ignores the unwrapped one. In the path form, two
// calls for the same tile may name different servers.
std::string CYahooWorldLayer::RequestUrl(int column, int row)
{
    return MakeTileUrl(column, tiles::WrapColumn(column, ZoomLevel), row);
}

std::string CYahooWorldLayer::MakeTileUrl(int, int wrapped, int row)
{
    const std::string z = std::to_string(ZoomLevel);
    const std::string x = std::to_string(wrapped);
    const std::string y = std::to_string(row);
    if (!m_pathForm) {
        if (UrlTemplate.empty()) {
            m_notSetUp = true;
            return {};
        }
        // The template already holds a query, so the tile numbers start with "&", giving for
        // instance "m?r=1&style=base:material&x=14&y=6&z=4" after the server address.
        return UrlTemplate + "&x=" + x + "&y=" + y + "&z=" + z;
    }
    // Token and id are read for each address, so a change in the settings applies from the next
    // tile on, without making the layer anew.
    const QString token = Setting("YahooWorldToken");
    const QString id = Setting("YahooWorldAppId");
    if (UrlTemplate.empty() || token.isEmpty() || id.isEmpty()) {
        m_notSetUp = true;
        return {};
    }
    // The token and the id go over https only.
    const int server = static_cast<int>(m_random() % 3) + 1;
    return "https://" + std::to_string(server) + UrlTemplate + z + "/" + x + "/" + y
        + "/256/png8?lg=ENG&token=" + QueryValue(token)
        + "&requestid=yahoo.prod&app_id=" + QueryValue(id);
}

const WebTileTraits& CYahooWorldRaster::MemberTraits()
{
    static const WebTileTraits traits = YahooWorldTraits(23, "Yahoo Map World Raster", 13, "YahooWorldR", 'R');
    return traits;
}

CYahooWorldRaster::CYahooWorldRaster(int level)
    : CYahooWorldLayer(MemberTraits(), level, WorldServer(), true)
{
}

const WebTileTraits& CYahooWorldVector::MemberTraits()
{
    static const WebTileTraits traits = YahooWorldTraits(24, "Yahoo Map World Vector", 1, "YahooWorldV", 'V');
    return traits;
}

// The emptiness test matters: a bare "m?r=1..." without a server would be a non-empty template and
// would pass the check in MakeTileUrl.
CYahooWorldVector::CYahooWorldVector(int level)
    : CYahooWorldLayer(MemberTraits(), level,
                       CYahooJapanLayer::MapServer().empty() ? std::string()
                                                             : CYahooJapanLayer::MapServer() + "m?r=1&style=base:material",
                       false)
{
}

const WebTileTraits& CYahooWorldHybrid::MemberTraits()
{
    static const WebTileTraits traits = YahooWorldTraits(25, "Yahoo Map World Hybrid", 13, "YahooWorldH", 'H');
    return traits;
}

CYahooWorldHybrid::CYahooWorldHybrid(int level)
    : CYahooWorldLayer(MemberTraits(), level, WorldServer(), true)
{
}
