/*
 * Describes the Gaode tile layer to CWebTileLayer through a table of traits and builds the address
 * of a tile itself, choosing a server at random for each request. The table is handed to the base
 * constructor, while the address is made later from the zoom level and tile numbers.
 */
#include "viewer/tiles/gaode_vector.h"

#include <cstdio>

const WebTileTraits& CGaodeVector::MemberTraits()
{
    // Built once, on the first call, and kept for the life of the program. The start centre lies
    // inside the box in which the GCJ-02 offset applies.
    static const WebTileTraits traits {
        .index = 32,
        .name = "Gaode Map Vector",
        .legendImage = 11,
        .zoomOffset = 3,
        .levelCount = 15,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 0,
        .cacheFolder = "GaodeV",
        .letter = 'V',
        .fileType = "png",
        .fileTypeRule = TileFileTypeRule::Fixed,
        .minimumBytes = 170,
        .defaultUrl = "https://webrd00.is.autonavi.com/appmaptile?lang=zh_cn&size=1&style=7",
        .attribution = "(C)GaodeMap",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kMercatorClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
        .centreLon = 116.391256,
        .centreLat = 39.907386,
        .gcj = 1,
        .levelScaleForm = LevelScaleForm::OwnLevel,
    };
    return traits;
}

CGaodeVector::CGaodeVector(int level)
    : CWebTileLayer(MemberTraits(), level)
    , m_random(std::random_device {}())
{
}

std::string CGaodeVector::MakeTileUrl(int, int wrapped, int row)
{
    // One server per tile, so that the tiles of a redraw spread over all five.
    const std::string server = "0" + std::to_string(m_random() % 5);
    // The template must already contain a query, as the tail begins with "&". Because the server
    // varies, the same tile can get different addresses.
    char tail[64];
    std::snprintf(tail, sizeof tail, "&x=%d&y=%d&z=%d", wrapped, row, ZoomLevel);
    return tiles::ReplaceInHost(UrlTemplate, "00", server) + tail;
}
