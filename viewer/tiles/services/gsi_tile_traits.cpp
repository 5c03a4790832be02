/*
 * Builds a complete traits record from the values one GSI tile set brings and the constants that
 * all such sets share; it keeps no state and checks nothing.
 */
#include "viewer/tiles/services/gsi_tile_traits.h"

WebTileTraits GsiTileTraits(const GsiTileSet& own)
{
    // Designated initializers must follow the order in which WebTileTraits declares its fields, so
    // a new shared value goes in at its declared place.
    return WebTileTraits {
        .index = own.index,
        .name = own.name,
        .legendImage = 16,
        .zoomOffset = own.zoomOffset,
        .levelCount = own.levelCount,
        .west = 122.0,
        .east = 154.0,
        .south = 20.0,
        .north = 46.0,
        .wrapAround = 0,
        .cacheFolder = own.cacheFolder,
        .letter = own.letter,
        .fileType = own.fileType,
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = own.minimumBytes,
        .defaultUrl = own.defaultUrl,
        .attribution = "(C)国土地理院",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::Strict,
        .clamp = tiles::kJapanClamp,
        .testExtentInDraw = true,
        .minScaleFollowsLevel = own.minScaleFollowsLevel,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = own.ownMeshShapeExport,
        .urlForm = TileUrlForm::Typed,
    };
}
