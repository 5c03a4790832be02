/*
 * Supplies the traits of one Chinese road map and joins its tile addresses from the base class's
 * helpers.
 */
#include "viewer/tiles/services/gaode_vector.h"

const WebTileTraits& CGaodeVector::MemberTraits()
{
    static const WebTileTraits traits = ServiceTraits({
        .index = 32,
        .name = "Gaode Map Vector",
        .cacheFolder = "GaodeV",
        .fileTypeRule = TileFileTypeRule::Fixed,
        .minimumBytes = 170,
        .defaultUrl = "https://webrd00.is.autonavi.com/appmaptile?lang=zh_cn&size=1&style=7",
        .attribution = "(C)GaodeMap",
    });
    return traits;
}

CGaodeVector::CGaodeVector(int level)
    : CChinaVectorLayer(MemberTraits(), level)
{
}

std::string CGaodeVector::MakeTileUrl(int, int wrapped, int row)
{
    // The prefix "0" keeps the server number at two digits, "00" to "04".
    return ServerBase("00", "0") + TileQuery(wrapped, row, ZoomLevel);
}
