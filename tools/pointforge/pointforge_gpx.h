#pragma once
// Pointforge's GPX source: every track of a GPX file becomes one point per
// track point (lon, lat and, where the first point carries them, ele and the
// UTC and local time) or one polyline per segment with the fields ID, track
// and name Routecast writes (tools/gpx/gpx_track_shapes.h); both with a
// WGS 84 .prj.

#include "tools/pointforge/pointforge_common.h"

#include <string>
#include <string_view>

namespace pointforge {

struct GpxToShapeRequest {
    std::string inputPath;
    std::string outputPath;
    ShapeKind kind = ShapeKind::Point; // point or polyline
};

// The local date "%04d-%02d-%02d" and time "%02d-%02d-%02d" of a GPX time
// (Z, +hh:mm, -hh:mm, fractions); false, both empty, for a text that does
// not parse.
bool GpxTimeToLocalFields(std::string_view text, std::string& date, std::string& time);

// Runs the conversion with its questions and messages; true when it
// completed. "UTCtime" keeps each point's time text whole.
bool ConvertGpxToShape(const GpxToShapeRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge
