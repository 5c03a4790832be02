#pragma once
// Picker of the 44 polygon fill styles: a grid of 8 x 6 cells of 20 x 20
// pixels, fill style = column + row x 8; the sixth row holds styles 40-43.
//
// DrawFill draws the black-and-white sample of a fill style that the picker,
// the polygon style list and the style dialogs show: a rectangle outlined in
// black and filled solid light cyan (0), not at all (1), with a black hatch
// (2-7) or with a cell of the fill-pattern strip as it is (8-43).

#include "viewer/style/pickers/generic_picker.h"

class CPickerFillStyle : public CGenericPicker {
    Q_OBJECT
public:
    explicit CPickerFillStyle(QWidget* parent = nullptr);

    void SetFillIndex(int index);
    // An index above the last one reads as 42.
    int GetFillIndex() const;

    static void DrawFill(QPainter* dc, int left, int top, int right, int bottom, int style);

    void GetCellSize(SIZE& size) override;
    void DrawCell(CellDrawInfo& info) override;
    BOOL HasDefaultRow() override { return FALSE; }
    int GetColumnCount() override { return 8; }
    int GetRowCount() override { return 6; }
    BOOL IsCellValid(int column, int row) override;

private:
    int m_lastIndex = 43;
};
