/*
 * Draws line style samples and keeps the chosen style as the row of a one-column grid.
 * DrawLineStyle places a base line in the rectangle, picks pens by style and calls the helpers
 * above it for ticks, discs, bands, arrowheads and waves. The helpers draw with whatever pen is
 * current unless they set one, so the order of setPen and helper calls matters. The painter's
 * state is saved and restored around each sample.
 */
#include "viewer/style/pickers/picker_line_style.h"

#include "viewer/style/pickers/style_pens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>

namespace {

// The angle constants the decorations are worked out with. Being a little
// short of the true values, they make some offsets truncate one pixel short
// (a tick of 4 pixels reaches 3), which is how the samples look.
constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kThreeHalfPi = 4.7123889;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Cuts towards zero without rounding; the decoration positions below depend on this.
int Trunc(double value)
{
    return static_cast<int>(value);
}

void Line(QPainter* dc, const QPen& pen, int x1, int y1, int x2, int y2)
{
    dc->setPen(pen);
    dc->drawLine(x1, y1, x2, y2);
}

// Draws a yellow box with a black outline, 5 pixels above and below y and 5 in from each end. Its
// thin black pen stays set, and style 12 draws its middle line with it.
void Band(QPainter* dc, int x1, int x2, int y)
{
    dc->setPen(FlatPen(kBlack, 1));
    dc->setBrush(SampleColor(kYellow));
    dc->drawPolygon(QPolygon({QPoint(x1 + 5, y - 5), QPoint(x2 - 5, y - 5), QPoint(x2 - 5, y + 5), QPoint(x1 + 5, y + 5)}));
}

void CrossTicks(QPainter* dc, int x1, int length, int y)
{
    // One tick per full 8 pixels, spread over the whole length: 100 pixels give 12 ticks at x1, x1
    // + 8, x1 + 16, x1 + 25 and so on. Under 8 pixels n is 0 and the loop, with its division, does
    // not run.
    const int n = Trunc(length / 8.0);
    for (int i = 0; i < n; ++i) {
        const int x = Trunc(x1 + i * static_cast<double>(length) / n);
        dc->drawLine(x, y - 3, x, y + 3);
    }
}

void SideTicks(QPainter* dc, int x1, int length, int y)
{
    const int n = Trunc(length / 8.0);
    for (int i = 0; i < n; ++i) {
        const int x = Trunc(x1 + i * static_cast<double>(length) / n);
        // Spaced as in CrossTicks, but the tick hangs from the line to one side, downwards on the
        // screen.
        dc->drawLine(x, y, x, y + 6);
    }
}

void HalfDiscs(QPainter* dc, int x1, int length, int y)
{
    const int n = Trunc(length / 16.0);
    dc->setBrush(SampleColor(kBlack));
    for (int i = 0; i < n; ++i) {
        // Discs are spaced by at least 16 pixels: a length of 100 gives 6, with centres at x1 + 3,
        // x1 + 19, x1 + 36 and so on.
        const int centre = Trunc(x1 + 3 + i * static_cast<double>(length) / n);
        // The lower half: from the left radial counter-clockwise to the right.
        dc->drawPie(QRect(centre - 4, y - 4, 8, 8), 180 * 16, 180 * 16);
    }
}

void Arrowhead(QPainter* dc, int x2, int y)
{
    dc->setBrush(SampleColor(kBlack));
    // Both rear corners lie 15 pixels from the tip before truncation. With the tip at (100, 20)
    // they become (85, 24) and (85, 15), so the head is one pixel taller above the line than
    // below.
    const QPoint first(Trunc(x2 + 15 * std::cos(2.82743334)), Trunc(y + 15 * std::sin(2.82743334)));
    const QPoint last(Trunc(x2 + 15 * std::cos(3.45575186)), Trunc(y + 15 * std::sin(3.45575186)));
    dc->drawPolygon(QPolygon({first, QPoint(x2, y), last, first}));
}

void Waves(QPainter* dc, int x1, int length, int y)
{
    const int n = Trunc(length / 8.0);
    // A length under 8 holds no wave, and going on would divide by zero.
    if (n < 1)
        return;
    const double theta = kPi; // drawn left to right: from the end back to the start
    const double step = static_cast<double>(length) / n;
    QPoint p0(x1, y);
    QPainterPath path(p0);
    for (int i = 1; i <= n; ++i) {
        // Each wave is one cubic curve pulled first up, then down. For x1 = 10, length 16 and y =
        // 20 the first has control points (11, 12) and (14, 27) and ends at (18, 20); the short
        // angle constants cause the 11 and the 27.
        const QPoint p1(Trunc(p0.x() + step / 4 + 8 * std::cos(theta + kHalfPi)), Trunc(y + 8 * std::sin(theta + kHalfPi)));
        const QPoint p2(Trunc(p0.x() + step / 2 + 8 * std::cos(theta + kThreeHalfPi)),
                        Trunc(y + 8 * std::sin(theta + kThreeHalfPi)));
        // The end is computed from x1, not from the previous end, so truncation does not add up
        // along the line.
        const QPoint p3(Trunc(x1 + i * step), y);
        path.cubicTo(p1, p2, p3);
        p0 = p3;
    }
    dc->setBrush(Qt::NoBrush);
    dc->drawPath(path);
}

} // namespace

CPickerLineStyle::CPickerLineStyle(QWidget* parent) : CGenericPicker(parent) {}

void CPickerLineStyle::SetRowCount(int n)
{
    // Rows run from 0, so the popup reaches style 13 at most; style 14 can still be drawn.
    if (n >= 1 && n <= 14)
        m_rowCount = n;
}

void CPickerLineStyle::SetLineStyle(int style)
{
    SetCurSel(MakePickerCell(style, 0));
}

int CPickerLineStyle::GetLineStyle() const
{
    // With no cell selected this is -1, for which DrawLineStyle draws nothing.
    return PickerCellRow(GetCurSel());
}

void CPickerLineStyle::GetCellSize(SIZE& size)
{
    // The width is left as passed in, so cells are as wide as the picker.
    size.cy = 14;
}

void CPickerLineStyle::DrawCell(CellDrawInfo& info)
{
    DrawLineStyle(info.dc, info.rect.left(), info.rect.top(), info.rect.right() + 1, info.rect.bottom() + 1, info.row);
}

void CPickerLineStyle::DrawLineStyle(QPainter* dc, int left, int top, int right, int, int style)
{
    if (!dc)
        return;
    const int x1 = left + 2;
    const int x2 = right - 2;
    // The height is fixed and the bottom edge unused: bands reach from top + 1 to top + 11 and
    // side ticks to top + 12, which fits the 14-pixel cell.
    const int y = top + 6;
    const int length = x2 - x1;
    dc->save();
    dc->setBrush(Qt::NoBrush);
    switch (style) {
    case 0:
        Line(dc, OrdinaryPen(kBlack, 2), x1, y, x2, y);
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        Line(dc, FlatPen(kBlack, 2, style), x1, y, x2, y);
        break;
    case 5:
        Line(dc, FlatPen(kBlack, 4), x1, y, x2, y);
        // White dashes half as wide as the black line beneath leave its edges black, so it reads
        // as a rail.
        Line(dc, UserDashPen(kWhite, 2, 8, 8), x1, y, x2, y);
        break;
    case 6:
        // CrossTicks sets no pen of its own, so this must come first.
        dc->setPen(FlatPen(kBlack, 2));
        CrossTicks(dc, x1, length, y);
        dc->drawLine(x1, y, x2, y);
        break;
    case 7:
        Band(dc, x1, x2, y);
        break;
    case 8:
        // Widest first: each narrower line covers the middle of the last, leaving black edges,
        // yellow stripes and a black centre.
        Line(dc, FlatPen(kBlack, 5), x1, y, x2, y);
        Line(dc, FlatPen(kYellow, 3), x1, y, x2, y);
        Line(dc, OrdinaryPen(kBlack, 1), x1, y, x2, y);
        break;
    case 9:
        Line(dc, FlatPen(kBlack, 4), x1, y, x2, y);
        Line(dc, FlatPen(kYellow, 2), x1, y, x2, y);
        break;
    case 10:
        dc->setPen(FlatPen(kBlack, 2));
        SideTicks(dc, x1, length, y);
        dc->drawLine(x1, y, x2, y);
        break;
    case 11:
        dc->setPen(FlatPen(kBlack, 2));
        HalfDiscs(dc, x1, length, y);
        dc->drawLine(x1, y, x2, y);
        break;
    case 12:
        Band(dc, x1, x2, y);
        dc->drawLine(x1 + 5, y, x2 - 5, y);
        break;
    case 13:
        dc->setPen(FlatPen(kBlack, 2));
        Arrowhead(dc, x2, y);
        dc->drawLine(x1, y, x2, y);
        break;
    case 14:
        dc->setPen(FlatPen(kBlack, 2));
        Waves(dc, x1, length, y);
        break;
    default:
        break;
    }
    dc->restore();
}
