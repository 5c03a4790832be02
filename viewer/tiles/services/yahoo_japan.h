#pragma once
// The Yahoo Japan map service's tiles as background layers: photos
// (CYahooPhoto, "Yahoo Map Japan Raster", 20), the map (CYahooVector,
// "Yahoo Map Japan Vector", 21) and photos with labels (CYahooHybrid,
// "Yahoo Map Japan Hybrid", 22). The service numbers its rows northwards
// from the equator (row -1 is the first south of it) and is asked for the
// zoom one above the pyramid's, by the query keys x, y and z.
//
// The addresses before the service's paths are the profile values
// "Settings"/"YahooPhotoServer" (photos and hybrid) and
// "Settings"/"YahooMapServer" (the map), read when the layer is made; they
// have no built-in value, and while one is unset its tiles are not asked
// for. The map ini's URL replaces the map's and the hybrid's address, not
// the photos'.

#include "viewer/tiles/web_tile_layer.h"

#include <string>

class CYahooJapanLayer : public CWebTileLayer {
public:
    void SetLevel(int level) override;
    // Takes "column_row" and the map's "column_row_zoom" alike.
    BOOL SelectMesh(const std::string& key) override;

    static std::string PhotoServer();
    static std::string MapServer();

protected:
    CYahooJapanLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl, bool keepDefaultUrl);
    std::string MakeTileUrl(int column, int wrapped, int row) override;
    void LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const override;

private:
    std::string m_defaultUrl;
    bool m_keepDefaultUrl;
};

class CYahooPhoto : public CYahooJapanLayer {
public:
    explicit CYahooPhoto(int level);
    static const WebTileTraits& MemberTraits();
};

class CYahooVector : public CYahooJapanLayer {
public:
    explicit CYahooVector(int level);
    static const WebTileTraits& MemberTraits();

    // The key with its column wrapped round the world, its row kept in the
    // pyramid, and "_" and the server zoom after them (7275_869_14).
    std::string GetMeshKeyAt(double x, double y) override;
};

class CYahooHybrid : public CYahooJapanLayer {
public:
    explicit CYahooHybrid(int level);
    static const WebTileTraits& MemberTraits();
};
