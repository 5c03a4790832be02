/*
 * Turns profile settings into tile addresses for three Japanese map layers that share one base
 * class. Each constructor reads its server setting, adds the service path and passes the result
 * down as the default address; MakeTileUrl later appends the tile numbers to whatever UrlTemplate
 * then holds. An unset server stays an empty string all the way through, which is how tile
 * requests are held back.
 */
#include "viewer/tiles/services/yahoo_japan.h"

#include "platform/system/profile.h"

namespace {

// Levels 1 to 16 stand for pyramid zooms 4 to 19, and serverZoomOffset makes the number sent to
// the service one higher, so level 10 is pyramid zoom 13 and server zoom 14.
WebTileTraits YahooJapanTraits(int index, const char* name, int legendImage, const char* cacheFolder, char letter,
                               const char* fileType, int minimumBytes, const char* attribution)
{
    return WebTileTraits {
        .index = index,
        .name = name,
        .legendImage = legendImage,
        .zoomOffset = 3,
        .levelCount = 16,
        .west = -180.0,
        .east = 180.0,
        .south = -85.05112878,
        .north = 85.05112878,
        .wrapAround = 1,
        .cacheFolder = cacheFolder,
        .letter = letter,
        .fileType = fileType,
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = minimumBytes,
        .defaultUrl = "", // a setting, given per layer
        .attribution = attribution,
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kMercatorClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
        .numbering = TileNumbering::Equator,
        .serverZoomOffset = 1,
    };
}

// Trimming makes a value of blanks count as unset. The profile is read again on each call.
std::string ServerSetting(const char* entry)
{
    return platform::GetProfileString(QStringLiteral("Settings"), QString::fromLatin1(entry)).trimmed().toStdString();
}

// The service's path after a set-up address; nothing without one.
std::string WithPath(const std::string& server, const char* path)
{
    return server.empty() ? std::string() : server + path;
}

} // namespace

std::string CYahooJapanLayer::PhotoServer()
{
    return ServerSetting("YahooPhotoServer");
}

std::string CYahooJapanLayer::MapServer()
{
    return ServerSetting("YahooMapServer");
}

// For a layer that keeps its default, the address is written again after the base constructor, so
// a URL from the map ini does not stay in UrlTemplate.
CYahooJapanLayer::CYahooJapanLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl,
                                   bool keepDefaultUrl)
    : CWebTileLayer(traits, level, defaultUrl)
    , m_defaultUrl(defaultUrl)
    , m_keepDefaultUrl(keepDefaultUrl)
{
    if (m_keepDefaultUrl)
        UrlTemplate = m_defaultUrl;
}

// The level change runs first and the fixed address is restored after it; in the other order a
// template set by the base would win.
void CYahooJapanLayer::SetLevel(int level)
{
    CWebTileLayer::SetLevel(level);
    if (m_keepDefaultUrl)
        UrlTemplate = m_defaultUrl;
}

// Cuts the key at its second underscore, so "7275_869_14" becomes "7275_869". A key with fewer
// than two underscores goes to the base unchanged.
BOOL CYahooJapanLayer::SelectMesh(const std::string& key)
{
    const std::size_t first = key.find('_');
    const std::size_t second = first == std::string::npos ? first : key.find('_', first + 1);
    return CWebTileLayer::SelectMesh(second == std::string::npos ? key : key.substr(0, second));
}

std::string CYahooJapanLayer::MakeTileUrl(int, int wrapped, int row)
{
    if (UrlTemplate.empty())
        return {};
    // The query key is joined on directly, so the template has to end in "?" or "&", as the
    // built-in paths do. The wrapped column is sent, never the unwrapped one.
    return UrlTemplate + "x=" + std::to_string(wrapped) + "&y=" + std::to_string(row) + "&z="
        + std::to_string(ServerZoom());
}

// The centre's own northing: its pixel row counts from the equator.
void CYahooJapanLayer::LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const
{
    // Gives the ends of a horizontal line through the centre, 2 * half pixels long, in metres: a
    // half of 50 puts the points 100 * res apart. Columns count from the map's west edge, so half
    // the map size is taken off; py already counts from the equator and needs no such shift.
    const double size = tiles::MapSizeAt(zoom);
    const double res = tiles::kEquatorLength / size;
    int px = 0, py = 0;
    tiles::LonLatToEquatorPixel(CentreY, CentreX, zoom, &px, &py);
    *x1 = (px - half - size / 2) * res;
    *y1 = py * res;
    *x2 = (px + half - size / 2) * res;
    *y2 = *y1;
}

const WebTileTraits& CYahooPhoto::MemberTraits()
{
    static const WebTileTraits traits =
        YahooJapanTraits(20, "Yahoo Map Japan Raster", 13, "YahooJapanR", 'R', "jpg", 500,
                         "(C)Geoscience,NTT DATA,RESTEC/Include(C)JAXA,(C)Yahoo Japan");
    return traits;
}

CYahooPhoto::CYahooPhoto(int level)
    : CYahooJapanLayer(MemberTraits(), level, WithPath(PhotoServer(), "p?r=1&"), true)
{
}

const WebTileTraits& CYahooVector::MemberTraits()
{
    static const WebTileTraits traits = YahooJapanTraits(21, "Yahoo Map Japan Vector", 1, "YahooJapanV", 'V', "png",
                                                         103, "(C)Yahoo Japan,(C)ZENRIN");
    return traits;
}

CYahooVector::CYahooVector(int level)
    : CYahooJapanLayer(MemberTraits(), level, WithPath(MapServer(), "m?&r=1&style=base:material&"), false)
{
}

// The suffix makes this key differ from the base's "column_row"; SelectMesh removes it again
// before the base looks at the key.
std::string CYahooVector::GetMeshKeyAt(double x, double y)
{
    return CWebTileLayer::GetMeshKeyAt(x, y) + "_" + std::to_string(ServerZoom());
}

const WebTileTraits& CYahooHybrid::MemberTraits()
{
    static const WebTileTraits traits =
        YahooJapanTraits(22, "Yahoo Map Japan Hybrid", 13, "YahooJapanH", 'H', "jpg", 500, "");
    return traits;
}

// Starts from the same address as the photos, but passes false, so a URL from the map ini can
// replace it.
CYahooHybrid::CYahooHybrid(int level)
    : CYahooJapanLayer(MemberTraits(), level, WithPath(PhotoServer(), "p?r=1&"), false)
{
}
