/*
 * Describes the OpenStreetMap layer by passing its own values through WorldVectorTraits and gives
 * the result, with the level, to CWebTileLayer.
 */
#include "viewer/tiles/services/osm_vector.h"

#include "viewer/tiles/services/world_vector_traits.h"

const WebTileTraits& COSMVector::MemberTraits()
{
    // Built once, on the first call; later calls return the same object.
    static const WebTileTraits traits = WorldVectorTraits({
        .index = 35,
        .name = "Open Street Map",
        .cacheFolder = "OSMV",
        .fileTypeRule = TileFileTypeRule::Fixed,
        .minimumBytes = 103,
        .defaultUrl = "https://tile.openstreetmap.org/",
        .attribution = "(C)OpenStreetMap contributors",
    });
    return traits;
}

COSMVector::COSMVector(int level)
    : CWebTileLayer(MemberTraits(), level)
{
}
