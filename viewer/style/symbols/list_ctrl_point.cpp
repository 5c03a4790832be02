/*
 * Tells the list base class which column shows a symbol and paints it through a borrowed picker.
 * Until SetDrawer is given a picker and a mode of 0 or 1, all columns are plain.
 */
#include "viewer/style/symbols/list_ctrl_point.h"

#include "viewer/style/symbols/picker_icon_style.h"

#include <algorithm>

CListCtrlPoint::CListCtrlPoint(QWidget* parent) : COwnerDrawStyleList(parent) {}

void CListCtrlPoint::SetDrawer(CPickerIconStyle* picker, int mode)
{
    m_drawer = picker;
    if (mode != 0 && mode != 1)
        return;
    // Mode 1 puts the symbol in column 4 and indents columns 5, 6 and 7.
    m_symbolColumn = 3 + mode;
    for (int i = 0; i < 3; ++i)
        m_indented[i] = 4 + mode + i;
}

StyleListCell CListCtrlPoint::CellOf(int column) const
{
    return column >= 0 && column == m_symbolColumn && m_drawer ? StyleListCell::Symbol : StyleListCell::Plain;
}

void CListCtrlPoint::DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const
{
    // QRect::right() is the last pixel inside, while DrawSymbol expects the edge after it.
    if (kind == StyleListCell::Symbol && m_drawer)
        m_drawer->DrawSymbol(&painter, area.left(), area.top(), area.right() + 1, area.bottom() + 1, value);
}

int CListCtrlPoint::TextIndent(int column) const
{
    return column >= 0 && std::find(std::begin(m_indented), std::end(m_indented), column) != std::end(m_indented)
               ? 24
               : 4;
}
