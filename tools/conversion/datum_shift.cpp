/*
 * Shifts positions between the Bessel and GRS80 datums, given as degrees or as plane coordinates
 * of a zone. The fallback functions try the shift of grid_shift.h first and use three fixed
 * geocentric offsets where it has no value; they then return false although the outputs are
 * filled. The plane functions all go through ShiftPlane. Nothing is kept between calls.
 */
#include "tools/conversion/datum_shift.h"

#include "tools/conversion/grid_shift.h"

#include <cmath>

namespace conversion {
namespace {

// Geocentric offsets, added on the way from Bessel to GRS80 and subtracted on the way back. They
// are in the unit of the ellipsoid's axis.
constexpr double kTokyoToJgd2000X = -146.414;
constexpr double kTokyoToJgd2000Y = 507.337;
constexpr double kTokyoToJgd2000Z = 680.507;

using LatLonShift = bool (*)(double, double, double&, double&);

// Plane -> latitude/longitude -> shift -> plane. The shift's outputs are
// written only when it reports a value unless alwaysWrites is set.
bool ShiftPlane(double x, double y, int zone, EllipsoidKind from, EllipsoidKind to,
                LatLonShift shift, bool alwaysWrites, double& x2, double& y2)
{
    double lat = 0.0;
    double lon = 0.0;
    if (!PlaneToLatLon(x, y, zone, from, lat, lon))
        return false;
    double lat2 = lat;
    double lon2 = lon;
    const bool grid = shift(lat, lon, lat2, lon2);
    if (!grid && !alwaysWrites)
        return false;
    // Local results keep x2 and y2 untouched when the conversion back to the plane fails.
    double outX = 0.0;
    double outY = 0.0;
    if (!LatLonToPlane(lat2, lon2, zone, to, outX, outY))
        return false;
    x2 = outX;
    y2 = outY;
    // With alwaysWrites set, false can come with x2 and y2 filled from the fallback. The earlier
    // returns of false leave them as they were.
    return grid;
}

} // namespace

// Angles are in radians. n is the radius of curvature in the prime vertical; at phi, lambda and h
// of 0 it equals the axis a, and the result is (a, 0, 0).
void GeodeticToGeocentric(double phi, double lambda, double h, const Ellipsoid& ellipsoid,
                          double& x, double& y, double& z)
{
    const double sinPhi = std::sin(phi);
    const double n = ellipsoid.a / std::sqrt(1.0 - ellipsoid.e2 * sinPhi * sinPhi);
    x = (n + h) * std::cos(phi) * std::cos(lambda);
    y = (n + h) * std::cos(phi) * std::sin(lambda);
    z = (n * (1.0 - ellipsoid.e2) + h) * sinPhi;
}

// A closed formula without iteration: u is an auxiliary latitude from which phi follows directly.
// On the polar axis p is 0 and the outputs are not written, so callers give them a value
// beforehand.
void GeocentricToGeodetic(double x, double y, double z, const Ellipsoid& ellipsoid, double& phi,
                          double& lambda, double& h)
{
    const double p = std::sqrt(x * x + y * y);
    if (p == 0)
        return;
    const double a = ellipsoid.a;
    const double f = ellipsoid.f;
    const double e2 = ellipsoid.e2;
    // atan covers only half the circle, so half a turn is added for negative x and the result
    // brought back below pi. For x = -1 and y = -1 this gives 0.785, then 3.927, then -2.356,
    // which is 135 degrees west.
    double lam = x == 0 ? 1.5707963267949 : std::atan(y / x);
    if (x < 0)
        lam += 3.14159265358979;
    if (lam > 3.14159265358979)
        lam -= 6.28318530717959;
    const double r = std::sqrt(z * z + p * p);
    const double u = std::atan((z / p) * ((1 - f) + e2 * a / r));
    const double sinU = std::sin(u);
    const double cosU = std::cos(u);
    const double ph = std::atan(((1 - f) * z + e2 * a * sinU * sinU * sinU) /
                                ((1 - f) * (p - e2 * a * cosU * cosU * cosU)));
    const double sinPh = std::sin(ph);
    phi = ph;
    lambda = lam;
    h = p * std::cos(ph) + z * sinPh - a * std::sqrt(1 - e2 * sinPh * sinPh);
}

// Takes the point at height 0 on the Bessel ellipsoid and drops the height that results on GRS80.
bool ThreeParameterShiftForward(double lat, double lon, double& lat2, double& lon2)
{
    const Ellipsoid& bessel = *GetEllipsoid(EllipsoidKind::Bessel);
    const Ellipsoid& grs80 = *GetEllipsoid(EllipsoidKind::Grs80);
    double phi = lat * kDegToRad;
    double lambda = lon * kDegToRad;
    double x = 0.0, y = 0.0, z = 0.0, h = 0.0;
    GeodeticToGeocentric(phi, lambda, 0.0, bessel, x, y, z);
    GeocentricToGeodetic(x + kTokyoToJgd2000X, y + kTokyoToJgd2000Y, z + kTokyoToJgd2000Z, grs80,
                         phi, lambda, h);
    lat2 = phi * kRadToDeg;
    lon2 = lambda * kRadToDeg;
    return true;
}

// Undoes the forward shift, which starts at height 0 on Bessel, so the result here has to land at
// that height. The first pass only measures the miss: if it ends 30 above the surface, the second
// starts at -30.
bool ThreeParameterShiftInverse(double lat, double lon, double& lat2, double& lon2)
{
    const Ellipsoid& bessel = *GetEllipsoid(EllipsoidKind::Bessel);
    const Ellipsoid& grs80 = *GetEllipsoid(EllipsoidKind::Grs80);
    const double phiIn = lat * kDegToRad;
    const double lambdaIn = lon * kDegToRad;
    double x = 0.0, y = 0.0, z = 0.0;
    double phi = phiIn, lambda = lambdaIn, h1 = 0.0;
    GeodeticToGeocentric(phiIn, lambdaIn, 0.0, grs80, x, y, z);
    GeocentricToGeodetic(x - kTokyoToJgd2000X, y - kTokyoToJgd2000Y, z - kTokyoToJgd2000Z, bessel,
                         phi, lambda, h1);
    // Start again at the height that lands the result on the Bessel surface.
    double h = 0.0;
    phi = phiIn;
    lambda = lambdaIn;
    GeodeticToGeocentric(phiIn, lambdaIn, -h1, grs80, x, y, z);
    GeocentricToGeodetic(x - kTokyoToJgd2000X, y - kTokyoToJgd2000Y, z - kTokyoToJgd2000Z, bessel,
                         phi, lambda, h);
    lat2 = phi * kRadToDeg;
    lon2 = lambda * kRadToDeg;
    return true;
}

// The return value tells the source of the result: true for the grid, false for the three
// parameters. The outputs are filled in both cases.
bool ShiftDatumForwardWithFallback(double lat, double lon, double& lat2, double& lon2)
{
    if (ShiftDatumForward(lat, lon, lat2, lon2))
        return true;
    ThreeParameterShiftForward(lat, lon, lat2, lon2);
    return false;
}

bool ShiftDatumInverseWithFallback(double lat, double lon, double& lat2, double& lon2)
{
    if (ShiftDatumInverse(lat, lon, lat2, lon2))
        return true;
    ThreeParameterShiftInverse(lat, lon, lat2, lon2);
    return false;
}

// alwaysWrites is true because the fallback's false still comes with a usable position.
bool ShiftPlaneForwardWithFallback(double x, double y, int zone, double& x2, double& y2)
{
    return ShiftPlane(x, y, zone, EllipsoidKind::Bessel, EllipsoidKind::Grs80,
                      ShiftDatumForwardWithFallback, true, x2, y2);
}

bool ShiftPlaneInverseWithFallback(double x, double y, int zone, double& x2, double& y2)
{
    return ShiftPlane(x, y, zone, EllipsoidKind::Grs80, EllipsoidKind::Bessel,
                      ShiftDatumInverseWithFallback, true, x2, y2);
}

// Both plane conversions use GRS80, unlike the fallback pair, so only the grid moves the point.
// Where the grid has no value, x2 and y2 stay unchanged.
bool ShiftPlaneForward(double x, double y, int zone, double& x2, double& y2)
{
    return ShiftPlane(x, y, zone, EllipsoidKind::Grs80, EllipsoidKind::Grs80, ShiftDatumForward,
                      false, x2, y2);
}

bool ShiftPlaneInverse(double x, double y, int zone, double& x2, double& y2)
{
    return ShiftPlane(x, y, zone, EllipsoidKind::Grs80, EllipsoidKind::Grs80, ShiftDatumInverse,
                      false, x2, y2);
}

} // namespace conversion
