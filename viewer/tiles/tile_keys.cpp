/*
 * Converts between longitude and latitude, pixels of a zoom level, tile columns and rows and their
 * texts, and changes host names in addresses. The functions keep no state: a point becomes a
 * pixel, the pixel divided by the tile size gives column and row, and these go into the key
 * functions.
 */
#include "viewer/tiles/tile_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tiles {

double MapSizeAt(int zoom)
{
    return std::ldexp(static_cast<double>(kTileSize), zoom);
}

void LonLatToTilePixel(double lat, double lon, int zoom, const LonLatClamp& clamp, int* px, int* py)
{
    // Latitude is limited before the logarithm, which has no finite value at the poles, where the
    // sine is 1 or -1.
    lat = std::clamp(lat, clamp.minLat, clamp.maxLat);
    lon = std::clamp(lon, clamp.minLon, clamp.maxLon);
    const double size = MapSizeAt(zoom);
    const double s = std::sin(lat * 3.14159265358979 / 180.0);
    // The half pixel rounds to the nearest when the value is truncated. Longitude 180 at zoom 4
    // gives 4096.5, which the clamp below brings to 4095, still in column 15.
    const double x = (lon + 180.0) / 360.0 * size + 0.5;
    const double y = (0.5 - std::log((1.0 + s) / (1.0 - s)) / 12.56637061435916) * size + 0.5;
    *px = static_cast<int>(std::clamp(x, 0.0, size - 1.0));
    *py = static_cast<int>(std::clamp(y, 0.0, size - 1.0));
}

void LonLatToEquatorPixel(double lat, double lon, int zoom, int* px, int* py)
{
    lat = std::clamp(lat, kMercatorClamp.minLat, kMercatorClamp.maxLat);
    lon = std::clamp(lon, kMercatorClamp.minLon, kMercatorClamp.maxLon);
    const double size = MapSizeAt(zoom);
    const double s = std::sin(lat * 3.14159265358979 / 180.0);
    const double x = (lon + 180.0) / 360.0 * size + 0.5;
    const double y = std::log((1.0 + s) / (1.0 - s)) / 12.56637061435916 * size + 0.5;
    *px = static_cast<int>(std::clamp(x, 0.0, size - 1.0));
    *py = static_cast<int>(std::clamp(y, 0.0, size - 1.0));
}

std::string TileKey(int column, int row)
{
    return std::to_string(column) + "_" + std::to_string(row);
}

std::string FolderKey(int column, int row)
{
    return TileKey(column / 10, row / 10);
}

bool ParseTileKey(const std::string& key, int* column, int* row)
{
    int c = 0, r = 0, used = 0;
    // %n is not counted among the two conversions and tells how many characters were used: 3 of
    // the 4 in 1_2x, so that text is refused.
    if (std::sscanf(key.c_str(), "%d_%d%n", &c, &r, &used) != 2 || used != static_cast<int>(key.size()))
        return false;
    *column = c;
    *row = r;
    return true;
}

std::string Quadkey(int column, int row, int zoom)
{
    std::string key;
    key.reserve(zoom > 0 ? zoom : 0);
    for (int bit = zoom - 1; bit >= 0; --bit)
        key += static_cast<char>('0' + ((column >> bit) & 1) + 2 * ((row >> bit) & 1));
    return key;
}

int WrapColumn(int column, int zoom)
{
    const long long turn = 1LL << zoom;
    // The remainder takes the sign of the column: -33 % 16 is -1, and one turn more makes 15.
    long long wrapped = column % turn;
    if (wrapped < 0)
        wrapped += turn;
    return static_cast<int>(wrapped);
}

std::string ReplaceInHost(const std::string& url, const std::string& from, const std::string& to)
{
    if (from.empty())
        return url;
    const std::size_t scheme = url.find("://");
    std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", begin), url.size());
    // Searching backwards from the end of the authority ignores an @ in the path or query.
    const std::size_t at = url.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= begin)
        begin = at + 1;
    if (begin < authorityEnd && url[begin] == '[')
        return url; // an IPv6 address
    const std::size_t end = std::min(url.find(':', begin), authorityEnd);
    std::string host = url.substr(begin, end - begin);
    // An address in numbers names one server; only a name can number them.
    if (host.find_first_not_of("0123456789.") == std::string::npos)
        return url;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t found = host.find(from); found != std::string::npos; found = host.find(from, found + to.size()))
        host.replace(found, from.size(), to);
    return url.substr(0, begin) + host + url.substr(end);
}

} // namespace tiles
