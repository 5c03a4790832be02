#pragma once
// Sheetwarp's progress dialog: runs the sheet job on its worker thread when
// it opens and closes itself when the job has ended; Cancel asks the map
// object to stop after the current step. The outcome tells a finished, a
// cancelled and a failed job apart.

#include "tools/common/ui/progress_dlg.h"
#include "tools/sheetwarp/sheet_job_runner.h"

namespace sheetwarp_app {

class SheetProgressDlg : public toolcommon::ProgressDlg {
    Q_OBJECT
public:
    explicit SheetProgressDlg(sheetwarp::SheetJobSettings settings, QWidget* parent = nullptr);

    // Valid after DoModal.
    sheetwarp::SheetJobOutcome Outcome() const { return outcome_; }

private:
    sheetwarp::SheetJobSettings settings_;
    sheetwarp::SheetJobOutcome outcome_ = sheetwarp::SheetJobOutcome::Failed;
};

} // namespace sheetwarp_app
