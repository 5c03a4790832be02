#include "apps/gmlharvest/gml_progress_dlg.h"

#include "apps/gmlharvest/gmlharvest_templates.h"

namespace gmlharvest {

GmlProgressDlg::GmlProgressDlg(GmlHarvestJob job, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), job_(std::move(job))
{
    // The outcome is written by the worker and read only after DoModal,
    // when the worker has ended.
    SetJob(
        [this](toolcommon::JobReporter& reporter) {
            outcome_ = RunGmlHarvestJob(job_, reporter);
            jobEnded_.store(true);
            return outcome_.result == GmlHarvestResult::Failed ? 0 : 1;
        },
        // A Cancel pressed before the worker got going must not be lost.
        toolcommon::ToolJobOptions{.keepAwake = true, .setsRunState = false});
}

bool GmlProgressDlg::OnInitDialog()
{
    setWindowTitle(QStringLiteral("作業状況"));
    return ProgressDlg::OnInitDialog();
}

void GmlProgressDlg::OnOK()
{
    // Enter reaches here too; only the worker's end signal closes the dialog.
    if (!jobEnded_.load())
        return;
    EndDialog(outcome_.result == GmlHarvestResult::Cancelled ? IDCANCEL : IDOK);
}

} // namespace gmlharvest
