// Isoliner's contouring and Levelbuilder's overviews from the command line,
// for scripts/bench.sh:
//   levels_bench contour DEM OUTPUT.shp INTERVAL
//   levels_bench overviews TIFF RESAMPLING
#include "tools/raster/contour_job.h"
#include "tools/raster/overview_job.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Drops the progress and prints messages to stderr. Message gives 1, the value of IDOK, to
// whatever it is asked, so nothing waits for a user. Only the overviews mode is handed this
// reporter.
class QuietReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 1;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

// The exit code is 0 when the job succeeds, 1 when it fails and 2 for wrong arguments. The
// argument count is tested before argv[1] is read, so a call without arguments falls through to
// the usage text.
int main(int argc, char** argv)
{
    QuietReporter reporter;
    if (argc == 5 && std::strcmp(argv[1], "contour") == 0) {
        raster::ContourConverter converter;
        converter.interval = static_cast<float>(std::atof(argv[4]));
        converter.base = 0;
        return raster::GenerateContours(converter, argv[2], argv[3]) ? 0 : 1;
    }
    // Only a result of exactly 1 from BuildOverviews counts as success.
    if (argc == 4 && std::strcmp(argv[1], "overviews") == 0)
        return raster::BuildOverviews(argv[2], raster::kOverviewsInternal, argv[3], reporter) == 1 ? 0 : 1;
    std::fprintf(stderr, "usage: levels_bench contour DEM OUTPUT.shp INTERVAL | overviews TIFF RESAMPLING\n");
    return 2;
}
