/*
 * Turns coordinates into the strings the canvas shows. An angle goes through DegToDms, which
 * splits its absolute value, then DmsForDisplay, which rounds and carries, and last
 * FormatDmsAngle, which takes the hemisphere letter from the sign of the original value. World
 * coordinates take their number of decimals from the PROJ definition.
 */
#include "viewer/canvas/position_text.h"

#include "viewer/canvas/trunc_int.h"

#include <cmath>
#include <cstdio>

namespace {

template <typename... Args>
std::string Printf(const char* format, Args... args)
{
    // The first call writes nothing and returns the length needed; a negative result, a formatting
    // error, gives an empty string.
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

BOOL DegToDms(double deg, int* d, int* m, double* s)
{
    const double x = std::fabs(deg);
    *d = TruncToInt(x);
    *m = TruncToInt((x - *d) * 60.0);
    *s = (x - (*m / 60.0 + *d)) * 3600.0;
    return TRUE;
}

// Seconds just under 60 (139.7 splits into 41' 59.99999...) would read
// "41'60.00""; rounding to what is shown first and carrying keeps the text a
// valid angle.
DmsParts DmsForDisplay(double deg)
{
    DmsParts dms;
    DegToDms(deg, &dms.d, &dms.m, &dms.s);
    dms.s = std::round(dms.s * 100.0) / 100.0;
    // Also turns -0.0, a slightly negative remainder and NaN into plain 0, so that no minus sign
    // is printed.
    if (!(dms.s > 0))
        dms.s = 0;
    if (dms.s >= 60.0) {
        dms.s = 0;
        ++dms.m;
    }
    // Runs after the seconds' carry, which may just have made the minutes 60: 59' 59.999" ends as
    // the next whole degree.
    if (dms.m >= 60) {
        dms.m = 0;
        ++dms.d;
    }
    return dms;
}

std::string FormatDmsAngle(double deg, bool longitude)
{
    const DmsParts dms = DmsForDisplay(deg);
    if (longitude)
        return Printf("%s%3dﾟ%2d'%5.2f\"", deg > 0 ? "E" : "W", dms.d, dms.m, dms.s);
    return Printf("%s%2dﾟ%2d'%5.2f\"", deg > 0 ? "N" : "S", dms.d, dms.m, dms.s);
}

std::string FormatLonLatDms(double lon, double lat)
{
    return FormatDmsAngle(lon, true) + ", " + FormatDmsAngle(lat, false);
}

bool IsLongLatDefinition(const std::string& proj4)
{
    return proj4.compare(0, 13, "+proj=longlat") == 0;
}

std::string FormatPlainText(double x, double y)
{
    return Printf("%3.0f, %3.0f", x, y);
}

std::string FormatWorldText(double x, double y, const std::string& proj4)
{
    if (proj4.empty())
        return FormatPlainText(x, y);
    if (IsLongLatDefinition(proj4))
        return Printf("%.6f, %.6f", x, y);
    return Printf("%.0f, %.0f", x, y);
}
