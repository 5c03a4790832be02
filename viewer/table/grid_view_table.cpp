/*
 * Lets a layer drive the attribute table through a CGridView and its grid control. Settings are
 * handed out as references into the view, while the grid setters go straight to the control, so
 * changing a setting does not by itself change the grid. The font is held here as a LOGFONT and
 * reaches the view through StoreFont. RunSettingsDialog joins these parts: it lends the dialog a
 * printer built from the view's record and stores the results. The grid setters need an existing
 * grid, which HasGrid tells.
 */
#include "viewer/table/grid_view_table.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/grid_ctrl.h"
#include "viewer/dialogs/print.h"
#include "viewer/table/grid_view.h"
#include "viewer/table/grid_view_set_dlg.h"

#include <QFontMetrics>

namespace {

// One dialog function shared by all GridViewTable objects, created on first use and empty until
// one is installed.
GridViewTable::SettingsDialog& InstalledDialog()
{
    static GridViewTable::SettingsDialog dialog;
    return dialog;
}

// Space above and below the header text, as the grid's cells keep it.
constexpr int kHeaderMargin = 3;

} // namespace

// Copies the view's font once; a later change made directly to the view's font is not seen here. A
// null view is accepted, and HasGrid then answers false.
GridViewTable::GridViewTable(CGridView* view)
    : m_view(view)
{
    if (m_view) {
        m_font.lfFaceName = m_view->Font.faceName;
        m_font.lfHeight = m_view->Font.height;
        m_font.lfWeight = m_view->Font.weight;
        m_font.lfCharSet = static_cast<BYTE>(m_view->Font.charSet);
        m_font.lfOutPrecision = static_cast<BYTE>(m_view->Font.outPrecision);
        m_font.lfClipPrecision = static_cast<BYTE>(m_view->Font.clipPrecision);
        m_font.lfQuality = static_cast<BYTE>(m_view->Font.quality);
        m_font.lfPitchAndFamily = static_cast<BYTE>(m_view->Font.pitchAndFamily);
    }
}

// Hands back the former function so that the caller can reinstall it. Installing an empty one
// makes RunSettingsDialog use the built-in dialog.
GridViewTable::SettingsDialog GridViewTable::SetSettingsDialog(SettingsDialog dialog)
{
    SettingsDialog previous = std::move(InstalledDialog());
    InstalledDialog() = std::move(dialog);
    return previous;
}

CGridCtrl* GridViewTable::Grid() const
{
    return m_view ? m_view->GetGridCtrl() : nullptr;
}

// The view receives face, height and weight; the other LOGFONT fields stay in m_font and last as
// long as this object.
void GridViewTable::StoreFont(const LOGFONT& font)
{
    m_font = font;
    m_view->Font.faceName = font.lfFaceName;
    m_view->Font.height = font.lfHeight;
    m_view->Font.weight = font.lfWeight;
}

bool GridViewTable::HasGrid() const
{
    return Grid() != nullptr;
}

void GridViewTable::ClearTable()
{
    m_view->ClearTable();
}

// The reference leads into the view, so an assignment changes the stored setting; the rows of the
// grid change through SetRowHeight.
int& GridViewTable::RowHeight()
{
    return m_view->RowHeight;
}

std::string& GridViewTable::ColumnWidthText()
{
    return m_view->ColumnWidthText;
}

std::vector<int>& GridViewTable::ColumnWidths()
{
    return m_view->ColumnWidths;
}

int& GridViewTable::PrintHeader()
{
    return m_view->PrintHeader;
}

int& GridViewTable::PrintFooter()
{
    return m_view->PrintFooter;
}

int& GridViewTable::TitleChoice()
{
    return m_view->TitleSel;
}

int& GridViewTable::StartPageNo()
{
    return m_view->StartPageNo;
}

BOOL GridViewTable::HideProgramName() const
{
    return Grid() && Grid()->GetHideProgramName() ? TRUE : FALSE;
}

// The view holds its print settings as a record, so there is no printer object to give out.
// RunSettingsDialog makes a temporary one when the data has none.
CPrint* GridViewTable::Printer()
{
    return nullptr;
}

int GridViewTable::TextWidth(const std::string& text) const
{
    return QFontMetrics(m_view->font()).horizontalAdvance(QString::fromStdString(text));
}

void GridViewTable::Invalidate()
{
    m_view->update();
}

namespace {

// The table keeps its printer as a record; the dialog works on a printer
// made from it, whose settings go back to the record only on OK.
void RecordToPrinter(const PrinterSettingsRecord& record, CPrint& printer)
{
    // An empty name in the record leaves the printer's own initial name in place.
    if (!record.DeviceName.empty())
        printer.DeviceName = record.DeviceName;
    printer.PaperSize = static_cast<short>(record.PaperSize);
    printer.Orientation = static_cast<short>(record.PaperOrient);
    printer.PaperSource = static_cast<short>(record.PaperSource);
    printer.MarginLeft = record.MarginLeft;
    printer.MarginTop = record.MarginTop;
    printer.MarginRight = record.MarginRight;
    printer.MarginBottom = record.MarginBottom;
}

// Covers the same eight values as RecordToPrinter; a setting added to one has to be added to the
// other to survive the round trip.
void PrinterToRecord(const CPrint& printer, PrinterSettingsRecord& record)
{
    record.DeviceName = printer.DeviceName;
    record.PaperSize = printer.PaperSize;
    record.PaperOrient = printer.Orientation;
    record.PaperSource = printer.PaperSource;
    record.MarginLeft = printer.MarginLeft;
    record.MarginTop = printer.MarginTop;
    record.MarginRight = printer.MarginRight;
    record.MarginBottom = printer.MarginBottom;
}

// Font, ColumnWidths and Printer are passed as pointers, so the dialog edits them in place and
// nothing is copied back for them. The plain numbers are copied back after IDOK alone.
int RunTableSettingsDialog(TableSettingsDialogData& data, QWidget* parent)
{
    CGridViewSetDlg dialog(parent);
    dialog.Font = data.Font;
    dialog.RowHeight = data.RowHeight;
    dialog.FieldCount = data.ColumnCount;
    dialog.FieldNames = data.ColumnTitles;
    dialog.ColumnWidths = data.ColumnWidths;
    dialog.PrintFooter = data.PrintFooter;
    dialog.PrintHeader = data.PrintHeader;
    dialog.TitleChoice = data.TitleChoice;
    dialog.StartPageNo = data.StartPageNo;
    dialog.Printer = data.Printer;
    const int result = dialog.DoModal();
    if (result == IDOK) {
        data.RowHeight = dialog.RowHeight;
        data.PrintFooter = dialog.PrintFooter;
        data.PrintHeader = dialog.PrintHeader;
        data.TitleChoice = dialog.TitleChoice;
        data.StartPageNo = dialog.StartPageNo;
    }
    return result;
}

} // namespace

int GridViewTable::RunSettingsDialog(TableSettingsDialogData& data)
{
    CPrint printer;
    RecordToPrinter(m_view->PrintSettings, printer);
    // A printer supplied by the caller is used as it is; the comparisons with &printer below tell
    // the two cases apart.
    if (!data.Printer)
        data.Printer = &printer;
    const SettingsDialog& dialog = InstalledDialog();
    const int result = dialog ? dialog(data) : RunTableSettingsDialog(data, m_view);
    // The record is updated only when the dialog worked on the temporary printer and ended with
    // OK.
    if (result == IDOK && data.Printer == &printer)
        PrinterToRecord(printer, m_view->PrintSettings);
    // The temporary printer ends with this call, so the pointer to it must not stay in the data.
    if (data.Printer == &printer)
        data.Printer = nullptr;
    // Runs after Cancel as well. The font given to the dialog can be m_font itself, through
    // TableFont, and this carries an edit of it to the view.
    StoreFont(m_font);
    return result;
}

// Comparing with FALSE makes any nonzero BOOL count as on, here and in the setters below.
void GridViewTable::SetHideProgramName(BOOL hide)
{
    Grid()->SetHideProgramName(hide != FALSE);
}

void GridViewTable::SetVirtualMode(BOOL on)
{
    Grid()->SetVirtualMode(on != FALSE);
}

void GridViewTable::SetEditable(BOOL editable)
{
    Grid()->SetEditable(editable != FALSE);
}

void GridViewTable::SetTitle(const std::string& title)
{
    Grid()->SetTitle(title);
}

void GridViewTable::SetRowCount(int rows)
{
    Grid()->SetRowCount(rows);
}

void GridViewTable::SetColumnCount(int columns)
{
    Grid()->SetColumnCount(columns);
}

void GridViewTable::SetFixedRowCount(int rows)
{
    Grid()->SetFixedRowCount(rows);
}

void GridViewTable::SetFixedColumnCount(int columns)
{
    Grid()->SetFixedColumnCount(columns);
}

void GridViewTable::SetListMode(BOOL on)
{
    Grid()->SetListMode(on != FALSE);
}

void GridViewTable::SetSingleRowSelection(BOOL on)
{
    Grid()->SetSingleRowSelection(on != FALSE);
}

void GridViewTable::SetStartPage(int page)
{
    Grid()->SetStartPageNo(page);
}

// Stores the font first because the QFont for the grid is asked from the view, not made from the
// argument.
void GridViewTable::SetGridFont(const LOGFONT& font)
{
    StoreFont(font);
    const QFont qfont = m_view->TableQFont();
    Grid()->SetGridFont(qfont);
    // Row 0 is fitted to the heading text: a font 16 pixels high gives 16 + 2 * 3 = 22. Without a
    // fixed row it is left alone, so the fixed row count has to be set before the font.
    if (Grid()->GetFixedRowCount() > 0)
        Grid()->SetRowHeight(0, QFontMetrics(qfont).height() + 2 * kHeaderMargin);
}

void GridViewTable::SetRowHeight(int row, int height)
{
    Grid()->SetRowHeight(row, height);
}

void GridViewTable::SetColumnWidth(int column, int width)
{
    Grid()->SetColumnWidth(column, width);
}

int GridViewTable::GetColumnWidth(int column) const
{
    return Grid()->GetColumnWidth(column);
}
