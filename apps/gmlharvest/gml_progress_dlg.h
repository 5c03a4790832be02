#pragma once
// Gmlharvest's progress dialog: runs the harvest job on its worker thread
// when it opens, with the machine kept awake while the job runs, shows the
// archive-level and feature-level texts and bars, and closes itself when the
// job has ended: with Cancel after the user cancelled, otherwise with OK.
// Cancel, Escape and the close box only ask the job to stop.

#include "tools/common/ui/progress_dlg.h"
#include "tools/gmlharvest/gml_harvest_job.h"

#include <atomic>

namespace gmlharvest {

class GmlProgressDlg : public toolcommon::ProgressDlg {
    Q_OBJECT
public:
    explicit GmlProgressDlg(GmlHarvestJob job, QWidget* parent = nullptr);

    // What the job reported; valid after DoModal.
    const GmlHarvestOutcome& Outcome() const { return outcome_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    GmlHarvestJob job_;
    GmlHarvestOutcome outcome_;
    std::atomic<bool> jobEnded_{false};
};

} // namespace gmlharvest
