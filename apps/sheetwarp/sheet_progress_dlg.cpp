#include "apps/sheetwarp/sheet_progress_dlg.h"

#include "apps/sheetwarp/sheetwarp_templates.h"

namespace sheetwarp_app {

SheetProgressDlg::SheetProgressDlg(sheetwarp::SheetJobSettings settings, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), settings_(std::move(settings))
{
    // The job's caption is there from the moment the dialog shows.
    setWindowTitle(AppText(50));
    // The outcome is written by the worker and read only after DoModal, when
    // the worker has ended.
    SetJob([this](toolcommon::JobReporter& reporter) {
        outcome_ = sheetwarp::RunSheetJob(settings_, reporter);
        return 1;
    }, toolcommon::ToolJobOptions{.keepAwake = false, .setsRunState = true, .failureSetsState = false});
}

} // namespace sheetwarp_app
