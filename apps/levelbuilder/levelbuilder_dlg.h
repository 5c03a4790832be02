#pragma once
// Levelbuilder's main dialog: TIFF files found below a source folder, the
// chosen list, internal or external overviews and the resampling method;
// OK builds the overviews of every chosen file. It stays open after a job.

#include "platform/desktop/dialog_template.h"
#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/about_dlg.h"
#include "tools/common/ui/tool_dialog.h"

#include <QIcon>

#include <memory>
#include <string>

namespace levelbuilder {

inline constexpr int IDC_SOURCE_FOLDER = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
inline constexpr int IDC_INTERNAL = 1004;
inline constexpr int IDC_EXTERNAL = 1005;
inline constexpr int IDC_RESAMPLING = 1006;
inline constexpr int IDC_CANDIDATES = 1015;
inline constexpr int IDC_CHOSEN = 1016;
inline constexpr int IDC_ADD_ALL = 1018;
inline constexpr int IDC_ADD_SELECTED = 1019;
inline constexpr int IDC_REMOVE_SELECTED = 1020;
inline constexpr int IDC_REMOVE_ALL = 1021;
inline constexpr int IDC_INFO = 3;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

class CLevelbuilderDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CLevelbuilderDlg(QWidget* parent = nullptr);

    int OverviewMode() const { return overviewMode_; }
    toolcommon::ToolFileLists& FileLists() { return *lists_; }

    void ScanSourceFolder(const std::string& folder, const std::string& extension);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseSource();
    void OnSourceFolderChange(const QString& text);
    void Scan(const QString& folder);

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    toolcommon::GsiCodeArray jobList_;
    int overviewMode_ = 1;
    std::string sourceFolder_;
};

} // namespace levelbuilder
