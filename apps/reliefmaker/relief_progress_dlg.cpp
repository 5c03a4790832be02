#include "apps/reliefmaker/relief_progress_dlg.h"

#include "apps/reliefmaker/reliefmaker_templates.h"

namespace reliefmaker {

ReliefProgressDlg::ReliefProgressDlg(raster::ReliefJobSettings settings, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), settings_(std::move(settings))
{
    // The outcome is written by the worker and read only after DoModal,
    // when the worker has ended.
    SetJob([this](toolcommon::JobReporter& reporter) {
        outcome_ = raster::RunGsiDemJob(settings_, reporter);
        return outcome_.result;
    }, toolcommon::ToolJobOptions{.keepAwake = true});
}

} // namespace reliefmaker
