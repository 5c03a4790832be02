/*
 * Turns a position into tile and folder names by rounding down to the south-west corner and
 * printing hemisphere letters with three-digit absolute degrees.
 */
#include "geodata/alos_tile_names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The bound keeps the later casts to int defined and the printed names within their fixed buffers.
bool IsNameable(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 1000 && std::fabs(lon) <= 1000;
}

} // namespace

std::string AlosTileName(double lat, double lon)
{
    if (!IsNameable(lat, lon))
        return {};
    // Floor rather than truncation: -0.5 belongs to the cell starting at -1, "S001", not to
    // "N000".
    const int south = static_cast<int>(std::floor(lat));
    const int west = static_cast<int>(std::floor(lon));
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d%s%03d", south >= 0 ? "N" : "S", std::abs(south), west >= 0 ? "E" : "W",
                  std::abs(west));
    return name;
}

std::string AlosGroupName(double lat, double lon)
{
    if (!IsNameable(lat, lon))
        return {};
    // Latitude -12.3 gives 5 * floor(-2.46) = -15, so the folder runs from S015 to S010.
    const int a = 5 * static_cast<int>(std::floor(lat / 5));
    const int b = 5 * static_cast<int>(std::floor(lon / 5));
    char name[48];
    std::snprintf(name, sizeof name, "%s%03d%s%03d_%s%03d%s%03d", lat >= 0 ? "N" : "S", std::abs(a),
                  b >= 0 ? "E" : "W", std::abs(b), a + 5 < 0 ? "S" : "N", std::abs(a + 5), b + 5 < 0 ? "W" : "E",
                  std::abs(b + 5));
    return name;
}
