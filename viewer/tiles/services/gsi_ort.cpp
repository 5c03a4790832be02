/*
 * Joins the ortho-photo set's own values with the shared GSI ones through GsiTileTraits and passes
 * the result, with the level, to CWebTileLayer.
 */
#include "viewer/tiles/services/gsi_ort.h"

#include "viewer/tiles/services/gsi_tile_traits.h"

const WebTileTraits& CGSIOrt::MemberTraits()
{
    // Built on the first call and then kept, so the returned reference stays valid.
    static const WebTileTraits traits = GsiTileTraits({
        .index = 31,
        .name = "地理院オルソ画像",
        .zoomOffset = 5,
        .levelCount = 13,
        .cacheFolder = "GsiOrtR",
        .letter = 'R',
        .fileType = "jpg",
        .minimumBytes = 500,
        .defaultUrl = "https://cyberjapandata.gsi.go.jp/xyz/ort/",
        .minScaleFollowsLevel = true,
        .ownMeshShapeExport = false,
    });
    return traits;
}

CGSIOrt::CGSIOrt(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
