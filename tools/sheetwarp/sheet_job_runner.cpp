#include "tools/sheetwarp/sheet_job_runner.h"

#include "tools/common/job_reporter.h"
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"

namespace sheetwarp {

std::unique_ptr<CBaseMap> CreateSheetMap(int projectionKind)
{
    switch (projectionKind) {
    case kProjectionLatLong:
        return std::make_unique<GsiRastLLMap>();
    case kProjectionUtm:
        return std::make_unique<GsiRastUTMMap>();
    case kProjectionPlane:
        return std::make_unique<GsiRastS19Map>();
    default:
        return nullptr;
    }
}

SheetJobOutcome RunSheetJob(const SheetJobSettings& settings, toolcommon::JobReporter& reporter)
{
    std::unique_ptr<CBaseMap> map = CreateSheetMap(settings.projectionKind);
    if (!map)
        return SheetJobOutcome::Failed;
    map->SetReporter(&reporter);
    map->SetBatchMode(settings.batchMode);
    auto outcome = [&](bool ok) {
        if (reporter.CancelRequested())
            return SheetJobOutcome::Cancelled;
        return ok ? SheetJobOutcome::Finished : SheetJobOutcome::Failed;
    };
    if (settings.jobMode != 1) {
        SheetJobOptions o = settings.options;
        return outcome(map->ConvertSheet(o));
    }
    SheetJobOptions first = settings.options;
    first.sheetListFile = settings.northListFile;
    const bool ok = map->ConvertSheet(first);
    if (!ok || reporter.CancelRequested())
        return outcome(ok);
    SheetJobOptions second = settings.options;
    second.sheetListFile = settings.westListFile;
    return outcome(map->ConvertSheet(second));
}

} // namespace sheetwarp
