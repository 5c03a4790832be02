#pragma once
// CChinaVectorLayer: what the road maps of the Chinese services
// (CGaodeVector, CBaiduVector) share. Their traits are the world road-map
// ones without wrapping, with keys nudged at tile borders, the walk
// listing, the Mercator clamp, addresses of their own fetched by curl and
// CImageObj's mesh exports; the map is in GCJ-02 offset coordinates (the
// GCJ flag is 1) centred on Beijing, each level-scale entry its level's
// own scale. A tile is asked for by the query keys x, y and z after the
// URL base, from one of five servers named in the host, chosen per tile so
// that the tiles of a redraw spread over all five.

#include "viewer/tiles/services/world_vector_traits.h"

#include <random>
#include <string>

class CChinaVectorLayer : public CWebTileLayer {
protected:
    static WebTileTraits ServiceTraits(const WorldVectorService& own);

    CChinaVectorLayer(const WebTileTraits& traits, int level);

    // The URL base with `mark` in its host replaced by `prefix` and the
    // number of a server, 0 to 4.
    std::string ServerBase(const std::string& mark, const std::string& prefix);
    // "&x=<x>&y=<y>&z=<z>".
    static std::string TileQuery(int x, int y, int z);

private:
    std::minstd_rand m_random;
};
