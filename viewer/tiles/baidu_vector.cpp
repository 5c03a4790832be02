#include "viewer/tiles/baidu_vector.h"

#include "viewer/tiles/china_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const WebTileTraits& CBaiduVector::MemberTraits()
{
    static const WebTileTraits traits {
        .index = 33,
        .name = "Baidu Map Vector",
        .legendImage = 11,
        .zoomOffset = 3,
        .levelCount = 15,
        .west = -180.0,
        .east = 180.0,
        .south = -85.0,
        .north = 85.0,
        .wrapAround = 0,
        .cacheFolder = "BaiduV",
        .letter = 'V',
        .fileType = "png",
        .fileTypeRule = TileFileTypeRule::FromIni,
        .minimumBytes = 190,
        .defaultUrl = "https://online1.map.bdimg.com/onlinelabel/?qt=tile",
        .attribution = "(C)BaiduMap",
        .rounding = TileKeyRounding::BoundaryNudge,
        .listForm = TileListForm::Walk,
        // A scale on a band edge goes to the coarser level, as for the
        // other members.
        .bandRule = LevelBandRule::ClosedAbove,
        .clamp = tiles::kMercatorClamp,
        .testExtentInDraw = false,
        .minScaleFollowsLevel = false,
        .route = TileDownloadRoute::Curl,
        .ownMeshShapeExport = false,
        .urlForm = TileUrlForm::Own,
        .centreLon = 116.391256,
        .centreLat = 39.907386,
        .gcj = 1,
        .levelScaleForm = LevelScaleForm::OwnLevel,
        .numbering = TileNumbering::Origin,
        .resolutionAtZoom0 = 131072.0, // 2^17 metres per pixel
        .serverZoomOffset = 1,
        .rangeRule = TileRangeRule::CornerBox,
        .rangeBox = {-35.0, 74.0, -150.0, 150.0},
        .fetchDuringMovie = true,
    };
    return traits;
}

CBaiduVector::CBaiduVector(int level)
    : CWebTileLayer(MemberTraits(), level)
    , m_random(std::random_device {}())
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
    const std::string server = std::to_string(m_random() % 5);
    char tail[64];
    std::snprintf(tail, sizeof tail, "&x=%d&y=%d&z=%d", column, row, ServerZoom());
    // The service writes a minus sign as "M"; only the numbers carry one.
    std::string numbers = tail;
    std::replace(numbers.begin(), numbers.end(), '-', 'M');
    return tiles::ReplaceInHost(UrlTemplate, "1", server) + numbers;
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
