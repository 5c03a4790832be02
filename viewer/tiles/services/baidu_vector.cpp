#include "viewer/tiles/services/baidu_vector.h"

#include "viewer/tiles/china_offsets.h"

#include <algorithm>
#include <cmath>

const WebTileTraits& CBaiduVector::MemberTraits()
{
    static const WebTileTraits traits = [] {
        WebTileTraits own = ServiceTraits({
            .index = 33,
            .name = "Baidu Map Vector",
            .cacheFolder = "BaiduV",
            .fileTypeRule = TileFileTypeRule::FromIni,
            .minimumBytes = 190,
            .defaultUrl = "https://online1.map.bdimg.com/onlinelabel/?qt=tile",
            .attribution = "(C)BaiduMap",
        });
        own.numbering = TileNumbering::Origin;
        own.resolutionAtZoom0 = 131072.0; // 2^17 metres per pixel
        own.serverZoomOffset = 1;
        own.rangeRule = TileRangeRule::CornerBox;
        own.rangeBox = {-35.0, 74.0, -150.0, 150.0};
        own.fetchDuringMovie = true;
        return own;
    }();
    return traits;
}

CBaiduVector::CBaiduVector(int level)
    : CChinaVectorLayer(MemberTraits(), level)
{
    SetLevel(Level);
}

namespace {

void Gcj02ToPlane(double* x, double* y)
{
    double lat = 0.0, lon = 0.0;
    Gcj02ToBd09(*y, *x, &lat, &lon);
    Bd09ToBd09Mc(lat, lon, x, y);
}

} // namespace

// Degrees given to the layer (the ranges, the default centre) are WGS 84,
// as GPS positions are; the map itself is in GCJ-02.
BOOL CBaiduVector::LonLatToTilePlane(double* x, double* y) const
{
    if (!std::isfinite(*x) || !std::isfinite(*y))
        return FALSE;
    Wgs84ToGcj02(*y, *x, y, x);
    Gcj02ToPlane(x, y);
    return TRUE;
}

void CBaiduVector::WorldToTilePlane(double* x, double* y) const
{
    if (ProjToLonLat(Proj4.c_str(), x, y))
        Gcj02ToPlane(x, y);
}

void CBaiduVector::TilePlaneToWorld(double* x, double* y) const
{
    double bdLat = 0.0, bdLon = 0.0, lat = 0.0, lon = 0.0;
    Bd09McToBd09(*x, *y, &bdLat, &bdLon);
    Bd09ToGcj02(bdLat, bdLon, &lat, &lon);
    *x = lon;
    *y = lat;
    LonLatToProj(Proj4.c_str(), x, y);
}

BOOL CBaiduVector::TileIndex(double lon, double lat, int serverZoom, int* column, int* row) const
{
    return OriginTileIndex(lon, lat, serverZoom, column, row);
}

std::string CBaiduVector::MakeTileUrl(int column, int, int row)
{
    // The service writes a minus sign as "M"; only the numbers carry one.
    std::string numbers = TileQuery(column, row, ServerZoom());
    std::replace(numbers.begin(), numbers.end(), '-', 'M');
    return ServerBase("1", "") + numbers;
}

// Half a centimetre either side of the centre's place inside its tile, but
// taken near the projection's origin: the table holds scales near the
// equator, and the level bands are set on them.
void CBaiduVector::LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const
{
    const double res = tiles::kEquatorLength / tiles::MapSizeAt(zoom);
    int column = 0, row = 0;
    double x = CentreX, y = CentreY;
    if (!TileIndex(CentreX, CentreY, zoom, &column, &row) || !LonLatToTilePlane(&x, &y)) {
        *x1 = *y1 = *x2 = *y2 = 0.0;
        return;
    }
    const double scale = std::ldexp(1.0, zoom - 18);
    const double ox = std::round(scale * x - column * tiles::kTileSize);
    const double oy = std::round(scale * y - row * tiles::kTileSize);
    *x1 = (ox - half) * res;
    *y1 = oy * res;
    *x2 = (ox + half) * res;
    *y2 = *y1;
}
