#pragma once
// Picker of the polyline line styles: one column of samples, one row per
// style (style = row). The dialogs show styles 0-3 (four rows, the default);
// the polyline classification shows 0-13. A style set from outside the rows
// is still drawn on the button face.
//
// DrawLineStyle draws the fixed-size black, white and yellow sample of a
// style that the pickers and the style lists show; the map layers draw real
// lines with their own colours.

#include "viewer/style/pickers/generic_picker.h"

class CPickerLineStyle : public CGenericPicker {
    Q_OBJECT
public:
    explicit CPickerLineStyle(QWidget* parent = nullptr);

    // Accepted for 1..14 rows, else ignored.
    void SetRowCount(int n);
    int RowCount() const { return m_rowCount; }

    void SetLineStyle(int style);
    int GetLineStyle() const;

    // The sample of `style` (0..14; others draw nothing) in the rectangle:
    // a line from left + 2 to right - 2 at top + 6, with its decorations.
    static void DrawLineStyle(QPainter* dc, int left, int top, int right, int bottom, int style);

    void GetCellSize(SIZE& size) override;
    void DrawCell(CellDrawInfo& info) override;
    BOOL HasDefaultRow() override { return FALSE; }
    int GetColumnCount() override { return 1; }
    int GetRowCount() override { return m_rowCount; }

private:
    int m_rowCount = 4;
};
