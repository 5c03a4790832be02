#pragma once
// World map tiles of the Yahoo Japan map service as background layers:
// photos (CYahooWorldRaster, "Yahoo Map World Raster", 23), the map
// (CYahooWorldVector, "Yahoo Map World Vector", 24) and photos with labels
// (CYahooWorldHybrid, "Yahoo Map World Hybrid", 25). Six levels jump
// between fixed zooms, each with its own minimum view scale, which the
// layer's MinScale follows; the view's zoom never moves the level.
//
// The photo and hybrid tiles are asked for over https from one of three
// numbered servers: "https://", the server digit 1..3 (at random per tile),
// then the profile value "Settings"/"YahooWorldServer" (the rest of the host
// name and the path up to the zoom, ending with "/"), with the access token
// and the application id ("Settings"/"YahooWorldToken",
// "Settings"/"YahooWorldAppId") in the query. None of the three has a
// built-in value; while one is unset no photo tile is asked for and the
// status bar says so. The token and the id live in the settings only: the
// work file and the map ini never hold them. The map tiles come from
// "Settings"/"YahooMapServer" as the Yahoo Japan map does, without either.
// The map ini's URL replaces the address after the server digit (photos) or
// the map's address.

#include "viewer/tiles/web_tile_layer.h"

#include <random>
#include <string>

class CYahooWorldLayer : public CWebTileLayer {
public:
    int Draw(CDrawCtrl* view) override;
    // The address the tile is asked for by; empty while the service is not
    // set up.
    std::string RequestUrl(int column, int row);

    static std::string WorldServer();

protected:
    CYahooWorldLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl, bool pathForm);
    std::string MakeTileUrl(int column, int wrapped, int row) override;

private:
    bool m_pathForm;
    bool m_notSetUp = false;
    std::minstd_rand m_random;
};

class CYahooWorldRaster : public CYahooWorldLayer {
public:
    explicit CYahooWorldRaster(int level);
    static const WebTileTraits& MemberTraits();
};

class CYahooWorldVector : public CYahooWorldLayer {
public:
    explicit CYahooWorldVector(int level);
    static const WebTileTraits& MemberTraits();
};

class CYahooWorldHybrid : public CYahooWorldLayer {
public:
    explicit CYahooWorldHybrid(int level);
    static const WebTileTraits& MemberTraits();
};
