/*
 * Describes the OpenStreetMap layer as one constant table of traits and passes it, with the
 * starting level, to the CWebTileLayer constructor.
 */
#include "viewer/tiles/osm_vector.h"

const WebTileTraits& COSMVector::MemberTraits()
{
    // Built at the first call and shared by later ones. The function is static, so the constructor
    // can use it for its base class argument, before the object itself exists.
    static const WebTileTraits traits {
        .index = 35,
        .name = "Open Street Map",
        .legendImage = 11,
        .zoomOffset = 3,
        .levelCount = 15,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 1,
        .cacheFolder = "OSMV",
        .letter = 'V',
        .fileType = "png",
        .fileTypeRule = TileFileTypeRule::Fixed,
        .minimumBytes = 103,
        .defaultUrl = "https://tile.openstreetmap.org/",
        .attribution = "(C)OpenStreetMap contributors",
        .rounding = TileKeyRounding::WorldEdge,
        .listForm = TileListForm::IndexRange,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kJapanClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = true,
        .route = TileDownloadRoute::System,
        .ownMeshShapeExport = true,
        .urlForm = TileUrlForm::PngWithServerLetter,
    };
    return traits;
}

COSMVector::COSMVector(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
