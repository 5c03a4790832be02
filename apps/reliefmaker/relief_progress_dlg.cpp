/*
 * Ties one conversion run to the progress dialog. The constructor stores the source kind and the
 * settings and registers a job that picks the raster function for that kind. The job leaves its
 * full outcome in a member, which the caller reads once the dialog has closed.
 */
#include "apps/reliefmaker/relief_progress_dlg.h"

#include "apps/reliefmaker/reliefmaker_templates.h"
#include "platform/system/folders.h"

namespace reliefmaker {

ReliefProgressDlg::ReliefProgressDlg(int sourceKind, raster::ReliefJobSettings settings, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), sourceKind_(sourceKind), settings_(std::move(settings))
{
    // The outcome is written by the worker and read only after DoModal,
    // when the worker has ended.
    SetJob([this](toolcommon::JobReporter& reporter) {
        // The job must read settings_, because the settings parameter has already been moved from.
        switch (sourceKind_) {
        case 2:
            outcome_ = raster::RunSrtmJob(settings_, reporter);
            break;
        case 3:
            outcome_ = raster::RunCdJob(raster::CdSource::Mem, settings_, platform::ProgramFolder(), reporter);
            break;
        case 4:
            outcome_ = raster::RunCdJob(raster::CdSource::Sem, settings_, platform::ProgramFolder(), reporter);
            break;
        case 5:
            outcome_ = raster::RunCdJob(raster::CdSource::Tem, settings_, platform::ProgramFolder(), reporter);
            break;
        case 6:
            outcome_ = raster::RunAlosJob(settings_, reporter);
            break;
        // Kind 1 lands here, as does a number without its own case.
        default:
            outcome_ = raster::RunGsiDemJob(settings_, reporter);
            break;
        }
        return outcome_.result;
    }, toolcommon::ToolJobOptions{.keepAwake = true});
}

} // namespace reliefmaker
