#pragma once
// CGSIMap: the GSI standard topographic map tiles as the background layer
// "地理院地図" (DefinedLayerIndex 30), zoom 5..18 over lon 122..154,
// lat 20..46, cached under GsiMapV.

#include "viewer/tiles/web_tile_layer.h"

class CGSIMap : public CWebTileLayer {
public:
    explicit CGSIMap(int level);
    static const WebTileTraits& MemberTraits();
};
