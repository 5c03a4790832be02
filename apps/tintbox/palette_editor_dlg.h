#pragma once
// Tintbox's palette editor (dialog 130): the owner's palette as rows of a
// list that the user changes, saves to a JASC-PAL file and replaces from a
// file or from a picture's palette. Refusals keep the palette shown.

#include "DibLib/bitmap_info.h"
#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"
#include "tools/raster/colours/colour_rows_dlg.h"

#include <QString>

#include <vector>

namespace tintbox {

inline constexpr int IDD_COLOR_SET = 130;
inline constexpr int IDC_SAVE_PALETTE = 3;
inline constexpr int IDC_LOAD_PALETTE = 4;
inline constexpr int IDC_COLOR_LIST = 1006;
inline constexpr int IDC_PICKER = 1007;
inline constexpr int IDC_PALETTE_NO = 1008;
inline constexpr int IDC_RED = 1009;
inline constexpr int IDC_GREEN = 1010;
inline constexpr int IDC_BLUE = 1011;
inline constexpr int IDC_RED_SPIN = 1012;
inline constexpr int IDC_CHANGE_COLOR = 1013;
inline constexpr int IDC_GREEN_SPIN = 1014;
inline constexpr int IDC_BLUE_SPIN = 1015;

using Palette = std::vector<RGBQUAD>;

const platform::DialogTemplate& ColorSetTemplate();

// Reads a JASC-PAL file into `palette` (replaced only when read); says why
// not in a message box owned by `owner`.
bool LoadJascPalette(const QString& path, Palette& palette, QWidget* owner);

// The palette editor: the owner's palette as rows of a list that the user
// changes (the list only), saves to a file and replaces from a file.
class CPaletteEditorDlg : public raster::ColourRowsDlg {
    Q_OBJECT
public:
    explicit CPaletteEditorDlg(QWidget* parent = nullptr);

    // Given by the owner before DoModal.
    Palette* m_palette = nullptr;
    QString* m_palettePath = nullptr;

    void OnClickList() override;
    void OnChangeColor();
    void SavePalette();
    void LoadPalette();
    bool LoadImagePalette(const QString& path);

protected:
    bool OnInitDialog() override;

private:
    void FillList();
};

} // namespace tintbox
