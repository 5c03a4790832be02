/*
 * Builds the tile traits of a world road-map service by joining the values that service supplies
 * to a fixed set shared by all callers.
 */
#include "viewer/tiles/services/world_vector_traits.h"

WebTileTraits WorldVectorTraits(const WorldVectorService& own)
{
    // Level and zoom differ by zoomOffset: level 1 is zoom 1 + 3 = 4 and level 15 is zoom 18.
    // Changing zoomOffset or levelCount therefore moves the zoom range of every service built
    // here.
    return WebTileTraits {
        .index = own.index,
        .name = own.name,
        .legendImage = 11,
        .zoomOffset = 3,
        .levelCount = 15,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 1,
        .cacheFolder = own.cacheFolder,
        .letter = 'V',
        .fileType = "png",
        .fileTypeRule = own.fileTypeRule,
        .minimumBytes = own.minimumBytes,
        .defaultUrl = own.defaultUrl,
        .attribution = own.attribution,
        .rounding = TileKeyRounding::WorldEdge,
        .listForm = TileListForm::IndexRange,
        // A scale on a band edge goes to the coarser level.
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kJapanClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = true,
        .route = TileDownloadRoute::System,
        .ownMeshShapeExport = true,
        .urlForm = TileUrlForm::PngWithServerLetter,
    };
}
