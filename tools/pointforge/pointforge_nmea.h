#pragma once
// Pointforge's NMEA source: a GPS receiver's log becomes either one point
// per fix epoch (lat, lon, ele and the local date and time in the table) or
// one polyline through all fixes of the log.

#include "tools/pointforge/pointforge_common.h"

#include <string>

namespace pointforge {

struct NmeaToShapeRequest {
    std::string inputPath;
    std::string outputPath;
    ShapeKind kind = ShapeKind::Point; // point or polyline
};

// Runs the conversion with its questions and messages; true when it
// completed. An epoch counts when its position is valid and on the earth;
// "localdate" stays empty until a sentence of the log has carried a date.
bool ConvertNmeaToShape(const NmeaToShapeRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge
