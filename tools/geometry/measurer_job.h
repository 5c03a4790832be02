#pragma once
// Measurer's job: each chosen Shape file set is copied into the output
// folder (with its .prj and .cpg; a stale .qix there is deleted) and the
// copy is measured by its shape type. A set whose output is itself is
// measured in place. The first file that cannot be copied, that is of
// another shape type than point, polyline or polygon, or whose table
// cannot be written ends the job as failed; the files before it keep their
// fields, and a copy made for the failing file is removed again. A cancel
// request is honoured between files.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"
#include "tools/geometry/measurer_measures.h"

#include <string>

namespace geometry {

struct MeasureJob {
    toolcommon::GsiCodeArray jobs; // entries with selected > 0 are measured
    std::string outputFolder;      // as typed, with or without a final separator
};

struct MeasureOutcome {
    int result = 1; // 1 every file done or cancelled between files, 0 failed
    MeasureCounts counts;
};

MeasureOutcome RunMeasureJob(const MeasureJob& job, toolcommon::JobReporter& reporter);

// The sum-up shown when the job has ended: `status` 1 done, -1 cancelled,
// otherwise failed; records left without values are counted.
QString MeasureEndMessage(int status, const MeasureOutcome& outcome);

} // namespace geometry
