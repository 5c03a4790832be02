#pragma once
// CGSIOrt: the GSI ortho-photo mosaic tiles as the background layer
// "地理院オルソ画像" (DefinedLayerIndex 31), zoom 6..18 over lon 122..154,
// lat 20..46, cached as jpg files under GsiOrtR.

#include "viewer/tiles/web_tile_layer.h"

class CGSIOrt : public CWebTileLayer {
public:
    explicit CGSIOrt(int level);
    static const WebTileTraits& MemberTraits();
};
