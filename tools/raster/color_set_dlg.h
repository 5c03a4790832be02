#pragma once
// The colour-class editor (dialog 131, "標高・彩色の設定"): a list of classes
// as text rows that the user edits, opens from and saves to class table
// files, with a colour bar previewing the rows. The holder's table and path
// change only when OK closes it; OK needs at least one row.

#include "platform/template_dialog.h"
#include "platform/win_types.h"
#include "tools/raster/color_class.h"

#include <QString>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

class QTreeWidget;

namespace platform {
class SpinButton;
}

namespace raster {

class CColourPicker;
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

// Rows of a colour list: black text on white; column 4 shows the row's colour
// from the low 8 bits of its red, green and blue texts (columns 1 to 3).
class ColourRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CColorSetDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CColorSetDlg(QWidget* parent = nullptr);

    // Set by the holder before DoModal.
    QString* m_classFilePath = nullptr;
    ColorClassTable* m_classes = nullptr;

    // The handlers, public so that tests drive them as the controls do.
    void OnClickList();
    void OnAddAbove() { AddRow(false); }
    void OnAddBelow() { AddRow(true); }
    void OnUpdateRow();
    void OnDeleteRow();
    void OpenClassFile();
    void SaveClassFile();
    void OnRgbEditChange();
    void OnColourChanged(COLORREF colour);
    void UpdatePreview();
    bool ClearClasses();

    QTreeWidget* List() const { return m_list; }
    CGradientStatic* Preview() const { return m_preview; }
    CColourPicker* Picker() const { return m_picker; }
    int RememberedRow() const { return m_row; }
    const QString& PathCopy() const { return m_path; }
    // The row's cell texts, columns 0 to 4.
    std::vector<std::string> RowTexts(int row) const;

protected:
    // The class files' picker filter; programs name their files their own way.
    std::string m_fileFilter = kClassFileFilter;

    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(bool below);
    int SelectedRow() const;
    COLORREF RowColour(int row) const;
    int SpinPos(int id) const;

    QString m_path;
    QTreeWidget* m_list = nullptr;
    int m_row = -1;
    CColourPicker* m_picker = nullptr;
    CGradientStatic* m_preview = nullptr;
};

} // namespace raster
