/*
 * Turns two columns of a class list into pictures: the base's PaintCell asks CellOf for the kind,
 * sends fill cells to DrawSample and fills colour cells itself.
 */
#include "viewer/style/pickers/list_ctrl_polygon.h"

#include "viewer/style/pickers/picker_fill_style.h"

CListCtrlPolygon::CListCtrlPolygon(QWidget* parent) : COwnerDrawStyleList(parent) {}

void CListCtrlPolygon::SetDrawer(CPickerFillStyle* picker, int mode)
{
    m_drawer = picker;
    if (mode != 0 && mode != 1)
        return;
    m_fillColumn = 3 + mode;
    m_colourColumn = 4 + mode;
}

StyleListCell CListCtrlPolygon::CellOf(int column) const
{
    // Both columns are -1 until a valid mode is set, so a negative column must not be compared.
    if (column >= 0 && column == m_fillColumn)
        return StyleListCell::FillStyle;
    if (column >= 0 && column == m_colourColumn)
        return StyleListCell::Colour;
    return StyleListCell::Plain;
}

void CListCtrlPolygon::DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const
{
    // QRect's right and bottom are the last pixels inside; DrawFill wants exclusive edges.
    if (kind == StyleListCell::FillStyle)
        CPickerFillStyle::DrawFill(&painter, area.left(), area.top(), area.right() + 1, area.bottom() + 1, value);
}
