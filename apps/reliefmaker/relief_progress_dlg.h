#pragma once
// Reliefmaker's progress dialog: runs the conversion job on its worker when
// it opens, keeps the machine awake meanwhile, and closes when the job has
// ended; Cancel stops the job after the current file.

#include "tools/common/ui/progress_dlg.h"
#include "tools/raster/dem_sources.h"

namespace reliefmaker {

class ReliefProgressDlg : public toolcommon::ProgressDlg {
    Q_OBJECT
public:
    // `sourceKind`: 1 DEM XML archives, 2 SRTM archives, 3 to 5 elevation CD
    // MEM, SEM and TEM files, 6 ALOS archives.
    ReliefProgressDlg(int sourceKind, raster::ReliefJobSettings settings, QWidget* parent = nullptr);

    // What the job reported; valid after DoModal.
    const raster::ReliefJobOutcome& Outcome() const { return outcome_; }

private:
    int sourceKind_;
    raster::ReliefJobSettings settings_;
    raster::ReliefJobOutcome outcome_;
};

} // namespace reliefmaker
