#pragma once
// Mergeling's main dialog: scans a source folder tree for Shape files and
// zip archives, lets the user move the wanted ones to the chosen list,
// names the destination and the "FileName" choice, and runs the merge.
// It stays open after a run.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/mergeling/merge_job.h"

#include <memory>
#include <string>

namespace mergeling {

class CMergelingDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CMergelingDlg(QWidget* parent = nullptr);

    mergeling::FileNameMode FileNameMode() const { return fileNameMode_; }
    toolcommon::ToolFileLists& FileLists() { return *lists_; }

    // Lists every file below `folder` whose name ends with either extension
    // (any case) as a candidate.
    void ScanSourceFolder(const std::string& folder, const std::string& extension1, const std::string& extension2);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnBrowseSource();
    void OnSourceChanged(const QString& text);
    void OnBrowseOutput();
    void Scan(const QString& folder);
    // False, after telling the user, when the run cannot start.
    bool CheckDestination(const std::string& destination, const toolcommon::GsiCodeArray& jobs);

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    toolcommon::GsiCodeArray jobList_;
    mergeling::FileNameMode fileNameMode_ = mergeling::FileNameMode::ZipName;
};

} // namespace mergeling
