#pragma once
// The Bing Maps tiles for Japan as background layers: aerial photos
// (CBingPhoto, "Bing Map Japan Raster", 26), the road map (CBingVector,
// "Bing Map Japan Vector", 27; jpg tiles up to zoom 13, png above) and photos
// with labels (CBingHybrid, "Bing Map Japan Hybrid", 28). A tile is asked
// for by its quadkey from one of three tile servers chosen at random per
// tile. The servers are the profile values "Settings"/"BingTileServer0" to
// "BingTileServer2" (scheme and host up to a "/"), read when the layer is
// made; the map ini's URL is not used for requests.

#include "viewer/tiles/web_tile_layer.h"

#include <array>
#include <random>
#include <string>

class CBingTileLayer : public CWebTileLayer {
public:
    // The address of server 0, 1 or 2 as the profile gives it now.
    static std::string TileServer(int number);

    std::array<std::string, 3> Servers;

protected:
    CBingTileLayer(const WebTileTraits& traits, int level, const char* kind, const char* suffix);
    std::string MakeTileUrl(int column, int wrapped, int row) override;

private:
    std::string m_kind;
    std::string m_suffix;
    std::minstd_rand m_random;
};

class CBingPhoto : public CBingTileLayer {
public:
    explicit CBingPhoto(int level);
    static const WebTileTraits& MemberTraits();
};

class CBingVector : public CBingTileLayer {
public:
    explicit CBingVector(int level);
    static const WebTileTraits& MemberTraits();
};

class CBingHybrid : public CBingTileLayer {
public:
    explicit CBingHybrid(int level);
    static const WebTileTraits& MemberTraits();
};
