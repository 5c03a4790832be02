/*
 * Fills one libgeotiff definition from the EPSG code and the optional PROJ text, then copies its
 * fields into the GeoTIFF key set. The geographic keys come first; those for linear unit, code and
 * projection follow when the completed model is a projected one. WriteKeys sets keys on the handle
 * it is given and leaves writing them to the file to its caller.
 */
#include "tools/conversion/reprojection/definition_key_writer.h"

#include "platform/formats/geotiff_defn.h"

#include <geokeys.h>
#include <geovalues.h>

namespace conversion {

bool DefinitionKeyWriter::WriteKeys(GTIF* gtif)
{
    GTIFDefn defn{};
    CompleteGeoTiffDefn(&defn, code_, definition_.empty() ? nullptr : definition_.c_str());
    const bool projected = defn.Model == ModelTypeProjected;
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.Model));
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    // The citation names the datum for these two codes; other systems go without one.
    if (defn.GCS == 4612)
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "JGD2000");
    else if (defn.GCS == 4301)
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "TOKYO");
    GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.GCS));
    GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.UOMAngle));
    GTIFKeySet(gtif, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.Datum));
    GTIFKeySet(gtif, GeogEllipsoidGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.Ellipsoid));
    GTIFKeySet(gtif, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, defn.SemiMajor);
    if (projected) {
        GTIFKeySet(gtif, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.UOMLength));
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.PCS));
        GTIFKeySet(gtif, ProjectionGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.ProjCode));
        GTIFKeySet(gtif, ProjCoordTransGeoKey, TYPE_SHORT, 1, static_cast<int>(defn.CTProjection));
        // Slots 0, 1, 4, 5 and 6 are read as latitude and longitude of origin, scale, false
        // easting and northing, so a definition with five parameters or fewer gets none of these
        // keys.
        if (defn.nParms > 5) {
            GTIFKeySet(gtif, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[0]);
            GTIFKeySet(gtif, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[1]);
            GTIFKeySet(gtif, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[4]);
            GTIFKeySet(gtif, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[5]);
            GTIFKeySet(gtif, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, defn.ProjParm[6]);
        }
    }
    return true;
}

} // namespace conversion
