// One sheet job from the command line, for the speed comparison of
// scripts/bench.sh: sheetwarp_bench LIST SOURCE_FOLDER OUTPUT_FOLDER WIDTH
// HEIGHT SCALE KIND ZONE BITS (kind 0 latitude/longitude, 1 UTM, 2 plane
// rectangular). Prints the number of sheet and tile pairs converted.
#include "tools/common/job_reporter.h"
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class QuietReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 7; // No
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 10) {
        std::fprintf(stderr, "usage: %s LIST SOURCE OUTPUT WIDTH HEIGHT SCALE KIND ZONE BITS\n", argv[0]);
        return 2;
    }
    sheetwarp::SheetJobOptions o;
    o.sheetListFile = argv[1];
    o.sourceFolder = argv[2];
    o.outputFolder = argv[3];
    o.outputWidth = std::atoi(argv[4]);
    o.outputHeight = std::atoi(argv[5]);
    o.scale = std::atoi(argv[6]);
    const int kind = std::atoi(argv[7]);
    o.zone = std::atoi(argv[8]);
    o.bitDepth = std::atoi(argv[9]);
    std::unique_ptr<sheetwarp::CBaseMap> map;
    if (kind == 1)
        map = std::make_unique<sheetwarp::GsiRastUTMMap>();
    else if (kind == 2)
        map = std::make_unique<sheetwarp::GsiRastS19Map>();
    else
        map = std::make_unique<sheetwarp::GsiRastLLMap>();
    QuietReporter reporter;
    map->SetReporter(&reporter);
    map->SetBatchMode(true);
    const bool ok = map->ConvertSheet(o);
    std::printf("%d\n", map->MatchIndex());
    return ok ? 0 : 1;
}
