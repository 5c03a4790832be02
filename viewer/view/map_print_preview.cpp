/*
 * Forwards the preview's requests to the map view, so a preview page goes through the same begin,
 * draw and end steps as a print.
 */
#include "viewer/view/map_print_preview.h"

#include "viewer/view/map_view.h"

CPrintPreview::CPrintPreview(CMapView* view, QWidget* mainWindow, QObject* parent)
    : CPreviewSource(mainWindow, parent)
    , m_view(view)
{
}

void CPrintPreview::OnPreparePrinting(QPrinter* printer)
{
    if (m_view)
        m_view->OnPreparePrinting(printer);
}

void CPrintPreview::OnPrint(QPrinter* printer)
{
    if (!m_view || !printer)
        return;
    DeviceContext dc(printer);
    m_view->OnBeginPrinting(&dc, printer);
    // The end step runs even without a painter, so the view is still marked for a full redraw.
    if (dc.Painter())
        m_view->OnPrint(&dc);
    m_view->OnEndPrinting(&dc);
}

void CPrintPreview::PrintNow()
{
    if (m_view)
        m_view->OnFilePrint();
}

void CPrintPreview::OnEndPrintPreview()
{
    if (m_view)
        m_view->OnPreviewClosed();
}
