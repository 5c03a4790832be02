#pragma once
// The attribute table's side of its print preview.

#include "viewer/print/print_preview.h"

class CGridView;

// The attribute table's printing steps: as many pages as the grid takes.
class CGridPrintPreview : public CPreviewSource {
public:
    CGridPrintPreview(CGridView* view, QWidget* mainWindow, QObject* parent = nullptr);
    void OnPreparePrinting(QPrinter* printer) override;
    void OnPrint(QPrinter* printer) override;
    void PrintNow() override;
    void OnEndPrintPreview() override;

private:
    CGridView* m_view;
};
