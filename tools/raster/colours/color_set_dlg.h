#pragma once
// The colour-class editor (dialog 131, "標高・彩色の設定"): a list of classes
// as text rows that the user edits, opens from and saves to class table
// files, with a colour bar previewing the rows. The holder's table and path
// change only when OK closes it; OK needs at least one row.

#include "tools/raster/color_class.h"
#include "tools/raster/colours/colour_rows_dlg.h"

#include <QString>

#include <string>

namespace raster {

class CGradientStatic;

inline constexpr int IDD_COLOR_SET = 131;
inline constexpr int IDC_CLASS_SAVE = 4;
inline constexpr int IDC_CLASS_OPEN = 3;
inline constexpr int IDC_ADD_ABOVE = 1031;
inline constexpr int IDC_ADD_BELOW = 1032;
inline constexpr int IDC_UPDATE_ROW = 1033;
inline constexpr int IDC_DELETE_ROW = 1034;
inline constexpr int IDC_CLASS_COLOUR = 1035;
inline constexpr int IDC_CLASS_VALUE = 1036;
inline constexpr int IDC_RED = 1037;
inline constexpr int IDC_RED_SPIN = 1038;
inline constexpr int IDC_GREEN = 1040;
inline constexpr int IDC_GREEN_SPIN = 1041;
inline constexpr int IDC_BLUE = 1043;
inline constexpr int IDC_BLUE_SPIN = 1044;
inline constexpr int IDC_CLASS_PREVIEW = 1053;
inline constexpr int IDC_CLASS_LIST = 1056;

const platform::DialogTemplate& ColorSetTemplate();

// The open and save pickers' filter of the class editor.
extern const char* const kClassFileFilter;

class CColorSetDlg : public ColourRowsDlg {
    Q_OBJECT
public:
    explicit CColorSetDlg(QWidget* parent = nullptr);

    // Set by the holder before DoModal.
    QString* m_classFilePath = nullptr;
    ColorClassTable* m_classes = nullptr;

    // The handlers, public so that tests drive them as the controls do.
    void OnClickList() override;
    void OnAddAbove() { AddRow(false); }
    void OnAddBelow() { AddRow(true); }
    void OnUpdateRow();
    void OnDeleteRow();
    void OpenClassFile();
    void SaveClassFile();
    void UpdatePreview();
    bool ClearClasses();

    CGradientStatic* Preview() const { return m_preview; }

protected:
    // The class files' picker filter; programs name their files their own way.
    std::string m_fileFilter = kClassFileFilter;

    bool OnInitDialog() override;
    void OnOK() override;

private:
    void AddRow(bool below);
    int SelectedRow() const;
    COLORREF RowColour(int row) const;

    CGradientStatic* m_preview = nullptr;
};

} // namespace raster
