#pragma once
// Isoliner's main dialog: the kind of elevation data, the source folder and
// the archives chosen from it, the output folder and the optional interval
// and base; OK writes the list of chosen archives beside the output, asks,
// and runs the contour job. It stays open after a job.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/raster/contour_job.h"

#include <memory>
#include <string>

namespace isoliner {

class CIsolinerDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CIsolinerDlg(QWidget* parent = nullptr);

    int SourceKind() const { return sourceKind_; }
    int UseParameters() const { return useParameters_; }
    toolcommon::ToolFileLists& FileLists() { return *lists_; }

    void ScanSourceFolder(const std::string& folder, const std::string& extension);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseSource();
    void OnBrowseOutput();
    void OnUseParameters();
    void Rescan();

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    int sourceKind_ = raster::kContourFgd;
    int useParameters_ = 0;
    int contourInterval_ = 10;
    int baseElevation_ = 0;
    std::string sourceFolder_;
    std::string outputFolder_;
    toolcommon::GsiCodeArray jobFiles_;
};

} // namespace isoliner
