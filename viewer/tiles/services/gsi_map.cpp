/*
 * Supplies the few traits particular to this layer and leaves the rest of the table to
 * GsiTileTraits.
 */
#include "viewer/tiles/services/gsi_map.h"

#include "viewer/tiles/services/gsi_tile_traits.h"

const WebTileTraits& CGSIMap::MemberTraits()
{
    // The offset of 4 and the 14 levels give zooms 4 + 1 = 5 to 4 + 14 = 18.
    static const WebTileTraits traits = GsiTileTraits({
        .index = 30,
        .name = "地理院地図",
        .zoomOffset = 4,
        .levelCount = 14,
        .cacheFolder = "GsiMapV",
        .letter = 'V',
        .fileType = "png",
        .minimumBytes = 100,
        .defaultUrl = "https://cyberjapandata.gsi.go.jp/xyz/std/",
        .minScaleFollowsLevel = false,
        .ownMeshShapeExport = true,
    });
    return traits;
}

CGSIMap::CGSIMap(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
