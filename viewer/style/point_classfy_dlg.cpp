/*
 * This dialog sorts the points of a layer into classes, by distinct values (DrawType 0) or by
 * numeric ranges (DrawType 1), and gives each class an icon, size and offset. m_source supplies
 * fields, values and counts, and the classify methods turn them into rows of the class list. While
 * the dialog is open the cell texts are the working data: the controls show the current row and
 * their handlers write back into cells. OnOK commits an open cell editor and then rebuilds
 * ClassItems from the cells. Columns must be set up before rows are added, as their order depends
 * on DrawType.
 */
#include "viewer/style/point_classfy_dlg.h"

#include "platform/message_box.h"
#include "platform/number_text.h"
#include "viewer/crs/folder_browser.h"
#include "viewer/style/classfy_icons.h"
#include "viewer/style/list_ctrl_point.h"
#include "viewer/style/picker_icon_style.h"
#include "viewer/style/point_classfy_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <cmath>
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

int CellInt(const QString& text)
{
    return platform::LeadingInteger(text.trimmed().toStdString());
}

double CellDouble(const QString& text)
{
    return platform::LeadingDecimal(text.trimmed().toStdString());
}

} // namespace

CPointClassfyDlg::CPointClassfyDlg(QWidget* parent) : platform::TemplateDialog(PointClassfyTemplate(), parent)
{
    // m_iconPicker and m_list must exist before the connections below, since ClassList() simply
    // returns m_list.
    m_iconPicker = new CPickerIconStyle;
    ReplaceDlgItem(IDC_ICON_PICKER, m_iconPicker);
    m_list = new CListCtrlPoint;
    ReplaceDlgItem(IDC_CLASS_LIST, m_list);

    ComboBox(IDC_CLASSFY_MODE)->addItems({QStringLiteral("分類"), QStringLiteral("段階")});
    // QComboBox::activated and QLineEdit::textEdited report user actions and not values set from
    // code, so filling the controls does not start a new classification.
    connect(ComboBox(IDC_CLASSFY_MODE), &QComboBox::activated, this, [this](int mode) { OnModeChanged(mode); });
    connect(ComboBox(IDC_CLASSFY_FIELD), &QComboBox::activated, this, [this](int) { OnFieldChanged(); });
    connect(Edit(IDC_CLASSFY_COUNT), &QLineEdit::textEdited, this, [this](const QString&) { OnCountEdited(); });
    connect(m_iconPicker, &CGenericPicker::Notify, this, [this](int code) {
        if (code == CBN_SELENDOK)
            OnIconChosen();
    });
    connect(ComboBox(IDC_ICON_SIZE), &QComboBox::activated, this, [this](int) { OnSizeChosen(); });
    // The flag takes effect at the next choice of an icon: with 1 the choice goes to all rows,
    // otherwise to the current row. The size flag works the same way.
    connect(CheckBox(IDC_ICON_FIX), &QAbstractButton::clicked, this,
            [this] { IconStyleFix = IsDlgButtonChecked(IDC_ICON_FIX) == platform::BST_CHECKED ? 1 : 0; });
    connect(CheckBox(IDC_ICON_SIZE_FIX), &QAbstractButton::clicked, this,
            [this] { IconSizeFix = IsDlgButtonChecked(IDC_ICON_SIZE_FIX) == platform::BST_CHECKED ? 1 : 0; });
    connect(Edit(IDC_ICON_OFFSET_X), &QLineEdit::textEdited, this,
            [this](const QString&) { OnOffsetEdited(OffsetXColumn(), IDC_ICON_OFFSET_X); });
    connect(Edit(IDC_ICON_OFFSET_Y), &QLineEdit::textEdited, this,
            [this](const QString&) { OnOffsetEdited(OffsetYColumn(), IDC_ICON_OFFSET_Y); });
    QTreeWidget* list = ClassList();
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The current item becomes null when the list is emptied for a new classification, hence the
    // check.
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item)
            SelectClassRow(list->indexOfTopLevelItem(item));
    });
    // Clicking the row that is already current does not change the current item, so this
    // connection is what reloads the controls in that case.
    connect(list, &QTreeWidget::itemClicked, this,
            [this, list](QTreeWidgetItem* item, int) { SelectClassRow(list->indexOfTopLevelItem(item)); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list](QTreeWidgetItem* item, int column) {
        OnListDoubleClicked(list->indexOfTopLevelItem(item), column);
    });
    // Enter and loss of focus both end the edit. CommitEditor ignores calls made while the editor
    // is hidden, so a repeated signal does no harm.
    connect(Edit(IDC_CLASS_EDITOR), &QLineEdit::editingFinished, this, [this] { CommitEditor(); });
    // Enter is the run button's, wherever the focus is but on a button.
    for (int id : {IDC_ICON_PATH, IDC_CLASSFY_RUN, IDC_CLASSFY_CLOSE}) {
        Button(id)->setAutoDefault(false);
        Button(id)->setDefault(false);
    }
    m_iconPicker->setAutoDefault(false);
    OnClicked(IDC_ICON_PATH, [this] { OnIconPathClicked(); });
    OnClicked(IDC_CLASSFY_RUN, [this] { OnOK(); });
    OnClicked(IDC_CLASSFY_CLOSE, [this] { OnCancel(); });
}

QTreeWidget* CPointClassfyDlg::ClassList() const
{
    return m_list;
}

QString CPointClassfyDlg::CellText(int row, int column) const
{
    // A row or column outside the list gives an empty text, so callers may pass a stored row
    // without checking it first.
    QTreeWidgetItem* item = row >= 0 ? ClassList()->topLevelItem(row) : nullptr;
    if (!item || column < 0 || column >= ClassList()->columnCount())
        return {};
    return item->text(column);
}

void CPointClassfyDlg::SetCell(int row, int column, const QString& text)
{
    // A write outside the list is dropped silently, for example when an offset is typed while the
    // list has no rows.
    QTreeWidgetItem* item = row >= 0 ? ClassList()->topLevelItem(row) : nullptr;
    if (item && column >= 0 && column < ClassList()->columnCount())
        item->setText(column, text);
}

bool CPointClassfyDlg::OnInitDialog()
{
    // The order matters from here on: the field list reads the opened source, and the icon
    // selection and size list need the folder loaded into the picker.
    m_source.Open(FileName);
    ComboBox(IDC_CLASSFY_MODE)->setCurrentIndex(DrawType == 1 ? 1 : 0);
    LoadIconFolder();
    FieldsListed = FillFieldList(DrawType);
    SelectIcon(IconStyle);
    CheckDlgButton(IDC_ICON_FIX, IconStyleFix == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    FillSizeList(IconStyle);
    // A stored size beyond those offered shows as no selection, while IconSize keeps its value.
    ComboBox(IDC_ICON_SIZE)->setCurrentIndex(IconSize < ComboBox(IDC_ICON_SIZE)->count() ? IconSize : -1);
    CheckDlgButton(IDC_ICON_SIZE_FIX, IconSizeFix == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    SetDlgItemInt(IDC_ICON_OFFSET_X, OffsetX);
    SetDlgItemInt(IDC_ICON_OFFSET_Y, OffsetY);
    ShowStoredClasses();
    // With stored classes the first row replaces the icon, size and offsets shown so far. With an
    // empty list this does nothing and the dialog's own values stay.
    SelectClassRow(0);
    ShowDlgItem(IDC_CLASS_EDITOR, false);
    ShowCountControls();
    ClassList()->setFocus();
    if (QTreeWidgetItem* first = ClassList()->topLevelItem(0)) {
        // Row 0 has just been loaded into the controls, so its selection need not be signalled
        // again.
        const QSignalBlocker blocker(ClassList());
        ClassList()->setCurrentItem(first);
    }
    // By the MFC convention, false says that the focus has already been set, here to the class
    // list.
    return false;
}

void CPointClassfyDlg::OnOK()
{
    // The editor goes first, because ApplyClassList reads cell texts and would miss a bound still
    // being typed. ClassItems receives the edits here, whereas fields such as DrawType and
    // FieldName change as soon as the user picks them.
    CommitEditor();
    ApplyClassList();
    EndDialog(IDOK);
}

void CPointClassfyDlg::ShowCountControls()
{
    ShowDlgItem(IDC_CLASSFY_COUNT, DrawType == 1);
    ShowDlgItem(IDC_CLASSFY_COUNT_UNIT, DrawType == 1);
    if (DrawType == 1) {
        const QSignalBlocker blocker(Edit(IDC_CLASSFY_COUNT));
        SetDlgItemInt(IDC_CLASSFY_COUNT, ClassCount);
    }
}

void CPointClassfyDlg::LoadIconFolder()
{
    m_iconPicker->LoadIconFolder(Utf8(IconPath));
    m_iconPicker->SetMode(4);
    // AddSymbolCells uses this count to hand out the folder's icons in turn, so it has to follow
    // each change of folder.
    FolderIconCount = m_iconPicker->IconGroupCount();
    if (!IconPath.empty())
        Button(IDC_ICON_PATH)->setText(Utf8(IconFolderCaption(IconPath)));
    m_iconPicker->update();
}

void CPointClassfyDlg::SelectIcon(int icon)
{
    m_iconPicker->SetIconIndex(icon);
}

void CPointClassfyDlg::FillSizeList(int icon)
{
    QComboBox* sizes = ComboBox(IDC_ICON_SIZE);
    const QSignalBlocker blocker(sizes);
    // The sizes on offer depend on the icon, so callers refill the list first and set its index
    // afterwards.
    m_iconPicker->FillSizeList(sizes, icon);
}

// Returns the number of fields listed. Callers pass the mode as numericOnly, since ranges need
// numbers: mode 1 drops the other fields. With 0 the combo box is left empty and FieldName is
// untouched, which lets OnModeChanged go back.
int CPointClassfyDlg::FillFieldList(int numericOnly)
{
    QComboBox* list = ComboBox(IDC_CLASSFY_FIELD);
    const QSignalBlocker blocker(list);
    list->clear();
    int added = 0;
    for (const ClassfyField& field : m_source.Fields()) {
        if (numericOnly && !IsNumericField(field.Type))
            continue;
        list->addItem(Utf8(field.Name));
        ++added;
    }
    if (added == 0)
        return 0;
    // MatchFixedString ignores case, so a stored "height" finds "HEIGHT". If nothing matches, the
    // first field is selected and its name replaces FieldName.
    const int match = FieldName.empty() ? -1 : list->findText(Utf8(FieldName), Qt::MatchFixedString);
    if (match >= 0) {
        list->setCurrentIndex(match);
    } else {
        list->setCurrentIndex(0);
        FieldName = list->itemText(0).toStdString();
    }
    return added;
}

void CPointClassfyDlg::SetUpColumns()
{
    QTreeWidget* list = ClassList();
    list->clear();
    QStringList headings;
    QList<int> widths;
    // Ranges have two bound columns where values have one, so the four symbol columns start at 4
    // instead of 3. Code that adds rows must append its cells in this same order.
    if (DrawType == 1) {
        headings = {QStringLiteral("No"), QStringLiteral("値 <="), QStringLiteral("< 値"), QStringLiteral("個数")};
        widths = {30, 60, 60, 50};
    } else {
        headings = {QStringLiteral("No"), QStringLiteral("フィルド値"), QStringLiteral("個数")};
        widths = {30, 80, 50};
    }
    headings << QStringLiteral("アイコン") << QStringLiteral("大さ色数") << QStringLiteral("OffsetX")
             << QStringLiteral("OffsetY");
    widths << 70 << 70 << 60 << 60;
    // The drawer gets the mode along with the picker because the sample columns move with
    // DrawType.
    m_list->SetDrawer(m_iconPicker, DrawType);
    list->setColumnCount(static_cast<int>(headings.size()));
    list->setHeaderLabels(headings);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths[i]);
}

void CPointClassfyDlg::AutoSizeColumns()
{
    QTreeWidget* list = ClassList();
    for (int i = 0; i < list->columnCount(); ++i)
        list->resizeColumnToContents(i);
    list->header()->setStretchLastSection(true);
}

void CPointClassfyDlg::AddSymbolCells(QStringList& cells, int row) const
{
    int icon = IconStyle;
    // Unless the icon is fixed, the rows take the folder's icons in turn: with 3 icons, rows 0 to
    // 4 get 0, 1, 2, 0, 1. An empty folder falls back to IconStyle, which also avoids a division
    // by zero.
    if (IconStyleFix != 1 && FolderIconCount > 0)
        icon = row % FolderIconCount;
    cells << Number(icon) << Number(IconSize) << Number(OffsetX) << Number(OffsetY);
}

// Returns the number of classes, or 0 when the field has no minimum and maximum. In that case it
// leaves before SetUpColumns, so the previous rows stay in the list.
int CPointClassfyDlg::ClassifyByRanges()
{
    double minimum = 0.0;
    double maximum = 0.0;
    if (!m_source.MinMax(FieldName, minimum, maximum))
        return 0;
    // ClassCount can be 0 here, because OnFieldChanged stores the result of a classification that
    // failed.
    if (ClassCount < 1)
        ClassCount = 5;
    {
        const QSignalBlocker blocker(Edit(IDC_CLASSFY_COUNT));
        SetDlgItemInt(IDC_CLASSFY_COUNT, ClassCount);
    }
    const int n = ClassCount;
    ClassfyField field;
    FieldNo = m_source.FindField(FieldName, &field);
    if (FieldNo >= 0)
        FieldType = field.Type;
    // Counted with the bounds as the cells show them, which are what the
    // classes will hold.
    const std::vector<double> bounds = RangeBounds(minimum, maximum, n, FieldDecimal);
    const std::vector<int> counts = m_source.CountRanges(FieldName, bounds);
    SetUpColumns();
    for (int j = 0; j < n; ++j) {
        QStringList cells{Number(j + 1)};
        // A field that is not numeric gets two blank cells, so that the count and symbol cells
        // still land in their columns.
        if (IsNumericField(FieldType))
            cells << Utf8(RangeBoundText(bounds[j], FieldDecimal)) << Utf8(RangeBoundText(bounds[j + 1], FieldDecimal));
        else
            cells << QString() << QString();
        // A result shorter than the number of classes shows as 0 and is not read past its end.
        cells << Number(j < static_cast<int>(counts.size()) ? counts[j] : 0);
        AddSymbolCells(cells, j);
        ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    AutoSizeColumns();
    return n;
}

int CPointClassfyDlg::ClassifyByValues()
{
    ClassfyField field;
    const int index = m_source.FindField(FieldName, &field);
    if (index < 0)
        return 0;
    FieldNo = index;
    FieldType = field.Type;
    std::vector<ClassfyValue> values;
    // SetUpColumns empties the list, so it is called after the values are known: when they cannot
    // be listed, the old rows stay.
    if (m_source.DistinctValues(FieldName, FieldType, true, values) != ClassfySource::ValuesResult::Listed)
        return 0;
    SetUpColumns();
    for (std::size_t k = 0; k < values.size(); ++k) {
        QStringList cells{Number(static_cast<int>(k) + 1), Utf8(values[k].Text), Number(values[k].Count)};
        AddSymbolCells(cells, static_cast<int>(k));
        ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    AutoSizeColumns();
    return static_cast<int>(values.size());
}

void CPointClassfyDlg::ShowStoredClasses()
{
    // Stored classes appear in the order of their numbers. ApplyClassList sorts them by another
    // rule, one that takes the field type into account.
    SortClassItemsByNo(ClassItems);
    // Done even without stored classes, so that an empty list still has its headings.
    SetUpColumns();
    if (!ClassItems.empty()) {
        // The stored classes decide the count, which ShowCountControls puts into its box later in
        // OnInitDialog.
        ClassCount = static_cast<int>(ClassItems.size());
        for (const ClassfyItem& item : ClassItems) {
            QStringList cells{Number(item.No)};
            if (DrawType == 1)
                cells << Utf8(RangeBoundText(item.Low, FieldDecimal)) << Utf8(RangeBoundText(item.High, FieldDecimal));
            else
                cells << Utf8(item.Text);
            cells << Number(item.Count) << Number(item.Style) << Number(item.Size) << Number(item.OffsetX)
                  << Number(item.OffsetY);
            ClassList()->addTopLevelItem(new QTreeWidgetItem(cells));
        }
    }
    AutoSizeColumns();
}

void CPointClassfyDlg::RefreshValueCounts()
{
    std::vector<ClassfyValue> values;
    if (m_source.DistinctValues(FieldName, FieldType, false, values) != ClassfySource::ValuesResult::Listed)
        return;
    const int rows = ClassList()->topLevelItemCount();
    // Rows and values are paired by position, and the shorter of the two sets the end: with 5 rows
    // and 7 values the last 2 get no row. Number, value and count are rewritten, while the icon,
    // size and offset cells keep what the user chose.
    for (int k = 0; k < rows && k < static_cast<int>(values.size()); ++k) {
        SetCell(k, 0, Number(k + 1));
        SetCell(k, 1, Utf8(values[static_cast<std::size_t>(k)].Text));
        SetCell(k, CountColumn(), Number(values[static_cast<std::size_t>(k)].Count));
    }
}

int CPointClassfyDlg::RecountRangeRow(int row)
{
    if (row < 0 || row >= ClassList()->topLevelItemCount())
        return 0;
    const double low = CellDouble(CellText(row, 1));
    const double high = CellDouble(CellText(row, 2));
    // Only the last range is closed at its top, as the layer draws them.
    const bool last = row + 1 == ClassList()->topLevelItemCount();
    // CountRanges closes the top of the last range it is given. The extra range up to infinity
    // makes [low, high) the first of two and so leaves its top open: with {0, 10, infinity} a
    // value of 10 falls into the second range, and the front count leaves it out.
    std::vector<double> bounds{low, high};
    if (!last)
        bounds.push_back(std::numeric_limits<double>::infinity());
    ClassfyField field;
    const std::vector<int> counts = m_source.CountRanges(FieldName, bounds, &field);
    const int index = m_source.FindField(FieldName);
    // FieldType is taken from the field that CountRanges filled in, and just when the name is
    // still found in the source.
    if (index >= 0) {
        FieldNo = index;
        FieldType = field.Type;
    }
    const int count = counts.empty() ? 0 : counts.front();
    SetCell(row, CountColumn(), Number(count));
    return count;
}

void CPointClassfyDlg::ApplyClassList()
{
    // ClassItems is rebuilt from nothing, so whatever is to survive must stand in a cell.
    ClassItems.clear();
    const bool numeric = IsNumericField(FieldType);
    const int rows = ClassList()->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        ClassfyItem item;
        item.No = CellInt(CellText(row, 0));
        item.Text = CellText(row, 1).trimmed().toStdString();
        // In value mode a numeric field keeps its value both as text and as a number in Low.
        if (numeric)
            item.Low = CellDouble(CellText(row, 1));
        if (DrawType == 1) {
            // For ranges the text holds the number format instead of the lower bound, which is why
            // this follows the assignment above.
            item.Text = RangeNumberFormat(FieldDecimal);
            if (numeric)
                item.High = CellDouble(CellText(row, 2));
        }
        item.Count = CellInt(CellText(row, CountColumn()));
        item.Style = CellInt(CellText(row, IconColumn()));
        item.Size = CellInt(CellText(row, SizeColumn()));
        item.OffsetX = CellInt(CellText(row, OffsetXColumn()));
        item.OffsetY = CellInt(CellText(row, OffsetYColumn()));
        ClassItems.push_back(item);
    }
    // The sort comes before the symbol is taken from the front: the dialog's own icon, size and
    // offsets become those of the first class in sorted order, not of the row selected last.
    SortClassItems(ClassItems, FieldType);
    if (!ClassItems.empty()) {
        IconStyle = ClassItems.front().Style;
        IconSize = ClassItems.front().Size;
        OffsetX = ClassItems.front().OffsetX;
        OffsetY = ClassItems.front().OffsetY;
    }
}

void CPointClassfyDlg::SelectClassRow(int row)
{
    if (row < 0 || row >= ClassList()->topLevelItemCount())
        return;
    // The controls show the row; their edit handlers must not write it back
    // into the row that was current before.
    const int columns = ClassList()->columnCount();
    if (IconColumn() < columns) {
        // The icon comes first because the size list below is filled for IconStyle, and the size
        // index can be set once that list is there.
        IconStyle = CellInt(CellText(row, IconColumn()));
        SelectIcon(IconStyle);
    }
    if (SizeColumn() < columns) {
        FillSizeList(IconStyle);
        IconSize = CellInt(CellText(row, SizeColumn()));
        const QSignalBlocker blocker(ComboBox(IDC_ICON_SIZE));
        ComboBox(IDC_ICON_SIZE)->setCurrentIndex(IconSize < ComboBox(IDC_ICON_SIZE)->count() ? IconSize : -1);
    }
    if (OffsetXColumn() < columns) {
        OffsetX = CellInt(CellText(row, OffsetXColumn()));
        const QSignalBlocker blocker(Edit(IDC_ICON_OFFSET_X));
        SetDlgItemText(IDC_ICON_OFFSET_X, CellText(row, OffsetXColumn()).trimmed());
    }
    if (OffsetYColumn() < columns) {
        OffsetY = CellInt(CellText(row, OffsetYColumn()));
        const QSignalBlocker blocker(Edit(IDC_ICON_OFFSET_Y));
        SetDlgItemText(IDC_ICON_OFFSET_Y, CellText(row, OffsetYColumn()).trimmed());
    }
    // From here on, choices in the controls go to this row.
    CurrentRow = row;
}

void CPointClassfyDlg::OnModeChanged(int mode)
{
    // Filling the list doubles as the test whether the new mode is possible. DrawType still holds
    // the old mode, so after a 0 the combo box and the field list can be put back from it.
    const int listed = FillFieldList(mode);
    if (listed == 0) {
        platform::AfxMessageBox(QStringLiteral("描画可能なフィルドがありません。"));
        const QSignalBlocker blocker(ComboBox(IDC_CLASSFY_MODE));
        ComboBox(IDC_CLASSFY_MODE)->setCurrentIndex(DrawType == 1 ? 1 : 0);
        FieldsListed = FillFieldList(DrawType);
        return;
    }
    FieldsListed = listed;
    // Picking the mode already in use refills the fields but keeps the rows and the edits made in
    // them.
    if (mode != DrawType) {
        DrawType = mode;
        if (mode == 0)
            ClassifyByValues();
        else
            ClassifyByRanges();
        ShowCountControls();
    }
}

void CPointClassfyDlg::OnFieldChanged()
{
    FieldName = BoundedFieldName(GetDlgItemText(IDC_CLASSFY_FIELD).toStdString());
    // The result becomes the class count, so in value mode a field with 12 distinct values leaves
    // 12, and a later switch to ranges starts with 12 classes.
    if (!FieldName.empty() && FieldsListed > 0)
        ClassCount = DrawType == 1 ? ClassifyByRanges() : ClassifyByValues();
}

void CPointClassfyDlg::OnCountEdited()
{
    const int count = GetDlgItemText(IDC_CLASSFY_COUNT).trimmed().toInt();
    // This runs at each keystroke. Empty or unreadable text gives 0 and is ignored like 1, so
    // typing "12" passes over the "1" and classifies once at 12, while "25" classifies at 2 and
    // again at 25.
    if (count <= 1 || count == ClassCount)
        return;
    ClassCount = count;
    FieldName = BoundedFieldName(GetDlgItemText(IDC_CLASSFY_FIELD).toStdString());
    if (!FieldName.empty())
        ClassifyByRanges();
}

void CPointClassfyDlg::OnIconPathClicked()
{
    std::string folder;
    const std::string start = IconPath.empty() ? QDir::currentPath().toStdString() : IconPath;
    // Any other result leaves the present folder in place.
    if (CFolderBrowser::Browse(this, start, &folder) != 1)
        return;
    IconPath = folder;
    LoadIconFolder();
    SelectIcon(IconStyle);
    FillSizeList(IconStyle);
    // The rows keep their icon numbers, but the same number may now stand for another picture, so
    // the samples have to be painted again.
    ClassList()->viewport()->update();
}

void CPointClassfyDlg::OnIconChosen()
{
    const int icon = m_iconPicker->GetIconIndex();
    if (icon < 0 || icon == IconStyle)
        return;
    IconStyle = icon;
    const int rows = ClassList()->topLevelItemCount();
    // A fixed icon goes to all rows, otherwise just the current row takes it.
    for (int row = 0; row < rows; ++row)
        if (IconStyleFix == 1 || row == CurrentRow)
            SetCell(row, IconColumn(), Number(icon));
    FillSizeList(IconStyle);
}

void CPointClassfyDlg::OnSizeChosen()
{
    // The position in the size list is itself the size number that the cells hold.
    const int size = ComboBox(IDC_ICON_SIZE)->currentIndex();
    if (size < 0 || size == IconSize)
        return;
    IconSize = size;
    const int rows = ClassList()->topLevelItemCount();
    for (int row = 0; row < rows; ++row)
        if (IconSizeFix == 1 || row == CurrentRow)
            SetCell(row, SizeColumn(), Number(size));
}

void CPointClassfyDlg::OnOffsetEdited(int column, int id)
{
    // Offsets go to the current row alone and have no fix flag. The members OffsetX and OffsetY
    // are not set here: they are read back from the cells when a row is selected or the list is
    // applied.
    SetCell(CurrentRow, column, Number(CellInt(GetDlgItemText(id))));
}

void CPointClassfyDlg::OnListDoubleClicked(int row, int column)
{
    m_editRow = row;
    m_editColumn = column;
    // Value classes have no bounds to edit, so there a double click brings the counts up to date
    // instead.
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
    QLineEdit* editor = Edit(IDC_CLASS_EDITOR);
    // m_editRow and m_editColumn already name the new cell, so a commit set off by moving the
    // editor would write its old text there. Signals stay off until it is in place.
    const QSignalBlocker blocker(editor);
    // visualItemRect gives viewport coordinates, so the editor must be a child of the viewport. A
    // new parent hides a widget, which is why show() follows.
    editor->setParent(list->viewport());
    QRect cell = list->visualItemRect(item);
    // setLeft keeps the right edge and so changes the width, so the width has to be set after it.
    // The section position already allows for horizontal scrolling.
    cell.setLeft(list->header()->sectionViewportPosition(column));
    cell.setWidth(list->header()->sectionSize(column));
    editor->setGeometry(cell);
    editor->setText(item->text(column));
    editor->show();
    editor->setFocus();
    editor->setCursorPosition(static_cast<int>(editor->text().size()));
}

void CPointClassfyDlg::CommitEditor()
{
    QLineEdit* editor = Edit(IDC_CLASS_EDITOR);
    // A hidden editor means there is nothing to commit. OnOK can therefore call this at any time,
    // even after Enter has closed the editor.
    if (DrawType != 1 || !editor->isVisible() || m_editRow < 0)
        return;
    // The text must be in the cell before the recount, which reads both bounds from the cells. The
    // neighbouring rows keep their bounds and counts.
    SetCell(m_editRow, m_editColumn, editor->text());
    editor->hide();
    RecountRangeRow(m_editRow);
}
