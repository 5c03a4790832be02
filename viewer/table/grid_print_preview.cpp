/*
 * Connects the print preview to the attribute table by passing drawing, printing and closing on to
 * the CGridView. The view is not owned, and with a null view those steps do nothing.
 */
#include "viewer/table/grid_print_preview.h"

#include "viewer/dialogs/dic.h"
#include "viewer/table/grid_view.h"

#include <QPrinter>
#include <QPrinterInfo>

CGridPrintPreview::CGridPrintPreview(CGridView* view, QWidget* mainWindow, QObject* parent)
    : CPreviewSource(mainWindow, parent)
    , m_view(view)
{
}

void CGridPrintPreview::OnPreparePrinting(QPrinter* printer)
{
    if (!printer)
        return;
    // Pages can be shown without a printer; only printing needs one.
    if (printer->outputFormat() == QPrinter::NativeFormat && QPrinterInfo::availablePrinters().isEmpty())
        printer->setOutputFormat(QPrinter::PdfFormat);
    (void)CDic::Lookup("Preview", "PAGEDESC", "Page %u\nPages %u-%u\n", true);
}

void CGridPrintPreview::OnPrint(QPrinter* printer)
{
    if (m_view)
        m_view->PrintTo(printer);
}

// Prints on a printer the view creates itself, not on the one the preview draws to.
void CGridPrintPreview::PrintNow()
{
    if (m_view)
        m_view->OnFilePrint();
}

void CGridPrintPreview::OnEndPrintPreview()
{
    if (m_view)
        m_view->OnPreviewClosed();
}
