/*
 * Converts positions between WGS 84, GCJ-02, BD-09 and the Baidu map plane in metres. Going to the
 * plane, a position passes through Wgs84ToGcj02, Gcj02ToBd09 and Bd09ToBd09Mc in that order; the
 * way back uses their counterparts in reverse. The first step adds a series of sines, the second
 * nudges radius and angle, and the third evaluates a polynomial chosen by latitude band. The
 * functions keep no state. Degrees are passed as latitude, longitude, but plane positions as x, y.
 */
#include "viewer/tiles/china_offsets.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Krasovsky 1940: semi-major axis, first eccentricity squared, and
// A * (1 - e^2) as the published transform keeps it; recomputing it would
// move results in the last digits.
constexpr double kA = 6378245.0;
constexpr double kE2 = 0.006693421622965943;
constexpr double kMeridianFactor = 6335552.717000426;

} // namespace

// A plain rectangle, not a border: Seoul at 37.57, 126.98 counts as inside. Positions exactly on
// an edge are inside, and so is NaN, because each comparison with it is false.
bool IsOutsideChina(double lat, double lon)
{
    return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

// Takes degrees east of 105 and north of 35 and gives the shift in metres, a northwards and b
// eastwards. At x = y = 0 all sines vanish, leaving a = -100 and b = 300.
void GcjOffsetSeries(double x, double y, double* a, double* b)
{
    // The terms are summed in this order; another order changes the last bits.
    double ta = 2.0 * x - 100.0 + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    // The absolute value is needed west of 105 degrees, where x is negative and the root would be
    // NaN.
    double tb = 2.0 * y + (x + 300.0) + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    const double t = (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0;
    ta += t;
    tb += t;
    ta += (40.0 * std::sin(kPi * y / 3.0) + 20.0 * std::sin(kPi * y)) * 2.0 / 3.0;
    tb += (40.0 * std::sin(kPi * x / 3.0) + 20.0 * std::sin(kPi * x)) * 2.0 / 3.0;
    ta += (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
    tb += (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
    *a = ta;
    *b = tb;
}

// The inputs are passed by value, so the outputs may point to the caller's own variables, as
// LonLatToTilePlane does.
void Wgs84ToGcj02(double lat, double lon, double* outLat, double* outLon)
{
    if (!outLat || !outLon)
        return;
    // The shift stops abruptly at the edge of the rectangle; there is no transition.
    if (IsOutsideChina(lat, lon)) {
        *outLat = lat;
        *outLon = lon;
        return;
    }
    double a = 0.0, b = 0.0;
    GcjOffsetSeries(lon - 105.0, lat - 35.0, &a, &b);
    const double phi = lat / 180.0 * kPi;
    const double sinPhi = std::sin(phi);
    const double m = 1.0 - kE2 * sinPhi * sinPhi;
    // m * s is m to the power 1.5, which gives the radius along the meridian; kA / s times
    // cos(phi) is the radius of the parallel. At 35 N 105 E, -100 m and 300 m become about -0.0009
    // and 0.0033 degrees. The cosine cannot reach zero, as latitudes above 55.8271 have already
    // returned.
    const double s = std::sqrt(m);
    *outLat = lat + a * 180.0 / ((kMeridianFactor / (m * s)) * kPi);
    *outLon = lon + b * 180.0 / ((kA / s) * std::cos(phi) * kPi);
}

void Gcj02ToWgs84(double lat, double lon, double* outLat, double* outLon)
{
    if (!outLat || !outLon)
        return;
    // The shift changes by well under a thousandth of itself over its own
    // size, so the fixed-point iteration gains about three digits a step.
    double wgsLat = lat;
    double wgsLon = lon;
    // Each pass shifts the current guess and adds what is missing to the target. Outside the
    // rectangle the first residual is zero and the loop ends at once. The limit of 30 ends it when
    // the residual does not settle, as with NaN.
    for (int i = 0; i < 30; ++i) {
        double shiftedLat = 0.0, shiftedLon = 0.0;
        Wgs84ToGcj02(wgsLat, wgsLon, &shiftedLat, &shiftedLon);
        const double dLat = lat - shiftedLat;
        const double dLon = lon - shiftedLon;
        wgsLat += dLat;
        wgsLon += dLon;
        if (std::fabs(dLat) < 1e-12 && std::fabs(dLon) < 1e-12)
            break;
    }
    *outLat = wgsLat;
    *outLon = wgsLon;
}

namespace {

// Multiplied by degrees inside a sine, this gives one full wave every 0.12 degrees.
constexpr double kBaiduFactor = kPi * 3000.0 / 180.0;

// Band edges of the plane (metres, northwards) and of latitude (degrees).
constexpr double kMcBands[6] = {12890594.86, 8362377.87, 5591021.0, 3481989.83, 1678043.12, 0.0};
// Entry i of both edge lists belongs to row i of both tables below. The edges must stay in falling
// order, because the searches take the first one that fits.
constexpr double kLatBands[6] = {75.0, 60.0, 45.0, 30.0, 15.0, 0.0};

// Per band: x offset and factor, then the polynomial in |y| / last entry.
constexpr double kMcToLatLon[6][10] = {
    {1.410526172116255e-8, 0.00000898305509648872, -1.9939833816331, 200.9824383106796, -187.2403703815547,
     91.6087516669843, -23.38765649603339, 2.57121317296198, -0.03801003308653, 17337981.2},
    {-7.435856389565537e-9, 0.000008983055097726239, -0.78625201886289, 96.32687599759846, -1.85204757529826,
     -59.36935905485877, 47.40033549296737, -16.50741931063887, 2.28786674699375, 10260144.86},
    {-3.030883460898826e-8, 0.00000898305509983578, 0.30071316287616, 59.74293618442277, 7.357984074871,
     -25.38371002664745, 13.45380521110908, -3.29883767235584, 0.32710905363475, 6856817.37},
    {-1.981981304930552e-8, 0.000008983055099779535, 0.03278182852591, 40.31678527705744, 0.65659298677277,
     -4.44255534477492, 0.85341911805263, 0.12923347998204, -0.04625736007561, 4482777.06},
    {3.09191371068437e-9, 0.000008983055096812155, 0.00006995724062, 23.10934304144901, -0.00023663490511,
     -0.6321817810242, -0.00663494467273, 0.03430082397953, -0.00466043876332, 2555164.4},
    {2.890871144776878e-9, 0.000008983055095805407, -3.068298e-8, 7.47137025468032, -0.00000353937994,
     -0.02145144861037, -0.00001234426596, 0.00010322952773, -0.00000323890364, 826088.5},
};
// About 111320.7 metres per degree in the second column, the reciprocal of that column in the
// table above. The last column is the divisor for |y|, not a coefficient.
constexpr double kLatLonToMc[6][10] = {
    {-0.0015702102444, 111320.7020616939, 1704480524535203.0, -10338987376042340.0, 26112667856603880.0,
     -35149669176653700.0, 26595700718403920.0, -10725012454188240.0, 1800819912950474.0, 82.5},
    {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5},
    {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5},
    {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5},
    {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5},
    {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45},
};

// x is converted linearly and y by a sixth-degree polynomial. Both use absolute values and get
// their signs back at the end, so the result is mirrored at the equator and at the zero meridian.
void BandConvert(double x, double y, const double (&f)[10], double* outX, double* outY)
{
    const double c = std::fabs(y) / f[9];
    const double ox = f[0] + f[1] * std::fabs(x);
    const double oy = f[2] + f[3] * c + f[4] * c * c + f[5] * c * c * c + f[6] * c * c * c * c
        + f[7] * c * c * c * c * c + f[8] * c * c * c * c * c * c;
    *outX = x < 0 ? -ox : ox;
    *outY = y < 0 ? -oy : oy;
}

} // namespace

void Gcj02ToBd09(double lat, double lon, double* outLat, double* outLon)
{
    const double z = std::sqrt(lon * lon + lat * lat) + 0.00002 * std::sin(lat * kBaiduFactor);
    const double theta = std::atan2(lat, lon) + 0.000003 * std::cos(lon * kBaiduFactor);
    *outLon = z * std::cos(theta) + 0.0065;
    *outLat = z * std::sin(theta) + 0.006;
}

// Takes the constant offset off first, then the two wave terms. These are evaluated at the
// position found here, not at the original GCJ-02 one, so a round trip comes back very close but
// not exact.
void Bd09ToGcj02(double lat, double lon, double* outLat, double* outLon)
{
    const double x = lon - 0.0065;
    const double y = lat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kBaiduFactor);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kBaiduFactor);
    *outLon = z * std::cos(theta);
    *outLat = z * std::sin(theta);
}

// Latitude 39.9 is above 30 but not above 45 and uses row 3. Exactly 15 stays in row 5 because the
// test is strict, and so does 0, which no edge matches. Everything above 75 uses row 0.
void Bd09ToBd09Mc(double lat, double lon, double* x, double* y)
{
    int band = 5;
    for (int i = 0; i < 6; ++i)
        if (std::fabs(lat) > kLatBands[i]) {
            band = i;
            break;
        }
    BandConvert(lon, lat, kLatLonToMc[band], x, y);
}

// Here an edge belongs to the band above it: y = 1678043.12 uses row 4, and y = 4000000 uses row
// 3. The outputs are latitude first, while BandConvert gives longitude first, hence the swapped
// arguments.
void Bd09McToBd09(double x, double y, double* lat, double* lon)
{
    int band = 5;
    for (int i = 0; i < 6; ++i)
        if (std::fabs(y) >= kMcBands[i]) {
            band = i;
            break;
        }
    BandConvert(x, y, kMcToLatLon[band], lon, lat);
}
