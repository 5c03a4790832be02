/*
 * Fills one column of a table view's data grid with generated values and runs the dialog that asks
 * how. Prepare brings the widgets to their starting state; while the dialog runs, the click
 * handlers keep range, kind and operand order in members, and OnKind enables the inputs that the
 * kind uses. On OK, Collect joins these members and the widget texts into a SeriesRequest, and
 * ApplySeries carries it out. ApplySeries checks the selection and the operand columns before it
 * writes the first cell, so a refused request leaves the grid as it was.
 */
#include "tools/tablewright/tablewright_add_data_dlg.h"

#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/message_box.h"
#include "tools/tablewright/tablewright_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tablewright {
namespace {

// The largest double takes 309 digits before the point with "%f", and sign, point and six decimals
// bring it to 317 characters, so 400 bytes are enough for that format.
std::string Printed(const char* format, double value)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// -1 when no data-grid title equals the name (the last one counts), or when
// the field definition of that column has another name.
int FindOperandColumn(const CTablewrightView& view, const std::string& name)
{
    const CGridCtrl& grid = view.DataGrid();
    int found = -1;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        if (grid.GetItemText(0, c) == name)
            found = c;
    if (found < 0 || view.ReadFieldDefinition(found).name != name)
        return -1;
    return found;
}

bool IsNumberType(DBFFieldType type)
{
    return type == FTInteger || type == FTDouble;
}

} // namespace

// Accepts digits only: an empty text, "-5", "1.5" and " 7" all give 0.
int IsNumberText(const std::string& text)
{
    if (text.empty())
        return 0;
    for (const char c : text)
        if (c < '0' || c > '9')
            return 0;
    return 1;
}

bool ApplySeries(CTablewrightView& view, const SeriesRequest& request)
{
    if (!view.HasSelection()) {
        platform::MessageBox(QString::fromUtf8(kNoTargetColumn), {}, MB_OK, &view);
        return false;
    }
    CGridCtrl& grid = view.DataGrid();
    const int target = view.SelStartCol();
    // Row 0 holds the column titles and must not be overwritten, so a selection that begins there
    // starts at row 1.
    const int first = view.SelStartRow() == 0 ? 1 : view.SelStartRow();
    const int last = view.SelEndRow();

    const std::string start = grid.GetItemText(first, target);
    // Counting begins with the number already in the first selected cell, or with 1 if that cell
    // is empty or not all digits. From "5" with step "2" the rows get 5, 7, 9. The step may be
    // negative, and a text that is no number counts as 0, which repeats the start value.
    long long running = IsNumberText(start) ? std::atoll(start.c_str()) : 1;
    const long long step = std::atoll(request.step.c_str());
    // Without a usable number the addend is -1 and the count is 0. The tests for values above 0
    // further down then choose text joining, and leave the text uncut for Left and Right.
    const int addend = IsNumberText(request.value) ? std::atoi(request.value.c_str()) : -1;
    const int count = IsNumberText(request.value) ? std::atoi(request.value.c_str()) : 0;

    int columnA = -1;
    int columnB = -1;
    DBFFieldType typeA = FTString;
    DBFFieldType typeB = FTString;
    if (request.kind == SeriesKind::ColumnPlusValue || request.kind == SeriesKind::ColumnPlusColumn
        || request.kind == SeriesKind::Function) {
        columnA = FindOperandColumn(view, request.firstColumn);
        if (request.kind == SeriesKind::ColumnPlusColumn)
            columnB = FindOperandColumn(view, request.secondColumn);
        // The names come from editable boxes and may match no column. Checking them here, ahead of
        // the loop, avoids a column that is filled only in part.
        if (columnA < 0 || (request.kind == SeriesKind::ColumnPlusColumn && columnB < 0)) {
            platform::MessageBox(QString::fromUtf8(kFieldMismatch), {}, MB_OK, &view);
            return false;
        }
        typeA = view.ReadFieldDefinition(columnA).type;
        if (columnB >= 0)
            typeB = view.ReadFieldDefinition(columnB).type;
    }
    // The field types decide, not the cell texts. With value 2, a double column turns "1.5" into
    // "3.500000", an integer column turns "7" into "9", and a text column turns "7" into "72", or
    // "27" with swapped operands. For two columns both must be numeric, and one double makes the
    // sum a double.
    enum class Arithmetic { Double, Integer, Text } arithmetic = Arithmetic::Text;
    if (request.kind == SeriesKind::ColumnPlusValue && addend > 0)
        arithmetic = typeA == FTDouble ? Arithmetic::Double : typeA == FTInteger ? Arithmetic::Integer : Arithmetic::Text;
    if (request.kind == SeriesKind::ColumnPlusColumn && IsNumberType(typeA) && IsNumberType(typeB))
        arithmetic = (typeA == FTDouble || typeB == FTDouble) ? Arithmetic::Double : Arithmetic::Integer;

    const int from = request.wholeColumn ? 1 : first;
    // Row numbers start at 0 with the titles, so the last data row is the row count less one.
    const int to = request.wholeColumn ? grid.GetRowCount() - 1 : last;
    for (int r = from; r <= to; ++r) {
        std::string result;
        // Both operands of a row are read before its cell is written, so the target column may
        // itself be an operand.
        const std::string a = columnA >= 0 ? grid.GetItemText(r, columnA) : std::string();
        switch (request.kind) {
        case SeriesKind::Increment:
            result = std::to_string(running);
            running += step;
            break;
        case SeriesKind::Fixed:
            // The fixed text comes from the same input as the step of a count and is written
            // unchanged.
            result = request.step;
            break;
        case SeriesKind::ColumnPlusValue:
            if (arithmetic == Arithmetic::Double)
                result = Printed("%f", std::atof(a.c_str()) + addend);
            else if (arithmetic == Arithmetic::Integer)
                result = std::to_string(std::atoll(a.c_str()) + addend);
            else
                result = request.swapOperands ? request.value + a : a + request.value;
            break;
        case SeriesKind::ColumnPlusColumn: {
            const std::string b = grid.GetItemText(r, columnB);
            if (arithmetic == Arithmetic::Double)
                result = Printed("%f", std::atof(a.c_str()) + std::atof(b.c_str()));
            else if (arithmetic == Arithmetic::Integer)
                result = std::to_string(std::atoll(a.c_str()) + std::atoll(b.c_str()));
            else
                result = request.swapOperands ? b + a : a + b;
            break;
        }
        case SeriesKind::Function: {
            // Characters, not bytes: a two-byte character counts as one.
            const QString text = QString::fromStdString(a);
            const std::u32string chars = text.toStdU32String();
            const int length = static_cast<int>(chars.size());
            // With a count of 2, Left makes "東京" of "東京都" and Right makes "京都". A text no longer
            // than the count, a count of 0 or another function name leaves the text as it is.
            if (request.function == "Left" && count > 0 && length > count)
                result = QString::fromStdU32String(chars.substr(0, count)).toStdString();
            else if (request.function == "Right" && count > 0 && length > count)
                result = QString::fromStdU32String(chars.substr(length - count)).toStdString();
            else if (request.function == "Trim")
                result = text.trimmed().toStdString();
            else
                result = a;
            break;
        }
        }
        grid.SetItemText(r, target, result);
        grid.SetItemFormat(r, target, kDataFormat);
    }
    grid.Refresh();
    view.SetModified();
    return true;
}

// The handlers only record choices in members; nothing is written to the grid before OnOK. The
// view is held by reference and must outlive the dialog.
CAddDataDlg::CAddDataDlg(const platform::DialogTemplate& dialog, CTablewrightView& view, QWidget* parent)
    : platform::TemplateDialog(dialog, parent)
    , m_view(view)
{
    OnClicked(IDC_WHOLE_COLUMN, [this] { m_bWholeColumn = true; });
    OnClicked(IDC_SELECTED_RANGE, [this] { m_bWholeColumn = false; });
    OnClicked(IDC_KIND_INCREMENT, [this] { OnKind(SeriesKind::Increment); });
    OnClicked(IDC_KIND_FIXED, [this] { OnKind(SeriesKind::Fixed); });
    OnClicked(IDC_KIND_COLUMN_VALUE, [this] { OnKind(SeriesKind::ColumnPlusValue); });
    OnClicked(IDC_KIND_COLUMN_COLUMN, [this] { OnKind(SeriesKind::ColumnPlusColumn); });
    OnClicked(IDC_KIND_FUNCTION, [this] { OnKind(SeriesKind::Function); });
    // Flips the member instead of reading the box, which is right only while both start out equal.
    // Prepare sees to that.
    OnClicked(IDC_SWAP, [this] { m_bSwapOperands = !m_bSwapOperands; });
}

void CAddDataDlg::OnKind(SeriesKind kind)
{
    m_kind = kind;
    const bool step = kind == SeriesKind::Increment || kind == SeriesKind::Fixed;
    const bool columns = !step;
    for (int id : {IDC_STEP, IDC_STEP_GROUP})
        GetDlgItem(id)->setEnabled(step);
    for (int id : {IDC_FIRST_COLUMN, IDC_COLUMN_LABEL, IDC_VALUE_LABEL})
        GetDlgItem(id)->setEnabled(columns);
    GetDlgItem(IDC_SECOND_COLUMN)->setEnabled(kind == SeriesKind::ColumnPlusColumn);
    GetDlgItem(IDC_VALUE)->setEnabled(kind == SeriesKind::ColumnPlusValue || kind == SeriesKind::Function);
    GetDlgItem(IDC_SWAP)->setEnabled(kind == SeriesKind::ColumnPlusValue || kind == SeriesKind::ColumnPlusColumn);
    GetDlgItem(IDC_FUNCTION)->setEnabled(kind == SeriesKind::Function);
    // The value box and the second column's box share one place, so one is hidden when the other
    // is shown. The two step kinds use neither and leave the visible one as it is, just disabled.
    if (kind == SeriesKind::ColumnPlusValue || kind == SeriesKind::Function) {
        GetDlgItem(IDC_VALUE)->show();
        GetDlgItem(IDC_SECOND_COLUMN)->hide();
    } else if (kind == SeriesKind::ColumnPlusColumn) {
        GetDlgItem(IDC_SECOND_COLUMN)->show();
        GetDlgItem(IDC_VALUE)->hide();
    }
}

int CAddDataDlg::Run()
{
    Prepare();
    return exec();
}

// Must run before each exec, because the columns of the grid may have changed since the boxes were
// last filled.
void CAddDataDlg::Prepare()
{
    // The widgets outlive a run: only what a fresh dialog would mark is marked.
    for (int id = IDC_WHOLE_COLUMN; id <= IDC_KIND_FUNCTION; ++id) {
        if (auto* radio = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            QButtonGroup* group = radio->group();
            // Qt does not let the checked button of an exclusive group be unchecked, so the group
            // is made non-exclusive for the change and exclusive again after it.
            if (group)
                group->setExclusive(false);
            radio->setChecked((id == IDC_WHOLE_COLUMN && m_bWholeColumn)
                              || (id == IDC_KIND_INCREMENT && m_kind == SeriesKind::Increment));
            if (group)
                group->setExclusive(true);
        }
    }
    CheckDlgButton(IDC_SWAP, m_bSwapOperands);
    QWidget* value = GetDlgItem(IDC_VALUE);
    value->move(GetDlgItem(IDC_SECOND_COLUMN)->pos());
    GetDlgItem(IDC_SECOND_COLUMN)->hide();
    auto* first = qobject_cast<QComboBox*>(GetDlgItem(IDC_FIRST_COLUMN));
    auto* second = qobject_cast<QComboBox*>(GetDlgItem(IDC_SECOND_COLUMN));
    first->clear();
    second->clear();
    const CGridCtrl& grid = m_view.DataGrid();
    // Column 0 is left out of the choice, so entry 0 of each box is grid column 1.
    for (int c = 1; c < grid.GetColumnCount(); ++c) {
        const QString name = QString::fromStdString(grid.GetItemText(0, c));
        first->addItem(name);
        second->addItem(name);
    }
    // Proposes two different columns where the table has them: with two data columns the grid
    // counts 3, and the second box gets entry 1. With a single data column both boxes show that
    // one.
    if (grid.GetColumnCount() > 1) {
        first->setEditText(first->itemText(0));
        second->setEditText(second->itemText(grid.GetColumnCount() > 2 ? 1 : 0));
    }
    // Also sets m_kind, so it has to come after the loop above, which still looks at the kind of
    // the last run.
    OnKind(SeriesKind::Increment);
    SetDlgItemText(IDC_STEP, QStringLiteral("1"));
    auto* function = qobject_cast<QComboBox*>(GetDlgItem(IDC_FUNCTION));
    function->clear();
    // Shown in Japanese; each row carries the function's name.
    function->addItem(QStringLiteral("左から"), QStringLiteral("Left"));
    function->addItem(QStringLiteral("右から"), QStringLiteral("Right"));
    function->addItem(QStringLiteral("空白除去"), QStringLiteral("Trim"));
    function->setEditText(QStringLiteral("左から"));
}

// Reads the widgets as they are at this moment. The three list controls must be combo boxes in the
// template, as the casts are used without a check.
SeriesRequest CAddDataDlg::Collect() const
{
    SeriesRequest request;
    request.wholeColumn = m_bWholeColumn;
    request.kind = m_kind;
    request.swapOperands = m_bSwapOperands;
    request.step = GetDlgItemText(IDC_STEP).toStdString();
    request.value = GetDlgItemText(IDC_VALUE).toStdString();
    request.firstColumn = qobject_cast<QComboBox*>(GetDlgItem(IDC_FIRST_COLUMN))->currentText().toStdString();
    request.secondColumn = qobject_cast<QComboBox*>(GetDlgItem(IDC_SECOND_COLUMN))->currentText().toStdString();
    const auto* function = qobject_cast<QComboBox*>(GetDlgItem(IDC_FUNCTION));
    // Turns the shown text into the name that ApplySeries compares: "左から" becomes "Left". A typed
    // text that is not in the list is passed on as it is, so typing "Trim" works as well.
    const int listed = function->findText(function->currentText());
    request.function = (listed >= 0 ? function->itemData(listed).toString() : function->currentText()).toStdString();
    return request;
}

// Does not end the dialog, so further series can be applied in the same run. The result isn't
// needed, as ApplySeries has already shown a message when it refuses.
void CAddDataDlg::OnOK()
{
    ApplySeries(m_view, Collect());
}

} // namespace tablewright
