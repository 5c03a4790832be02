#pragma once
// Geofilter's job, as a function on files: the features of an area file A
// that stand in a ticked relation to some feature of a search file B are
// written whole, with A's fields, to the result. A folder of A files runs a
// batch: paired by relative path with a B folder, or selected by each
// feature of one B file in turn. Progress goes to bar 1010 / line 1012 (the
// job) and bar 1011 / line 1013 (one query) of the JobReporter.

#include "tools/common/job_reporter.h"
// after the reporter: the Shape header defines TRUE and FALSE as macros
#include "platform/system/handles.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace geometry {

inline constexpr int kQueryJobBarId = 1010;
inline constexpr int kQueryBarId = 1011;
inline constexpr int kQueryJobLineId = 1012;
inline constexpr int kQueryLineId = 1013;

inline constexpr const char* kGeofilterErrorLog = "GeofilterError.txt";
inline constexpr const char* kGeofilterNoticeLog = "GeofilterNotice.txt";

// The run parameters, given by the dialog with absolute paths; folders
// without a trailing separator.
struct GeofilterJob {
    std::string areaPath;
    std::string searchPath;
    std::string resultPath;
    std::string fieldName; // naming field of a selection by shape; empty names outputs by record number
    bool testTouches = false;
    bool testOverlaps = false;
    bool testContains = false;
    bool testWithin = false;
    bool testIntersects = false;
    int areaIsFolder = -1; // -1 unset, 0 file, 1 folder
    int searchIsFolder = -1;
    std::vector<std::string> areaFiles;
    std::vector<std::string> searchFiles;
};

using GeofilterTitle = std::function<void(const QString&)>;

// 1 when the run ended well (the dialog's "success"); 2 when it ran to its
// end but skipped source records it could not read (each file and count
// named in a message of the run); otherwise 0. A cancel is read from the
// reporter's run state.
int RunGeofilterJob(const GeofilterJob& job, toolcommon::JobReporter& reporter, const GeofilterTitle& title);

// Polygon rings by the sign of their shoelace sum alone: below 0 a shell,
// above 0 a hole, exactly 0 (or fewer than three points) also a shell, so a
// degenerate ring is never silently dropped. One shell takes every hole;
// otherwise each shell takes the holes after it and leading holes are
// dropped. None when GEOS refuses a ring.
platform::GeosGeometryKeeper BuildGeofilterPolygons(GEOSContextHandle_t context, const SHPObject& record);

// Why the result may not be written over the inputs (the old result's
// deletion would take A or B with it), or empty: a result file that is A's
// or B's Shape set, or a result folder of a batch equal to or inside the A
// folder. Compared on canonical paths.
QString ResultOverlapsInput(const GeofilterJob& job);

} // namespace geometry
