#include "apps/measurer/measure_progress_dlg.h"

#include "apps/measurer/measurer_templates.h"

namespace measurer {

MeasureProgressDlg::MeasureProgressDlg(geometry::MeasureJob job, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), job_(std::move(job))
{
    // The outcome is written by the worker and read only after DoModal.
    // A cancel request stays a cancel even when a later file fails, so the
    // run state is left to the cancel button and the result read apart.
    SetJob([this](toolcommon::JobReporter& reporter) {
        outcome_ = geometry::RunMeasureJob(job_, reporter);
        return outcome_.result;
    }, toolcommon::ToolJobOptions{.failureSetsState = false});
}

bool MeasureProgressDlg::OnInitDialog()
{
    setWindowTitle(QStringLiteral("計算状況"));
    return ProgressDlg::OnInitDialog();
}

int MeasureProgressDlg::Status() const
{
    if (RunState() == toolcommon::kRunStateCancel)
        return -1;
    return JobResult() == 1 ? 1 : 0;
}

} // namespace measurer
