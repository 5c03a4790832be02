#pragma once
// Levelbuilder's job: overview pyramids for TIFF images through GDAL, one
// file after the other, inside the TIFF or in a ".ovr" file beside it.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"

#include <string>
#include <vector>

namespace raster {

inline constexpr int kOverviewsInternal = 1;
inline constexpr int kOverviewsExternal = 2;

struct OverviewJobSettings {
    int mode = kOverviewsInternal;
    std::string resampling = "AVERAGE";
    std::string sourceFolder;
    toolcommon::GsiCodeArray jobFiles;
};

// The factors 2, 4, ... 2^n while the pixel count divided by 4, j + 1 times,
// stays above 4096; none for small images.
std::vector<int> OverviewFactors(long long width, long long height);

// 1 done (also when no level was needed), -1 the file does not open, -2 GDAL
// failed to build them; failures are shown through `reporter`, a write that
// failed (a full disk, a folder that takes no ".ovr") naming the file and the
// cause. A failed build takes away what it added, so that the image (or its
// ".ovr") reads as it did before.
int BuildOverviews(const std::string& path, int mode, const std::string& resampling,
                   toolcommon::JobReporter& reporter);

// Nonzero when every file was done; stops at the first failure or a cancel.
int RunOverviewJob(const OverviewJobSettings& settings, toolcommon::JobReporter& reporter);

} // namespace raster
