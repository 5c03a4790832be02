/*
 * Edits colour classes as text rows in a list and hands them to the holder's table on OK.
 * OnInitDialog copies the table into rows; a click loads a row into the value and RGB fields, and
 * the buttons add or update rows from those fields or delete one. Opening and saving work on the
 * rows too, not on the table. Code that changes rows ends with UpdatePreview, which rebuilds the
 * bar from neighbouring rows and expects the highest value in the first row.
 */
#include "tools/raster/colours/color_set_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/spin_button.h"
#include "tools/raster/colours/gradient_bar.h"

#include <QTreeWidget>

namespace raster {

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr int IDC_STATIC = -1;
// As in Win32, AutoBuddy ties a spin to the control just before it, so in the table below each
// spin must directly follow its edit. SetBuddyInt makes the spin write its position there.
constexpr std::uint32_t kSpinStyle = style::AutoBuddy | style::SetBuddyInt | style::ArrowKeys | style::AlignRight;

// The spins are listed at 0, 0 because AlignRight moves each to the right edge of its edit. The
// two Custom entries only hold a place and an id until the constructors put the picker and the bar
// there.
const platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "標高・彩色一覧：", 7, 7, 152, 170},
    {IDC_CLASS_LIST, ControlKind::ListView, "", 13, 19, 140, 152, style::SingleSel},
    {IDC_STATIC, ControlKind::GroupBox, "選択行の編集：", 165, 7, 128, 170},
    {IDC_STATIC, ControlKind::Static, "標高：", 171, 23, 26, 8},
    {IDC_CLASS_VALUE, ControlKind::Edit, "", 199, 21, 50, 12},
    {IDC_STATIC, ControlKind::Static, "彩色：", 171, 41, 26, 8},
    {IDC_CLASS_COLOUR, ControlKind::Custom, "", 199, 38, 50, 14},
    {IDC_STATIC, ControlKind::Static, "RGB：", 171, 59, 26, 8},
    {IDC_RED, ControlKind::Edit, "", 199, 57, 29, 12, style::Number},
    {IDC_RED_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_GREEN, ControlKind::Edit, "", 230, 57, 29, 12, style::Number},
    {IDC_GREEN_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_BLUE, ControlKind::Edit, "", 261, 57, 29, 12, style::Number},
    {IDC_BLUE_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_UPDATE_ROW, ControlKind::PushButton, "選択行の更新", 171, 80, 116, 14},
    {IDC_ADD_ABOVE, ControlKind::PushButton, "選択行の上へ追加", 171, 98, 116, 14},
    {IDC_ADD_BELOW, ControlKind::PushButton, "選択行の下へ追加", 171, 116, 116, 14},
    {IDC_DELETE_ROW, ControlKind::PushButton, "選択行の削除", 171, 134, 116, 14},
    {IDC_CLASS_PREVIEW, ControlKind::Custom, "", 7, 183, 286, 16},
    {IDC_CLASS_SAVE, ControlKind::PushButton, "設定保存", 7, 208, 54, 14},
    {IDC_CLASS_OPEN, ControlKind::PushButton, "設定開く", 66, 208, 54, 14},
    {IDOK, ControlKind::DefPushButton, "OK", 180, 208, 54, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 239, 208, 54, 14},
};

// A null item reads as 0 in each column, so RowColour gives black for a row that does not exist.
int CellNumber(const QTreeWidgetItem* item, int column)
{
    return item ? ClassNumber(item->text(column).toStdString()) : 0;
}

COLORREF ItemColour(const QTreeWidgetItem* item)
{
    // Keeps the low 8 bits, as the list's own painting does, so the bar and column 4 agree: a cell
    // number of 300 becomes 44 in both.
    return RGB(CellNumber(item, 1) & 0xFF, CellNumber(item, 2) & 0xFF, CellNumber(item, 3) & 0xFF);
}

} // namespace

// Labels and patterns alternate between bars, and the double bar ends the list, as in an MFC
// filter string.
const char* const kClassFileFilter = "段階区分定義ファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||";

const platform::DialogTemplate& ColorSetTemplate()
{
    static const platform::DialogTemplate dialog{IDD_COLOR_SET, "標高・彩色の設定", 300, 230, nullptr, 0, kControls};
    return dialog;
}

CColorSetDlg::CColorSetDlg(QWidget* parent)
    : ColourRowsDlg(ColorSetTemplate(),
                    {IDC_CLASS_LIST, IDC_CLASS_COLOUR, IDC_RED, IDC_GREEN, IDC_BLUE, IDC_RED_SPIN, IDC_GREEN_SPIN,
                     IDC_BLUE_SPIN},
                    parent)
{
    // The base constructor has already replaced the picker's placeholder; the bar is a child of
    // the dialog, which deletes it.
    m_preview = new CGradientStatic(this);
    ReplaceDlgItem(IDC_CLASS_PREVIEW, m_preview);

    OnClicked(IDC_ADD_ABOVE, [this] { OnAddAbove(); });
    OnClicked(IDC_ADD_BELOW, [this] { OnAddBelow(); });
    OnClicked(IDC_UPDATE_ROW, [this] { OnUpdateRow(); });
    OnClicked(IDC_DELETE_ROW, [this] { OnDeleteRow(); });
    OnClicked(IDC_CLASS_OPEN, [this] { OpenClassFile(); });
    OnClicked(IDC_CLASS_SAVE, [this] { SaveClassFile(); });
}

bool CColorSetDlg::OnInitDialog()
{
    SetDlgItemText(IDC_CLASS_VALUE, QStringLiteral("0"));
    SetUpRows({QStringLiteral("標高"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"),
               QStringLiteral("色")});
    m_list->clear();
    if (m_classes) {
        // Column 4 gets no text: its colour is painted from columns 1 to 3.
        for (const auto& c : *m_classes) {
            auto* item = new QTreeWidgetItem(m_list);
            item->setText(0, QString::number(c->value));
            item->setText(1, QString::number(c->red));
            item->setText(2, QString::number(c->green));
            item->setText(3, QString::number(c->blue));
        }
    }
    if (m_classFilePath)
        m_path = *m_classFilePath;
    UpdatePreview();
    return true;
}

int CColorSetDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The list allows one selected row, so the first is the only one; -1 stands for no selection.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

COLORREF CColorSetDlg::RowColour(int row) const
{
    return ItemColour(m_list->topLevelItem(row));
}

void CColorSetDlg::UpdatePreview()
{
    const int rows = m_list->topLevelItemCount();
    EnableDlgItem(IDC_DELETE_ROW, rows > 0);
    // One row has no neighbour to blend with, so a bar needs at least two.
    if (rows < 2)
        return;
    m_preview->SetRange(CellNumber(m_list->topLevelItem(rows - 1), 0), CellNumber(m_list->topLevelItem(0), 0));
    m_preview->ClearRanges();
    // Runs from the last row up, pairing each row with the one above it. Rows of 100, 50 and 0
    // give the bar 0 to 100 with the ranges 0 to 50 and 50 to 100, so the colours meet at 50.
    for (int r = rows - 1; r >= 1; --r)
        m_preview->AddRange(CellNumber(m_list->topLevelItem(r), 0), CellNumber(m_list->topLevelItem(r - 1), 0),
                            RowColour(r), RowColour(r - 1));
    m_preview->update();
}

// Loads the selected row into the fields and remembers its index in m_row, the row that
// OnUpdateRow writes to. With nothing selected the fields are reset and no row is remembered.
void CColorSetDlg::OnClickList()
{
    const int row = SelectedRow();
    if (row < 0) {
        SetDlgItemText(IDC_CLASS_VALUE, QString());
        for (int id : {IDC_RED_SPIN, IDC_GREEN_SPIN, IDC_BLUE_SPIN})
            Spin(id)->SetPos(0);
        m_row = -1;
        UpdatePreview();
        return;
    }
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    SetDlgItemText(IDC_CLASS_VALUE, item->text(0));
    // The picker is not set here: it follows when the spins change the texts of their edits.
    Spin(IDC_RED_SPIN)->SetPos(CellNumber(item, 1));
    Spin(IDC_GREEN_SPIN)->SetPos(CellNumber(item, 2));
    Spin(IDC_BLUE_SPIN)->SetPos(CellNumber(item, 3));
    m_row = row;
    UpdatePreview();
}

void CColorSetDlg::AddRow(bool below)
{
    const QString red = QString::number(SpinPos(IDC_RED_SPIN) & 0xFF);
    const QString green = QString::number(SpinPos(IDC_GREEN_SPIN) & 0xFF);
    const QString blue = QString::number(SpinPos(IDC_BLUE_SPIN) & 0xFF);
    const int selected = SelectedRow();
    // With row 2 selected, adding above inserts at 2 and pushes that row down, while adding below
    // inserts at 3. With no selection both insert at the top.
    const int index = selected < 0 ? 0 : selected + (below ? 1 : 0);
    // Created without a parent so that it can go in at a chosen index; the insertion makes the
    // list its owner.
    auto* item = new QTreeWidgetItem;
    m_list->insertTopLevelItem(index, item);
    item->setText(1, red);
    item->setText(2, green);
    item->setText(3, blue);
    // The whole value text: a class of 10000 m or -1000 m is not cut short.
    item->setText(0, GetDlgItemText(IDC_CLASS_VALUE));
    m_list->setFocus();
    m_list->clearSelection();
    // Selecting from code does not run OnClickList, which answers mouse releases only, so the
    // fields keep what was entered.
    m_list->setCurrentItem(item);
    item->setSelected(true);
    UpdatePreview();
}

void CColorSetDlg::OnUpdateRow()
{
    // An empty value field changes the row's colour but leaves its value as it was.
    if (UpdateRememberedRow(GetDlgItemText(IDC_CLASS_VALUE)))
        UpdatePreview();
}

void CColorSetDlg::OnDeleteRow()
{
    const int row = SelectedRow();
    // takeTopLevelItem removes the row from the list and gives up ownership, so it has to be
    // deleted here.
    if (row >= 0)
        delete m_list->takeTopLevelItem(row);
    UpdatePreview();
}

void CColorSetDlg::OpenClassFile()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("txt");
    request.filter = m_fileFilter;
    request.fileMustExist = true;
    const auto path = platform::RunFileDialog(request, this);
    // Cancelling returns before the list or the path is touched.
    if (!path)
        return;
    // Only the dialog's copy of the path changes here; OnOK passes it to the holder.
    m_path = *path;
    m_list->clear();
    std::vector<std::vector<std::string>> rows;
    ReadClassTableRows(m_path, rows);
    for (const auto& cells : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        // A line with fewer than five cells leaves the remaining columns empty, and cells past the
        // fifth are dropped.
        for (int c = 0; c < kColumns && c < static_cast<int>(cells.size()); ++c)
            item->setText(c, QString::fromStdString(cells[c]));
    }
    UpdatePreview();
}

void CColorSetDlg::SaveClassFile()
{
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("txt");
    request.filter = m_fileFilter;
    request.promptOverwrite = true;
    const auto path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    m_path = *path;
    std::vector<std::vector<std::string>> rows;
    // Writes the rows as they stand in the list, so edits can be saved without OK. RowTexts
    // includes column 4, which holds text only if an opened file supplied a fifth cell.
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        rows.push_back(RowTexts(r));
    if (!WriteClassTableRows(m_path, rows))
        platform::MessageBox(QStringLiteral("設定ファイルを保存できません。"), QString::fromUtf8("エラーメセージ"),
                             MB_OK | MB_ICONERROR, this);
}

// True only if there were classes to remove; a missing or empty table gives false.
bool CColorSetDlg::ClearClasses()
{
    if (!m_classes || m_classes->empty())
        return false;
    m_classes->clear();
    return true;
}

void CColorSetDlg::OnOK()
{
    const int rows = m_list->topLevelItemCount();
    if (rows == 0) {
        platform::MessageBox(QStringLiteral("リストに描画カラーを設定ください。"), QString(), MB_OK, this);
        // Returns without EndDialog, so the dialog stays open and the holder's table and path are
        // unchanged.
        return;
    }
    // The path and the table are separate, optional outputs; a holder may leave either pointer
    // null.
    if (m_classFilePath)
        *m_classFilePath = m_path;
    if (m_classes) {
        ClearClasses();
        // The table takes the rows from top to bottom without sorting them, so the list order
        // becomes the class order that table lookups see.
        for (int r = 0; r < rows; ++r) {
            const QTreeWidgetItem* item = m_list->topLevelItem(r);
            m_classes->push_back(std::make_unique<ColorClass>(
                ColorClass{CellNumber(item, 0), CellNumber(item, 1), CellNumber(item, 2), CellNumber(item, 3)}));
        }
    }
    EndDialog(IDOK);
}

} // namespace raster
