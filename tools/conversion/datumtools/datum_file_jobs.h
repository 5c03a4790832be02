#pragma once
// The file jobs of Datumhop and Quakeshift, run on the progress dialog's
// worker: a whole Shape, image or point text file shifted between the two
// datums of the program's pair. Each reports through the job's reporter
// (bar 1002, text 1017, caption by id 0) and returns nonzero for success.
//
// Outputs are written under temporary names beside the target and renamed
// over it when the job ends, so a failed job leaves an old target as it was.
// The jobs replace an existing target without asking: the dialog asks first
// (TargetFilesThere).

#include "tools/conversion/datum_vertex.h"
#include "tools/conversion/datumtools/datum_variant.h"

#include <QString>

#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace datumtools {

inline constexpr int kProgressBarId = 1002;
inline constexpr int kProgressTextId = 1017;
inline constexpr int kCaptionId = 0; // the progress dialog's own caption

enum class JobKind {
    Shape = 0,
    Image = 1,
    Text = 2,
};

struct DatumFileJob {
    const DatumToolVariant* variant = nullptr;
    conversion::FileConversionMode mode = conversion::FileConversionMode::LatLonToLatLon;
    int direction = 1; // -1: "逆方向の変換"
    int zone = 10;
    JobKind kind = JobKind::Text;
    std::string source;
    std::string target;
};

// The target proposed beside a chosen source ("roads.shp" -> "roads1.shp",
// "data.TIF" -> "data1.tif", "points.csv" -> "points") and the job kind of
// its last three characters.
std::string ProposeTarget(const std::string& source, JobKind& kind);

// The target's files that are there already (a Shape set with its siblings).
std::vector<std::string> TargetFilesThere(const DatumFileJob& job);
// The first target file that is a file of the source (a Shape set with its
// siblings), empty when none is; the jobs refuse such a target.
std::string TargetThatIsSource(const DatumFileJob& job);

// EPSG code of the output image: geographic for modes 1 and 4, the zone's
// plane system for 2 and 3.
int OutputEpsgCode(const DatumToolVariant& variant, conversion::FileConversionMode mode, int direction,
                   int zone);

// `counts`, when given, gets what the Shape and text jobs met: their points
// (Shape vertices, text lines), those that took the three-parameter
// fallback, and text lines without a point.
int ConvertShapeFile(const DatumFileJob& job, toolcommon::JobReporter& reporter,
                     conversion::PointTextCounts* counts = nullptr);
int ConvertImageFile(const DatumFileJob& job, toolcommon::JobReporter& reporter);
int ConvertTextFile(const DatumFileJob& job, toolcommon::JobReporter& reporter,
                    conversion::PointTextCounts* counts = nullptr);

// The worker: the job of the kind.
int RunDatumFileJob(const DatumFileJob& job, toolcommon::JobReporter& reporter,
                    conversion::PointTextCounts* counts = nullptr);

// The closing text of a job that ran to its end: the success text, or,
// when points took the fallback or lines held no point, the problem and
// its counts.
QString DatumJobEndText(const conversion::PointTextCounts& counts);

} // namespace datumtools
