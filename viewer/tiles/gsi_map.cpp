/*
 * Supplies CWebTileLayer with the traits of the standard GSI map, limited to longitude 122 to 154
 * and latitude 20 to 46; the behaviour itself is left to the base class.
 */
#include "viewer/tiles/gsi_map.h"

const WebTileTraits& CGSIMap::MemberTraits()
{
    // Designated initialisers must keep the order in which WebTileTraits declares its fields, and
    // fields not named here take their defaults.
    static const WebTileTraits traits {
        .index = 30,
        .name = "地理院地図",
        .legendImage = 16,
        .zoomOffset = 4,
        .levelCount = 14,
        .west = 122.0,
        .east = 154.0,
        .south = 20.0,
        .north = 46.0,
        .wrapAround = 0,
        .cacheFolder = "GsiMapV",
        .letter = 'V',
        .fileType = "png",
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = 100,
        .defaultUrl = "https://cyberjapandata.gsi.go.jp/xyz/std/",
        .attribution = "(C)国土地理院",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::Strict,
        .clamp = tiles::kJapanClamp,
        .testExtentInDraw = true,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = true,
        .urlForm = TileUrlForm::Typed,
    };
    return traits;
}

CGSIMap::CGSIMap(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
