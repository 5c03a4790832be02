/*
 * Supplies CWebTileLayer with the traits of the GSI orthophoto layer, which has the extent of the
 * standard map but its own folder, file type and levels.
 */
#include "viewer/tiles/gsi_ort.h"

const WebTileTraits& CGSIOrt::MemberTraits()
{
    // A static table, so the reference given to the base constructor stays valid after the call.
    // Fields must be named in their declared order.
    static const WebTileTraits traits {
        .index = 31,
        .name = "地理院オルソ画像",
        .legendImage = 16,
        .zoomOffset = 5,
        .levelCount = 13,
        .west = 122.0,
        .east = 154.0,
        .south = 20.0,
        .north = 46.0,
        .wrapAround = 0,
        .cacheFolder = "GsiOrtR",
        .letter = 'R',
        .fileType = "jpg",
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = 500,
        .defaultUrl = "https://cyberjapandata.gsi.go.jp/xyz/ort/",
        .attribution = "(C)国土地理院",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::Strict,
        .clamp = tiles::kJapanClamp,
        .testExtentInDraw = true,
        .minScaleFollowsLevel = true,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Typed,
    };
    return traits;
}

CGSIOrt::CGSIOrt(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
