/*
 * Turns a Shape set's .prj into an ellipsoid and measures GEOS geometries on it with
 * GeographicLib's geodesic routines. GeographicEllipsoidOf has OGR parse the text and yields a
 * prepared geodesic with a factor from stored units to degrees. GroundArea and GroundLength then
 * walk a geometry's parts and rings and apply that factor to each coordinate before a geodesic
 * call. The helpers add onto the caller's total, so the two public functions zero it first, and a
 * false return means the total must not be used.
 */
#include "tools/geometry/ground_measures.h"

#include "platform/formats/shape_index.h"

#include <cpl_error.h>
#include <geodesic.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace geometry {

namespace {

// A .prj holds one WKT text; anything far larger is not one.
constexpr std::streamsize kLargestPrj = 64 * 1024;

// The ring's vertices in degrees, without the closing repeat of the first.
bool RingDegrees(GEOSContextHandle_t context, const GEOSGeometry* ring, double toDegrees, std::vector<double>& lats,
                 std::vector<double>& lons)
{
    // PolygonArea passes the same two vectors for the shell and for each hole, so the previous
    // ring has to go first.
    lats.clear();
    lons.clear();
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, ring);
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        return false;
    for (unsigned i = 0; i < size; ++i) {
        double x = 0;
        double y = 0;
        if (!GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y))
            return false;
        lons.push_back(x * toDegrees);
        lats.push_back(y * toDegrees);
    }
    // geod_polygonarea joins the last vertex to the first itself. A triangle stored as four points
    // leaves here as three, which is what the minimum in RingArea counts on.
    if (lats.size() > 1 && lats.front() == lats.back() && lons.front() == lons.back()) {
        lats.pop_back();
        lons.pop_back();
    }
    return true;
}

// The geodesic area is signed by winding, counter-clockwise positive. Taking the absolute value
// lets shells and holes come in either direction, and the caller decides whether to add or
// subtract.
double RingArea(const geod_geodesic& geodesic, std::vector<double>& lats, std::vector<double>& lons)
{
    if (lats.size() < 3)
        return 0;
    double area = 0;
    double perimeter = 0;
    geod_polygonarea(&geodesic, lats.data(), lons.data(), static_cast<int>(lats.size()), &area, &perimeter);
    return std::fabs(area);
}

// Adds the shell less its holes to area, and only once every ring has been read, so a failing
// polygon contributes nothing. An empty polygon succeeds and adds zero.
bool PolygonArea(GEOSContextHandle_t context, const GEOSGeometry* polygon, const GroundEllipsoid& ellipsoid,
                 double& area)
{
    std::vector<double> lats;
    std::vector<double> lons;
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, polygon);
    if (!shell)
        return false;
    if (GEOSisEmpty_r(context, shell) == 1)
        return true;
    if (!RingDegrees(context, shell, ellipsoid.degreesPerUnit, lats, lons))
        return false;
    double sum = RingArea(ellipsoid.geodesic, lats, lons);
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int k = 0; k < holes; ++k) {
        const GEOSGeometry* hole = GEOSGetInteriorRingN_r(context, polygon, k);
        if (!hole || !RingDegrees(context, hole, ellipsoid.degreesPerUnit, lats, lons))
            return false;
        // Each hole comes back positive, so a shell of 100 with holes of 10 and 5 gives 85.
        sum -= RingArea(ellipsoid.geodesic, lats, lons);
    }
    area += sum;
    return true;
}

// Adds the geodesic distance between successive vertices. A ring keeps its closing vertex here,
// unlike in RingDegrees, because that repeat supplies the last side. A failure midway leaves the
// legs added so far in length.
bool LineLength(GEOSContextHandle_t context, const GEOSGeometry* line, const GroundEllipsoid& ellipsoid, double& length)
{
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, line);
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        return false;
    double lastX = 0;
    double lastY = 0;
    for (unsigned i = 0; i < size; ++i) {
        double x = 0;
        double y = 0;
        if (!GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y))
            return false;
        x *= ellipsoid.degreesPerUnit;
        y *= ellipsoid.degreesPerUnit;
        // The first vertex has no predecessor, so three vertices give two legs, and a line of one
        // vertex or none adds nothing.
        if (i > 0) {
            double distance = 0;
            // geod_inverse takes latitude before longitude, hence y ahead of x. The null pointers
            // decline the two azimuths.
            geod_inverse(&ellipsoid.geodesic, lastY, lastX, y, x, &distance, nullptr, nullptr);
            length += distance;
        }
        lastX = x;
        lastY = y;
    }
    return true;
}

// Recurses through collections down to lines and rings. Points succeed with no length, so one
// inside a mixed collection does not fail the whole, while an unlisted type does.
bool AddLength(GEOSContextHandle_t context, const GEOSGeometry* geometry, const GroundEllipsoid& ellipsoid,
               double& length)
{
    switch (GEOSGeomTypeId_r(context, geometry)) {
    case GEOS_POINT:
    case GEOS_MULTIPOINT:
        return true;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        return LineLength(context, geometry, ellipsoid, length);
    // Holes count towards the length as well: a shell of 40 around a hole of 8 gives 48.
    case GEOS_POLYGON: {
        const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, geometry);
        if (!shell || !LineLength(context, shell, ellipsoid, length))
            return false;
        const int holes = GEOSGetNumInteriorRings_r(context, geometry);
        for (int k = 0; k < holes; ++k) {
            const GEOSGeometry* hole = GEOSGetInteriorRingN_r(context, geometry, k);
            if (!hole || !LineLength(context, hole, ellipsoid, length))
                return false;
        }
        return true;
    }
    case GEOS_MULTILINESTRING:
    case GEOS_MULTIPOLYGON:
    case GEOS_GEOMETRYCOLLECTION: {
        const int parts = GEOSGetNumGeometries_r(context, geometry);
        for (int k = 0; k < parts; ++k) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(context, geometry, k);
            if (!part || !AddLength(context, part, ellipsoid, length))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::optional<GroundEllipsoid> GeographicEllipsoidOf(const std::string& shapePath)
{
    const std::vector<std::string> found = platform::FindShapeSiblings(shapePath, "prj");
    if (found.empty())
        return std::nullopt;
    std::ifstream file(found.front(), std::ios::binary);
    std::string text(static_cast<std::size_t>(kLargestPrj), '\0');
    file.read(text.data(), kLargestPrj);
    text.resize(static_cast<std::size_t>(file.gcount()));
    // A file that did not open reads zero bytes and ends here too. A completely filled buffer
    // means the file has at least 64 KiB, so its text may be cut and is not parsed.
    if (text.empty() || file.gcount() == kLargestPrj)
        return std::nullopt;

    std::optional<GroundEllipsoid> result;
    // Keeps GDAL quiet about WKT it cannot read. The push must be matched by the pop below, so
    // nothing returns between the two.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // OSRImportFromWkt moves the pointer it is given along the text, so it gets a separate one;
    // text still owns the characters.
    char* wkt = text.data();
    if (srs && OSRImportFromWkt(srs, &wkt) == OGRERR_NONE && OSRIsGeographic(srs)) {
        OGRErr error = OGRERR_NONE;
        GroundEllipsoid ellipsoid;
        const double semiMajor = OSRGetSemiMajor(srs, &error);
        // An error from the semi-major axis is kept by not asking for the flattening, which would
        // overwrite it. The test below then refuses the ellipsoid.
        const double inverse = error == OGRERR_NONE ? OSRGetInvFlattening(srs, &error) : 0;
        const double radians = OSRGetAngularUnits(srs, nullptr);
        // Radians per unit become degrees per unit: a degree gives 1, a gon of about 0.015708
        // radians gives 0.9.
        ellipsoid.degreesPerUnit = radians > 0 ? radians * 180.0 / std::numbers::pi : 1.0;
        if (error == OGRERR_NONE && semiMajor > 0) {
            // geod_init wants the flattening itself, so an inverse of 298.257 becomes about
            // 0.003353. An inverse of 0 denotes a sphere, which has flattening 0.
            geod_init(&ellipsoid.geodesic, semiMajor, inverse > 0 ? 1.0 / inverse : 0.0);
            result = ellipsoid;
        }
    }
    if (srs)
        OSRDestroySpatialReference(srs);
    CPLPopErrorHandler();
    return result;
}

// Sums the parts of a multipolygon. Unlike GroundLength it does not descend into geometry
// collections, which return false.
bool GroundArea(GEOSContextHandle_t context, const GEOSGeometry* geometry, const GroundEllipsoid& ellipsoid,
                double& area)
{
    area = 0;
    switch (GEOSGeomTypeId_r(context, geometry)) {
    case GEOS_POLYGON:
        return PolygonArea(context, geometry, ellipsoid, area);
    case GEOS_MULTIPOLYGON: {
        const int parts = GEOSGetNumGeometries_r(context, geometry);
        for (int k = 0; k < parts; ++k) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(context, geometry, k);
            if (!part || !PolygonArea(context, part, ellipsoid, area))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

bool GroundLength(GEOSContextHandle_t context, const GEOSGeometry* geometry, const GroundEllipsoid& ellipsoid,
                  double& length)
{
    length = 0;
    return AddLength(context, geometry, ellipsoid, length);
}

} // namespace geometry
