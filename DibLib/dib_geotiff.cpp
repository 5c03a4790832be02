// The GeoTIFF definition that Sheetwarp writes with its images: Japanese
// geographic, plane rectangular and UTM systems on the Tokyo datum, JGD2000
// and WGS 84.
#include "DibLib/dib_stream.h"

namespace {

struct ZoneOrigin {
    double latitude;
    double longitude;
};

// Origins of the 19 Japan plane rectangular zones, decimal degrees.
constexpr ZoneOrigin kPlaneZones[19] = {
    {33, 129.5},      {33, 131.0},      {36, 132 + 10 / 60.0}, {33, 133.5},
    {36, 134 + 20 / 60.0}, {36, 136.0}, {36, 137 + 10 / 60.0}, {36, 138.5},
    {36, 139 + 50 / 60.0}, {40, 140 + 50 / 60.0}, {44, 140.25}, {44, 142.25},
    {44, 144.25},     {26, 142.0},      {26, 127.5},      {26, 124.0},
    {26, 131.0},      {20, 136.0},      {26, 154.0},
};

constexpr short kModelProjected = 1;
constexpr short kModelGeographic = 2;
constexpr short kTransverseMercator = 1;
constexpr int kUtmNorth = -9001;

// Writes only the semi-major axis; the semi-minor one is set by the geographic branch of
// SetGeoTiffCrsKeys.
void SetEllipsoid(GTIFDefn& d, int gcs)
{
    d.GCS = static_cast<short>(gcs);
    if (gcs == 4612) {
        d.Datum = 6612;
        d.Ellipsoid = 7019;
        d.SemiMajor = 6378137.0;
    } else if (gcs == 4301) {
        d.Datum = 6301;
        d.Ellipsoid = 7004;
        // For geographic output the caller replaces this rounded axis with 6377397.155.
        d.SemiMajor = 6377397.16;
    } else {
        d.Datum = 6326;
        d.Ellipsoid = 7030;
        d.SemiMajor = 6378137.0;
    }
}

// Slots 2 and 3 of ProjParm are not written and keep what they held.
void SetTransverseMercator(GTIFDefn& d, double latitude, double longitude, double scale,
                           double falseEasting)
{
    d.CTProjection = kTransverseMercator;
    d.nParms = 6;
    d.ProjParm[0] = latitude;
    d.ProjParm[1] = longitude;
    d.ProjParm[4] = scale;
    d.ProjParm[5] = falseEasting;
    d.ProjParm[6] = 0;
}

} // namespace

// Edits m_geoDefn in place, so fields that the chosen branch does not set keep their values from
// an earlier call. The result is TRUE even when no branch matches the codes.
BOOL DibStream::SetGeoTiffCrsKeys(int crsType, int g, int zone, int meridian)
{
    GTIFDefn& d = m_geoDefn;
    d.UOMLength = 9001;
    d.UOMAngle = 9102;
    d.PM = 8901;
    // A non-zero meridian wins over the zone: 135 gives 315 / 6 + 1 = 53. Otherwise the zone gives
    // the meridian: 6 * 53 - 183 = 135. Zero counts as not given for both.
    if (meridian != 0) {
        zone = (meridian + 180) / 6 + 1;
    } else if (zone != 0) {
        meridian = 6 * zone - 183;
    }

    if (crsType == 1) {
        d.Model = kModelGeographic;
        if (g == 4301 || g == 4326 || g == 4612) {
            d.PCS = static_cast<short>(g);
            SetEllipsoid(d, g);
            if (g == 4301) {
                d.SemiMajor = 6377397.155;
                d.SemiMinor = 6356078.96;
            } else if (g == 4326) {
                d.SemiMinor = 6356752.314245;
            } else {
                d.SemiMinor = 6356752.31414;
            }
        }
    } else if (crsType == 2) {
        d.Model = kModelProjected;
        // Here the zone is a plane rectangular one, so the meridian must be passed as 0; otherwise
        // the step above has replaced the zone.
        if ((g == 4612 || g == 4301) && zone >= 1 && zone <= 19) {
            SetEllipsoid(d, g);
            // Zone 9 gives 2451 for 4612 and 30169 for 4301, with projection code 17809 and the
            // origin at index 8 of the table.
            d.PCS = static_cast<short>(g == 4612 ? 2442 + zone : 30160 + zone);
            d.ProjCode = static_cast<short>(17800 + zone);
            SetTransverseMercator(d, kPlaneZones[zone - 1].latitude, kPlaneZones[zone - 1].longitude,
                                  0.9999, 0);
        }
    } else if (crsType == 3) {
        d.Model = kModelProjected;
        if (g == 4612 || g == 4301 || g == 4326) {
            d.MapSys = kUtmNorth;
            d.Zone = zone;
            d.ProjCode = static_cast<short>(16000 + zone);
            SetTransverseMercator(d, 0, meridian, 0.9996, 500000);
            SetEllipsoid(d, g);
            // The codes run on from a base per datum: zone 53 gives 3099 for 4612, 3094 for 4301
            // and 32653 for 4326.
            const int base = g == 4612 ? 3046 : g == 4301 ? 3041 : 32600;
            d.PCS = static_cast<short>(base + zone);
        }
    }
    return TRUE;
}
