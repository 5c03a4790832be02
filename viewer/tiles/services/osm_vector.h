#pragma once
// COSMVector: OpenStreetMap's standard tiles as the background layer
// "Open Street Map" (DefinedLayerIndex 35), zoom 4..18 over the whole world,
// wrapping across the antimeridian, cached as png files under OSMV.

#include "viewer/tiles/web_tile_layer.h"

class COSMVector : public CWebTileLayer {
public:
    explicit COSMVector(int level);
    static const WebTileTraits& MemberTraits();
};
