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

bool IsOutsideChina(double lat, double lon)
{
    return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

void GcjOffsetSeries(double x, double y, double* a, double* b)
{
    // The terms are summed in this order; another order changes the last bits.
    double ta = 2.0 * x - 100.0 + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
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

void Wgs84ToGcj02(double lat, double lon, double* outLat, double* outLon)
{
    if (!outLat || !outLon)
        return;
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
