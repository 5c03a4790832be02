/*
 * Assigns five neighbouring columns of a class list to line samples and colours. SetDrawer fixes
 * their positions, CellOf reports the kind to the base's PaintCell, and DrawSample passes line
 * styles and widths to the pickers' static drawing functions.
 */
#include "viewer/style/pickers/list_ctrl_polyline.h"

#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

CListCtrlPolyline::CListCtrlPolyline(QWidget* parent) : COwnerDrawStyleList(parent) {}

void CListCtrlPolyline::SetDrawer(CPickerLineStyle* picker, int mode)
{
    m_drawer = picker;
    if (mode != 0 && mode != 1)
        return;
    // Mode 1 gives style 4, width 5, colour 6, back width 7 and back colour 8; mode 0 starts at 3.
    const int first = 3 + mode;
    m_styleColumn = first;
    m_widthColumn = first + 1;
    m_colourColumn = first + 2;
    m_backWidthColumn = first + 3;
    m_backColourColumn = first + 4;
}

void CListCtrlPolyline::SetWidthDrawer(CPickerLineWidth* drawer)
{
    m_widthDrawer = drawer;
}

StyleListCell CListCtrlPolyline::CellOf(int column) const
{
    // Columns not yet set hold -1, which a negative column would otherwise match.
    if (column < 0)
        return StyleListCell::Plain;
    if (column == m_styleColumn)
        return StyleListCell::LineStyle;
    if (column == m_widthColumn || column == m_backWidthColumn)
        return StyleListCell::LineWidth;
    if (column == m_colourColumn || column == m_backColourColumn)
        return StyleListCell::Colour;
    return StyleListCell::Plain;
}

void CListCtrlPolyline::DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const
{
    // The drawing functions take exclusive right and bottom edges, one past QRect's own.
    const int left = area.left(), top = area.top(), right = area.right() + 1, bottom = area.bottom() + 1;
    if (kind == StyleListCell::LineStyle)
        CPickerLineStyle::DrawLineStyle(&painter, left, top, right, bottom, value);
    else if (kind == StyleListCell::LineWidth)
        CPickerLineWidth::DrawWidthLine(&painter, left, top, right, bottom, value);
}
