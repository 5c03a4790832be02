#pragma once
// Wavepack's main dialog: the source folder of TIFF images, the output
// folder and the compression ratio. There is no ECW encoder on this
// platform, so "圧縮開始" checks the folders and the images found and then
// says so; no batch is started and nothing is written.

#include "platform/desktop/dialog_template.h"
#include "tools/common/gsi_code.h"
#include "tools/common/ui/about_dlg.h"
#include "tools/common/ui/tool_dialog.h"

#include <QIcon>

#include <string>

namespace wavepack {

inline constexpr int IDC_BROWSE_SOURCE = 1002;
inline constexpr int IDC_BROWSE_OUTPUT = 1003;
inline constexpr int IDC_SOURCE_FOLDER = 1004;
inline constexpr int IDC_OUTPUT_FOLDER = 1005;
inline constexpr int IDC_RATIO = 1006;
inline constexpr int IDC_NOTE = 1007;

const platform::DialogTemplate& MainDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

class CWavepackDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CWavepackDlg(QWidget* parent = nullptr);

    const toolcommon::GsiCodeArray& Images() const { return images_; }
    void ScanTifFolder(const std::string& folder);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Browse(int editId, const char* title);

    toolcommon::GsiCodeArray images_;
};

} // namespace wavepack
