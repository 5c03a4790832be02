#pragma once
// Measurer's progress dialog: runs the measure job on its worker thread when
// it opens and closes itself when the job has ended; Cancel asks the job to
// stop after the file in hand.

#include "tools/common/ui/progress_dlg.h"
#include "tools/geometry/measurer_job.h"

namespace measurer {

class MeasureProgressDlg : public toolcommon::ProgressDlg {
    Q_OBJECT
public:
    explicit MeasureProgressDlg(geometry::MeasureJob job, QWidget* parent = nullptr);

    // After DoModal: 1 done, -1 cancel requested, 0 failed.
    int Status() const;
    const geometry::MeasureOutcome& Outcome() const { return outcome_; }

protected:
    bool OnInitDialog() override;

private:
    geometry::MeasureJob job_;
    geometry::MeasureOutcome outcome_;
};

} // namespace measurer
