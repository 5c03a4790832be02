/*
 * Edits a table's field definitions in a grid and mirrors the edits into the view's data grid. Row
 * r of the field grid describes column r of the data grid, and row 0 of both holds titles, so
 * field work starts at index 1. Buttons and grid notifications lead to handlers that change the
 * field grid first, then the same index of the data grid, then mark the view modified. Inserting
 * and deleting go by the grid's focus cell, while moving goes by the remembered selection.
 */
#include "tools/tablewright/tablewright_field_dlg.h"

#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/message_box.h"
#include "platform/system/text_codec.h"
#include "tools/common/shape_files.h"
#include "tools/tablewright/tablewright_view.h"

#include <QDebug>

namespace tablewright {
namespace {

constexpr int kColumnWidths[] = {32, 104, 104, 80, 88};
// The second word is matched literally in OnEndLabelEdit and is also what FieldTypeWord returns
// for numeric fields, so its spelling must stay the same in all these places.
const std::vector<std::string> kTypeChoices = {"Character", "Numberic"};

void DebugLog(const QString& text)
{
    // The messages end in a newline and qDebug adds its own, hence the trim.
    qDebug().noquote() << text.trimmed();
}

// Field names hold at most 10 bytes, cut on a character boundary of the
// table's encoding.
std::string CutFieldName(const std::string& name, platform::DbfEncoding encoding)
{
    constexpr std::size_t kBytes = 10;
    std::string bytes;
    // A name CP932 lacks is kept as UTF-8: the table is then saved as UTF-8.
    if (encoding == platform::DbfEncoding::Utf8 || !platform::Utf8ToCp932(name, bytes))
        return platform::CutText(platform::DbfEncoding::Utf8, name, kBytes);
    // The cut is made on the encoded bytes, then turned back into display text. Six two-byte kanji
    // take 12 bytes in CP932 and are cut to five; in UTF-8, at three bytes each, only three fit.
    return platform::DisplayText(encoding, platform::CutText(encoding, bytes, kBytes));
}

} // namespace

CFieldSetupDlg::CFieldSetupDlg(const platform::DialogTemplate& dialog, CTablewrightView& view, QWidget* parent)
    : platform::TemplateDialog(dialog, parent)
    , m_view(view)
    , m_Grid(new CGridCtrl)
{
    m_Grid->setObjectName(QStringLiteral("FieldGrid"));
    ReplaceDlgItem(IDC_FIELD_GRID, m_Grid);
    m_Grid->SetNotifyHandler([this](int code, GridDisplayInfo* info) {
        if (info)
            OnGridNotify(code, info->row, info->col);
    });
    OnClicked(IDC_INSERT_ROW, [this] { OnInsertRow(); });
    OnClicked(IDC_DELETE_ROW, [this] { OnDeleteRow(); });
    OnClicked(IDC_MOVE_UP, [this] { OnMoveRowUp(); });
    OnClicked(IDC_MOVE_DOWN, [this] { OnMoveRowDown(); });
}

void CFieldSetupDlg::SetColumnWidths()
{
    for (int c = 0; c < 5 && c < m_Grid->GetColumnCount(); ++c)
        m_Grid->SetColumnWidth(c, kColumnWidths[c]);
}

int CFieldSetupDlg::Run()
{
    Prepare();
    return exec();
}

void CFieldSetupDlg::Prepare()
{
    SetColumnWidths();
    m_Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int r = 1; r < m_Grid->GetRowCount(); ++r) {
        m_Grid->SetCellType(r, 2, GridCellType::Combo);
        m_Grid->SetCellOptions(r, 2, kTypeChoices, false);
    }
}

void CFieldSetupDlg::OnGridNotify(int code, int row, int col)
{
    switch (code) {
    case NM_CLICK:
        DebugLog(QStringLiteral("Clicked on row %1, col %2\n").arg(row).arg(col));
        // Move starts from this row; OnInsertRow only checks that it has been set.
        m_nSelRow = row;
        m_nSelCol = col;
        break;
    case GVN_BEGINLABELEDIT:
        DebugLog(QStringLiteral("Start Edit on row %1, col %2\n").arg(row).arg(col));
        break;
    case GVN_ENDLABELEDIT:
        OnEndLabelEdit(row, col);
        break;
    default:
        break;
    }
}

// The row comes with the notification: an edit started by keyboard may be
// on another row than the one clicked last.
void CFieldSetupDlg::OnEndLabelEdit(int row, int col)
{
    DebugLog(QStringLiteral("End Edit on row %1, col %2\n").arg(row).arg(col));
    CGridCtrl& data = m_view.DataGrid();
    if (col == 1) {
        std::string name = m_Grid->GetItemText(row, 1);
        const std::string cut = CutFieldName(name, m_view.Encoding());
        // Writing the shortened name back keeps the field grid and the data grid's title the same.
        if (cut != name) {
            name = cut;
            m_Grid->SetItemText(row, 1, name);
        }
        data.SetItemText(0, row, name);
        data.SetItemFormat(0, row, kTitleFormat);
        m_view.SetModified();
        data.AutoSize();
        return;
    }
    if (col == 2 || col == 4) {
        if (m_Grid->GetItemText(row, 2) == "Numberic") {
            // An empty cell counts as 0 decimals. With 2, "3.14159" becomes "3.14"; with 0, "3.9"
            // becomes "3", cut and not rounded. Empty data cells stay empty.
            const int decimals = std::atoi(m_Grid->GetItemText(row, 4).c_str());
            for (int i = 1; i < data.GetRowCount(); ++i) {
                data.SetItemText(i, row, ReformatDecimals(data.GetItemText(i, row), decimals));
                data.SetItemFormat(i, row, kTitleFormat);
            }
        }
        data.AutoSize();
    }
    // A change of width alone reaches only this step: the data texts stay as they are.
    if (col >= 2)
        m_view.SetModified();
}

void CFieldSetupDlg::RenumberRows()
{
    for (int i = 1; i < m_Grid->GetRowCount(); ++i)
        m_Grid->SetItemText(i, 0, std::to_string(i));
}

void CFieldSetupDlg::OnInsertRow()
{
    const GridCellId focus = m_Grid->GetFocusCell();
    // Refusing row 0 keeps the titles on top.
    if (m_nSelRow < 0 || !focus.IsValid() || focus.row < 1) {
        platform::MessageBox(QString::fromUtf8(kChooseRow), {}, MB_OK, this);
        return;
    }
    // The new field takes the focused row's index and the old one moves down: inserting at 3 turns
    // field 3 into field 4.
    const int r = focus.row;
    m_Grid->InsertRow(r);
    const std::string texts[] = {std::to_string(r), "New Item", "Character", "50", "0"};
    for (int c = 0; c < 5; ++c) {
        m_Grid->SetItemText(r, c, texts[c]);
        m_Grid->SetItemFormat(r, c, kTitleFormat);
    }
    // Prepare gave the type list only to rows present when the dialog opened, so a new row needs
    // its own.
    m_Grid->SetCellType(r, 2, GridCellType::Combo);
    m_Grid->SetCellOptions(r, 2, kTypeChoices, false);
    RenumberRows();
    SetColumnWidths();
    m_Grid->SetFocusCell(r, focus.col);
    CGridCtrl& data = m_view.DataGrid();
    data.InsertColumn(r);
    data.AutoSize();
    m_view.SetModified();
}

void CFieldSetupDlg::OnDeleteRow()
{
    const GridCellId focus = m_Grid->GetFocusCell();
    if (!focus.IsValid() || focus.row < 1) {
        platform::MessageBox(QString::fromUtf8(kChooseRow), {}, MB_OK, this);
        return;
    }
    // The question comes before either grid is touched, so cancelling leaves both as they were.
    if (platform::MessageBox(QString::fromUtf8(kDeleteQuestion), QString::fromUtf8(kDeleteCaption), MB_OKCANCEL,
                             this)
        != IDOK)
        return;
    const int r = focus.row;
    m_Grid->DeleteRow(r);
    RenumberRows();
    SetColumnWidths();
    m_view.DataGrid().DeleteColumn(r);
    m_view.DataGrid().AutoSize();
    m_view.SetModified();
}

bool CFieldSetupDlg::MoveRow(int r, int d)
{
    const int last = m_Grid->GetRowCount() - 1;
    // Both rows must lie in 1..last. With four fields, moving row 4 down gives 5 and is refused,
    // as is the initial selection of -1.
    if (r < 1 || r > last || r + d < 1 || r + d > last)
        return false;
    // Column 0 is left out because the numbers belong to the positions, not to the fields.
    for (int c = 1; c <= 4; ++c) {
        const std::string a = m_Grid->GetItemText(r, c);
        m_Grid->SetItemText(r, c, m_Grid->GetItemText(r + d, c));
        m_Grid->SetItemText(r + d, c, a);
    }
    SetColumnWidths();
    CGridCtrl& data = m_view.DataGrid();
    // Starting at row 0 takes the column title along with its values.
    for (int i = 0; i < data.GetRowCount(); ++i) {
        const std::string a = data.GetItemText(i, r);
        data.SetItemText(i, r, data.GetItemText(i, r + d));
        data.SetItemText(i, r + d, a);
    }
    data.AutoSize();
    m_view.SetModified();
    return true;
}

void CFieldSetupDlg::Move(int step)
{
    if (!MoveRow(m_nSelRow, step))
        return;
    // The selection follows the moved field, so pressing again carries the same one further: from
    // row 3, two presses of up bring it to row 1.
    m_nSelRow += step;
    m_Grid->SetSelectedRange(m_nSelRow, m_nSelCol, m_nSelRow, m_nSelCol);
    m_Grid->SetFocusCell(m_nSelRow, m_nSelCol);
}

void CFieldSetupDlg::OnMoveRowUp()
{
    Move(-1);
}

void CFieldSetupDlg::OnMoveRowDown()
{
    Move(+1);
}

} // namespace tablewright
