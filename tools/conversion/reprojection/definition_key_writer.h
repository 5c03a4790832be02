#pragma once
// The image converter's key seam for Reprojector: the output's GeoTIFF keys
// from the target EPSG code (and its PROJ definition, when the picker gave
// one) through libgeotiff's EPSG tables. Codes the tables do not hold keep
// what the definition said.

#include "tools/conversion/image_conv.h"

#include <string>

namespace conversion {

class DefinitionKeyWriter : public GeoKeyWriter {
public:
    DefinitionKeyWriter(int code, std::string definition) : code_(code), definition_(std::move(definition)) {}
    bool WriteKeys(GTIF* gtif) override;

private:
    int code_;
    std::string definition_;
};

} // namespace conversion
