#pragma once
// Routecast's two directions: every track of a GPX file becomes part of a
// polyline Shape set (one line per segment, with its track's number and
// name) and of a point Shape set (one point per track point, with ele and
// time where any point of the file has them, an ID where none has), both
// with a WGS 84 .prj; a point or polyline Shape set becomes GPX 1.1
// waypoints or one track. The GPX is read as a stream, twice, so memory
// does not grow with the file.

#include <string>

namespace routecast {

enum class RunResult {
    Done,
    SourceNotXml,      // the GPX source is not a readable XML document
    MissingTag,        // no trk or trkseg; Outcome::tag names it
    CannotCreate,      // a destination file cannot be created or written
    SourceUnreadable,  // the Shape source cannot be opened
    UnsupportedShape,  // the Shape source holds neither points nor polylines
    SameFile,          // the destination would overwrite the source
    UnknownSource,     // the source is neither gpx, xml nor shp
    SkippedRecords,    // written without the source records that did not read; Outcome::tag names file and count
};

struct Outcome {
    RunResult result = RunResult::Done;
    std::string tag; // MissingTag: the tag; CannotCreate: the file
    std::string cause; // CannotCreate: why, as WriteFailureCause() tells
    std::string source; // from RunConversion, where the source is at fault: the source
};

// D less its last four characters, followed by "Pt.shp".
std::string PointShapePath(const std::string& destination);

Outcome ConvertGpxToShape(const std::string& source, const std::string& destination);
Outcome ConvertShapeToGpx(const std::string& source, const std::string& destination);
// Chooses the direction by the source's last three characters, any case.
Outcome RunConversion(const std::string& source, const std::string& destination);

// The message a run ends with.
std::string OutcomeMessage(const Outcome& outcome);

} // namespace routecast
