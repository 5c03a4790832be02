/*
 * Forms quadkey addresses for three layers that differ in their traits, a kind letter and a
 * suffix. Each derived constructor passes these to CBingTileLayer, which reads the three server
 * addresses from the profile once and keeps them in Servers. For each tile, MakeTileUrl then joins
 * one of those servers, the kind, the quadkey and the suffix.
 */
#include "viewer/tiles/services/bing_tile_layer.h"

#include "platform/system/profile.h"

namespace {

// Follows the quadkey directly, so it must open with the question mark.
constexpr const char* kLabelSuffix = "?g=875&mkt=ja-jp&lbl=l1&stl=h&shading=hill&n=z";

// The parameters are the values that vary between the three layers. Designated initializers must
// stay in the order in which WebTileTraits declares its members.
WebTileTraits BingTraits(int index, const char* name, int legendImage, const char* cacheFolder, char letter,
                         TileFileTypeRule typeRule, const char* attribution, const tiles::LonLatClamp& clamp)
{
    return WebTileTraits {
        .index = index,
        .name = name,
        .legendImage = legendImage,
        .zoomOffset = 3,
        .levelCount = 15,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 0,
        .cacheFolder = cacheFolder,
        .letter = letter,
        .fileType = "jpg",
        .fileTypeRule = typeRule,
        .minimumBytes = 500,
        .defaultUrl = "", // made from server 0 per layer
        .attribution = attribution,
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = clamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
    };
}

} // namespace

std::string CBingTileLayer::TileServer(int number)
{
    // The number selects both the profile entry and the fallback host. An address set in the
    // profile must end in a slash, as the fallback does, because callers append "tiles/" directly.
    const QString entry = QStringLiteral("BingTileServer%1").arg(number);
    const QString fallback = QStringLiteral("https://ecn.t%1.tiles.virtualearth.net/").arg(number);
    return platform::GetProfileString(QStringLiteral("Settings"), entry, fallback).toStdString();
}

// TileServer is static, so it can supply the base class with its URL before this object is built.
CBingTileLayer::CBingTileLayer(const WebTileTraits& traits, int level, const char* kind, const char* suffix)
    : CWebTileLayer(traits, level, TileServer(0) + "tiles/" + kind)
    , m_kind(kind)
    , m_suffix(suffix)
    , m_random(std::random_device {}())
{
    for (int i = 0; i < 3; ++i)
        Servers[i] = TileServer(i);
}

std::string CBingTileLayer::MakeTileUrl(int, int wrapped, int row)
{
    // A failed tile may be fetched from another server at the next redraw.
    const int server = static_cast<int>(m_random() % 3);
    // The remainder is 0, 1 or 2, matching the size of Servers. Tile (3, 5) at zoom 3 has the
    // quadkey 213, so the photo layer asks for "tiles/a213.jpeg" plus its query.
    return Servers[server] + "tiles/" + m_kind + tiles::Quadkey(wrapped, row, ZoomLevel) + m_suffix;
}

const WebTileTraits& CBingPhoto::MemberTraits()
{
    static const WebTileTraits traits =
        BingTraits(26, "Bing Map Japan Raster", 14, "BingMapR", 'R', TileFileTypeRule::FromIni,
                   "Earthstar Geographics SIO.(C)NavInfo,(C)Microsoft", tiles::kJapanClamp);
    return traits;
}

CBingPhoto::CBingPhoto(int level)
    : CBingTileLayer(MemberTraits(), level, "a", ".jpeg?g=875&mkt=ja-jp&n=z")
{
}

const WebTileTraits& CBingVector::MemberTraits()
{
    static const WebTileTraits traits = BingTraits(27, "Bing Map Japan Vector", 2, "BingMapV", 'V',
                                                   TileFileTypeRule::ByZoom, "(C)Microsoft,(C)HERE,(C)Zenrin",
                                                   tiles::kMercatorClamp);
    return traits;
}

CBingVector::CBingVector(int level)
    : CBingTileLayer(MemberTraits(), level, "r", kLabelSuffix)
{
}

const WebTileTraits& CBingHybrid::MemberTraits()
{
    static const WebTileTraits traits = BingTraits(28, "Bing Map Japan Hybrid", 14, "BingMapH", 'H',
                                                   TileFileTypeRule::FromIni, "", tiles::kMercatorClamp);
    return traits;
}

CBingHybrid::CBingHybrid(int level)
    : CBingTileLayer(MemberTraits(), level, "h", kLabelSuffix)
{
}
