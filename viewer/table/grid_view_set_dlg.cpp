/*
 * Shows a table's font, row height, column widths and print settings in a dialog and carries the
 * edits back. OnInitDialog fills the controls and takes copies of the font and printer; OnOK reads
 * the controls, while OnCancel puts the copies back. The two buttons write straight through the
 * caller's pointers, whereas typed numbers stay in the controls until OK. Widths share one hidden
 * edit box, which OnListCellClicked lays over a cell and CommitCellEdit copies into the list. The
 * pointers must be set before the dialog starts and stay valid until it ends.
 */
#include "viewer/table/grid_view_set_dlg.h"

#include "platform/system/number_text.h"
#include "viewer/dialogs/print.h"

#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

namespace {

using platform::ControlKind;
namespace style = platform::style;
using Dlg = CGridViewSetDlg;

// Controls that the code reads, fills or handles carry an id from the class; plain labels and
// frames share IDC_STATIC because nothing looks them up. The place given here for the hidden cell
// editor is just a start, as OnListCellClicked sets its geometry each time it opens.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "表示設定", 7, 7, 160, 196},
    {Dlg::kFontButtonId, ControlKind::PushButton, "ﾌｫﾝﾄ設定", 14, 19, 60, 14},
    {IDC_STATIC, ControlKind::Static, "ﾌｫﾝﾄ名：", 14, 39, 50, 8},
    {Dlg::kFontNameId, ControlKind::Static, "", 66, 39, 95, 8},
    {IDC_STATIC, ControlKind::Static, "ﾌｫﾝﾄ大きさ：", 14, 51, 50, 8},
    {Dlg::kFontSizeId, ControlKind::Static, "", 66, 51, 40, 8},
    {IDC_STATIC, ControlKind::Static, "表示高さ：", 14, 66, 50, 8},
    {Dlg::kRowHeightId, ControlKind::Edit, "", 66, 64, 40, 12, style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "ピクセル", 110, 66, 40, 8},
    {IDC_STATIC, ControlKind::Static, "表示幅：（ピクセル）", 14, 82, 100, 8},
    {Dlg::kWidthListId, ControlKind::ListView, "", 14, 93, 146, 104, style::SingleSel},
    {Dlg::kCellEditId, ControlKind::Edit, "", 14, 93, 30, 12, style::Hidden},
    {IDC_STATIC, ControlKind::GroupBox, "印刷設定", 173, 7, 150, 196},
    {Dlg::kPageSetupButtonId, ControlKind::PushButton, "ページ設定", 180, 19, 60, 14},
    {IDC_STATIC, ControlKind::Static, "ﾌﾟﾘﾝﾀｰ名：", 180, 41, 45, 8},
    {Dlg::kPrinterNameId, ControlKind::Edit, "", 226, 39, 90, 12, style::ReadOnly},
    {IDC_STATIC, ControlKind::Static, "出力方向：", 180, 57, 45, 8},
    {Dlg::kOrientationId, ControlKind::Edit, "", 226, 55, 30, 12, style::ReadOnly},
    {IDC_STATIC, ControlKind::Static, "左：", 180, 73, 15, 8},
    {Dlg::kMarginLeftId, ControlKind::Edit, "", 196, 71, 30, 12, style::ReadOnly | style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "mm", 228, 73, 15, 8},
    {IDC_STATIC, ControlKind::Static, "右：", 250, 73, 15, 8},
    {Dlg::kMarginRightId, ControlKind::Edit, "", 266, 71, 30, 12, style::ReadOnly | style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "mm", 298, 73, 15, 8},
    {IDC_STATIC, ControlKind::Static, "上：", 180, 89, 15, 8},
    {Dlg::kMarginTopId, ControlKind::Edit, "", 196, 87, 30, 12, style::ReadOnly | style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "mm", 228, 89, 15, 8},
    {IDC_STATIC, ControlKind::Static, "下：", 250, 89, 15, 8},
    {Dlg::kMarginBottomId, ControlKind::Edit, "", 266, 87, 30, 12, style::ReadOnly | style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "mm", 298, 89, 15, 8},
    {IDC_STATIC, ControlKind::Static, "印刷ﾍｯﾀﾞｰ：", 180, 109, 50, 8},
    {Dlg::kHeaderId, ControlKind::Edit, "", 232, 107, 30, 12, style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "行", 266, 109, 15, 8},
    {IDC_STATIC, ControlKind::Static, "印刷ﾌｯﾀﾞｰ：", 180, 125, 50, 8},
    {Dlg::kFooterId, ControlKind::Edit, "", 232, 123, 30, 12, style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "行", 266, 125, 15, 8},
    {IDC_STATIC, ControlKind::Static, "印刷ﾀｲﾄﾙ：", 180, 143, 50, 8},
    {Dlg::kFileNameTitleId, ControlKind::RadioButton, "ﾌｧｲﾙ名", 232, 142, 45, 10, style::Group},
    {Dlg::kAliasTitleId, ControlKind::RadioButton, "凡例名", 278, 142, 40, 10},
    {IDC_STATIC, ControlKind::Static, "印刷開始番号：", 180, 161, 50, 8},
    {Dlg::kStartPageId, ControlKind::Edit, "", 232, 159, 30, 12, style::AlignRight},
    {IDOK, ControlKind::DefPushButton, "OK", 206, 210, 55, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 268, 210, 55, 14},
};

constexpr platform::DialogTemplate kTemplate {185, "表の表示/印刷設定", 330, 231, "MS UI Gothic", 10, kControls};

// Index of the width column in the list. The column order set up in OnInitDialog has to agree with
// it, since the editor opens on this column and OnOK reads it back.
constexpr int kWidthColumn = 2;

// Takes the number at the start of the text after trimming blanks, so "12頁" gives 12 and "abc"
// gives 0.
int IntOf(const QString& text)
{
    return platform::LeadingInteger(text.trimmed().toStdString());
}

// Converts the LOGFONT to a QFont, lets the user choose, and converts back. The font is written
// only after the choice is confirmed, so a false result leaves it as it was.
bool SystemFontDialog(LOGFONT& font, QWidget* parent, int dpi)
{
    QFont initial(QString::fromStdString(font.lfFaceName));
    // QFont needs a pixel size above zero, so a height of 0 keeps the default size. The sign is
    // dropped because a negative lfHeight stands for character height in pixels.
    if (font.lfHeight != 0)
        initial.setPixelSize(std::abs(static_cast<int>(font.lfHeight)));
    initial.setBold(font.lfWeight >= 700);
    initial.setItalic(font.lfItalic != 0);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return false;
    font.lfFaceName = chosen.family().toStdString();
    // pointSizeF is -1 for a font whose size was set in pixels, as the initial font's is, so the
    // points are then worked out from the pixels: 12 pixels at 96 dpi give 9 points.
    const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / dpi;
    // Back to a negative pixel height: 9 points at 96 dpi give -12, and 10 points give 13.33,
    // rounded to -13.
    font.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    // The weight is reduced to bold or normal; a light font chosen here comes back as 400.
    font.lfWeight = chosen.bold() ? 700 : 400;
    font.lfItalic = chosen.italic() ? 1 : 0;
    font.lfUnderline = chosen.underline() ? 1 : 0;
    font.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
    return true;
}

} // namespace

// The printer's values as they stood when the dialog opened. A setting that page setup may change
// has to appear in the members, the constructor and RestoreTo alike, or Cancel would leave it
// changed.
struct CGridViewSetDlg::PrinterSnapshot {
    std::optional<DevNamesBlock> devNames;
    std::optional<DevModeBlock> devMode;
    // Left, top, right, bottom; the constructor and RestoreTo both rely on this order.
    LONG margins[4] = {0, 0, 0, 0};
    std::string deviceName;
    short orientation = 0;
    short paperSize = 0;
    short paperLength = 0;
    short paperWidth = 0;
    short paperSource = 0;
    DWORD fields = 0;
    short color = 0;

    explicit PrinterSnapshot(const CPrint& p)
        : devNames(p.DevNames)
        , devMode(p.DevMode)
        , margins {p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom}
        , deviceName(p.DeviceName)
        , orientation(p.Orientation)
        , paperSize(p.PaperSize)
        , paperLength(p.PaperLength)
        , paperWidth(p.PaperWidth)
        , paperSource(p.PaperSource)
        , fields(p.Fields)
        , color(p.Color)
    {
    }
    void RestoreTo(CPrint& p) const
    {
        p.DevNames = devNames;
        p.DevMode = devMode;
        p.MarginLeft = margins[0];
        p.MarginTop = margins[1];
        p.MarginRight = margins[2];
        p.MarginBottom = margins[3];
        p.DeviceName = deviceName;
        p.Orientation = orientation;
        p.PaperSize = paperSize;
        p.PaperLength = paperLength;
        p.PaperWidth = paperWidth;
        p.PaperSource = paperSource;
        p.Fields = fields;
        p.Color = color;
    }
};

// Installs the system dialogs as defaults and connects the controls. The button handlers call
// ChooseFont and PageSetup through the members at click time, so a function assigned after
// construction is the one used. Dpi() is likewise asked at the click, when ScreenDpi may have been
// set.
CGridViewSetDlg::CGridViewSetDlg(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    ChooseFont = [this](LOGFONT& font) { return SystemFontDialog(font, this, Dpi()); };
    PageSetup = [this](CPrint& printer) { printer.PageSetup(this); };
    OnClicked(kFontButtonId, [this] { OnFontButton(); });
    OnClicked(kPageSetupButtonId, [this] { OnPageSetupButton(); });
    if (QTreeWidget* list = ListView(kWidthListId)) {
        connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item, int column) {
            OnListCellClicked(list->indexOfTopLevelItem(item), column);
        });
        // A mouse press changes the current item before the click is reported. The typed width
        // therefore goes into the row that EditItem still names, before OnListCellClicked points
        // it at the new row.
        connect(list, &QTreeWidget::currentItemChanged, this, [this] { CommitCellEdit(); });
    }
}

// The same value serves to show the font size and to turn chosen points into pixels. With two
// different values, 9 points chosen would not be shown as 9.
int CGridViewSetDlg::Dpi() const
{
    return ScreenDpi > 0 ? ScreenDpi : logicalDpiX();
}

bool CGridViewSetDlg::OnInitDialog()
{
    // The copies are taken before either button can be used, so they hold the state that Cancel
    // has to bring back.
    if (Font)
        m_fontBefore = *Font;
    if (Printer)
        m_printerBefore = std::make_shared<PrinterSnapshot>(*Printer);

    ShowFont();
    SetDlgItemInt(kRowHeightId, RowHeight);

    if (QTreeWidget* list = ListView(kWidthListId)) {
        list->clear();
        list->setColumnCount(3);
        list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("ﾌｨﾙﾄﾞ名"), QStringLiteral("幅")});
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setAllColumnsShowFocus(true);
        list->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d0d0d0; }"));
        list->setColumnWidth(0, 60);
        list->setColumnWidth(1, 150);
        list->setColumnWidth(2, 60);
        // Names or widths may be fewer than FieldCount: a missing name leaves the cell blank and a
        // missing width shows 0. Row i stands for column i of the table, which OnOK relies on when
        // reading back.
        for (int i = 0; i < FieldCount; ++i) {
            auto* row = new QTreeWidgetItem(list);
            row->setText(0, QString::number(i + 1));
            row->setText(1, i < static_cast<int>(FieldNames.size()) ? QString::fromStdString(FieldNames[i]) : QString());
            const int width = ColumnWidths && i < static_cast<int>(ColumnWidths->size()) ? (*ColumnWidths)[i] : 0;
            row->setText(kWidthColumn, QString::number(width));
        }
        for (int c = 0; c < 3; ++c)
            list->resizeColumnToContents(c);
    }

    ShowPrinter();
    SetDlgItemInt(kFooterId, PrintFooter);
    SetDlgItemInt(kHeaderId, PrintHeader);
    // Any TitleChoice other than 1 selects the file name.
    CheckRadioButton(kFileNameTitleId, kAliasTitleId, TitleChoice == 1 ? kAliasTitleId : kFileNameTitleId);
    SetDlgItemInt(kStartPageId, StartPageNo);
    return true;
}

void CGridViewSetDlg::ShowFont()
{
    if (!Font)
        return;
    SetDlgItemText(kFontNameId, QString::fromStdString(Font->lfFaceName));
    // Pixels to points: -12 at 96 dpi is 9. The format pads to two characters, so the text is "
    // 9".
    SetDlgItemText(kFontSizeId, QString::asprintf("%2.0f", Font->lfHeight * -72.0 / Dpi()));
}

// Refreshes the read-only printer fields, both at the start and after page setup. OnOK does not
// read them back, as the printer object itself holds the values.
void CGridViewSetDlg::ShowPrinter()
{
    if (!Printer)
        return;
    SetDlgItemText(kPrinterNameId, QString::fromStdString(Printer->DeviceName));
    SetDlgItemText(kOrientationId, Printer->Orientation == 2 ? QStringLiteral("横") : QStringLiteral("縦"));
    // Margins are held in hundredths of the millimetres shown, and the division drops the rest:
    // 2550 shows as 25.
    SetDlgItemInt(kMarginLeftId, Printer->MarginLeft / 100);
    SetDlgItemInt(kMarginRightId, Printer->MarginRight / 100);
    SetDlgItemInt(kMarginTopId, Printer->MarginTop / 100);
    SetDlgItemInt(kMarginBottomId, Printer->MarginBottom / 100);
}

void CGridViewSetDlg::OnFontButton()
{
    // A font dialog that is cancelled returns false and leaves the shown text alone.
    if (Font && ChooseFont && ChooseFont(*Font))
        ShowFont();
}

void CGridViewSetDlg::OnPageSetupButton()
{
    if (!Printer || !PageSetup)
        return;
    PageSetup(*Printer);
    // PageSetup returns nothing that tells whether it was confirmed, so the fields are refreshed
    // in either case.
    ShowPrinter();
}

void CGridViewSetDlg::OnListCellClicked(int item, int column)
{
    QTreeWidget* list = ListView(kWidthListId);
    QLineEdit* editor = Edit(kCellEditId);
    if (!list || !editor || item < 0 || item >= list->topLevelItemCount())
        return;
    // Recorded for clicks on the other columns too, although those open no editor. CommitCellEdit
    // uses both values to find the cell.
    EditItem = item;
    EditColumn = column;
    if (column != kWidthColumn)
        return;
    QTreeWidgetItem* row = list->topLevelItem(item);
    const QRect cell = list->visualItemRect(row);
    const int left = list->header()->sectionViewportPosition(column);
    const int width = list->header()->sectionSize(column);
    // The cell's position is relative to the list's viewport, while the editor is placed in dialog
    // coordinates, hence the mapping.
    const QPoint at = list->viewport()->mapTo(this, QPoint(left, cell.top()));
    // One pixel less each way leaves the cell's right and bottom edge uncovered; the lower limit
    // of 1 keeps the size valid for a very narrow column.
    editor->setGeometry(at.x(), at.y(), std::max(1, width - 1), std::max(1, cell.height() - 1));
    editor->setText(row->text(column));
    editor->show();
    editor->raise();
    editor->setFocus();
}

// Moves the editor's text into the list and hides the editor. The text goes in as typed; it
// becomes a number in OnOK.
void CGridViewSetDlg::CommitCellEdit()
{
    QTreeWidget* list = ListView(kWidthListId);
    QLineEdit* editor = Edit(kCellEditId);
    // isHidden tells whether the editor itself was hidden, so an open editor counts even while the
    // dialog is not on screen. With no editor open, changes of the current item end here.
    if (!list || !editor || editor->isHidden())
        return;
    if (EditItem >= 0 && EditItem < list->topLevelItemCount() && EditColumn == kWidthColumn)
        list->topLevelItem(EditItem)->setText(EditColumn, editor->text());
    editor->clearFocus();
    editor->hide();
}

// Reads the controls into the members and the widths into the caller's vector, then closes. It
// does not call CommitCellEdit, so an open editor's text is left out.
void CGridViewSetDlg::OnOK()
{
    RowHeight = IntOf(GetDlgItemText(kRowHeightId));
    if (QTreeWidget* list = ListView(kWidthListId); list && ColumnWidths) {
        // A short vector is lengthened first so that the loop can index it; one longer than
        // FieldCount keeps its extra entries.
        if (static_cast<int>(ColumnWidths->size()) < FieldCount)
            ColumnWidths->resize(static_cast<std::size_t>(FieldCount), 0);
        for (int i = 0; i < FieldCount && i < list->topLevelItemCount(); ++i)
            (*ColumnWidths)[i] = IntOf(list->topLevelItem(i)->text(kWidthColumn));
    }
    PrintFooter = IntOf(GetDlgItemText(kFooterId));
    PrintHeader = IntOf(GetDlgItemText(kHeaderId));
    TitleChoice = IsDlgButtonChecked(kAliasTitleId) == platform::BST_CHECKED ? 1 : 0;
    StartPageNo = IntOf(GetDlgItemText(kStartPageId));
    EndDialog(IDOK);
}

// Row height, widths and the print numbers need no restoring, because they are written only in
// OnOK.
void CGridViewSetDlg::OnCancel()
{
    if (Font)
        *Font = m_fontBefore;
    if (Printer && m_printerBefore)
        m_printerBefore->RestoreTo(*Printer);
    EndDialog(IDCANCEL);
}
