#pragma once
// What the world road-map layers (COSMVector, CGaodeVector, CBaiduVector)
// share: zoom 4..18 over the whole Mercator world (lon -180..180, lat
// -85..85), png files under the letter V, the legend image, level bands
// closed above and no extent test in drawing. Each service gives its own
// name, cache folder, file-type rule, smallest file, address and
// attribution.

#include "viewer/tiles/web_tile_layer.h"

struct WorldVectorService {
    int index;
    const char* name;
    const char* cacheFolder;
    TileFileTypeRule fileTypeRule;
    int minimumBytes;
    const char* defaultUrl;
    const char* attribution;
};

// The open form: columns wrap round the world, keys round towards the
// world's edge, files are listed by key range, addresses are
// <base><z>/<x>/<y>.png with rotating server letters fetched by the
// system's downloads, the layer writes its own mesh Shape set, and the
// centre key and level scales keep to Japan's range.
WebTileTraits WorldVectorTraits(const WorldVectorService& own);
