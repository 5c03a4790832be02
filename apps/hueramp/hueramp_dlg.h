#pragma once
// Hueramp's main dialog (132): a numeric GeoTIFF, an output TIFF, the input
// and output kinds and the value-class table, shown as a colour bar and
// edited in the class editor. OK runs one conversion and stays open.

#include "tools/common/ui/tool_dialog.h"
#include "tools/raster/color_class.h"
#include "tools/raster/colours/color_set_dlg.h"

#include <QString>

namespace raster {
class CGradientStatic;
}

namespace hueramp {

inline constexpr int IDD_HUERAMP = 132;
inline constexpr int IDC_SHORT16 = 1000;
inline constexpr int IDC_FLOAT32 = 1001;
inline constexpr int IDC_SOURCE = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
inline constexpr int IDC_REDUCED_RGB = 1004;
inline constexpr int IDC_RGB = 1005;
inline constexpr int IDC_PALETTE256 = 1006;
inline constexpr int IDC_PALETTE16 = 1007;
inline constexpr int IDC_OUTPUT = 1014;
inline constexpr int IDC_BROWSE_OUTPUT = 1017;
inline constexpr int IDC_COLOR_SETTINGS = 1029;
inline constexpr int IDC_COLOR_BAR = 1058;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
QIcon ProgramIcon();

// The class editor with Hueramp's texts: data values instead of elevations.
class CColorSetDlg : public raster::CColorSetDlg {
    Q_OBJECT
public:
    explicit CColorSetDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

class CHuerampDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CHuerampDlg(QWidget* parent = nullptr);

    int m_inputKind = 1;
    int m_outputKind = 3;
    QString m_classFilePath;
    raster::ColorClassTable m_classes;

    void OnBrowseSource();
    void OnBrowseOutput();
    void OnColorSettings();
    void UpdateColorBar();
    raster::CGradientStatic* ColorBar() const { return m_bar; }

    // Editor runner, replaceable so that tests can drive the modal editor.
    std::function<int(CColorSetDlg&)> runEditor = [](CColorSetDlg& dlg) { return dlg.DoModal(); };

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    raster::CGradientStatic* m_bar = nullptr;
    // The output the file picker last confirmed replacing; any other
    // existing output is asked about before the job.
    QString m_confirmedOutput;
};

} // namespace hueramp
