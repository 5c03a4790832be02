#pragma once
// Tintbox's main dialog (102): land-use mesh archives to palette GeoTIFFs
// (mode 1) or palettes of existing 8-bit TIFFs replaced (mode 2), with the
// colours of a JASC-PAL file that the palette editor (130) edits. Runs work
// on the dialog's thread; OK stays open.

#include "DibLib/bitmap_info.h"
#include "apps/tintbox/palette_editor_dlg.h"
#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"
#include "tools/common/gsi_code.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/raster/land_use_converter.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tintbox {

inline constexpr int IDD_TINTBOX = 102;
inline constexpr int IDC_SOURCE = 1001;
inline constexpr int IDC_BROWSE_SOURCE = 1002;
inline constexpr int IDC_PALETTE_FILE = 1003;
inline constexpr int IDC_BROWSE_PALETTE = 1004;
inline constexpr int IDC_SAVE = 1007;
inline constexpr int IDC_BROWSE_SAVE = 1008;
inline constexpr int IDC_EDIT_PALETTE = 1000;
inline constexpr int IDC_TOTAL_BAR = 1018;
inline constexpr int IDC_FILE_BAR = 1020;
inline constexpr int IDC_FILE_TEXT = 1029;
inline constexpr int IDC_TOTAL_TEXT = 1030;
inline constexpr int IDC_CREATE_MODE = 1025;
inline constexpr int IDC_REPLACE_MODE = 1026;

const platform::DialogTemplate& MainDialogTemplate();
QIcon ProgramIcon();

class CTintboxDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CTintboxDlg(QWidget* parent = nullptr);

    int m_mode = 1;
    int m_runFlag = 0;
    QString m_workFolder, m_sourceFolder, m_saveFolder, m_paletteFile;
    toolcommon::GsiCodeArray m_found;
    Palette m_palette;
    QString m_palettePath;
    raster::LandUseConverter m_converter;

    void OnCreateMode();
    void OnReplaceMode();
    void OnBrowseSource();
    void OnBrowseSave();
    void OnBrowsePalette();
    void OnEditPalette();

    // 1 when every archive converted; failures' reasons go to `errors`.
    int CreateFromZips(QStringList& errors);
    // 1 when every file's palette was replaced.
    int ReplacePalettes(QStringList& errors);

    std::function<int(CPaletteEditorDlg&)> runEditor = [](CPaletteEditorDlg& dlg) { return dlg.DoModal(); };

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ReadEdits();
    void SetProgress(int barId, int textId, int position, const QString& text);
};

} // namespace tintbox
