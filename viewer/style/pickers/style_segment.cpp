/*
 * Draws one segment by working out its length, unit direction and angles once, then switching on
 * the style. Plain styles stroke the line with one or more pens, wider ones first so that narrower
 * ones leave a border. The others place ticks, half discs, arrowheads or waves along it, or a band
 * around it, using the small geometry helpers. Computed points are mostly cut to whole pixels by
 * TruncPoint, and the painter's state is saved and restored around the drawing.
 */
#include "viewer/style/pickers/style_segment.h"

#include "viewer/style/pickers/style_pens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.1415926;

// Cuts towards zero, so 2.8 becomes 2 and -2.8 becomes -2: offsets to both sides of a line stay
// equally long.
int Trunc(double value)
{
    return static_cast<int>(value);
}

QPoint TruncPoint(double x, double y)
{
    return QPoint(Trunc(x), Trunc(y));
}

// For a segment of no length `unit` stays (0, 0), so the normals and every offset scaled from them
// are zero too.
struct Segment {
    QPointF s;
    QPointF e;
    double length = 0;
    QPointF unit; // forward, unit length

    // Needs n above zero; the loops below call it only with k < n, so a zero count never reaches
    // the division.
    QPointF At(int k, int n) const { return s + (e - s) * (static_cast<double>(k) / n); }
    // The unit normals: a quarter turn towards the right-hand side of the
    // travel (y grows downwards), and three quarters, towards the left.
    QPointF Right() const { return QPointF(-unit.y(), unit.x()); }
    // For a left-to-right segment unit is (1, 0), Left is (0, -1), which is up on the screen, and
    // Right is (0, 1).
    QPointF Left() const { return QPointF(unit.y(), -unit.x()); }
};

QPoint Scaled(QPointF v, double factor)
{
    return TruncPoint(v.x() * factor, v.y() * factor);
}

// Reaches fillWidth to each side, so the band is twice that across: from (0, 10) to (40, 10) with
// fillWidth 3 the corners are (0, 7), (40, 7), (40, 13) and (0, 13).
QPolygon BandPolygon(const Segment& g, int fillWidth)
{
    const QPoint n = Scaled(g.Left(), fillWidth);
    const QPoint s = g.s.toPoint();
    const QPoint e = g.e.toPoint();
    return QPolygon({s + n, e + n, e - n, s - n});
}

// With y growing downwards, angles turn clockwise on the screen: 90 points down.
QPointF Direction(double degrees)
{
    const double a = degrees * kPi / 180.0;
    return QPointF(std::cos(a), std::sin(a));
}

// The barbs lie 15 pixels from the tip, 18 degrees to either side of straight back, and the notch
// 12 pixels back. The first barb is repeated to close the outline.
QPolygon EndArrow(QPointF tip, double pointing)
{
    const auto at = [](QPointF p) { return TruncPoint(p.x(), p.y()); };
    return QPolygon({at(tip + 15 * Direction(pointing + 162)), at(tip), at(tip + 15 * Direction(pointing + 198)),
                     at(tip + 12 * Direction(pointing + 180)), at(tip + 15 * Direction(pointing + 162))});
}

// Built around its centre, not its tip: the point is 7.5 pixels ahead of `middle` and the notch
// 3.75 behind.
QPolygon MiddleArrow(QPointF middle, double pointing)
{
    const auto at = [](QPointF p) { return TruncPoint(p.x(), p.y()); };
    return QPolygon({at(middle + 7.5 * Direction(pointing)), at(middle + 7.5 * Direction(pointing + 144)),
                     at(middle + 3.75 * Direction(pointing + 180)), at(middle + 7.5 * Direction(pointing + 216)),
                     at(middle + 7.5 * Direction(pointing))});
}

} // namespace

void DrawStyleSegment(QPainter* dc, int style, int x1, int y1, int x2, int y2, int penStyle, int width,
                      COLORREF color, int fillWidth, COLORREF fillColor, int option)
{
    if (!dc || style < 0 || style > 14)
        return;
    Segment g;
    g.s = QPointF(x1, y1);
    g.e = QPointF(x2, y2);
    g.length = std::hypot(x2 - x1, y2 - y1);
    if (g.length > 0)
        g.unit = (g.e - g.s) / g.length;
    const QPoint s(x1, y1);
    const QPoint e(x2, y2);
    const double forward = std::atan2(y2 - y1, x2 - x1) * 180.0 / kPi;
    const double backward = forward + 180.0;

    dc->save();
    dc->setBrush(Qt::NoBrush);
    const auto line = [&](const QPen& pen) {
        dc->setPen(pen);
        dc->drawLine(s, e);
    };
    switch (style) {
    case 0:
        line(OrdinaryPen(color, width, penStyle));
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        line(FlatPen(color, width, penStyle));
        break;
    case 5: {
        const int w = width + 2;
        line(FlatPen(color, w));
        // White dashes of half the width run over the solid bar. With width 4, w is 6: a 6 pixel
        // bar carries 3 pixel dashes, 12 long and 12 apart.
        line(UserDashPen(RGB(255, 255, 255), w / 2, 2.0 * w, 2.0 * w));
        break;
    }
    case 6: {
        dc->setPen(FlatPen(color, width));
        // Steps are at least 8 pixels: a length of 50 gives 6 ticks about 8.3 apart. The first
        // sits on the start; the end gets none.
        const int n = Trunc(g.length / 8);
        const QPoint normal = Scaled(g.Right(), 4);
        for (int k = 0; k < n; ++k) {
            const QPointF p = g.At(k, n);
            const QPoint at = TruncPoint(p.x(), p.y());
            dc->drawLine(at + normal, at - normal);
        }
        dc->drawLine(s, e);
        break;
    }
    case 7:
        dc->setPen(FlatPen(color, width, penStyle));
        dc->setBrush(SampleColor(fillColor));
        dc->drawPolygon(BandPolygon(g, fillWidth));
        break;
    case 8: {
        const int w = width + 2;
        // Leaves a border on both sides of the filling. Width 10 gives w 12 and v 7, and the
        // centre line is then (12 - 7) / 2 = 2 wide.
        const int v = std::min(w - 2, w - w / 2 + 1);
        line(FlatPen(color, w));
        line(FlatPen(fillColor, v));
        line(OrdinaryPen(color, (w - v) / 2));
        break;
    }
    case 9: {
        const int w = width + 2;
        line(FlatPen(color, w));
        line(FlatPen(fillColor, std::min(w - 2, w - w / 2 + 1)));
        break;
    }
    case 10: {
        dc->setPen(FlatPen(color, width));
        const int n = Trunc(g.length / 8);
        if (option == 0 || option == 1) {
            // Scaled to 4 and then doubled, so the tick is 8 pixels long but on one side only.
            // Other options draw just the line.
            const QPoint tick = Scaled(option == 0 ? g.Left() : g.Right(), 4) * 2;
            for (int k = 0; k < n; ++k) {
                const QPointF p = g.At(k, n);
                const QPoint at = TruncPoint(p.x(), p.y());
                dc->drawLine(at, at + tick);
            }
        }
        dc->drawLine(s, e);
        break;
    }
    case 11: {
        dc->setPen(FlatPen(color, width));
        dc->setBrush(SampleColor(color));
        const int n = Trunc(g.length / 16);
        // Moves each centre forward by the radius, so a half disc fills the first 8 pixels of its
        // step and leaves the rest as gap.
        const QPoint lead = Scaled(g.unit, 4);
        // The painter counts angles counter-clockwise as seen, from the
        // right-hand horizontal, with y growing upwards.
        const int along = static_cast<int>(std::lround(-forward * 16));
        // Angles are in sixteenths of a degree. Left to right, `along` is 0: option 0 sweeps the
        // upper half, any other starts at 2880 and sweeps the lower.
        const int start = option == 0 ? along : along + 180 * 16;
        for (int k = 0; k < n; ++k) {
            const QPointF p = g.At(k, n);
            const QPoint centre = TruncPoint(p.x(), p.y()) + lead;
            dc->drawPie(QRect(centre.x() - 4, centre.y() - 4, 8, 8), start, 180 * 16);
        }
        dc->setBrush(Qt::NoBrush);
        dc->drawLine(s, e);
        break;
    }
    case 12:
        // The outline takes the fill colour, so the band shows no edge; the line itself follows on
        // top.
        dc->setPen(FlatPen(fillColor, width));
        dc->setBrush(SampleColor(fillColor));
        dc->drawPolygon(BandPolygon(g, fillWidth));
        dc->setBrush(Qt::NoBrush);
        line(penStyle == 0 ? OrdinaryPen(color, width) : FlatPen(color, width, penStyle));
        break;
    case 13: {
        dc->setPen(FlatPen(color, width));
        dc->setBrush(SampleColor(color));
        const QPointF middle = (g.s + g.e) / 2;
        // The start arrow uses `backward`, so that its tip points out of the segment.
        if (option == 0 || option == 2)
            dc->drawPolygon(EndArrow(g.s, backward));
        if (option == 1 || option == 2)
            dc->drawPolygon(EndArrow(g.e, forward));
        if (option == 3)
            dc->drawPolygon(MiddleArrow(middle, backward));
        if (option == 4)
            dc->drawPolygon(MiddleArrow(middle, forward));
        dc->setBrush(Qt::NoBrush);
        dc->drawLine(s, e);
        break;
    }
    case 14: {
        if (s == e)
            break;
        const int n = Trunc(g.length / 8);
        // Guards the division by n below; a segment under 8 pixels draws nothing in this style.
        if (n < 1)
            break;
        const QPointF d = (g.e - g.s) / n;
        const QPointF m1 = Direction(backward + 90);
        const QPointF m2 = Direction(backward + 270);
        dc->setPen(FlatPen(color, width));
        QPainterPath path(g.s);
        for (int k = 0; k < n; ++k) {
            const QPointF p = g.s + d * k;
            // Each step is an S-curve: control points a quarter and half way along are pushed 8
            // pixels to opposite sides, first up and then down for a left-to-right segment.
            const QPointF c1 = p + d / 4 + 8 * m1;
            const QPointF c2 = p + d / 2 + 8 * m2;
            const QPointF end = g.s + d * (k + 1);
            path.cubicTo(TruncPoint(c1.x(), c1.y()), TruncPoint(c2.x(), c2.y()), TruncPoint(end.x(), end.y()));
        }
        dc->drawPath(path);
        break;
    }
    default:
        break;
    }
    dc->restore();
}
