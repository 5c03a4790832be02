#pragma once
// Measurer's main dialog: scans a source folder tree for Shape files, lets
// the user move the wanted ones to the target list, names the output folder
// and runs one measure job; after that run, whatever its outcome, the
// dialog closes and the program ends.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"

#include <memory>
#include <string>

namespace measurer {

class CMeasurerDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CMeasurerDlg(QWidget* parent = nullptr);

    toolcommon::ToolFileLists& FileLists() { return *lists_; }
    // What the last run handed to the job, in its order.
    const toolcommon::GsiCodeArray& JobList() const { return jobList_; }

    // Appends every file below `folder` whose name ends with `extension`
    // (any case).
    void ScanSourceFolder(const std::string& folder, const std::string& extension);

    // The folders shown at start.
    static QString StartSourceFolder();
    static QString StartOutputFolder();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseSource();
    void OnBrowseOutput();
    void Rescan(const QString& folder);

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    toolcommon::GsiCodeArray jobList_;
};

} // namespace measurer
