/*
 * Turns an EPSG code into a libgeotiff definition and writes that definition as GeoTIFF keys. The
 * code picks a datum record and, for projected systems, a zone found by subtracting a fixed offset
 * from the code. The helpers fill the definition in layers, datum first and projection after, and
 * later steps override earlier ones. The key writer then takes its values from the filled
 * definition, not from the code, so the filling has to come first.
 */
#include "tools/raster/geotiff_epsg_keys.h"

#include "tools/conversion/plane_rectangular.h"

#include <geokeys.h>
#include <geovalues.h>

namespace raster {

namespace {

// One datum with its ellipsoid, axes in metres. JGD2011 and JGD2000 share ellipsoid 7019 and
// differ in the datum code.
struct Geographic {
    int code;
    int datum;
    int ellipsoid;
    double semiMajor;
    double semiMinor; // 0: the record keeps its own
};

// The projected rows repeat the Tokyo semi-major axis as 6377397.16, as the
// files these tools have always written carry it.
constexpr Geographic kJgd2011{6668, 1128, 7019, 6378137.0, 6356752.31414};
constexpr Geographic kJgd2000{4612, 6612, 7019, 6378137.0, 6356752.31414};
constexpr Geographic kTokyo{4301, 6301, 7004, 6377397.155, 6356078.96};
constexpr Geographic kWgs84{4326, 6326, 7030, 6378137.0, 6356752.314245};

// A projected definition keeps the SemiMinor it had, and its PCS is left for the projection step.
// A geographic one gets PCS 0, so no projected code lingers in a reused record.
void SetGeographic(GTIFDefn* defn, const Geographic& g, bool projected)
{
    defn->Model = projected ? ModelTypeProjected : ModelTypeGeographic;
    defn->GCS = static_cast<short>(g.code);
    defn->Datum = static_cast<short>(g.datum);
    defn->Ellipsoid = static_cast<short>(g.ellipsoid);
    defn->SemiMajor = g.semiMajor;
    if (!projected && g.semiMinor > 0)
        defn->SemiMinor = g.semiMinor;
    if (!projected)
        defn->PCS = 0;
}

// Angles are in degrees, lengths in metres. The slots follow libgeotiff's order for this
// projection: 0 and 1 origin, 4 scale, 5 and 6 false easting and northing; 2 and 3 are unused and
// stay zero.
void SetTransverseMercator(GTIFDefn* defn, int code, int projection, double lat0, double lon0,
                           double scale, double falseEasting)
{
    // The highest code handled, 32660, still fits a signed short.
    defn->PCS = static_cast<short>(code);
    defn->ProjCode = static_cast<short>(projection);
    defn->CTProjection = CT_TransverseMercator;
    defn->nParms = 7;
    for (double& p : defn->ProjParm)
        p = 0.0;
    defn->ProjParm[0] = lat0;
    defn->ProjParm[1] = lon0;
    defn->ProjParm[4] = scale;
    defn->ProjParm[5] = falseEasting;
    defn->ProjParm[6] = 0.0;
    defn->ProjParmId[0] = ProjNatOriginLatGeoKey;
    defn->ProjParmId[1] = ProjNatOriginLongGeoKey;
    defn->ProjParmId[4] = ProjScaleAtNatOriginGeoKey;
    defn->ProjParmId[5] = ProjFalseEastingGeoKey;
    defn->ProjParmId[6] = ProjFalseNorthingGeoKey;
}

// The axis is set after SetGeographic, which would otherwise put the record's own value back. Code
// 2451 is zone 9, with projection code 17809.
void SetPlaneZone(GTIFDefn* defn, const Geographic& g, double semiMajor, int code, int zone)
{
    SetGeographic(defn, g, true);
    defn->SemiMajor = semiMajor;
    double lat0 = 0, lon0 = 0;
    conversion::GetPlaneZoneOrigin(zone, lat0, lon0);
    SetTransverseMercator(defn, code, 17800 + zone, lat0, lon0, 0.9999, 0.0);
}

// The central meridian follows from the zone: 54 gives 6 * 54 - 183 = 141 degrees east. The false
// northing stays zero, so this serves northern zones only.
void SetUtmZone(GTIFDefn* defn, const Geographic& g, double semiMajor, int code, int zone)
{
    SetGeographic(defn, g, true);
    defn->SemiMajor = semiMajor;
    SetTransverseMercator(defn, code, 16000 + zone, 0.0, 6.0 * zone - 183.0, 0.9996, 500000.0);
    defn->MapSys = MapSys_UTM_North;
    defn->Zone = zone;
}

// Goes by the geographic system, so a projected file is cited by its datum alone. With nullptr the
// citation key is left out.
const char* Citation(int gcs)
{
    switch (gcs) {
    case 6668: return "JGD2011";
    case 4612: return "JGD2000";
    case 4301: return "TOKYO";
    case 4326: return "WGS84";
    default: return nullptr;
    }
}

} // namespace

// True when the code is known. Units and prime meridian are set before the lookup, so they change
// even when the result is false.
bool FillGeoTiffDefinitionFromEpsg(GTIFDefn* defn, int code, EpsgKeyTable table)
{
    defn->UOMLength = Linear_Meter;
    defn->UOMAngle = Angular_Degree;
    defn->PM = PM_Greenwich;
    switch (code) {
    case 6668: SetGeographic(defn, kJgd2011, false); return true;
    case 4612: SetGeographic(defn, kJgd2000, false); return true;
    case 4301: SetGeographic(defn, kTokyo, false); return true;
    case 4326: SetGeographic(defn, kWgs84, false); return true;
    default: break;
    }
    // The 19 plane zones; 2443 is zone 1 and 2461 zone 19. The next two ranges work alike for the
    // other datums.
    if (code >= 2443 && code <= 2461) {
        SetPlaneZone(defn, kJgd2000, 6378137.0, code, code - 2442);
        return true;
    }
    if (code >= 30161 && code <= 30179) {
        SetPlaneZone(defn, kTokyo, 6377397.16, code, code - 30160);
        return true;
    }
    if (code >= 6669 && code <= 6687) {
        SetPlaneZone(defn, kJgd2011, 6378137.0, code, code - 6668);
        return true;
    }
    // UTM zones 51 to 55. The Tokyo codes of the same zones lie five lower: 3100 and 3095 are both
    // zone 54.
    if (code >= 3097 && code <= 3101) {
        SetUtmZone(defn, kJgd2000, 6378137.0, code, code - 3046);
        return true;
    }
    if (code >= 3092 && code <= 3096) {
        SetUtmZone(defn, kTokyo, 6377397.16, code, code - 3041);
        return true;
    }
    if (code >= 32601 && code <= 32660) {
        SetUtmZone(defn, kWgs84, 6378137.0, code, code - 32600);
        return true;
    }
    // Known only to the full table; with another table the code falls through to false.
    if (code == 3857 && table == EpsgKeyTable::Full) {
        SetGeographic(defn, kWgs84, true);
        defn->SemiMinor = 6356752.314245179;
        SetTransverseMercator(defn, 3857, 3856, 0.0, 0.0, 1.0, 0.0);
        // Has to follow SetTransverseMercator, which fills the parameters but also sets its own
        // projection type.
        defn->CTProjection = CT_Mercator;
        return true;
    }
    return false;
}

int SetGeoTiffDefinitionFromEpsg(GTIFDefn* defn, GTIF* gtif, int code, EpsgKeyTable table)
{
    FillGeoTiffDefinitionFromEpsg(defn, code, table);
    const bool projected = defn->Model == ModelTypeProjected;
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->Model));
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    // The count 0 is fine for text, as libgeotiff takes the length from the string.
    if (const char* citation = Citation(defn->GCS))
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, citation);
    GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->GCS));
    GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
    GTIFKeySet(gtif, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->Datum));
    GTIFKeySet(gtif, GeogEllipsoidGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->Ellipsoid));
    GTIFKeySet(gtif, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, defn->SemiMajor);
    // A geographic file carries none of these keys.
    if (projected) {
        GTIFKeySet(gtif, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->PCS));
        GTIFKeySet(gtif, ProjectionGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->ProjCode));
        GTIFKeySet(gtif, ProjCoordTransGeoKey, TYPE_SHORT, 1, static_cast<int>(defn->CTProjection));
        if (defn->nParms > 5) {
            GTIFKeySet(gtif, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, defn->ProjParm[0]);
            GTIFKeySet(gtif, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, defn->ProjParm[1]);
            GTIFKeySet(gtif, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, defn->ProjParm[4]);
            GTIFKeySet(gtif, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, defn->ProjParm[5]);
            GTIFKeySet(gtif, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, defn->ProjParm[6]);
        }
    }
    // Until here the keys exist only in the GTIF object; this call hands them to the TIFF as tags.
    GTIFWriteKeys(gtif);
    return 1;
}

bool EpsgKeyWriter::WriteKeys(GTIF* gtif)
{
    // Zeroed because most projected codes leave SemiMinor unset.
    GTIFDefn defn{};
    return SetGeoTiffDefinitionFromEpsg(&defn, gtif, code_, table_) == 1;
}

} // namespace raster
