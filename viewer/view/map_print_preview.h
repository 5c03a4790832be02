#pragma once
// The map view's side of its print preview.

#include "viewer/print/print_preview.h"

class CMapView;

// The map view's printing steps: one page.
class CPrintPreview : public CPreviewSource {
public:
    CPrintPreview(CMapView* view, QWidget* mainWindow, QObject* parent = nullptr);
    CMapView* MapView() const { return m_view; }
    void OnPreparePrinting(QPrinter* printer) override;
    void OnPrint(QPrinter* printer) override;
    void PrintNow() override;
    void OnEndPrintPreview() override;

private:
    CMapView* m_view;
};
