/*
 * Converts between latitude and longitude and the plane metres of a numbered zone. Both directions
 * first resolve zone and ellipsoid into a Frame, then combine the meridian arc series with a power
 * series in the offset from the central meridian. The forward way evaluates them directly; the way
 * back first iterates for the latitude whose arc fits x, then corrects it with y. Values derived
 * from the ellipsoid are computed anew on each call, so a result depends only on the arguments and
 * the constant tables.
 */
#include "tools/conversion/plane_rectangular.h"

#include <cmath>

namespace conversion {
namespace {

constexpr double kScaleFactor = 0.9999;

// With the minor axis b = a (1 - f), e2 is 1 - (1 - f)^2 = 2f - f * f, so the axis and the inverse
// flattening fix the other two fields.
constexpr Ellipsoid MakeEllipsoid(double a, double inverseFlattening)
{
    const double f = 1.0 / inverseFlattening;
    return {a, inverseFlattening, f, 2.0 * f - f * f};
}

// Constant, so the worker thread and the dialog may project at the same time.
constexpr Ellipsoid kBessel = MakeEllipsoid(6377397.155, 299.152813);
constexpr Ellipsoid kGrs80 = MakeEllipsoid(6378137.0, 298.257222101);

struct ZoneOrigin {
    int latDegrees, latMinutes, lonDegrees, lonMinutes;
};

// Zone n stands at index n - 1, so the order of the entries matters. Zone 9, for example, is {36,
// 0, 139, 50}: latitude 36, longitude 139 + 50 / 60 = 139.8333 degrees.
constexpr ZoneOrigin kZoneOrigins[19] = {
    {33, 0, 129, 30}, {33, 0, 131, 0},  {36, 0, 132, 10}, {33, 0, 133, 30}, {36, 0, 134, 20},
    {36, 0, 136, 0},  {36, 0, 137, 10}, {36, 0, 138, 30}, {36, 0, 139, 50}, {40, 0, 140, 50},
    {44, 0, 140, 15}, {44, 0, 142, 15}, {44, 0, 144, 15}, {26, 0, 142, 0},  {26, 0, 127, 30},
    {26, 0, 124, 0},  {26, 0, 131, 0},  {20, 0, 136, 0},  {26, 0, 154, 0},
};

// What both projections need to know of a zone, with the origin already in radians. The ellipsoid
// points at one of the constants above and is not owned.
struct Frame {
    const Ellipsoid* ellipsoid;
    double phi0, lambda0;
};

bool ZoneFrame(int zone, EllipsoidKind kind, Frame& frame)
{
    const Ellipsoid* ellipsoid = GetEllipsoid(kind);
    double lat0 = 0.0;
    double lon0 = 0.0;
    if (!ellipsoid || !GetPlaneZoneOrigin(zone, lat0, lon0))
        return false;
    // Filled only after both lookups succeeded; the projections return before touching their
    // outputs when this function says false.
    frame = {ellipsoid, lat0 * kDegToRad, lon0 * kDegToRad};
    return true;
}

} // namespace

const Ellipsoid* GetEllipsoid(EllipsoidKind kind)
{
    switch (kind) {
    case EllipsoidKind::Bessel:
        return &kBessel;
    case EllipsoidKind::Grs80:
        return &kGrs80;
    }
    // Reached when an integer that names no enumerator was cast to EllipsoidKind; ZoneFrame turns
    // the null into a failure.
    return nullptr;
}

bool GetPlaneZoneOrigin(int zone, double& originLat, double& originLon)
{
    if (zone < 1 || zone > 19)
        return false;
    const ZoneOrigin& o = kZoneOrigins[zone - 1];
    originLat = o.latDegrees + o.latMinutes / 60.0;
    originLon = o.lonDegrees + o.lonMinutes / 60.0;
    return true;
}

MeridianArcCoefficients MeridianArcCoefficients::FromE2(double e2)
{
    // p[i] is e2 to the power i, that is e to the power 2i.
    double p[9];
    p[0] = 1.0;
    for (int i = 1; i < 9; ++i)
        p[i] = p[i - 1] * e2;
    MeridianArcCoefficients k;
    k.A = 1.0 + 3.0 / 4 * p[1] + 45.0 / 64 * p[2] + 175.0 / 256 * p[3] + 11025.0 / 16384 * p[4] +
          43659.0 / 65536 * p[5] + 693693.0 / 1048576 * p[6] + 2760615.0 / 4194304 * p[7] +
          703956825.0 / 1073741824 * p[8];
    k.B = 3.0 / 4 * p[1] + 15.0 / 16 * p[2] + 525.0 / 512 * p[3] + 2205.0 / 2048 * p[4] +
          72765.0 / 65536 * p[5] + 297297.0 / 262144 * p[6] + 19324305.0 / 16777216 * p[7] +
          78217425.0 / 67108864 * p[8];
    k.C = 15.0 / 64 * p[2] + 105.0 / 256 * p[3] + 2205.0 / 4096 * p[4] + 10395.0 / 16384 * p[5] +
          1486485.0 / 2097152 * p[6] + 6441435.0 / 8388608 * p[7] +
          109504395.0 / 134217728 * p[8];
    k.D = 35.0 / 512 * p[3] + 315.0 / 2048 * p[4] + 31185.0 / 131072 * p[5] +
          165165.0 / 524288 * p[6] + 6441435.0 / 16777216 * p[7] + 29864835.0 / 67108864 * p[8];
    k.E = 315.0 / 16384 * p[4] + 3465.0 / 65536 * p[5] + 99099.0 / 1048576 * p[6] +
          585585.0 / 4194304 * p[7] + 49774725.0 / 268435456 * p[8];
    k.F = 693.0 / 131072 * p[5] + 9009.0 / 524288 * p[6] + 585585.0 / 16777216 * p[7] +
          3828825.0 / 67108864 * p[8];
    k.G = 3003.0 / 2097152 * p[6] + 45045.0 / 8388608 * p[7] + 1640925.0 / 134217728 * p[8];
    k.H = 6435.0 / 16777216 * p[7] + 109395.0 / 67108864 * p[8];
    k.I = 109395.0 / 1073741824 * p[8];
    return k;
}

double MeridianArc(double phi, double a1e2, const MeridianArcCoefficients& k)
{
    // The integral of A - B cos 2phi + C cos 4phi and so on, which explains the alternating signs
    // and the divisors 2, 4 up to 16. The result is 0 at the equator and negative south of it.
    return a1e2 * (k.A * phi - k.B / 2 * std::sin(2 * phi) + k.C / 4 * std::sin(4 * phi) -
                   k.D / 6 * std::sin(6 * phi) + k.E / 8 * std::sin(8 * phi) -
                   k.F / 10 * std::sin(10 * phi) + k.G / 12 * std::sin(12 * phi) -
                   k.H / 14 * std::sin(14 * phi) + k.I / 16 * std::sin(16 * phi));
}

void GaussKruegerForward(double phi, double lambda, double phi0, double lambda0, double m0,
                         const Ellipsoid& ellipsoid, double& x, double& y)
{
    const double e2 = ellipsoid.e2;
    const double ep2 = e2 / (1.0 - e2);
    const double c = ellipsoid.a / std::sqrt(1.0 - e2);
    const double a1e2 = ellipsoid.a * (1.0 - e2);
    const MeridianArcCoefficients k = MeridianArcCoefficients::FromE2(e2);

    const double t = std::tan(phi);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double cosPhi = std::cos(phi);
    const double cos2 = cosPhi * cosPhi;
    const double cos4 = cos2 * cos2;
    const double cos6 = cos4 * cos2;
    const double eta2 = ep2 * cos2;
    const double eta4 = eta2 * eta2;
    // The radius of curvature in the prime vertical at phi; with c the polar radius of curvature,
    // this equals a / sqrt(1 - e2 sin^2 phi).
    const double n = c / std::sqrt(1.0 + eta2);
    const double dl = lambda - lambda0;
    const double dl2 = dl * dl;
    const double dl4 = dl2 * dl2;
    const double dl6 = dl4 * dl2;

    // On the central meridian dl is 0, so y is 0 and x is m0 times the arc from phi0 to phi. x
    // holds even powers of dl (to the 8th) and y odd ones (to the 7th), so points at equal
    // distance east and west share x and differ in the sign of y. The cut-off series loses
    // accuracy as dl grows.
    x = m0 * (MeridianArc(phi, a1e2, k) - MeridianArc(phi0, a1e2, k) +
              n * t * cos2 * dl2 *
                  (0.5 + (5 - t2 + 9 * eta2 + 4 * eta4) * cos2 * dl2 / 24 +
                   (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) * cos4 * dl4 / 720 +
                   (1385 - 3111 * t2 + 543 * t4 - t6) * cos6 * dl6 / 40320));
    y = m0 * n * cosPhi * dl *
        (1 + (1 - t2 + eta2) * cos2 * dl2 / 6 +
         (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) * cos4 * dl4 / 120 +
         (61 - 479 * t2 + 179 * t4 - t6) * cos6 * dl6 / 5040);
}

bool LatLonToPlane(double lat, double lon, int zone, EllipsoidKind kind, double& x, double& y)
{
    Frame frame;
    if (!ZoneFrame(zone, kind, frame))
        return false;
    // The scale factor goes in here as m0 and PlaneToLatLon divides it out again, so both must use
    // the same constant.
    GaussKruegerForward(lat * kDegToRad, lon * kDegToRad, frame.phi0, frame.lambda0, kScaleFactor,
                        *frame.ellipsoid, x, y);
    return true;
}

bool PlaneToLatLon(double x, double y, int zone, EllipsoidKind kind, double& lat, double& lon)
{
    Frame frame;
    if (!ZoneFrame(zone, kind, frame))
        return false;
    const Ellipsoid& el = *frame.ellipsoid;
    const double e2 = el.e2;
    const double ep2 = e2 / (1.0 - e2);
    const double c = el.a / std::sqrt(1.0 - e2);
    const double a1e2 = el.a * (1.0 - e2);
    const MeridianArcCoefficients k = MeridianArcCoefficients::FromE2(e2);

    // Foot-point latitude: the latitude whose meridian arc is the target.
    const double target = x / kScaleFactor + MeridianArc(frame.phi0, a1e2, k);
    // The search starts at the zone's origin; for x = 0 the difference d is 0 at once and the
    // first step ends the loop.
    double phi = frame.phi0;
    double next = phi;
    for (int step = 0; step < 100; ++step) {
        const double sinPhi = std::sin(phi);
        const double w2 = 1.0 - e2 * sinPhi * sinPhi;
        const double d = MeridianArc(phi, a1e2, k) - target;
        // Halley's step, built from the first derivative of the arc, a1e2 / w2^1.5, and its
        // second. Near the solution the denominator is negative, so an arc that is too long (d >
        // 0) lowers phi.
        next = phi + 2 * d * std::pow(w2, 1.5) /
                         (3 * e2 * d * sinPhi * std::cos(phi) * std::sqrt(w2) - 2 * a1e2);
        // 1e-14 radians is less than a micrometre on the ground. The break leaves the newest value
        // in next, not in phi, which is why phi1 is taken from next. A NaN never passes this test,
        // and the limit of 100 steps ends the loop for it.
        if (std::fabs(next - phi) <= 1e-14)
            break;
        phi = next;
    }
    const double phi1 = next;

    const double yy = y / kScaleFactor;
    const double y2 = yy * yy;
    const double y3 = y2 * yy;
    const double y4 = y2 * y2;
    const double y5 = y4 * yy;
    const double y6 = y4 * y2;
    const double y7 = y6 * yy;
    const double y8 = y4 * y4;
    const double t1 = std::tan(phi1);
    const double t2 = t1 * t1;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double cos1 = std::cos(phi1);
    const double eta2 = ep2 * cos1 * cos1;
    const double eta4 = eta2 * eta2;
    const double n1 = c / std::sqrt(1.0 + eta2);
    const double n2 = n1 * n1;
    const double n3 = n2 * n1;
    const double n4 = n2 * n2;
    const double n5 = n4 * n1;
    const double n6 = n4 * n2;
    const double n7 = n6 * n1;
    const double n8 = n4 * n4;

    // phi1 is the latitude on the central meridian at the same x. Away from that meridian the
    // point lies nearer the equator, hence the negative leading term. Only even powers of y occur
    // here and only odd ones in the longitude, so changing the sign of y mirrors the point across
    // the central meridian. The tangent, eta2 and n1 belong to phi1, not to the latitude sought.
    const double phiOut =
        phi1 + t1 * (-(1 + eta2) * y2 / (2 * n2) +
                     (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) * y4 /
                         (24 * n4) -
                     (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) *
                         y6 / (720 * n6) +
                     (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * y8 / (40320 * n8));
    const double lambdaOut =
        frame.lambda0 + (yy / (n1 * cos1) - (1 + 2 * t2 + eta2) * y3 / (6 * n3 * cos1) +
                         (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) * y5 /
                             (120 * n5 * cos1) -
                         (61 + 662 * t2 + 1320 * t4 + 720 * t6) * y7 / (5040 * n7 * cos1));
    lat = phiOut * kRadToDeg;
    lon = lambdaOut * kRadToDeg;
    return true;
}

} // namespace conversion
