/*
 * Shows one linked layer's records in a grid and ties that table to the map, the work file and the
 * printer. The layer fills the grid through a GridViewTable and is then asked for texts from
 * OnGridNotify, so LinkedLayer must stay valid while the grid can paint. File and alias name are
 * remembered beside the pointer, which lets the table be found again after a work file is read.
 * Emptying a filled grid forgets pointer and names alike, so a reload sets them again afterwards.
 */
#include "viewer/table/grid_view.h"

#include "platform/desktop/grid_ctrl.h"
#include "platform/system/number_text.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/layer/base_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/table/grid_print_preview.h"
#include "viewer/table/grid_view_table.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Sizes a work file gives the table stay within what a screen or a page can
// show: a hostile file kept the grid painting lines 2^31 pixels long.
constexpr int kMaxColumnWidth = 4000;
constexpr int kMaxRowHeight = 1000;
constexpr int kMaxFontHeight = 500;

// The stored widths with each piece's number held to 0..kMaxColumnWidth;
// pieces in range stay as written, for the readers that split the text.
std::string BoundedWidthText(const std::string& text)
{
    std::string bounded;
    std::size_t at = 0;
    // The test is <= so that an empty piece after a trailing comma is visited too. The last piece
    // sets at to size + 1, which ends the loop, and the number of commas stays the same.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string piece = text.substr(at, comma - at);
        const int width = platform::LeadingInteger(piece);
        // For example "80,9999,-5" becomes "80,4000,0".
        bounded += width < 0 || width > kMaxColumnWidth
            ? std::to_string(std::clamp(width, 0, kMaxColumnWidth))
            : piece;
        if (comma < text.size())
            bounded += ',';
        at = comma + 1;
    }
    return bounded;
}

} // namespace

CGridView::CGridView(QWidget* parent)
    : QWidget(parent)
{
    decoration::EnsureFontSubstitutes();
    setAttribute(Qt::WA_OpaquePaintEvent); // the grid covers the whole view
    m_grid = new CGridCtrl(this);
    m_grid->setObjectName(QString::number(kGridId));
    m_grid->setGeometry(rect());
    m_grid->SetNotifyHandler([this](int code, GridDisplayInfo* info) { OnGridNotify(code, info); });
    m_grid->show();
}

CGridView::~CGridView()
{
    // The preview's source holds a plain pointer to this view, so the preview has to go first. The
    // QPointer is already null if the frame was destroyed elsewhere.
    if (m_preview)
        delete m_preview.data();
    // Emptied while the view's members still exist; the grid itself, a child widget, is deleted
    // later by QWidget's destructor.
    if (m_grid && m_grid->GetRowCount() > 0)
        m_grid->DeleteAllItems();
}

QFont CGridView::TableQFont() const
{
    QFont font(QString::fromStdString(Font.faceName));
    // The sign is dropped, so height -12 gives a 12 pixel font. Qt does not accept a pixel size of
    // 0, hence at least 1.
    font.setPixelSize(std::max(1, std::abs(Font.height)));
    // Weight 0 leaves the font's default weight; others are held to the 1 to 1000 that QFont
    // accepts.
    if (Font.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(Font.weight, 1, 1000)));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void CGridView::resizeEvent(QResizeEvent* event)
{
    m_grid->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

CLegendView* CGridView::Legend() const
{
    return m_host ? m_host->Legend() : nullptr;
}

void CGridView::ShowPaneText(const QString& text)
{
    if (CProgStatusBar* bar = m_host ? m_host->StatusBar() : nullptr)
        bar->SetPaneText(0, text);
}

// --- Table -----------------------------------------------------------------------

BOOL CGridView::ClearTable()
{
    if (m_grid->GetRowCount() == 0)
        return TRUE;
    m_grid->DeleteAllItems();
    m_grid->SetDefaultRowHeight(RowHeight); // cheap while the grid has no rows
    m_grid->Refresh();
    // Without a linked layer OnGridNotify leaves a requested text as it came.
    LinkedLayer = nullptr;
    RememberedFileName.clear();
    RememberedLayerName.clear();
    ColumnWidths.clear();
    ColumnWidthText.clear();
    return TRUE;
}

BOOL CGridView::SelectRecordRow(int record)
{
    // Records count from 0 and grid row 0 is the heading, so record 0 is row 1.
    const int row = record + 1;
    // Keeps a click notice raised during the selection from running OnGridClick, which could
    // centre the map again. The flag is true afterwards, whatever it was before.
    NotifyOn = false;
    ShowPaneText(QString::fromUtf8("属性行:%1").arg(row));
    m_grid->EnsureVisible(row, 1);
    m_grid->SetSelectedRange(row, 0, row, m_grid->GetColumnCount() - 1, false);
    m_grid->Refresh();
    NotifyOn = true;
    return TRUE;
}

BOOL CGridView::ShowLayerTable(CBaseObj* layer)
{
    if (!layer)
        return FALSE;
    // The row count matters because OnInitialUpdate links a layer without loading it; such a layer
    // still has to go on to the load.
    if (layer == LinkedLayer && m_grid->GetRowCount() > 0) {
        m_grid->Refresh();
        return TRUE;
    }
    // Comes before the load because it may empty the grid and reset the link, the names and the
    // column widths. If the load then fails, the earlier table is not brought back.
    PrepareRowHeight();
    GridViewTable table(this);
    if (!layer->LoadAttributeGrid(&table))
        return FALSE;
    LinkedLayer = layer;
    RememberedFileName = layer->FileName;
    RememberedLayerName = layer->LayerAlias;
    m_grid->Refresh();
    return TRUE;
}

void CGridView::OnInitialUpdate()
{
    CLegendView* legend = Legend();
    if (!legend || !legend->FindLayer(RememberedFileName, RememberedLayerName))
        return;
    // After a successful FindLayer the legend's current layer is taken to be the remembered one.
    if (CBaseObj* current = legend->GetCurrentLayer()) {
        LinkedLayer = current;
        m_grid->Refresh();
    }
}

void CGridView::RelinkAfterLoad()
{
    CLegendView* legend = Legend();
    if (RememberedFileName.empty() || !legend)
        return;
    // Without the remembered layer the legend's current layer is some other
    // layer; its table must not stand in for the one the map saved.
    if (!legend->FindLayer(RememberedFileName, RememberedLayerName))
        return;
    CBaseObj* layer = legend->GetCurrentLayer();
    if (!layer)
        return;
    // Copies, because PrepareRowHeight clears both fields when the grid still has rows.
    const std::string file = RememberedFileName;
    const std::string name = RememberedLayerName;
    PrepareRowHeight();
    GridViewTable table(this);
    if (!layer->LoadAttributeGrid(&table))
        return;
    LinkedLayer = layer;
    RememberedFileName = file;
    RememberedLayerName = name;
    // Reached only after a successful load, so neither the legend nor the menu reports a table
    // that could not be loaded.
    legend->SetAttributeTableOn(true);
    if (m_host)
        m_host->SetMenuItemCheck(ID_SHOW_TABLE, true);
}

void CGridView::PrepareRowHeight()
{
    // Changing the default height of a filled grid touches every row.
    if (m_grid->GetRowCount() > 0)
        ClearTable();
    m_grid->SetDefaultRowHeight(RowHeight);
}

// --- Grid notifications -------------------------------------------------------------

void CGridView::OnGridNotify(int code, GridDisplayInfo* info)
{
    // The texts are answered even while the table quiets its own clicks:
    // selecting a row repaints the grid, and a paint without them would
    // leave blank headings and cells until the next one.
    if (code == GVN_GETDISPINFO && info) {
        // The layer works on its own request type, so the values are copied over and just text and
        // format come back. Both start with the grid's values, so what the layer leaves alone
        // returns unchanged.
        if (LinkedLayer) {
            GV_DISPINFO request;
            request.row = info->row;
            request.col = info->col;
            request.text = info->text;
            request.format = info->format;
            LinkedLayer->GetAttributeText(&request);
            info->text = std::move(request.text);
            info->format = request.format;
        }
        // Every shown row keeps the table's row height. Sizes may not change
        // while the grid paints, so the change waits for the next turn.
        if (info->row >= m_grid->GetFixedRowCount() && m_grid->GetDefaultRowHeight() != RowHeight) {
            // With the grid as context object Qt drops the call if the grid is destroyed first,
            // and the lambda does not touch the view. One paint can queue several of these; with
            // an unchanged RowHeight the repeats set the same value.
            QMetaObject::invokeMethod(
                m_grid, [grid = m_grid, height = RowHeight] { grid->SetDefaultRowHeight(height); },
                Qt::QueuedConnection);
        }
        return;
    }
    if (code == NM_CLICK && NotifyOn)
        OnGridClick();
}

void CGridView::OnGridClick()
{
    const GridCellId focus = m_grid->GetFocusCell();
    ShowPaneText(QString::fromUtf8("選択行:%1 列:%2").arg(focus.row).arg(focus.col));
    // The status text above is shown in either case; the map follows only in selection mode.
    if (!m_host || !m_host->ObjectSelectOn())
        return;
    CLegendView* legend = Legend();
    if (!legend || !LinkedLayer)
        return;
    // CenterOnRecord gets a row number and no layer, so the linked layer is made current first. If
    // that fails the map stays where it is.
    if (legend->GetCurrentLayer() != LinkedLayer && !legend->SelectLayerItem(LinkedLayer))
        return;
    m_host->CenterOnRecord(focus.row);
}

// --- Commands ----------------------------------------------------------------------------

bool CGridView::OnCmdMsg(UINT id)
{
    if (m_grid && m_grid->OnCmdMsg(id))
        return true;
    switch (id) {
    case ID_TABLE_SETTINGS:
        OnTableSettings();
        return true;
    case ID_FILE_PRINT:
        OnFilePrint();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        return true;
    default:
        return false;
    }
}

void CGridView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* settings = menu.addAction(QString::fromUtf8("表示/印刷設定"));
    // A menu opened from the keyboard has no useful mouse position, so it appears near the view's
    // top left corner.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    // exec returns null when the menu is dismissed, which does not equal settings.
    if (menu.exec(at) == settings)
        OnTableSettings();
}

void CGridView::OnTableSettings()
{
    CLegendView* legend = Legend();
    // The settings are those of the legend's current layer, which need not be LinkedLayer.
    CBaseObj* layer = legend ? legend->GetCurrentLayer() : nullptr;
    if (!layer)
        return;
    GridViewTable table(this);
    if (!layer->EditTableSettings(&table))
        return;
    m_grid->SetGridFont(m_grid->GetGridFont());
    m_grid->Refresh();
}

// --- Printing -------------------------------------------------------------------------------------

void CGridView::BeginPrinting(QPrinter* printer)
{
    // Applied before the resolution is read, because the margins below must be scaled for the
    // printer as it is finally set up.
    PrintSettings.ApplyTo(*printer);
    const double dpiX = printer->logicalDpiX();
    const double dpiY = printer->logicalDpiY();
    // 0.01 mm to device pixels.
    auto toX = [dpiX](int margin) { return margin / 2540.0 * dpiX; };
    auto toY = [dpiY](int margin) { return margin / 2540.0 * dpiY; };
    const QSize charSize = m_grid->PrintCharacterSize(printer);
    // The grid takes margins in characters, not pixels. A left margin of 2540 (25.4 mm) at 600 dpi
    // is 600 pixels, which makes 12 characters of 50 pixels each.
    m_grid->SetPrintMarginInfo(PrintHeader, PrintFooter, toX(PrintSettings.MarginLeft) / charSize.width(),
                               toX(PrintSettings.MarginRight) / charSize.width(),
                               toY(PrintSettings.MarginTop) / charSize.height(),
                               toY(PrintSettings.MarginBottom) / charSize.height(), PrintGap);
}

bool CGridView::PrintTo(QPrinter* printer)
{
    // Checked before BeginPrinting, so an empty table leaves the printer's settings untouched.
    if (!printer || m_grid->GetRowCount() == 0)
        return false;
    BeginPrinting(printer);
    return m_grid->Print(printer);
}

void CGridView::OnFilePrint()
{
    // A new printer for each job; the stored settings reach it in BeginPrinting, by way of
    // PrintTo.
    QPrinter printer(QPrinter::HighResolution);
    if (printer.outputFormat() == QPrinter::NativeFormat && QPrinterInfo::availablePrinters().isEmpty())
        return; // no printer: nothing is printed
    PrintTo(&printer);
}

CPrintPreviewFrame* CGridView::Preview() const
{
    return m_preview.data();
}

void CGridView::OnFilePrintPreview()
{
    if (m_preview) {
        m_preview->raise();
        m_preview->activateWindow();
        m_preview->setFocus();
        return;
    }
    // The unique_ptr hands the source to the frame, while the view keeps just a QPointer that
    // turns null when the frame is deleted.
    auto* preview = new CPrintPreviewFrame(std::make_unique<CGridPrintPreview>(this, window()));
    // Set before StartPreview, so a preview that ends during its start can still be forgotten
    // through OnPreviewClosed.
    m_preview = preview;
    preview->StartPreview();
}

void CGridView::OnPreviewClosed()
{
    m_preview = nullptr;
}

// --- Work file -------------------------------------------------------------------------------------

void CGridView::WriteTableXml(CXml* document, CXmlNode parent)
{
    if (!document || parent.IsNull())
        throw XmlElementMissing("Table");
    CXmlNode table = parent.AppendElement("Table");
    table.AppendTextElement("FileName", RememberedFileName);
    table.AppendTextElement("LayerName", RememberedLayerName);
    // Of the font just face and height are stored; weight, character set and the rest keep their
    // current values on reading.
    table.AppendTextElement("lfFaceName", Font.faceName);
    table.AppendTextElement("lfHeight", std::to_string(Font.height));
    // Row 1 is the first record row, so more than the heading is needed. Writing also changes
    // RowHeight to the height the grid has now.
    if (m_grid->GetRowCount() > 1)
        RowHeight = m_grid->GetRowHeight(1);
    table.AppendTextElement("RowHeight", std::to_string(RowHeight));
    table.AppendTextElement("ColumnWidth", ColumnWidthText);
    table.AppendTextElement("PrintHeader", std::to_string(PrintHeader));
    table.AppendTextElement("PrintFooter", std::to_string(PrintFooter));
    // "PrintCap" and "TitalSel" are the names ReadTableXml asks for, so their spelling is part of
    // the file format.
    table.AppendTextElement("PrintCap", std::to_string(PrintGap));
    table.AppendTextElement("TitalSel", std::to_string(TitleSel));
    table.AppendTextElement("StartPageNo", std::to_string(StartPageNo));
    PrintSettings.WriteXml(document, table);
}

void CGridView::ReadTableXml(CXmlNode table)
{
    RememberedFileName = table.RequiredChildText("FileName");
    // Optional: when it is missing, the name held before stays.
    if (CXmlNode name = table.Child("LayerName"))
        RememberedLayerName = name.Text();
    // 31 characters is what a Windows LOGFONT face holds besides its terminator. Cutting the
    // QString rather than the bytes keeps a Japanese character from being split in its UTF-8 form.
    Font.faceName = QString::fromStdString(table.RequiredChildText("lfFaceName")).left(31).toStdString();
    auto number = [&](const char* key) { return platform::LeadingInteger(table.RequiredChildText(key)); };
    // The sign survives the limit: -12 stays and -9999 becomes -500.
    Font.height = std::clamp(number("lfHeight"), -kMaxFontHeight, kMaxFontHeight);
    RowHeight = std::clamp(number("RowHeight"), 0, kMaxRowHeight);
    ColumnWidthText = BoundedWidthText(table.RequiredChildText("ColumnWidth"));
    PrintHeader = number("PrintHeader");
    PrintFooter = number("PrintFooter");
    PrintGap = number("PrintCap");
    TitleSel = number("TitalSel");
    StartPageNo = number("StartPageNo");
    // The map's "Printer" comes first in the file; the table's is the second.
    CXmlNode printer = table.SelectSingleNode("(//Printer)[2]");
    // The path begins with // and so searches the whole document, not just this table element.
    if (printer.IsNull())
        throw XmlElementMissing("Printer");
    PrintSettings.ReadXml(printer);
}
