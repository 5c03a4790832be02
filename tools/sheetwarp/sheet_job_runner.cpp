/*
 * Turns one set of job settings into a finished, cancelled or failed result. The projection kind
 * picks the map object, which gets the reporter and batch flag before its first conversion. One or
 * two sheet lists then pass through that same object, adding to a shared match count and a record
 * of list names. A single closing step weighs these against cancellation and failed sheets.
 */
#include "tools/sheetwarp/sheet_job_runner.h"

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"
#include "tools/sheetwarp/sheet_texts.h"

#include <vector>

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
    int matched = 0;
    std::vector<std::string> lists;
    auto convert = [&](const SheetJobOptions& o) {
        lists.push_back(o.sheetListFile);
        const bool ok = map->ConvertSheet(o);
        // The sum is tested against zero after the last list, so in job mode 1 an empty first list
        // is no error when the second one matches.
        matched += map->MatchTotal();
        return ok;
    };
    auto outcome = [&](bool ok) {
        if (reporter.CancelRequested())
            return SheetJobOutcome::Cancelled;
        if (ok && matched == 0) {
            // Nothing converted is no finished run: the user is told which list gave nothing.
            QString names;
            for (const std::string& list : lists)
                names += QStringLiteral("「%1」").arg(QString::fromStdString(list));
            // Both values go in with one arg call, so a "%2" inside a list path is not taken for a
            // placeholder.
            const QString text = LoadResourceText(53).arg(names, QString::fromStdString(settings.options.sourceFolder));
            if (!settings.batchMode)
                reporter.Message(text, LoadResourceText(52), MB_OK | MB_ICONERROR);
            return SheetJobOutcome::Failed;
        }
        return ok && map->FailedSheets() == 0 ? SheetJobOutcome::Finished : SheetJobOutcome::Failed;
    };
    if (settings.jobMode != 1)
        return outcome(convert(settings.options));
    SheetJobOptions first = settings.options;
    first.sheetListFile = settings.northListFile;
    const bool ok = convert(first);
    // Here outcome gives Cancelled or Failed, and the second list is not started.
    if (!ok || reporter.CancelRequested())
        return outcome(ok);
    SheetJobOptions second = settings.options;
    second.sheetListFile = settings.westListFile;
    return outcome(convert(second));
}

} // namespace sheetwarp
