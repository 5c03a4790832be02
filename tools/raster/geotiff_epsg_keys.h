#pragma once
// The GeoTIFF keys of the EPSG codes the tools write: the Japanese and WGS 84
// geographic systems, the Japan plane rectangular zones on the Tokyo datum,
// JGD2000 and JGD2011, the UTM zones on the Tokyo datum, JGD2000 and WGS 84,
// and Web Mercator. A code the table does not hold leaves the record as it
// was (a source's own definition, say) and the keys are written from it.

#include "tools/conversion/image_conv.h"

#include <geo_normalize.h>
#include <geotiff.h>

namespace raster {

enum class EpsgKeyTable {
    Full,           // every code, Web Mercator (3857) included
    WithoutMercator // the datum tools' table: 3857 is not theirs
};

// Fills `defn` for `code` when the table knows it (units metre and degree and
// the Greenwich meridian for every code), sets the keys from the record on
// `gtif` and writes them. Always 1.
int SetGeoTiffDefinitionFromEpsg(GTIFDefn* defn, GTIF* gtif, int code,
                                 EpsgKeyTable table = EpsgKeyTable::Full);

// Only the record step; true when the table knows the code.
bool FillGeoTiffDefinitionFromEpsg(GTIFDefn* defn, int code, EpsgKeyTable table = EpsgKeyTable::Full);

// The image converter's key seam for an output EPSG code.
class EpsgKeyWriter : public conversion::GeoKeyWriter {
public:
    EpsgKeyWriter(int code, EpsgKeyTable table) : code_(code), table_(table) {}
    bool WriteKeys(GTIF* gtif) override;

private:
    int code_;
    EpsgKeyTable table_;
};

} // namespace raster
