/*
 * Runs the class list of a classification dialog, from the stored classes to the edited ones.
 * While the dialog is open the cells of the tree widget are the working copy: ShowStoredClasses
 * fills them from ClassItems, a change of mode, field or range count rebuilds them from the data
 * source, and ApplyClassList reads them back into ClassItems. DrawType, FieldName and ClassCount,
 * in contrast, change at once. Derived dialogs supply the symbol columns through hooks that are
 * called while columns and rows are built. BeginNewClasses has to come before the first
 * NewSymbolCells of a classification, as it announces the number of rows.
 */
#include "viewer/style/classify/classify_list_dlg.h"

#include "platform/desktop/message_box.h"
#include "platform/system/number_text.h"
#include "viewer/style/pickers/generic_picker.h"
#include "viewer/style/pickers/owner_draw_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <limits>

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Number(int value)
{
    return QString::number(value);
}

double CellDouble(const QString& text)
{
    return platform::LeadingDecimal(text.trimmed().toStdString());
}

} // namespace

CClassifyListDlg::CClassifyListDlg(const platform::DialogTemplate& dialog, const ListIds& ids, QTreeWidget* list,
                                 QWidget* parent)
    : platform::TemplateDialog(dialog, parent), m_ids(ids)
{
    // ClassList() looks the list up by this id, so the replacement has to be in place before other
    // methods use it.
    ReplaceDlgItem(ids.list, list);

    ComboBox(ids.mode)->addItems({QStringLiteral("分類"), QStringLiteral("段階")});
    // The signals activated and textEdited report only what the user does, so filling these
    // controls from code starts no classification.
    connect(ComboBox(ids.mode), &QComboBox::activated, this, [this](int mode) { OnModeChanged(mode); });
    connect(ComboBox(ids.field), &QComboBox::activated, this, [this](int) { OnFieldChanged(); });
    connect(Edit(ids.count), &QLineEdit::textEdited, this, [this](const QString&) { OnCountEdited(); });
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The widget's own editing stays off; range bounds are edited in a separate line edit that
    // OnListDoubleClicked places over the cell.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The current item is null when the list has been emptied, and there is then no row to show.
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item)
            SelectClassRow(list->indexOfTopLevelItem(item));
    });
    // Clicking the row that is already current does not change the current item, so the click is
    // handled as well to show its symbols again.
    connect(list, &QTreeWidget::itemClicked, this,
            [this, list](QTreeWidgetItem* item, int) { SelectClassRow(list->indexOfTopLevelItem(item)); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list](QTreeWidgetItem* item, int column) {
        OnListDoubleClicked(list->indexOfTopLevelItem(item), column);
    });
    // This signal comes both on Enter and when the editor loses the focus, so clicking elsewhere
    // also takes over the typed bound.
    connect(Edit(ids.editor), &QLineEdit::editingFinished, this, [this] { CommitEditor(); });
}

int CClassifyListDlg::CellInt(const QString& text)
{
    return platform::LeadingInteger(text.trimmed().toStdString());
}

COLORREF CClassifyListDlg::CellColour(int row, int column) const
{
    return StyleListColour(CellText(row, column).trimmed());
}

void CClassifyListDlg::SelectClassRow(int row)
{
    if (row < 0 || row >= ClassList()->topLevelItemCount())
        return;
    // CurrentRow still names the previous row while the symbols are shown. SetSymbolCell writes to
    // CurrentRow unless it is told to write to all rows.
    ShowRowSymbols(row, ClassList()->columnCount());
    CurrentRow = row;
}

QTreeWidget* CClassifyListDlg::ClassList() const
{
    return qobject_cast<QTreeWidget*>(GetDlgItem(m_ids.list));
}

QString CClassifyListDlg::CellText(int row, int column) const
{
    // Rows and columns outside the list give an empty text, so callers need not check them first.
    QTreeWidgetItem* item = row >= 0 ? ClassList()->topLevelItem(row) : nullptr;
    if (!item || column < 0 || column >= ClassList()->columnCount())
        return {};
    return item->text(column);
}

void CClassifyListDlg::SetCell(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = row >= 0 ? ClassList()->topLevelItem(row) : nullptr;
    if (item && column >= 0 && column < ClassList()->columnCount())
        item->setText(column, text);
}

void CClassifyListDlg::SetSymbolCell(int column, const QString& text, bool all)
{
    const int rows = ClassList()->topLevelItemCount();
    for (int row = 0; row < rows; ++row)
        if (all || row == CurrentRow)
            SetCell(row, column, text);
}

bool CClassifyListDlg::OnInitDialog()
{
    // The order matters: the field list is filled from the opened source, and filling it can
    // replace FieldName, which the classification below depends on.
    m_source.Open(FileName);
    ComboBox(m_ids.mode)->setCurrentIndex(DrawType == 1 ? 1 : 0);
    FieldsListed = FillFieldList(DrawType);
    InitSymbolControls();
    InitClassColours();
    ShowStoredClasses();
    // A layer not yet classified shows the classes of the field the list
    // offers, not an empty list under a chosen field.
    // The count of values is no class count for a later switch to ranges.
    if (ClassItems.empty() && FieldsListed > 0 && !FieldName.empty()) {
        if (DrawType == 1)
            ClassifyByRanges();
        else
            ClassifyByValues();
    }
    // Does nothing when the list is still empty.
    SelectClassRow(0);
    ShowDlgItem(m_ids.editor, false);
    ShowCountControls();
    ClassList()->setFocus();
    if (QTreeWidgetItem* first = ClassList()->topLevelItem(0)) {
        // Row 0 has just been selected above, so the signal is blocked to avoid showing its
        // symbols a second time.
        const QSignalBlocker blocker(ClassList());
        ClassList()->setCurrentItem(first);
    }
    // By the MFC convention, false keeps the focus that was set here.
    return false;
}

void CClassifyListDlg::OnOK()
{
    // A bound still being edited has to reach its cell first, because ApplyClassList reads only
    // the cells.
    CommitEditor();
    ApplyClassList();
    EndDialog(IDOK);
}

void CClassifyListDlg::ShowCountControls()
{
    ShowDlgItem(m_ids.count, DrawType == 1);
    ShowDlgItem(m_ids.countUnit, DrawType == 1);
    if (DrawType == 1) {
        const QSignalBlocker blocker(Edit(m_ids.count));
        SetDlgItemInt(m_ids.count, ClassCount);
    }
}

int CClassifyListDlg::FillFieldList(int numericOnly)
{
    QComboBox* list = ComboBox(m_ids.field);
    const QSignalBlocker blocker(list);
    list->clear();
    int added = 0;
    // The argument is the drawing mode: ranges (1) can be made only from numeric fields, while
    // classes by value (0) take every field.
    for (const ClassifyField& field : m_source.Fields()) {
        if (numericOnly && !IsNumericField(field.Type))
            continue;
        list->addItem(Utf8(field.Name));
        ++added;
    }
    // FieldName stays as it was when nothing fits, so OnModeChanged can fill the list again for
    // the old mode and find the same field.
    if (added == 0)
        return 0;
    // Qt's MatchFixedString ignores case, so a stored "name" finds the field "NAME". FieldName
    // then keeps its stored spelling; only without a match is it replaced, by the first field
    // offered.
    const int match = FieldName.empty() ? -1 : list->findText(Utf8(FieldName), Qt::MatchFixedString);
    if (match >= 0) {
        list->setCurrentIndex(match);
    } else {
        list->setCurrentIndex(0);
        FieldName = list->itemText(0).toStdString();
    }
    return added;
}

void CClassifyListDlg::SetUpColumns()
{
    QTreeWidget* list = ClassList();
    // This discards the rows, so the classify methods call it only after the source has delivered
    // their data; if that fails, the old rows remain.
    list->clear();
    QStringList headings;
    QList<int> widths;
    if (DrawType == 1) {
        headings = {QStringLiteral("No"), QStringLiteral("値 <="), QStringLiteral("< 値"), QStringLiteral("個数")};
        widths = {30, 60, 60, 50};
    } else {
        headings = {QStringLiteral("No"), QStringLiteral("フィルド値"), QStringLiteral("個数")};
        widths = {30, 80, 50};
    }
    // The derived dialog's columns join the headings here. The cells from NewSymbolCells and
    // StoredSymbolCells must come in the same order, as cells are matched to columns by position
    // alone.
    SymbolColumns(headings, widths);
    list->setColumnCount(static_cast<int>(headings.size()));
    list->setHeaderLabels(headings);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths[i]);
    SetListDrawer();
}

void CClassifyListDlg::AutoSizeColumns()
{
    QTreeWidget* list = ClassList();
    for (int i = 0; i < list->columnCount(); ++i)
        list->resizeColumnToContents(i);
    list->header()->setStretchLastSection(true);
}

int CClassifyListDlg::ClassifyByRanges()
{
    double minimum = 0.0;
    double maximum = 0.0;
    if (!m_source.MinMax(FieldName, minimum, maximum))
        return 0;
    // OnFieldChanged stores 0 in ClassCount when a classification fails, so the next one starts
    // again from five ranges.
    if (ClassCount < 1)
        ClassCount = 5;
    {
        const QSignalBlocker blocker(Edit(m_ids.count));
        SetDlgItemInt(m_ids.count, ClassCount);
    }
    // RangeBounds returns n + 1 bounds for n ranges, so bounds[j + 1] below exists for the last
    // row too.
    const int n = ClassCount;
    ClassifyField field;
    FieldNo = m_source.FindField(FieldName, &field);
    if (FieldNo >= 0) {
        FieldType = field.Type;
        FieldDecimal = field.Decimals;
    }
    // Counted with the bounds as the cells show them, which are what the
    // classes will hold.
    const std::vector<double> bounds = RangeBounds(minimum, maximum, n, FieldDecimal);
    const std::vector<int> counts = m_source.CountRanges(FieldName, bounds);
    SetUpColumns();
    BeginNewClasses(n);
    for (int j = 0; j < n; ++j) {
        QStringList cells{Number(j + 1)};
        if (IsNumericField(FieldType))
            cells << Utf8(RangeBoundText(bounds[j], FieldDecimal)) << Utf8(RangeBoundText(bounds[j + 1], FieldDecimal));
        else
            cells << QString() << QString();
        // The source may return fewer counts than there are ranges; the rest show 0.
        cells << Number(j < static_cast<int>(counts.size()) ? counts[j] : 0);
        NewSymbolCells(cells, j, n);
        ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    AutoSizeColumns();
    return n;
}

int CClassifyListDlg::ClassifyByValues()
{
    ClassifyField field;
    const int index = m_source.FindField(FieldName, &field);
    if (index < 0)
        return 0;
    FieldNo = index;
    FieldType = field.Type;
    FieldDecimal = field.Decimals;
    std::vector<ClassifyValue> values;
    // Any other result leaves the rows of the previous classification on show and returns 0.
    if (m_source.DistinctValues(FieldName, FieldType, true, values) != ClassifySource::ValuesResult::Listed)
        return 0;
    SetUpColumns();
    const int v = static_cast<int>(values.size());
    BeginNewClasses(v);
    for (int k = 0; k < v; ++k) {
        const ClassifyValue& value = values[static_cast<std::size_t>(k)];
        QStringList cells{Number(k + 1), Utf8(value.Text), Number(value.Count)};
        NewSymbolCells(cells, k, v);
        ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    AutoSizeColumns();
    return v;
}

void CClassifyListDlg::ShowStoredClasses()
{
    // ApplyClassList leaves the classes in lookup order; the list shows them by No.
    SortClassItemsByNo(ClassItems);
    SetUpColumns();
    if (!ClassItems.empty()) {
        ClassCount = static_cast<int>(ClassItems.size());
        for (const ClassifyItem& item : ClassItems) {
            QStringList cells{Number(item.No)};
            if (DrawType == 1)
                cells << Utf8(RangeBoundText(item.Low, FieldDecimal)) << Utf8(RangeBoundText(item.High, FieldDecimal));
            else
                cells << StoredValueCell(item);
            cells << Number(item.Count);
            StoredSymbolCells(cells, item);
            ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
        }
    }
    AutoSizeColumns();
}

void CClassifyListDlg::RefreshValueCounts()
{
    std::vector<ClassifyValue> values;
    if (m_source.DistinctValues(FieldName, FieldType, false, values) != ClassifySource::ValuesResult::Listed)
        return;
    const int rows = ClassList()->topLevelItemCount();
    // Values are paired with rows by position, not by text, so the source has to list them in the
    // order of the rows. The loop stops at the shorter of the two, and symbol cells are left
    // alone.
    for (int k = 0; k < rows && k < static_cast<int>(values.size()); ++k) {
        SetCell(k, 0, Number(k + 1));
        SetCell(k, 1, Utf8(values[static_cast<std::size_t>(k)].Text));
        SetCell(k, CountColumn(), Number(values[static_cast<std::size_t>(k)].Count));
    }
}

int CClassifyListDlg::RecountRangeRow(int row)
{
    if (row < 0 || row >= ClassList()->topLevelItemCount())
        return 0;
    const double low = CellDouble(CellText(row, 1));
    const double high = CellDouble(CellText(row, 2));
    // Only the last range is closed at its top, as the layer draws them.
    const bool last = row + 1 == ClassList()->topLevelItemCount();
    // Two bounds alone make a single range, which RangeIndex would close at its top. The third
    // bound turns it into an inner range: for a row 0 to 10 the bounds are 0, 10 and infinity, a
    // value of 10 falls into the second range, and only the first count is used.
    std::vector<double> bounds{low, high};
    if (!last)
        bounds.push_back(std::numeric_limits<double>::infinity());
    ClassifyField field;
    const std::vector<int> counts = m_source.CountRanges(FieldName, bounds, &field);
    const int index = m_source.FindField(FieldName);
    if (index >= 0) {
        FieldNo = index;
        FieldType = field.Type;
    }
    const int count = counts.empty() ? 0 : counts.front();
    SetCell(row, CountColumn(), Number(count));
    return count;
}

void CClassifyListDlg::ApplyClassList()
{
    ClassItems.clear();
    const bool numeric = IsNumericField(FieldType);
    const int rows = ClassList()->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        ClassifyItem item;
        item.No = CellInt(row, 0);
        item.Text = CellText(row, 1).trimmed().toStdString();
        if (numeric)
            item.Low = CellDouble(CellText(row, 1));
        if (DrawType == 1) {
            // For ranges column 1 is the lower bound, so the text taken from it above gives way to
            // the number format.
            item.Text = RangeNumberFormat(FieldDecimal);
            if (numeric)
                item.High = CellDouble(CellText(row, 2));
        }
        item.Count = CellInt(row, CountColumn());
        ReadSymbolCells(item, row);
        ClassItems.push_back(item);
    }
    // The Find functions need this order. No still holds the order on screen, so ShowStoredClasses
    // can restore it. ClassesApplied runs last and therefore sees the sorted list.
    SortClassItems(ClassItems, FieldType);
    ClassesApplied();
}

QString CClassifyListDlg::StoredValueCell(const ClassifyItem& item) const
{
    if (FieldType == kClassifyString)
        return Utf8(item.Text);
    // Numeric classes are shown from Low with the field's decimals, not from Text; a field type
    // that is neither text nor number shows an empty cell.
    if (IsNumericField(FieldType))
        return Utf8(RangeBoundText(item.Low, FieldDecimal));
    return {};
}

void CClassifyListDlg::OnModeChanged(int mode)
{
    // The list is filled for the new mode while DrawType still holds the old one, which is what
    // the way back below relies on when no field fits.
    const int listed = FillFieldList(mode);
    if (listed == 0) {
        platform::AfxMessageBox(QStringLiteral("描画可能なフィルドがありません。"));
        const QSignalBlocker blocker(ComboBox(m_ids.mode));
        ComboBox(m_ids.mode)->setCurrentIndex(DrawType == 1 ? 1 : 0);
        FieldsListed = FillFieldList(DrawType);
        return;
    }
    FieldsListed = listed;
    // Choosing the mode already in force refills the field list but keeps the rows and any edits
    // in them.
    if (mode != DrawType) {
        DrawType = mode;
        if (mode == 0)
            ClassifyByValues();
        else
            ClassifyByRanges();
        // Has to follow the classification, which may have set ClassCount to its default.
        ShowCountControls();
    }
}

void CClassifyListDlg::OnFieldChanged()
{
    FieldName = BoundedFieldName(GetDlgItemText(m_ids.field).toStdString());
    if (!FieldName.empty() && FieldsListed > 0)
        ClassCount = DrawType == 1 ? ClassifyByRanges() : ClassifyByValues();
}

void CClassifyListDlg::OnCountEdited()
{
    const int count = GetDlgItemText(m_ids.count).trimmed().toInt();
    // This runs at each keystroke. Text that is not a number reads as 0, and both it and a lone
    // "1" are ignored, so typing "12" classifies once, at the second digit.
    if (count <= 1 || count == ClassCount)
        return;
    ClassCount = count;
    FieldName = BoundedFieldName(GetDlgItemText(m_ids.field).toStdString());
    if (!FieldName.empty())
        ClassifyByRanges();
}

void CClassifyListDlg::OnListDoubleClicked(int row, int column)
{
    // Kept for CommitEditor, which runs later, when another row may already be current.
    m_editRow = row;
    m_editColumn = column;
    if (DrawType == 0) {
        RefreshValueCounts();
        return;
    }
    if (column != 1 && column != 2)
        return;
    QTreeWidget* list = ClassList();
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item)
        return;
    QLineEdit* editor = Edit(m_ids.editor);
    const QSignalBlocker blocker(editor);
    // Cell rectangles are relative to the viewport, so the editor becomes its child. Changing the
    // parent hides a Qt widget, hence the show() further down.
    editor->setParent(list->viewport());
    QRect cell = list->visualItemRect(item);
    // The left edge goes first: setLeft keeps the right edge and so changes the width, which
    // setWidth then corrects.
    cell.setLeft(list->header()->sectionViewportPosition(column));
    cell.setWidth(list->header()->sectionSize(column));
    editor->setGeometry(cell);
    editor->setText(item->text(column));
    editor->show();
    editor->setFocus();
    editor->setCursorPosition(static_cast<int>(editor->text().size()));
}

void CClassifyListDlg::CommitEditor()
{
    QLineEdit* editor = Edit(m_ids.editor);
    // Hiding the editor takes its focus and can emit editingFinished again; the visibility test
    // ends that second call. It also lets OnOK call this when nothing is being edited.
    if (DrawType != 1 || !editor->isVisible() || m_editRow < 0)
        return;
    SetCell(m_editRow, m_editColumn, editor->text());
    editor->hide();
    // The count is taken from the cells, so the new bound must be written before. Neighbouring
    // rows keep their bounds and counts.
    RecountRangeRow(m_editRow);
}

void CClassifyListDlg::ConnectFixBox(int id, int& flag)
{
    // The flag is captured by reference and must live as long as the connection, as a member of
    // the dialog does. The signal comes from user clicks only, so CheckFixBox does not write the
    // flag back.
    connect(CheckBox(id), &QCheckBox::clicked, this, [&flag](bool checked) { flag = checked ? 1 : 0; });
}

void CClassifyListDlg::CheckFixBox(int id, int flag)
{
    CheckDlgButton(id, flag == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
}

void CClassifyListDlg::OnPickerChoice(CGenericPicker* picker, std::function<void()> chosen)
{
    // The callback is moved into the connection, so the caller need not keep it. Other
    // notification codes of the picker are ignored; only an accepted selection runs it.
    connect(picker, &CGenericPicker::Notify, this, [chosen = std::move(chosen)](int code) {
        if (code == CBN_SELENDOK)
            chosen();
    });
}
