#pragma once
// What the GSI tile layers (CGSIMap, CGSIOrt) share: the Japan extent
// (lon 122..154, lat 20..46) without wrapping, the legend image, the GSI
// attribution, typed addresses <base><z>/<x>/<y>.<type> fetched by curl,
// keys nudged at tile borders, the walk listing, strict level bands and an
// extent test in drawing. Each tile set gives the rest.

#include "viewer/tiles/web_tile_layer.h"

struct GsiTileSet {
    int index;
    const char* name;
    int zoomOffset;
    int levelCount;
    const char* cacheFolder;
    char letter;
    const char* fileType;
    int minimumBytes;
    const char* defaultUrl;
    bool minScaleFollowsLevel;
    bool ownMeshShapeExport;
};

WebTileTraits GsiTileTraits(const GsiTileSet& own);
