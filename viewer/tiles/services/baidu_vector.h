#pragma once
// The road map of the Baidu service of China as a background layer
// (CBaiduVector, "Baidu Map Vector", 33). The service numbers its tiles
// from longitude 0 and the equator, columns eastwards and rows northwards,
// in squares of 2^(25 - zoom) metres of the layer's Mercator coordinates,
// and is asked for zoom + 1, with "M" for a minus sign, from servers 0 to 4
// named in the host. Only the tiles between lon -150, lat -35 and lon 150,
// lat 74 exist; the view does not wrap. The service numbers its tiles in
// its own Mercator plane of BD-09 degrees (GCJ-02 offset once more), so
// keys and tile corners go through that plane: the view stays in GCJ-02
// (the GCJ flag is 1) and GPS positions line up with the streets.

#include "viewer/tiles/services/china_vector_layer.h"

#include <string>

class CBaiduVector : public CChinaVectorLayer {
public:
    explicit CBaiduVector(int level);
    static const WebTileTraits& MemberTraits();

    // Column and row of the tile that holds the point (degrees) at the
    // server zoom; FALSE when the point cannot be projected.
    BOOL TileIndex(double lon, double lat, int serverZoom, int* column, int* row) const;

protected:
    std::string MakeTileUrl(int column, int wrapped, int row) override;
    void LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const override;
    BOOL LonLatToTilePlane(double* x, double* y) const override;
    void WorldToTilePlane(double* x, double* y) const override;
    void TilePlaneToWorld(double* x, double* y) const override;
};
