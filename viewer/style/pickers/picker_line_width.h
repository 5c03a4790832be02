#pragma once
// Picker of the line widths 1-10: one column of ten rows 12 pixels high;
// width = column x 10 + row + 1. Each cell shows the line and its "%dpt"
// label.

#include "viewer/style/pickers/generic_picker.h"

class CPickerLineWidth : public CGenericPicker {
    Q_OBJECT
public:
    explicit CPickerLineWidth(QWidget* parent = nullptr);

    void SetLineWidth(int width);
    int GetLineWidth() const;

    // A black line of `width` pixels from left + 2 to right - 2 at top + 6.
    static void DrawWidthLine(QPainter* dc, int left, int top, int right, int bottom, int width);

    void GetCellSize(SIZE& size) override;
    void DrawCell(CellDrawInfo& info) override;
    BOOL HasDefaultRow() override { return FALSE; }
    int GetColumnCount() override { return 1; }
    int GetRowCount() override { return 10; }
};
