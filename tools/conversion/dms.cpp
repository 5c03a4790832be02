#include "tools/conversion/dms.h"

#include <cmath>

namespace conversion {
namespace {

int SignOf(double value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

void DegreesToDms(double degrees, int& d, int& m, double& s, int& sign)
{
    sign = SignOf(degrees);
    const double a = std::fabs(degrees);
    d = static_cast<int>(a);
    const double minutes = (a - d) * 60.0;
    m = static_cast<int>(minutes);
    s = (minutes - m) * 60.0;
}

void PackedDmsToDegrees(double packed, double& degrees, int& sign, int& d, int& m, double& s)
{
    sign = SignOf(packed);
    const double a = std::fabs(packed);
    d = static_cast<int>(a / 10000.0);
    // The minutes and seconds are taken from a - d * 10000, which is exact;
    // scaling the fraction of a / 10000 instead reads 200200 as 1 minute
    // 99.99999 seconds.
    double rest = a - d * 10000.0;
    if (rest < 0) {
        --d;
        rest += 10000.0;
    }
    m = static_cast<int>(rest / 100.0);
    s = rest - m * 100.0;
    degrees = ((s / 60.0 + m) / 60.0 + d) * sign;
}

void SplitDegreesMinutesSeconds(double degrees, int& d, int& m, double& s)
{
    d = static_cast<int>(degrees);
    m = static_cast<int>((degrees - d) * 60.0);
    s = (degrees - (m / 60.0 + d)) * 3600.0;
}

} // namespace conversion
