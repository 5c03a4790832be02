/*
 * Adds the point symbols, an icon, its size and an X and Y offset, to a classification dialog
 * built around a class list. Values travel between the class items, the text cells of the rows and
 * the controls, with IconStyle, IconSize, OffsetX and OffsetY as the current set that seeds new
 * rows. Showing a row copies its cells into that set and the controls; a choice or an edit in a
 * control writes back to the cells. One icon picker serves the choice of icon, the size list and
 * the drawing of the class list, so its folder has to be loaded before the rest.
 */
#include "viewer/style/classify/point_classify_dlg.h"

#include "viewer/dialogs/folder_browser.h"
#include "viewer/style/classify/classify_icons.h"
#include "viewer/style/classify/point_classify_template.h"
#include "viewer/style/symbols/list_ctrl_point.h"
#include "viewer/style/symbols/picker_icon_style.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

constexpr CClassifyListDlg::ListIds kIds{IDC_CLASSIFY_MODE,       IDC_CLASSIFY_FIELD, IDC_CLASSIFY_COUNT,
                                        IDC_CLASSIFY_COUNT_UNIT, IDC_CLASS_LIST,    IDC_CLASS_EDITOR};

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Number(int value)
{
    return QString::number(value);
}

} // namespace

CPointClassifyDlg::CPointClassifyDlg(QWidget* parent)
    : CClassifyListDlg(PointClassifyTemplate(), kIds, new CListCtrlPoint, parent)
{
    // SetListDrawer needs the point list's own type, so the list created in the initialiser above
    // is recovered by a cast.
    m_list = qobject_cast<CListCtrlPoint*>(ClassList());
    m_iconPicker = new CPickerIconStyle;
    ReplaceDlgItem(IDC_ICON_PICKER, m_iconPicker);

    OnPickerChoice(m_iconPicker, [this] { OnIconChosen(); });
    // activated fires for the user's choice only, so setting the index from code does not run
    // OnSizeChosen.
    connect(ComboBox(IDC_ICON_SIZE), &QComboBox::activated, this, [this](int) { OnSizeChosen(); });
    ConnectFixBox(IDC_ICON_FIX, IconStyleFix);
    ConnectFixBox(IDC_ICON_SIZE_FIX, IconSizeFix);
    // The column is asked for at each edit, not captured once, so it follows the list's layout at
    // that time.
    connect(Edit(IDC_ICON_OFFSET_X), &QLineEdit::textEdited, this,
            [this](const QString&) { OnOffsetEdited(OffsetXColumn(), IDC_ICON_OFFSET_X); });
    connect(Edit(IDC_ICON_OFFSET_Y), &QLineEdit::textEdited, this,
            [this](const QString&) { OnOffsetEdited(OffsetYColumn(), IDC_ICON_OFFSET_Y); });
    // Enter is the run button's, wherever the focus is but on a button.
    for (int id : {IDC_ICON_PATH, IDC_CLASSIFY_RUN, IDC_CLASSIFY_CLOSE}) {
        Button(id)->setAutoDefault(false);
        Button(id)->setDefault(false);
    }
    m_iconPicker->setAutoDefault(false);
    OnClicked(IDC_ICON_PATH, [this] { OnIconPathClicked(); });
    OnClicked(IDC_CLASSIFY_RUN, [this] { OnOK(); });
    OnClicked(IDC_CLASSIFY_CLOSE, [this] { OnCancel(); });
}

// The order matters: the folder supplies the icons, the chosen icon decides the size list, and the
// size index means something only once that list is filled.
void CPointClassifyDlg::InitSymbolControls()
{
    LoadIconFolder();
    SelectIcon(IconStyle);
    CheckFixBox(IDC_ICON_FIX, IconStyleFix);
    FillSizeList(IconStyle);
    // IconSize is an index into the list. One past its end shows no selection, but the stored
    // value is kept.
    ComboBox(IDC_ICON_SIZE)->setCurrentIndex(IconSize < ComboBox(IDC_ICON_SIZE)->count() ? IconSize : -1);
    CheckFixBox(IDC_ICON_SIZE_FIX, IconSizeFix);
    SetDlgItemInt(IDC_ICON_OFFSET_X, OffsetX);
    SetDlgItemInt(IDC_ICON_OFFSET_Y, OffsetY);
}

void CPointClassifyDlg::LoadIconFolder()
{
    m_iconPicker->LoadIconFolder(Utf8(IconPath));
    m_iconPicker->SetMode(4);
    // Kept for NewSymbolCells, which cycles through this many icons.
    FolderIconCount = m_iconPicker->IconGroupCount();
    if (!IconPath.empty())
        Button(IDC_ICON_PATH)->setText(Utf8(IconFolderCaption(IconPath)));
    m_iconPicker->update();
}

void CPointClassifyDlg::SelectIcon(int icon)
{
    m_iconPicker->SetIconIndex(icon);
}

void CPointClassifyDlg::FillSizeList(int icon)
{
    QComboBox* sizes = ComboBox(IDC_ICON_SIZE);
    // Refilling a combo box changes its current index; the blocker keeps that from being signalled
    // as if a size had been picked.
    const QSignalBlocker blocker(sizes);
    m_iconPicker->FillSizeList(sizes, icon);
}

// Headings and widths pair up by position, and the cell methods below append in the same order:
// icon, size, X offset, Y offset.
void CPointClassifyDlg::SymbolColumns(QStringList& headings, QList<int>& widths) const
{
    headings << QStringLiteral("アイコン") << QStringLiteral("大さ色数") << QStringLiteral("OffsetX")
             << QStringLiteral("OffsetY");
    widths << 70 << 70 << 60 << 60;
}

void CPointClassifyDlg::SetListDrawer()
{
    m_list->SetDrawer(m_iconPicker, DrawType);
}

void CPointClassifyDlg::NewSymbolCells(QStringList& cells, int row, int) const
{
    // Unless the icon is fixed, rows run through the folder's icons and start over: with 5 icons,
    // row 7 gets icon 2. An empty folder falls back to the current icon, which also avoids a
    // remainder by zero. Size and offsets are the same for each new row.
    int icon = IconStyle;
    if (IconStyleFix != 1 && FolderIconCount > 0)
        icon = row % FolderIconCount;
    cells << Number(icon) << Number(IconSize) << Number(OffsetX) << Number(OffsetY);
}

QString CPointClassifyDlg::StoredValueCell(const ClassifyItem& item) const
{
    // The point layer keeps a value class's value as its text, whatever the
    // field's type.
    return Utf8(item.Text);
}

void CPointClassifyDlg::StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const
{
    cells << Number(item.Style) << Number(item.Size) << Number(item.OffsetX) << Number(item.OffsetY);
}

// The reverse of StoredSymbolCells; the cells hold text, so each value is parsed back to an
// integer.
void CPointClassifyDlg::ReadSymbolCells(ClassifyItem& item, int row) const
{
    item.Style = CellInt(row, IconColumn());
    item.Size = CellInt(row, SizeColumn());
    item.OffsetX = CellInt(row, OffsetXColumn());
    item.OffsetY = CellInt(row, OffsetYColumn());
}

void CPointClassifyDlg::ClassesApplied()
{
    // The first class sets the values for rows made later; without classes the former values stay.
    if (!ClassItems.empty()) {
        IconStyle = ClassItems.front().Style;
        IconSize = ClassItems.front().Size;
        OffsetX = ClassItems.front().OffsetX;
        OffsetY = ClassItems.front().OffsetY;
    }
}

// A symbol column at or beyond `columns` is not read, and its control and member keep what they
// had.
void CPointClassifyDlg::ShowRowSymbols(int row, int columns)
{
    // The controls show the row; their edit handlers must not write it back
    // into the row that was current before.
    if (IconColumn() < columns) {
        IconStyle = CellInt(row, IconColumn());
        SelectIcon(IconStyle);
    }
    if (SizeColumn() < columns) {
        // Relies on the icon having been taken over above, since the sizes on offer depend on it.
        FillSizeList(IconStyle);
        IconSize = CellInt(row, SizeColumn());
        const QSignalBlocker blocker(ComboBox(IDC_ICON_SIZE));
        ComboBox(IDC_ICON_SIZE)->setCurrentIndex(IconSize < ComboBox(IDC_ICON_SIZE)->count() ? IconSize : -1);
    }
    if (OffsetXColumn() < columns) {
        OffsetX = CellInt(row, OffsetXColumn());
        const QSignalBlocker blocker(Edit(IDC_ICON_OFFSET_X));
        // The edit shows the cell's own text, trimmed, while the member takes the parsed number.
        SetDlgItemText(IDC_ICON_OFFSET_X, CellText(row, OffsetXColumn()).trimmed());
    }
    if (OffsetYColumn() < columns) {
        OffsetY = CellInt(row, OffsetYColumn());
        const QSignalBlocker blocker(Edit(IDC_ICON_OFFSET_Y));
        SetDlgItemText(IDC_ICON_OFFSET_Y, CellText(row, OffsetYColumn()).trimmed());
    }
}

void CPointClassifyDlg::OnIconPathClicked()
{
    std::string folder;
    const std::string start = IconPath.empty() ? QDir::currentPath().toStdString() : IconPath;
    // Anything but 1 leaves path, icons and list untouched.
    if (CFolderBrowser::Browse(this, start, &folder) != 1)
        return;
    // Has to be set first, as LoadIconFolder reads the path from this member. Icon and size list
    // are then set again against the new folder, with the icon number unchanged.
    IconPath = folder;
    LoadIconFolder();
    SelectIcon(IconStyle);
    FillSizeList(IconStyle);
    // The rows keep their icon numbers, but those now stand for other pictures, so the list is
    // repainted.
    ClassList()->viewport()->update();
}

void CPointClassifyDlg::OnIconChosen()
{
    const int icon = m_iconPicker->GetIconIndex();
    // No icon, or the one already current, writes no cell.
    if (icon < 0 || icon == IconStyle)
        return;
    // Updated before the size list is refilled, and so that picking the same icon again counts as
    // no change.
    IconStyle = icon;
    SetSymbolCell(IconColumn(), Number(icon), IconStyleFix == 1);
    FillSizeList(IconStyle);
}

void CPointClassifyDlg::OnSizeChosen()
{
    // The cell stores the place in the list, not the caption: the third entry is written as 2, and
    // ShowRowSymbols uses it as an index again.
    const int size = ComboBox(IDC_ICON_SIZE)->currentIndex();
    if (size < 0 || size == IconSize)
        return;
    IconSize = size;
    SetSymbolCell(SizeColumn(), Number(size), IconSizeFix == 1);
}

// Runs at each keystroke and writes to the current row alone; unlike icon and size, offsets have
// no fix box. The text is parsed and formatted again, so the cell receives an integer, not the raw
// input.
void CPointClassifyDlg::OnOffsetEdited(int column, int id)
{
    SetCell(CurrentRow, column, Number(CellInt(GetDlgItemText(id))));
}
