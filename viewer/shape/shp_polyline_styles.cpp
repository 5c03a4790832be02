// The drawing half of CShpPolyline: the style's drawing objects, the eight
// passes, the highlight of one line, the legend sample and the segment
// decorations.

#include "viewer/shape/shp_polyline.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/shape/shape_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>

namespace {

// Gives the painter's pen, brush and modes back when the drawing ends.
class PainterState {
public:
    // QPainter keeps saved states on a stack, so each save needs exactly one restore; tying the
    // pair to a scope keeps that true on early returns and exceptions. A null painter is allowed
    // and does nothing.
    explicit PainterState(QPainter* painter) : m_painter(painter)
    {
        if (m_painter)
            m_painter->save();
    }
    ~PainterState()
    {
        if (m_painter)
            m_painter->restore();
    }
    // A copy would call restore twice for one save.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter* m_painter;
};

QPainter* PainterOf(DeviceContext* dc)
{
    return dc ? dc->Painter() : nullptr;
}

QPoint Q(POINT p)
{
    return QPoint(p.x, p.y);
}

QPolygon ToQPolygon(const POINT* points, int count)
{
    QPolygon polygon(count);
    for (int i = 0; i < count; ++i)
        polygon.setPoint(i, points[i].x, points[i].y);
    return polygon;
}

QPolygon ToQPolygon(const std::vector<POINT>& points)
{
    return ToQPolygon(points.data(), static_cast<int>(points.size()));
}

QBrush BrushOf(const std::optional<COLORREF>& brush)
{
    return brush ? QBrush(ColorFromRef(*brush)) : QBrush(Qt::NoBrush);
}

// A part's device points as the painter's line, without the repeats a pen
// that `drop`s them leaves out.
QPolygon LineOf(const std::vector<POINT>& points, bool drop)
{
    // Written in place: append's checks cost more than the copy.
    QPolygon line(static_cast<qsizetype>(points.size()));
    QPoint* out = line.data();
    qsizetype size = 0;
    for (const POINT& p : points) {
        // Compares with the last point kept, not with all earlier ones, so a closed line keeps its
        // end: (1,1), (1,1), (2,1), (1,1) becomes (1,1), (2,1), (1,1).
        if (drop && size > 0 && out[size - 1].x() == p.x && out[size - 1].y() == p.y)
            continue;
        out[size++] = QPoint(p.x, p.y);
    }
    line.resize(size);
    // Gets the count from before the repeats were dropped: a part whose points all fall on one
    // pixel has shrunk to a single point by now.
    KeepDegenerate(line, static_cast<int>(points.size()));
    return line;
}

void Polyline(QPainter& painter, const StylePen& pen, const std::vector<POINT>& points)
{
    // The pen has to be set first, because DropsRepeatedPixels is asked about the painter and not
    // about the pen.
    painter.setPen(ToQPen(pen));
    painter.setBrush(Qt::NoBrush);
    DrawPolylineClipped(painter, LineOf(points, DropsRepeatedPixels(painter, false)));
}

// A pass's work that draws every part of a shape once with each pen in turn;
// pens that leave out repeats alike share one line and its bounds.
auto PenLines(std::initializer_list<const StylePen*> pens)
{
    // The pens are copied into a vector because an initializer_list does not own its elements and
    // the returned function may outlive them. Only pointers are copied, so the pens themselves
    // must stay unchanged until the pass ends.
    return [list = std::vector<const StylePen*>(pens)](QPainter& painter, const SHPObject*, const auto& parts) {
        painter.setBrush(Qt::NoBrush);
        for (const auto& part : parts) {
            // Slot 0 holds the line with all its points, slot 1 the line without repeats; each is
            // built when the first pen needs it. All pens draw one part before the next part
            // begins, so a later part covers the core of an earlier one where they cross.
            std::optional<ClippableLine> lines[2];
            for (const StylePen* pen : list) {
                painter.setPen(ToQPen(*pen));
                const bool drop = DropsRepeatedPixels(painter, false);
                std::optional<ClippableLine>& line = lines[drop ? 1 : 0];
                if (!line)
                    line.emplace(LineOf(part.points, drop));
                DrawPolylineClipped(painter, *line);
            }
        }
    };
}

// The painter's angle (degrees, counter-clockwise on the screen from 3
// o'clock) of a point seen from a centre.
double ScreenAngle(double cx, double cy, POINT p)
{
    // Device y grows downwards, hence cy - p.y: a point straight above the centre gives 90. The
    // result lies between -180 and 180.
    return std::atan2(cy - p.y, p.x - cx) * 180.0 / std::numbers::pi;
}

void DrawPie(QPainter& painter, const StylePie& pie)
{
    const QRect square(pie.square.left, pie.square.top, pie.square.right - pie.square.left,
                       pie.square.bottom - pie.square.top);
    const double cx = (pie.square.left + pie.square.right) / 2.0;
    const double cy = (pie.square.top + pie.square.bottom) / 2.0;
    const double start = ScreenAngle(cx, cy, pie.start);
    // The difference of two angles lies between -360 and 360; adding 720 makes it positive before
    // fmod, which keeps the sign of its first operand. A start of 170 and an end of -170 give 380,
    // so a span of 20.
    double span = std::fmod(ScreenAngle(cx, cy, pie.end) - start + 720.0, 360.0);
    // Both points on one ray from the centre mean the whole disc, not an empty pie.
    if (span == 0.0)
        span = 360.0;
    // drawPie counts in sixteenths of a degree, so a half disc has a span of 2880.
    painter.drawPie(square, static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

void DrawLines(QPainter& painter, const std::vector<StyleLine>& lines)
{
    for (const StyleLine& line : lines)
        painter.drawLine(Q(line.from), Q(line.to));
}

// The frame of a segment decoration: `paint` draws with `pen` on the
// painter of dc, which gets its state back. 1 with or without a painter.
template <class Paint>
int Decorate(DeviceContext* dc, const StylePen& pen, Paint paint)
{
    QPainter* painter = PainterOf(dc);
    if (!painter)
        return 1;
    // Saved before the pen is set, so paint may change pen and brush freely. The passes rely on
    // this when they call decorations on the painter they are drawing with.
    PainterState state(painter);
    painter->setPen(ToQPen(pen));
    paint(*painter);
    return 1;
}

template <class Paint>
int Decorate(DeviceContext* dc, const StylePen& pen, const QBrush& brush, Paint paint)
{
    // The brush is set inside the inner frame, after its save, so that it is undone with the pen.
    return Decorate(dc, pen, [&](QPainter& painter) {
        painter.setBrush(brush);
        paint(painter);
    });
}

// One segment in the layer's style with the pens it holds; the highlight and
// the legend sample differ only in the widths of the band (7) and of the
// marks (12).
void DrawStyleSegment(CShpPolyline& layer, DeviceContext* dc, POINT a, POINT b, int bandWidth, int markWidth)
{
    const int style = layer.Style.StyleID;
    switch (style) {
    case 0: case 1: case 2: case 3: case 4: layer.DrawSegment(dc, a.x, a.y, b.x, b.y); break;
    case 5: case 9: layer.DrawSegmentTwoPens(dc, a.x, a.y, b.x, b.y); break;
    case 7: layer.DrawSegmentBand(dc, a.x, a.y, b.x, b.y, bandWidth); break;
    case 8:
        layer.DrawSegmentTwoPens(dc, a.x, a.y, b.x, b.y);
        // DrawSegmentTwoPens stops at the second pen, so the third line of this style is added on
        // top here.
        Decorate(dc, layer.Pens.third, [&](QPainter& painter) { painter.drawLine(a.x, a.y, b.x, b.y); });
        break;
    case 12: layer.DrawSegmentMarks(dc, a.x, a.y, b.x, b.y, markWidth); break;
    case 13:
        // The heads come first, so the line is drawn over them, as in DrawArrowLines.
        layer.DrawSegmentArrows(dc, a.x, a.y, b.x, b.y, layer.Style.PenOption);
        layer.DrawSegment(dc, a.x, a.y, b.x, b.y);
        break;
    case 6: case 10: case 11: case 14:
        layer.DrawSegmentDecoration(dc, style, a, b);
        // The waves are the line itself.
        if (style != 14)
            layer.DrawSegment(dc, a.x, a.y, b.x, b.y);
        break;
    default: break;
    }
}

} // namespace

void CShpPolyline::CreateStylePens()
{
    DeleteStylePens();
    const MapPens map = MapStylePens(Style, ScaledPenWidth, DeviceScale);
    Pens = map.pens;
    if ((Style.StyleID == 7 || Style.StyleID == 12) && Style.PenBWidth == 0) {
        // Derived once and kept, so that the next save writes it.
        Style.PenBWidth = map.backWidth;
        // DrawOffsetBand reads this field in the drawing that is about to start; setting only the
        // style would change the offset from the next drawing on. Once PenBWidth is no longer 0,
        // this branch is skipped.
        ScaledBackPenWidth = map.backWidth;
    }
}

void CShpPolyline::DeleteStylePens()
{
    // Assigning an empty set makes this harmless to repeat, which CreateStylePens and the
    // highlight count on.
    Pens = StylePens{};
}

int CShpPolyline::Unit(DeviceContext* dc, int k) const
{
    // Without a device, or with one that reports no resolution, the screen's is used, so the size
    // is not scaled.
    const int dpiY = dc ? dc->LogicalDpiY() : 0;
    return DecorationUnit(k, dpiY > 0 ? dpiY : ScreenDpi, ScreenDpi);
}

int CShpPolyline::PaintViewShapes(const ShapePainter& paint)
{
    QPainter* painter = PainterOf(OutputDC);
    if (!painter)
        return 0;
    PainterState state(painter);
    // The state object ends after this call has returned, so the painter is restored once for the
    // whole pass, not for each shape. Whatever paint sets therefore carries over from one shape to
    // the next.
    return ForEachViewShape([&](const SHPObject* shape, const std::vector<DevicePart>& parts) {
        paint(*painter, shape, parts);
    });
}

int CShpPolyline::PaintPenLines(std::initializer_list<const StylePen*> pens)
{
    QPainter* painter = PainterOf(OutputDC);
    // All pens draw the same points, so one pen that does not allow a reduction rules it out for
    // the pass. The reach is the largest of the pens': 3 and 7 give 7, or the wider line could
    // lose pixels at the edge.
    ReducesOutside = painter != nullptr;
    ReducesTail = ReducesOutside;
    TailReach = 0.0;
    for (const StylePen* pen : pens) {
        ReducesOutside = ReducesOutside && LineOutsideReducible(*painter, ToQPen(*pen));
        ReducesTail = ReducesTail && LineTailReducible(*painter, ToQPen(*pen));
        if (ReducesTail)
            TailReach = std::max(TailReach, LineTailReach(*painter, ToQPen(*pen)));
    }
    const int result = PaintViewShapes(PenLines(pens));
    // The other passes call PaintViewShapes without testing their pens, and decorations and bands
    // depend on the vertices they get, so the flags must not outlast this pass.
    ReducesOutside = false;
    ReducesTail = false;
    return result;
}

int CShpPolyline::DrawPlainLines()
{
    return PaintPenLines({&Pens.first});
}

int CShpPolyline::DrawDashedCoreLines()
{
    return PaintPenLines({&Pens.first, &Pens.second});
}

int CShpPolyline::DrawTwoPenLines()
{
    // Styles 5 and 9 differ only in the pens made for them. The call is virtual, so a layer that
    // overrides DrawDashedCoreLines changes style 9 as well.
    return DrawDashedCoreLines();
}

int CShpPolyline::DrawThreePenLines()
{
    return PaintPenLines({&Pens.first, &Pens.second, &Pens.third});
}

int CShpPolyline::DrawDecoratedLines()
{
    const int style = Style.StyleID;
    // Each segment is decorated on its own, so the pattern starts afresh at every vertex and n
    // points give n - 1 decorations. The line follows, on top of its decorations.
    return PaintViewShapes([&](QPainter& painter, const SHPObject*, const std::vector<DevicePart>& parts) {
        for (const DevicePart& part : parts) {
            for (std::size_t i = 1; i < part.points.size(); ++i)
                DrawSegmentDecoration(OutputDC, style, part.points[i - 1], part.points[i]);
            // The waves are the line itself.
            if (style != 14)
                Polyline(painter, Pens.first, part.points);
        }
    });
}

int CShpPolyline::DrawArrowLines()
{
    // Parts of fewer than two points are left out of the list, so its last entry need not be the
    // record's last part: with nParts 3 and a last part of one point, back() has partIndex 1, not
    // 2, and no arrowhead is drawn. A negative start from ArrowSegmentStart means no segment to
    // carry one; otherwise the points m and m + 1 are read.
    return PaintViewShapes([&](QPainter& painter, const SHPObject* shape, const std::vector<DevicePart>& parts) {
        // The arrowhead goes on the shape's last part, when that part has a segment.
        if (!parts.empty() && parts.back().partIndex == shape->nParts - 1) {
            const std::vector<POINT>& last = parts.back().points;
            const int m = ArrowSegmentStart(static_cast<int>(last.size()), Style.PenOption);
            if (m >= 0)
                DrawSegmentArrows(OutputDC, last[m].x, last[m].y, last[m + 1].x, last[m + 1].y, Style.PenOption);
        }
        for (const DevicePart& part : parts)
            Polyline(painter, Pens.first, part.points);
    });
}

// Fills with the pen and brush that DrawBandLines has set. The rings lie end to end in one array,
// and counts gives their lengths: with counts of 5 and 5 the second ring starts at index 5.
void CShpPolyline::DrawOffsetBand(QPainter* painter, const DevicePart& part, int shapeVertices)
{
    const OffsetBandRings rings = OffsetBand(part.points, part.closed, ScaledBackPenWidth, shapeVertices);
    if (rings.empty())
        return;
    if (rings.counts.size() == 1) {
        DrawRingsClipped(*painter, {ToQPolygon(rings.points)}, Qt::OddEvenFill);
        return;
    }
    // The ring between the outlines is filled and the inside stays empty.
    std::vector<QPolygon> polygons;
    int start = 0;
    for (const int count : rings.counts) {
        polygons.push_back(ToQPolygon(rings.points.data() + start, count));
        start += count;
    }
    // Under winding fill the inside stays empty only where the inner ring runs against the outer
    // one, so the direction of the rings matters here.
    DrawRingsClipped(*painter, polygons, Qt::WindingFill);
}

int CShpPolyline::DrawBandLines(const StylePen& outline, const StylePen* core)
{
    return PaintViewShapes([&](QPainter& painter, const SHPObject* shape, const std::vector<DevicePart>& parts) {
        // Set again for each shape, because Polyline leaves the painter with the core pen and no
        // brush. The bands of all parts come before the cores, so no band covers the core of
        // another part of the same shape.
        painter.setPen(ToQPen(outline));
        painter.setBrush(BrushOf(Pens.brush));
        for (const DevicePart& part : parts)
            DrawOffsetBand(&painter, part, shape->nVertices);
        if (core)
            for (const DevicePart& part : parts)
                Polyline(painter, *core, part.points);
    });
}

int CShpPolyline::DrawOffsetLines()
{
    return DrawBandLines(Pens.first, nullptr);
}

int CShpPolyline::DrawFilledDoubleLines()
{
    // The pens swap roles against style 7: the second outlines the band and the first draws the
    // core, as in DrawSegmentMarks.
    return DrawBandLines(Pens.second, &Pens.first);
}

void CShpPolyline::DrawStyledPolyline(DeviceContext* dc, const POINT* points, int count)
{
    // Replaces the layer's Pens and leaves them empty at the end, so it must not be called in the
    // middle of a pass. A count of 0 or 1 draws nothing.
    DeleteStylePens();
    Pens = HighlightStylePens(Style, ScaledPenWidth);
    if (PainterOf(dc) && points) {
        for (int i = 0; i + 1 < count; ++i)
            DrawStyleSegment(*this, dc, points[i], points[i + 1], ScaledPenWidth + 2, 4);
    }
    DeleteStylePens();
}

void CShpPolyline::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    DeleteStylePens();
    if (Style.StyleID < 0 || Style.StyleID > 14 || !PainterOf(dc))
        return;
    const double s0 = ScreenScale;
    const double s = DeviceScale;
    // Positions follow ScreenScale, while pens and widths follow DeviceScale. With a ScreenScale
    // of 1, a rectangle from 10 to 60 across and 20 to 40 down gets its sample from x 8 to 56 at y
    // 30.
    const int x1 = TruncToInt(rect.left - 2 * s0);
    const int x2 = TruncToInt(rect.right - 4 * s0);
    const int y = (rect.top + rect.bottom) / 2;
    Pens = LegendStylePens(Style, s);
    DrawStyleSegment(*this, dc, {x1, y}, {x2, y}, TruncToInt(4 * s), TruncToInt(8 * s));
    DeleteStylePens();
}

int CShpPolyline::DrawSegment(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    return Decorate(dc, Pens.first, [&](QPainter& painter) { painter.drawLine(x1, y1, x2, y2); });
}

int CShpPolyline::DrawSegmentTwoPens(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    return Decorate(dc, Pens.first, [&](QPainter& painter) {
        painter.drawLine(x1, y1, x2, y2);
        // The second pen draws over the first, so the first shows only where it is wider or the
        // second has gaps. Decorate undoes the change of pen.
        painter.setPen(ToQPen(Pens.second));
        painter.drawLine(x1, y1, x2, y2);
    });
}

int CShpPolyline::DrawSegmentBand(DeviceContext* dc, int x1, int y1, int x2, int y2, int width)
{
    return Decorate(dc, Pens.first, BrushOf(Pens.brush), [&](QPainter& painter) {
        painter.drawPolygon(ToQPolygon(SegmentBand({x1, y1}, {x2, y2}, width)));
    });
}

int CShpPolyline::DrawSegmentMarks(DeviceContext* dc, int x1, int y1, int x2, int y2, int width)
{
    return Decorate(dc, Pens.second, BrushOf(Pens.brush), [&](QPainter& painter) {
        // The band is outlined with the second pen before the first draws the centre line; the
        // other way round the fill would cover that line.
        painter.drawPolygon(ToQPolygon(SegmentBand({x1, y1}, {x2, y2}, width)));
        painter.setPen(ToQPen(Pens.first));
        painter.drawLine(x1, y1, x2, y2);
    });
}

int CShpPolyline::DrawSegmentArrows(DeviceContext* dc, int x1, int y1, int x2, int y2, int kind)
{
    return Decorate(dc, Pens.first, BrushOf(Pens.brush), [&](QPainter& painter) {
        for (const std::vector<POINT>& head : ArrowHeads({x1, y1}, {x2, y2}, Unit(dc, 10), kind))
            painter.drawPolygon(ToQPolygon(head));
    });
}

void CShpPolyline::DrawSegmentDecoration(DeviceContext* dc, int style, POINT a, POINT b)
{
    // The results are dropped, so a segment too short for a wave is passed over without stopping
    // the line.
    switch (style) {
    case 6: DrawSegmentTicks(dc, a.x, a.y, b.x, b.y); break;
    case 10: DrawSegmentSideTicks(dc, a.x, a.y, b.x, b.y); break;
    case 11: DrawSegmentSemicircles(dc, a.x, a.y, b.x, b.y); break;
    case 14: DrawSegmentWave(dc, a.x, a.y, b.x, b.y); break;
    default: break;
    }
}

int CShpPolyline::DrawSegmentSemicircles(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    return Decorate(dc, Pens.first, BrushOf(Pens.brush), [&](QPainter& painter) {
        for (const StylePie& pie : HalfDiscs({x1, y1}, {x2, y2}, Unit(dc, 4), Style.PenOption))
            DrawPie(painter, pie);
    });
}

int CShpPolyline::DrawSegmentSideTicks(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    return Decorate(dc, Pens.first, [&](QPainter& painter) {
        DrawLines(painter, SideTicks({x1, y1}, {x2, y2}, Unit(dc, 4), Style.PenOption));
    });
}

int CShpPolyline::DrawSegmentTicks(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    return Decorate(dc, Pens.first, [&](QPainter& painter) {
        DrawLines(painter, CrossingTicks({x1, y1}, {x2, y2}, Unit(dc, 4)));
    });
}

int CShpPolyline::DrawSegmentWave(DeviceContext* dc, int x1, int y1, int x2, int y2)
{
    // A segment without length counts as done, which tells it apart from one that is too short for
    // a wave and answers 0.
    if (x1 == x2 && y1 == y2)
        return 1;
    const std::vector<StyleBezier> waves = Waves({x1, y1}, {x2, y2}, Unit(dc, 8));
    if (waves.empty())
        return 0;
    // drawPath would also fill the area under the curve with the current brush, hence the empty
    // one.
    return Decorate(dc, Pens.first, QBrush(Qt::NoBrush), [&](QPainter& painter) {
        // Only the first wave's start is used; each later curve goes on from the end of the one
        // before. One path lets the pen join the waves and run on without a break.
        QPainterPath path(Q(waves.front().p0));
        for (const StyleBezier& wave : waves)
            path.cubicTo(Q(wave.c1), Q(wave.c2), Q(wave.p3));
        painter.drawPath(path);
    });
}
