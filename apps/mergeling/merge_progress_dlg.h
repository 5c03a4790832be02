#pragma once
// Mergeling's progress dialog: runs the merge job on its worker thread when
// it opens, shows the job's texts and bars, and closes itself when the job
// has ended; Cancel asks the job to stop after the current source.

#include "tools/common/ui/progress_dlg.h"
#include "tools/mergeling/merge_job.h"

namespace mergeling {

class MergeProgressDlg : public toolcommon::ProgressDlg {
    Q_OBJECT
public:
    explicit MergeProgressDlg(mergeling::MergeJob job, QWidget* parent = nullptr);

    // What the job reported; valid after DoModal.
    const mergeling::MergeOutcome& Outcome() const { return outcome_; }

private:
    mergeling::MergeJob job_;
    mergeling::MergeOutcome outcome_;
};

} // namespace mergeling
