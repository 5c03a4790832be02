/*
 * Measures distance, area and direction for the map canvas. The geodesic area and azimuth build
 * their ellipsoid through one helper and leave the solving to GeographicLib, while the Hubeny
 * distance is a closed formula that uses the axis it is given, without the GRS80 fallback. The
 * plane azimuth needs no ellipsoid at all.
 */
#include "viewer/canvas/geodesy.h"

#include <geodesic.h>

#include <cmath>

namespace {

// The value of pi that stored distances were computed with.
constexpr double kPi = 3.14159265358979;
constexpr double kDegrees = 180.0 / 3.141592653589793;

constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80InvF = 298.257222101;

// The ellipsoid of the map; GRS80 for a map without one.
geod_geodesic Geodesic(double a, double invf)
{
    // Written as a negation so that NaN falls back too; the caller's flattening is then replaced
    // along with the axis.
    if (!(a > 0)) {
        a = kGrs80A;
        invf = kGrs80InvF;
    }
    geod_geodesic geodesic;
    // The library takes the flattening itself, and 0 makes a sphere.
    geod_init(&geodesic, a, invf > 0 ? 1.0 / invf : 0.0);
    return geodesic;
}

} // namespace

BOOL HubenyDistance(double lat1, double lon1, double lat2, double lon2, double a, double invf, double* d)
{
    const double phi1 = lat1 * kPi / 180.0;
    const double phi2 = lat2 * kPi / 180.0;
    const double lambda1 = lon1 * kPi / 180.0;
    const double lambda2 = lon2 * kPi / 180.0;
    // Squared eccentricity, 2f - f² with f = 1 / invf; about 0.00669 for GRS80.
    const double e2 = invf < 0 ? 0.0 : (2.0 * invf - 1.0) / invf / invf;
    const double mu = (phi1 + phi2) * 0.5;
    const double sinMu = std::sin(mu);
    const double w2 = 1.0 - e2 * sinMu * sinMu;
    const double n = a / std::sqrt(w2);
    // Radius of curvature along the meridian at the mean latitude; n is the one across it.
    const double m = a * (1.0 - e2) / std::sqrt(w2 * w2 * w2);
    const double dx = n * std::cos(mu) * std::fabs(lambda2 - lambda1);
    const double dy = m * std::fabs(phi1 - phi2);
    *d = std::sqrt(dx * dx + dy * dy);
    return TRUE;
}

double GeodesicPolygonArea(const std::vector<LonLat>& ring, double a, double invf, double* ringPerimeter)
{
    // The perimeter output is left untouched here.
    if (ring.size() < 3)
        return 0.0;
    geod_geodesic geodesic = Geodesic(a, invf);
    std::vector<double> lats;
    std::vector<double> lons;
    lats.reserve(ring.size());
    lons.reserve(ring.size());
    for (const LonLat& point : ring) {
        lats.push_back(point.lat);
        lons.push_back(point.lon);
    }
    double area = 0.0;
    double perimeter = 0.0;
    geod_polygonarea(&geodesic, lats.data(), lons.data(), static_cast<int>(ring.size()), &area, &perimeter);
    if (ringPerimeter)
        *ringPerimeter = perimeter;
    return area;
}

double GeodesicAzimuth(const LonLat& from, const LonLat& to, double a, double invf)
{
    if (from.lon == to.lon && from.lat == to.lat)
        return 0.0;
    geod_geodesic geodesic = Geodesic(a, invf);
    double distance = 0.0;
    double azimuth = 0.0;
    double arrival = 0.0;
    geod_inverse(&geodesic, from.lat, from.lon, to.lat, to.lon, &distance, &azimuth, &arrival);
    // The library answers from -180 to 180, so due west, -90, becomes 270.
    return azimuth < 0 ? azimuth + 360.0 : azimuth;
}

double PlaneAzimuth(double dlon, double dlat)
{
    // The axes are settled first, so no quotient below divides by zero.
    if (dlon == 0)
        return dlat >= 0 ? 0.0 : 180.0;
    if (dlat == 0)
        return dlon > 0 ? 90.0 : 270.0;
    if (dlon > 0 && dlat > 0)
        return std::atan(dlon / dlat) * kDegrees;
    // A step of 1, -1 gives 90 + 45 = 135.
    if (dlon > 0)
        return 90.0 + std::atan(dlat / -dlon) * kDegrees;
    if (dlat < 0)
        return 180.0 + std::atan(dlon / dlat) * kDegrees;
    return 270.0 + std::atan(dlat / -dlon) * kDegrees;
}
