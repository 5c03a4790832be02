/*
 * Keeps a line width as a grid cell, ten widths to a column, and draws it as a line with a "pt"
 * label. DrawWidthLine draws just the line, so lists can use it alone; DrawCell adds the label.
 */
#include "viewer/style/pickers/picker_line_width.h"

#include "viewer/style/pickers/style_pens.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

CPickerLineWidth::CPickerLineWidth(QWidget* parent) : CGenericPicker(parent) {}

void CPickerLineWidth::SetLineWidth(int width)
{
    // Widths count from 1 down each column: 23 becomes row 2, column 2, and GetLineWidth returns 2
    // x 10 + 2 + 1.
    SetCurSel(MakePickerCell((width - 1) % 10, (width - 1) / 10));
}

int CPickerLineWidth::GetLineWidth() const
{
    return PickerCellColumn(GetCurSel()) * 10 + PickerCellRow(GetCurSel()) + 1;
}

void CPickerLineWidth::GetCellSize(SIZE& size)
{
    size.cy = 12;
}

void CPickerLineWidth::DrawWidthLine(QPainter* dc, int left, int top, int right, int, int width)
{
    if (!dc)
        return;
    dc->save();
    dc->setPen(FlatPen(RGB(0, 0, 0), width));
    dc->drawLine(left + 2, top + 6, right - 2, top + 6);
    dc->restore();
}

void CPickerLineWidth::DrawCell(CellDrawInfo& info)
{
    const int width = info.column * 10 + info.row + 1;
    const QRect& r = info.rect;
    const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    DrawWidthLine(info.dc, left, top, right, bottom, width);

    QPainter* dc = info.dc;
    dc->save();
    QFont font(QStringLiteral("Times New Roman"));
    const int dpi = dc->device() ? dc->device()->logicalDpiY() : 96;
    // Converts 8 points to pixels, rounded to nearest: at 96 dpi 804 / 72 gives 11.
    font.setPixelSize(std::max(1, (8 * dpi + 36) / 72));
    dc->setFont(font);
    const QString label = QStringLiteral("%1pt").arg(width);
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    // Centred on the anchor, standing on its baseline; a white halo keeps it
    // readable over the thick lines.
    const int x = (left + right) / 2 - textWidth / 2;
    const int y = (top + bottom) / 2 + 3;
    // DrawWidthLine has restored the painter, so this is the caller's pen colour; it must be read
    // before white replaces it.
    const QColor textColor = dc->pen().color();
    dc->setPen(Qt::white);
    // The four white copies, each shifted one pixel diagonally, go first so that the label lands
    // on top.
    for (const QPoint offset : {QPoint(1, 1), QPoint(-1, -1), QPoint(-1, 1), QPoint(1, -1)})
        dc->drawText(QPoint(x, y) + offset, label);
    dc->setPen(textColor);
    dc->drawText(QPoint(x, y), label);
    dc->restore();
}
