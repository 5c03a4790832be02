#pragma once
// Ground measures of the canvas on the map's ellipsoid, given by its
// semi-major axis and inverse flattening (a negative inverse flattening
// means a sphere of that radius). Angles are decimal degrees.

#include "platform/system/win_types.h"

#include <numbers>
#include <vector>

// The ellipsoid of GPS positions.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84InvF = 298.257223563;

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

// Hubeny's approximation of the distance in metres; always TRUE.
BOOL HubenyDistance(double lat1, double lon1, double lat2, double lon2, double a, double invf, double* d);

// Geodesic area in square metres of the ring through the points (closed
// implicitly), positive when they run counter-clockwise, and its geodesic
// perimeter, the closing side included, into `perimeter` when given. A
// non-positive semi-major axis (a map without an ellipsoid) measures on GRS80.
double GeodesicPolygonArea(const std::vector<LonLat>& ring, double a, double invf, double* perimeter = nullptr);

// Direction in degrees clockwise from north (0 to 360) at the start of the
// geodesic from one point to the other; 0 for the same point. A non-positive
// semi-major axis measures on GRS80, as the area does.
double GeodesicAzimuth(const LonLat& from, const LonLat& to, double a, double invf);

// The same direction in radians.
inline double GeodesicHeading(const LonLat& from, const LonLat& to, double a, double invf)
{
    return GeodesicAzimuth(from, to, a, invf) * std::numbers::pi / 180.0;
}

// Direction in degrees clockwise from north of a step of dlon, dlat in the
// plane of the map's own units: for maps without a coordinate system.
double PlaneAzimuth(double dlon, double dlat);
