#pragma once
// The field definition dialog: the field grid (number, name, type word,
// width, decimals per field; titles in row 0 as ordinary cells). Inserting,
// deleting, moving and renaming a field does the same to the data-grid
// column of that index at once; a decimals change of a numeric field
// reformats its column. The object and its grid live as long as the view,
// so the field definitions persist between runs.

#include "platform/desktop/template_dialog.h"

#include <string>

class CGridCtrl;

namespace tablewright {

class CTablewrightView;

inline constexpr int IDC_FIELD_GRID = 1003;
inline constexpr int IDC_INSERT_ROW = 32774;
inline constexpr int IDC_DELETE_ROW = 32776;
inline constexpr int IDC_MOVE_UP = 32781;
inline constexpr int IDC_MOVE_DOWN = 32782;
inline constexpr const char* kChooseRow = "行を選択ください。";
inline constexpr const char* kDeleteQuestion = "行を削除してよろしいでようか。";
inline constexpr const char* kDeleteCaption = "削除の問い合わせ";

class CFieldSetupDlg : public platform::TemplateDialog {
public:
    CFieldSetupDlg(const platform::DialogTemplate& dialog, CTablewrightView& view, QWidget* parent = nullptr);

    // One modal run; the controls are set up afresh each time.
    int Run();
    CGridCtrl& Grid() const { return *m_Grid; }
    int SelRow() const { return m_nSelRow; }
    int SelCol() const { return m_nSelCol; }

    void OnInsertRow();
    void OnDeleteRow();
    void OnMoveRowUp();
    void OnMoveRowDown();
    bool MoveRow(int row, int step);
    // An edit of field-grid cell (row, col) has ended.
    void OnEndLabelEdit(int row, int col);
    void RenumberRows();
    void SetColumnWidths();

protected:

private:
    void Prepare();
    void OnGridNotify(int code, int row, int col);
    void Move(int step);

    CTablewrightView& m_view;
    int m_nSelRow = -1;
    int m_nSelCol = -1;
    CGridCtrl* m_Grid;
};

} // namespace tablewright
