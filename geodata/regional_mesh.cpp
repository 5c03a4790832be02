#include "geodata/regional_mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kSecondLevelTolerance = 1e-8;
constexpr double kThirdLevelTolerance = 1e-9;

bool IsKnownLevel(int level)
{
    return level == kMeshLevelFirst || level == kMeshLevelSecond || level == kMeshLevelFiveTimes
        || level == kMeshLevelThird;
}

// The decimal number at a fixed place of a code; missing or non-digit
// characters read as 0, as the codes are not validated.
int NumberAt(std::string_view code, std::size_t position, std::size_t count)
{
    if (position >= code.size())
        return 0;
    const std::string_view part = code.substr(position, count);
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

// The tolerances can carry a point just below a boundary one step too far;
// the digit stays in range so that the code still names the point's mesh.
int Digit(double value, int highest)
{
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, static_cast<double>(highest)));
}

} // namespace

std::string RegionalMeshCode(int level, double lat, double lon, double firstLevelTolerance)
{
    if (!IsKnownLevel(level) || !std::isfinite(lat) || !std::isfinite(lon))
        return {};
    const double pp = std::trunc(lat * 1.5 + firstLevelTolerance);
    const double qq = std::trunc(lon - 100);
    // Far outside any mesh; keeps the integer conversion defined.
    if (std::fabs(pp) > 1e6 || std::fabs(qq) > 1e6)
        return {};
    std::string code = std::to_string(static_cast<int>(pp) * 100 + static_cast<int>(qq));
    if (level == kMeshLevelFirst)
        return code;

    // The origin comes from the code's text, so that the finer digits always
    // refer to the mesh the code names.
    const double lat0 = NumberAt(code, 0, 2) / 1.5;
    const double lon0 = NumberAt(code, code.size() >= 2 ? code.size() - 2 : 0, 2) + 100;
    const int r = Digit((lat - lat0 + kSecondLevelTolerance) * 12, 7);
    const int c = Digit((lon - lon0 + kSecondLevelTolerance) * 8, 7);
    code += static_cast<char>('0' + r);
    code += static_cast<char>('0' + c);
    if (level == kMeshLevelSecond)
        return code;

    const double s2 = r / 12.0 + lat0;
    const double w2 = c * 0.125 + lon0;
    int row = 0;
    int column = 0;
    if (level == kMeshLevelFiveTimes) {
        row = 5 * Digit((lat - s2 + kThirdLevelTolerance) * 24, 1);
        column = 5 * Digit((lon - w2 + kThirdLevelTolerance) * 16, 1);
    } else {
        row = Digit((lat - s2 + kThirdLevelTolerance) * 120, 9);
        column = Digit((lon - w2 + kThirdLevelTolerance) * 80, 9);
    }
    code += static_cast<char>('0' + row);
    code += static_cast<char>('0' + column);
    return code;
}

bool RegionalMeshCellSize(int level, MeshCellSize* size)
{
    switch (level) {
    case kMeshLevelFirst: *size = {2.0 / 3.0, 1.0}; return true;
    case kMeshLevelSecond: *size = {1.0 / 12.0, 1.0 / 8.0}; return true;
    case kMeshLevelFiveTimes: *size = {1.0 / 24.0, 1.0 / 16.0}; return true;
    case kMeshLevelThird: *size = {1.0 / 120.0, 1.0 / 80.0}; return true;
    default: return false;
    }
}

std::optional<MeshBounds> RegionalMeshBounds(std::string_view code, int level)
{
    if (!IsKnownLevel(level))
        return std::nullopt;
    // Evaluated in this order so that neighbouring meshes share their edges
    // bit for bit.
    double south = NumberAt(code, 0, 2) / 1.5;
    double west = NumberAt(code, 2, 2) + 100;
    double height = 2.0 / 3.0;
    double width = 1;
    if (level != kMeshLevelFirst) {
        south += NumberAt(code, 4, 1) * 0.125 * 2 / 3;
        west += NumberAt(code, 5, 1) * 0.125;
        height = 0.08333333333333333;
        width = 0.125;
    }
    if (level == kMeshLevelFiveTimes || level == kMeshLevelThird) {
        south += NumberAt(code, 6, 1) / 120.0;
        west += NumberAt(code, 7, 1) / 80.0;
        height = level == kMeshLevelFiveTimes ? 0.041666666666666664 : 0.008333333333333333;
        width = level == kMeshLevelFiveTimes ? 0.0625 : 0.0125;
    }
    MeshBounds bounds;
    bounds.west = west;
    bounds.south = south;
    bounds.north = south + height;
    bounds.east = west + width;
    return bounds;
}
