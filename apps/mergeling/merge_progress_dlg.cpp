#include "apps/mergeling/merge_progress_dlg.h"

#include "apps/mergeling/mergeling_templates.h"

namespace mergeling {

MergeProgressDlg::MergeProgressDlg(mergeling::MergeJob job, QWidget* parent)
    : ProgressDlg(ProgressDialogTemplate(), parent), job_(std::move(job))
{
    setWindowTitle(QString::fromStdString(job_.destination) + QStringLiteral(" ファイル合成状況"));
    // The outcome is written by the worker and read only after DoModal,
    // when the worker has ended.
    SetJob([this](toolcommon::JobReporter& reporter) {
        outcome_ = mergeling::RunMergeJob(job_, reporter);
        return 1;
    }, toolcommon::ToolJobOptions{.keepAwake = true});
}

} // namespace mergeling
