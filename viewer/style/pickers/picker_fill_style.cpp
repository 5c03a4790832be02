/*
 * Keeps a fill style as a grid cell and draws its sample. SetFillIndex and GetFillIndex convert
 * between index and cell, eight to a row, and DrawCell does the same sum for the popup. The
 * drawing itself is in the static DrawFill, which lists can use without a picker.
 */
#include "viewer/style/pickers/picker_fill_style.h"

#include "viewer/style/pickers/fill_pattern_strip.h"
#include "viewer/style/pickers/style_pens.h"

#include <QPainter>

CPickerFillStyle::CPickerFillStyle(QWidget* parent) : CGenericPicker(parent) {}

void CPickerFillStyle::SetFillIndex(int index)
{
    m_lastIndex = 43;
    // Index 19 becomes row 2, column 3, and GetFillIndex turns it back as 3 + 2 x 8.
    SetCurSel(MakePickerCell(index / 8, index % 8));
}

int CPickerFillStyle::GetFillIndex() const
{
    const int index = PickerCellColumn(GetCurSel()) + PickerCellRow(GetCurSel()) * 8;
    return index > m_lastIndex ? 42 : index;
}

void CPickerFillStyle::GetCellSize(SIZE& size)
{
    size.cx = 20;
    size.cy = 20;
}

BOOL CPickerFillStyle::IsCellValid(int column, int row)
{
    // The grid has 48 places: row 5, column 3 is 43 and valid, while column 4 would be 44.
    return column + row * 8 <= 43 ? TRUE : FALSE;
}

void CPickerFillStyle::DrawCell(CellDrawInfo& info)
{
    DrawFill(info.dc, info.rect.left(), info.rect.top(), info.rect.right() + 1, info.rect.bottom() + 1,
             info.column + info.row * 8);
}

void CPickerFillStyle::DrawFill(QPainter* dc, int left, int top, int right, int bottom, int style)
{
    if (!dc)
        return;
    dc->save();
    dc->setPen(FlatPen(RGB(0, 0, 0), 1));
    if (style == 0) {
        dc->setBrush(QColor(210, 255, 255));
    } else if (style == 1) {
        dc->setBrush(Qt::NoBrush);
    } else if (style >= 2 && style <= 7) {
        // Styles 2 to 7 become hatch numbers 0 to 5.
        dc->setBrush(QBrush(Qt::black, QtHatchStyle(style - 2)));
    } else if (style >= 8 && style <= 43) {
        // The sample shows the cell in its own black and white; a strip that
        // cannot be had leaves the brush the painter holds.
        const QImage cell = FillPatternCell(style - 8, RGB(0, 0, 0), RGB(255, 255, 255), 1);
        if (!cell.isNull())
            dc->setBrush(QBrush(cell));
    }
    // A one-pixel outline covers one pixel more than the rectangle's size, so for edges 0 and 20 a
    // width of 19 paints pixels 0 to 19.
    dc->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    dc->restore();
}
