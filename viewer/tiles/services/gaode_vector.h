#pragma once
// The road map of the Gaode service of China as a background layer
// (CGaodeVector, "Gaode Map Vector", 32): Web Mercator tiles asked for by
// the query keys x, y and z after the URL base, spread over servers 00 to
// 04 named in the host. The tiles are drawn in GCJ-02 offset coordinates,
// so the layer's GCJ flag is 1 and GPS positions drawn over it are shifted
// (Wgs84ToGcj02).

#include "viewer/tiles/services/china_vector_layer.h"

#include <string>

class CGaodeVector : public CChinaVectorLayer {
public:
    explicit CGaodeVector(int level);
    static const WebTileTraits& MemberTraits();

protected:
    std::string MakeTileUrl(int column, int wrapped, int row) override;
};
