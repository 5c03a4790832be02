#pragma once
// The two ellipsoids of the Japanese datums and the Japan plane rectangular
// coordinate system: 19 transverse Mercator zones with scale factor 0.9999,
// computed by the Gauss-Krueger series of the Japanese survey formulas.
//
// Plane coordinates follow the Japanese convention: X is the northing and Y
// the easting, in metres from the zone origin, X before Y. Angles at the
// interfaces are decimal degrees, latitude first. The projections fail
// (false, outputs untouched) for an unknown ellipsoid kind or a zone outside
// 1 to 19; nothing here keeps state, so any thread may call it.

namespace conversion {

// The fixed conversion factors of the survey formulas, used throughout in
// place of the exact pi / 180 and 180 / pi.
inline constexpr double kDegToRad = 0.0174532925199433;
inline constexpr double kRadToDeg = 57.2957795130823;

enum class EllipsoidKind {
    Bessel = 1, // Bessel 1841, the Tokyo datum
    Grs80 = 2,  // GRS80, JGD2000 and JGD2011
};

struct Ellipsoid {
    double a;                // semi-major axis, metres
    double inverseFlattening;
    double f;                // flattening
    double e2;               // first eccentricity squared, 2f - f * f
};

// The ellipsoid of a kind, or nullptr for any other value.
const Ellipsoid* GetEllipsoid(EllipsoidKind kind);

// The origin of zone 1 to 19 in decimal degrees; false and outputs untouched
// for any other number.
bool GetPlaneZoneOrigin(int zone, double& originLat, double& originLon);

// Coefficients A to I of the meridian arc series (to e to the 16th).
struct MeridianArcCoefficients {
    double A, B, C, D, E, F, G, H, I;
    static MeridianArcCoefficients FromE2(double e2);
};

// Length in metres of the meridian from the equator to phi (radians);
// a1e2 is a (1 - e2) of the ellipsoid.
double MeridianArc(double phi, double a1e2, const MeridianArcCoefficients& k);

// The projection series with scale factor m0; all angles in radians.
void GaussKruegerForward(double phi, double lambda, double phi0, double lambda0, double m0,
                         const Ellipsoid& ellipsoid, double& x, double& y);

bool LatLonToPlane(double lat, double lon, int zone, EllipsoidKind kind, double& x, double& y);
bool PlaneToLatLon(double x, double y, int zone, EllipsoidKind kind, double& lat, double& lon);

} // namespace conversion
