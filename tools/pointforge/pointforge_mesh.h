#pragma once
// Pointforge's mesh sources: a text list of mesh codes (first- and
// second-level regional mesh codes, 5-degree "XX_YY" and 1-degree
// "NxxxExxx" tile codes) turned into one rectangle per line, and a grid of
// degree cells over an extent, named in three schemes, built without any
// source file. Rectangles run (west, north), (east, north), (east, south),
// (west, south) and back: closed and clockwise.

#include "tools/pointforge/pointforge_common.h"

#include <string>
#include <string_view>

namespace pointforge {

struct MeshExtent {
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;
};

// True when the code (white space around it ignored) is recognised and
// names a cell on the globe (a regional mesh code east of 180 degrees or with
// a second-level digit of 8 or 9, a tile code past a pole or the date line
// is not); the extent is left as it was otherwise.
bool MeshCodeToExtent(std::string_view code, MeshExtent& extent);

struct MeshListRequest {
    std::string inputPath;
    std::string outputPath;
    ShapeKind kind = ShapeKind::Polygon; // polyline or polygon
};

// A line that is no code gets a null shape with its record (its ID stays
// the line number); the completion message counts such lines.
bool ConvertMeshListToShape(const MeshListRequest& request, toolcommon::JobReporter& reporter);

struct DegreeMeshRequest {
    std::string outputPath;
    ShapeKind kind = ShapeKind::Polygon;
    double west = -180; // degrees
    double east = 180;
    double north = 90;
    double south = -90;
    double width = 5;  // interval of longitude
    double height = 5; // interval of latitude
    bool mercator = false; // polar edges at +-85
};

// An extent not wider and higher than one interval, or an interval that is
// not positive, gives no cells: an empty Shape file and the completion message.
bool BuildDegreeMeshShape(const DegreeMeshRequest& request, toolcommon::JobReporter& reporter);

// Degrees, minutes and seconds as the page's three edits give them; the
// minutes and seconds add whatever the sign of the degrees.
double AngleFromParts(double degrees, double minutes, double seconds);

} // namespace pointforge
