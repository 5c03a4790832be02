#pragma once
// Areas and lengths on the ellipsoid for Shape files in latitude and
// longitude, where planar measures would come out in square degrees. The
// ellipsoid and the angular unit come from the set's .prj; a set without
// one, or with a projected system, has no ellipsoid and keeps its own units.

#include "tools/common/geos_exchange.h"

#include <geodesic.h>

#include <optional>
#include <string>

namespace geometry {

struct GroundEllipsoid {
    // The ellipsoid's geodesic, set up once for a set rather than per record.
    geod_geodesic geodesic{};
    double degreesPerUnit = 1; // of the coordinates as stored
};

// The ellipsoid of the set's geographic coordinate system; none when the set
// has no .prj, the .prj does not read, or the system is projected.
std::optional<GroundEllipsoid> GeographicEllipsoidOf(const std::string& shapePath);

// Square metres of the polygon or multipolygon: each shell less its holes.
// False for other kinds of geometry.
bool GroundArea(GEOSContextHandle_t context, const GEOSGeometry* geometry, const GroundEllipsoid& ellipsoid,
                double& area);
// Metres along the geodesics of every line or ring of the geometry.
bool GroundLength(GEOSContextHandle_t context, const GEOSGeometry* geometry, const GroundEllipsoid& ellipsoid,
                  double& length);

} // namespace geometry
