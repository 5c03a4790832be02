#pragma once
// Measurer's measures: numeric fields with the area, length, centroid and
// bounds of polygons, the length and first bearing of polylines, and the
// position and ground elevation of points, written into a Shape file's
// table. Areas and lengths of a set whose .prj is geographic are geodesic,
// in square metres and metres on its ellipsoid; all other measures are
// planar, in the file's own units.
//
// The table is rewritten through a temporary copy that replaces it only when
// every write of it, the close included, reached the disk, so a failure
// (a full disk) leaves the old table whole and is reported, naming the
// table and the cause. Fields already present with the same name and
// numeric type are reused (their old values overwritten or emptied), so a
// second run gives one set; one narrower than a new field is widened first.
// A value a field still cannot hold leaves it empty, and a line of the
// counts names the field and its records. A record that GEOS refuses keeps
// empty fields and the file goes on.

// The Windows-style types come before GDAL's, which defines TRUE itself.
#include "tools/common/job_reporter.h"
#include "tools/common/geos_exchange.h"

#include <shapefil.h>

#include <string>
#include <vector>

namespace geometry {

// Controls of the progress dialog that the job writes.
inline constexpr int kMeasureOverallBar = 1000;
inline constexpr int kMeasureOverallText = 1001;
inline constexpr int kMeasureFileBar = 1027;
inline constexpr int kMeasureFileText = 1028;

// Counters of one file or of a whole job.
struct MeasureCounts {
    int recordsWithoutValues = 0; // unreadable records and those GEOS refused
    std::string firstError;       // GEOS's first message, with the file
    // A line per file whose records could not all be read, naming the file
    // and the count; a table that lacks records is not rewritten.
    std::vector<std::string> damage;
};

// Degrees clockwise from north (+y) of the segment, in [0, 360); 0 for a
// segment of no length.
double AzimuthDegrees(double x1, double y1, double x2, double y2);
// The bearing as the 3-decimal field keeps it: a value that rounds to 360
// is north, 0.
double RoundedBearing(double degrees);

// Of the ring [start, end): 1 clockwise, -1 counter-clockwise, 0 when fewer
// than three vertices or no area at all. No tolerance: the smallest turn
// counts.
int MeasurerRingOrientation(const SHPObject& record, int start, int end);

// Rings closed by a vertex of their own where the stored last one differs
// from the first. One ring is a polygon whatever its orientation; with one
// clockwise ring among several it takes all the others as holes; otherwise
// each clockwise ring starts a polygon that takes the rings after it, rings
// before the first are dropped, and the result is a multipolygon. None when
// GEOS refuses a ring or the record has no parts.
toolcommon::GeosGeometryKeeper BuildMeasurerPolygons(GEOSContextHandle_t context, const SHPObject& record);

// Each returns 1 when the file was measured, 0 when its .shp or its table
// cannot be opened (a line in `counts.damage`) or the new table cannot be
// written (a message through the reporter; the old table stays).
int MeasurePolygons(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts);
int MeasurePolylines(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts);
// The elevation lookup blocks per point; call it from a worker only.
int MeasurePoints(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts);

} // namespace geometry
