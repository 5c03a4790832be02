#include "viewer/canvas/view_clip.h"

#include "viewer/canvas/canvas_geometry.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QRectF BoundsOf(const QPolygon& points)
{
    if (points.isEmpty())
        return {};
    int left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPoint& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool Inside(const QRectF& inner, const QRectF& box)
{
    return inner.left() >= box.left() && inner.right() <= box.right() && inner.top() >= box.top()
        && inner.bottom() <= box.bottom();
}

bool Misses(const QRectF& inner, const QRectF& box)
{
    return inner.right() < box.left() || inner.left() > box.right() || inner.bottom() < box.top()
        || inner.top() > box.bottom();
}

// One half-plane of the box: x >= v, x <= v, y >= v or y <= v.
enum class Edge { Left, Right, Top, Bottom };

bool In(const QPoint& p, Edge edge, double v)
{
    switch (edge) {
    case Edge::Left: return p.x() >= v;
    case Edge::Right: return p.x() <= v;
    case Edge::Top: return p.y() >= v;
    case Edge::Bottom: return p.y() <= v;
    }
    return false;
}

// One step of Sutherland-Hodgman on a closed ring, with a twist: where the
// classic step puts the crossing with the edge, this keeps the first and
// the last vertex of each run outside the half-plane. Between them runs a
// straight edge that stays outside (the half-plane is convex), so the
// winding number of every point inside is the same as before; and the
// edges that cross into the half-plane are the ring's own, so the painter
// sets exactly the pixels it set for the whole ring.
void ReduceOutside(const QPolygon& in, QPolygon& out, Edge edge, double v)
{
    out.clear();
    const qsizetype n = in.size();
    qsizetype start = 0;
    while (start < n && !In(in[start], edge, v))
        ++start;
    if (start == n)
        return; // all outside: winds around no point inside
    for (qsizetype k = 0; k < n;) {
        const QPoint& p = in[(start + k) % n];
        if (In(p, edge, v)) {
            out.append(p);
            ++k;
            continue;
        }
        out.append(p);
        qsizetype last = k;
        while (last + 1 < n && !In(in[(start + last + 1) % n], edge, v))
            ++last;
        if (last > k)
            out.append(in[(start + last) % n]);
        k = last + 1;
    }
}

// A bit per side of the box the point lies beyond.
int Outcode(const QPoint& p, const QRectF& box)
{
    return (p.x() < box.left() ? 1 : 0) | (p.x() > box.right() ? 2 : 0) | (p.y() < box.top() ? 4 : 0)
        | (p.y() > box.bottom() ? 8 : 0);
}

// Whether the segment a-b meets the box (Liang-Barsky).
bool SegmentMeets(const QPoint& a, const QPoint& b, const QRectF& box)
{
    // Most segments of a line far larger than the view lie beyond one side.
    const int codeA = Outcode(a, box);
    const int codeB = Outcode(b, box);
    if (codeA & codeB)
        return false;
    if (!(codeA | codeB))
        return true;
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = static_cast<double>(b.x()) - a.x();
    const double dy = static_cast<double>(b.y()) - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// PenReach for `pen` on the painter.
double PenReachOf(const QPainter& painter, const QPen& pen);

// A pen pattern is laid along the whole line: cut, each run would start it
// anew.
bool PenHasPattern(const QPen& pen)
{
    return pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen;
}

// The part of the painter's device, within its clip when `withClip`, in the
// painter's coordinates and grown by `reach` device pixels; see PaintableBox.
QRectF DevicePartBox(const QPainter& painter, double reach, bool withClip);

// A stretch of a line's segments that meet the box: vertices first to last.
struct LineRun {
    qsizetype first = 0;
    qsizetype last = 0;
};

// Outcode in integers: for an integer coordinate, x < left exactly when
// x < ceil(left), and x > right when x > floor(right).
struct IntegerOutcodes {
    explicit IntegerOutcodes(const QRectF& box)
        : left(Bound(std::ceil(box.left()))), right(Bound(std::floor(box.right()))),
          top(Bound(std::ceil(box.top()))), bottom(Bound(std::floor(box.bottom())))
    {
    }
    static long long Bound(double v)
    {
        // Beyond every int either way, so that comparisons stay exact.
        return static_cast<long long>(std::clamp(v, -0x1p40, 0x1p40));
    }
    int operator()(const QPoint& p) const
    {
        const long long x = p.x(), y = p.y();
        return int(x < left) | int(x > right) << 1 | int(y < top) << 2 | int(y > bottom) << 3;
    }
    long long left, right, top, bottom;
};

std::vector<LineRun> LineRuns(const QPolygon& line, const QRectF& box)
{
    std::vector<LineRun> runs;
    const qsizetype n = line.size();
    if (n < 2)
        return runs;
    const QPoint* points = line.constData();
    const IntegerOutcodes outcode(box);
    bool open = false;
    // Each vertex's outcode once: most segments of a long line are beyond
    // one side and need no more.
    int before = outcode(points[0]);
    for (qsizetype i = 1; i < n; ++i) {
        const int code = outcode(points[i]);
        const bool beyond = (before & code) != 0;
        const bool inside = (before | code) == 0;
        before = code;
        if (beyond || (!inside && !SegmentMeets(points[i - 1], points[i], box))) {
            open = false;
            continue;
        }
        if (!open)
            runs.push_back({i - 1, i});
        runs.back().last = i;
        open = true;
    }
    return runs;
}

// Whether the raster engine draws the painter's pen with its one-pixel
// stroker, which steps a pattern only along the part of a segment inside
// the device and not at all along a segment wholly beyond one of its edges.
bool ThinRasterPen(const QPainter& painter, const QPen& pen)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    if (pen.isCosmetic())
        return pen.widthF() <= 1.0;
    const QTransform t = painter.combinedTransform();
    return pen.widthF() * std::max(std::abs(t.m11()), std::abs(t.m22())) <= 1.0;
}

// A path from `from` to `to`, both outside the box, round the box one unit
// beyond it: each of its segments lies wholly beyond one edge of the box.
void AppendDetour(QPolygon& points, const QPoint& from, const QPoint& to, const QRectF& box)
{
    const int left = static_cast<int>(std::floor(box.left())) - 1;
    const int right = static_cast<int>(std::ceil(box.right())) + 1;
    const int top = static_cast<int>(std::floor(box.top())) - 1;
    const int bottom = static_cast<int>(std::ceil(box.bottom())) + 1;
    // Corners clockwise from the top left; edge k runs from corner k to k + 1.
    const QPoint corners[4] = {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
    const auto edgeBeyond = [&](const QPoint& p) {
        if (p.y() < box.top())
            return 0;
        if (p.x() > box.right())
            return 1;
        if (p.y() > box.bottom())
            return 2;
        return 3; // left of the box: the only side left for a point outside
    };
    int edge = edgeBeyond(from);
    const int goal = edgeBeyond(to);
    if (edge == goal)
        return; // the straight way stays beyond that edge
    points.append(corners[(edge + 1) % 4]);
    while (edge != goal) {
        edge = (edge + 1) % 4;
        points.append(corners[(edge + 1) % 4]);
    }
}

// The raster engine's dash stroker walks its pattern along every segment of
// a wide line, and steps over a segment beyond its clip (the device grown by
// the longest dash times the pen's width, as measured on this engine) by a
// rule of its own: whole periods cut off, then at most as many dashes as the
// pattern holds, the rest of the length dropped. This walks the same steps
// in the same arithmetic, so that a run cut out of the line can start with
// the phase the whole line had at that vertex.
class DashPhase {
public:
    explicit DashPhase(const QPen& pen)
    {
        const QList<qreal> pattern = pen.dashPattern();
        m_width = pen.widthF();
        const qreal unit = std::max(m_width, qreal(1));
        m_count = std::min<int>(static_cast<int>(pattern.size()), 32) & -2;
        for (int i = 0; i < m_count; ++i) {
            m_dashes[i] = std::max(pattern[i], qreal(0)) * unit;
            m_sum += m_dashes[i];
            m_longest = std::max(m_longest, m_dashes[i]);
        }
        if (m_count == 0 || !(m_sum > 0.0) || !(m_width > 0.0))
            return;
        m_unit = unit;
        m_invSum = qreal(1) / m_sum;
        m_offset = std::fmod(pen.dashOffset() * unit, m_sum);
        if (m_offset < 0)
            m_offset += m_sum;
        while (m_offset >= m_dashes[m_dash]) {
            m_offset -= m_dashes[m_dash];
            if (++m_dash >= m_count)
                m_dash = 0;
        }
        m_valid = true;
    }

    bool Valid() const { return m_valid; }
    // How far beyond the device the stroker still dashes a segment.
    double ClipMargin() const { return m_longest * m_unit; }
    // Periods of the pattern a segment this long holds.
    double Periods(double length) const { return length * m_invSum; }

    // One segment, beyond the stroker's clip (`skipped`) or dashed.
    void Step(double length, bool skipped)
    {
        const qreal stop = m_start + length;
        bool done = m_pos >= stop;
        qreal rest = length;
        int left = m_count;
        if (skipped)
            rest -= std::floor(length * m_invSum) * m_sum;
        while (!done) {
            const qreal dpos = m_pos + m_dashes[m_dash] - m_offset - m_start;
            if (dpos > rest) {
                m_offset = m_dashes[m_dash] - (dpos - rest);
                m_pos = stop;
                done = true;
            } else {
                m_pos = (!skipped || --left > 0) ? dpos + m_start : stop;
                done = m_pos >= stop;
                if (++m_dash >= m_count)
                    m_dash = 0;
                m_offset = 0;
            }
        }
        m_start = stop;
    }

    // The same phase as a pen's dash offset, in pen widths, for a line that
    // starts here.
    double PenOffset() const
    {
        qreal before = 0;
        for (int i = 0; i < m_dash; ++i)
            before += m_dashes[i];
        return (before + m_offset) / m_unit;
    }

    bool SamePhase(const DashPhase& other) const
    {
        return m_dash == other.m_dash && std::abs(m_offset - other.m_offset) < 1e-6;
    }

private:
    qreal m_dashes[32] = {};
    int m_count = 0;
    qreal m_sum = 0, m_invSum = 0, m_width = 0, m_unit = 1, m_longest = 0;
    int m_dash = 0;
    qreal m_offset = 0, m_pos = 0, m_start = 0;
    bool m_valid = false;
};

// QLineF::length of a-b, the length the stroker steps its pattern by.
qreal StrokerLength(const QPoint& a, const QPoint& b)
{
    return QLineF(a, b).length();
}

// Whether the raster engine dashes the painter's pen through the stroker
// DashPhase follows: a wide pen scaled with the painter.
bool WideRasterPattern(const QPainter& painter, const QPen& pen)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && !pen.isCosmetic() && PenHasPattern(pen)
        && !ThinRasterPen(painter, pen);
}

// Whether runs drawn one by one set the pixels that one line sets: a pen
// of opaque colour, no antialiasing, painted over.
bool RunsMayOverlap(const QPainter& painter)
{
    const QBrush brush = painter.pen().brush();
    return !painter.testRenderHint(QPainter::Antialiasing) && brush.style() == Qt::SolidPattern
        && brush.color().alpha() == 255 && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.opacity() == 1.0;
}

// The device in the painter's coordinates, grown by `margin`.
QRectF DeviceInPainter(const QPainter& painter, double margin)
{
    const QPaintDevice* device = painter.device();
    const QTransform back = painter.combinedTransform().inverted();
    return back.mapRect(QRectF(0, 0, device->width(), device->height())).adjusted(-margin, -margin, margin, margin);
}

// A wide patterned line cut to the runs of its segments that the stroker
// may dash, each run drawn with the pattern's phase the whole line has at
// its first vertex. Runs go one by one where overlaps paint alike; else the
// whole stretch from the first run to the last goes as one. False when the
// phase cannot be told for sure (the caller draws the line whole).
bool DrawWidePatternRuns(QPainter& painter, const QPolygon& line)
{
    const QPen pen = painter.pen();
    DashPhase phase(pen);
    if (!phase.Valid())
        return false;
    // A segment that meets the inner box the stroker surely dashes; one
    // that misses the outer it surely skips; between, both steps must agree.
    const QRectF inner = DeviceInPainter(painter, phase.ClipMargin() - 2.0);
    const QRectF outer = DeviceInPainter(painter, phase.ClipMargin() + 2.0);
    const std::vector<LineRun> runs = LineRuns(line, outer.united(DevicePartBox(painter, PenReach(painter), false)));
    std::vector<std::pair<LineRun, double>> parts;
    const bool oneByOne = RunsMayOverlap(painter);
    qsizetype at = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const LineRun& run = runs[k];
        for (; at < run.first; ++at)
            phase.Step(StrokerLength(line[at], line[at + 1]), true);
        if (!oneByOne || k + 1 == runs.size()) {
            parts.push_back({{run.first, runs.back().last}, phase.PenOffset()});
            break;
        }
        const DashPhase atRun = phase;
        bool sure = true;
        for (; sure && at < run.last; ++at) {
            const QPoint& a = line[at];
            const QPoint& b = line[at + 1];
            const qreal length = StrokerLength(a, b);
            const bool dashed = SegmentMeets(a, b, inner);
            const bool skipped = !SegmentMeets(a, b, outer);
            if (!skipped && phase.Periods(length) > 1000.0)
                return false; // the stroker may draw it solid; not followed here
            if (dashed || skipped) {
                phase.Step(length, skipped);
                continue;
            }
            DashPhase other = phase;
            phase.Step(length, false);
            other.Step(length, true);
            sure = phase.SamePhase(other);
        }
        if (!sure) {
            // Unsure past this run: it and all after go as one stretch.
            parts.push_back({{run.first, runs.back().last}, atRun.PenOffset()});
            break;
        }
        parts.push_back({run, atRun.PenOffset()});
    }
    for (const auto& [run, offset] : parts) {
        QPen cut = pen;
        cut.setDashOffset(offset);
        painter.setPen(cut);
        painter.drawPolyline(line.constData() + run.first, static_cast<int>(run.last - run.first + 1));
    }
    painter.setPen(pen);
    return true;
}

bool g_clipping = true;

QRectF DeviceBox(const CanvasGeometry& view, double minX, double minY, double maxX, double maxY)
{
    // The transform is monotonic in each axis: the corners bound every vertex.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view.WorldToDevice(minX, minY, &x1, &y1);
    view.WorldToDevice(maxX, maxY, &x2, &y2);
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

} // namespace

void SetViewClipping(bool on)
{
    g_clipping = on;
}

bool ViewClipping()
{
    return g_clipping;
}

bool PartMeetsBox(const CanvasGeometry& view, const double* xs, const double* ys, int count, const QRectF& box)
{
    if (count <= 0 || !xs || !ys)
        return false;
    double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    return !Misses(DeviceBox(view, minX, minY, maxX, maxY), box);
}

bool PartsWorthTesting(const CanvasGeometry& view, double minX, double minY, double maxX, double maxY,
                       const QRectF& box)
{
    if (!g_clipping || box.isNull())
        return false;
    const QRectF record = DeviceBox(view, minX, minY, maxX, maxY);
    return Misses(record, box) || record.width() > 4 * box.width() || record.height() > 4 * box.height();
}

QRectF PaintableBox(const QPainter& painter, double reach)
{
    return DevicePartBox(painter, reach, true);
}

QRectF PaintableDeviceBox(const QPainter& painter, double reach)
{
    return DevicePartBox(painter, reach, false);
}

bool LineOutsideReducible(const QPainter& painter, const QPen& pen)
{
    return !PenHasPattern(pen) || ThinRasterPen(painter, pen);
}

bool LineTailReducible(const QPainter& painter, const QPen& pen)
{
    return LineOutsideReducible(painter, pen) || WideRasterPattern(painter, pen);
}

double LineTailReach(const QPainter& painter, const QPen& pen)
{
    const double reach = PenReachOf(painter, pen);
    const DashPhase phase(pen);
    if (!WideRasterPattern(painter, pen) || !phase.Valid())
        return reach;
    // The stroker's clip is in the painter's units; its runs reach past it.
    const QTransform t = painter.combinedTransform();
    const double scale = std::max({std::abs(t.m11()), std::abs(t.m22()), 1.0});
    return reach + (phase.ClipMargin() + 4.0) * scale;
}

namespace {

QRectF DevicePartBox(const QPainter& painter, double reach, bool withClip)
{
    const QPaintDevice* device = painter.device();
    // A picture records what it is given and grows to hold it: it has no
    // box to clip to.
    if (!device || !painter.isActive() || device->devType() == QInternal::Picture || device->width() <= 0
        || device->height() <= 0)
        return {};
    const QTransform transform = painter.combinedTransform();
    if (transform.type() > QTransform::TxScale)
        return {};
    QRectF box(0, 0, device->width(), device->height());
    if (withClip && painter.hasClipping())
        box = box.intersected(transform.mapRect(painter.clipBoundingRect()));
    box.adjust(-reach, -reach, reach, reach);
    bool invertible = false;
    const QTransform back = transform.inverted(&invertible);
    if (!invertible)
        return {};
    return back.mapRect(box);
}

} // namespace

bool DropsRepeatedPixels(const QPainter& painter, bool ring)
{
    const QPen pen = painter.pen();
    return g_clipping
        && (pen.style() == Qt::NoPen || pen.widthF() > 1.0 || (ring && pen.style() == Qt::SolidLine));
}

double PenReach(const QPainter& painter)
{
    return PenReachOf(painter, painter.pen());
}

namespace {

double PenReachOf(const QPainter& painter, const QPen& pen)
{
    if (pen.style() == Qt::NoPen)
        return 2.0;
    double width = std::max(pen.widthF(), 1.0);
    if (!pen.isCosmetic()) {
        const QTransform t = painter.combinedTransform();
        width *= std::max({std::abs(t.m11()), std::abs(t.m22()), 1.0});
    }
    // Joins and caps reach half the width; the rest is margin.
    return 2.0 * width + 4.0;
}

} // namespace

std::vector<QPolygon> ClipRingsToBox(const std::vector<QPolygon>& rings, const QRectF& box)
{
    std::vector<QPolygon> clipped;
    clipped.reserve(rings.size());
    QPolygon a, b;
    for (const QPolygon& ring : rings) {
        const QRectF bounds = BoundsOf(ring);
        if (ring.isEmpty() || Misses(bounds, box))
            continue;
        if (Inside(bounds, box)) {
            clipped.push_back(ring);
            continue;
        }
        ReduceOutside(ring, a, Edge::Left, box.left());
        ReduceOutside(a, b, Edge::Right, box.right());
        ReduceOutside(b, a, Edge::Top, box.top());
        ReduceOutside(a, b, Edge::Bottom, box.bottom());
        if (!b.isEmpty())
            clipped.push_back(b);
    }
    return clipped;
}

std::vector<QPolygon> ClipLineToBox(const QPolygon& line, const QRectF& box)
{
    std::vector<QPolygon> runs;
    for (const LineRun& run : LineRuns(line, box))
        runs.push_back(line.mid(run.first, run.last - run.first + 1));
    return runs;
}

void DrawRingsClipped(QPainter& painter, const std::vector<QPolygon>& rings, Qt::FillRule rule)
{
    const auto drawRings = [&](const auto& shapes) {
        if (rings.size() == 1) {
            if (!shapes.empty())
                painter.drawPolygon(shapes.front(), rule);
            return;
        }
        QPainterPath path;
        path.setFillRule(rule);
        for (const auto& shape : shapes) {
            if (shape.isEmpty())
                continue;
            path.addPolygon(shape);
            path.closeSubpath();
        }
        painter.drawPath(path);
    };

    const QRectF box = g_clipping ? PaintableBox(painter, PenReach(painter)) : QRectF();
    bool inside = !box.isNull();
    for (std::size_t i = 0; inside && i < rings.size(); ++i)
        inside = Inside(BoundsOf(rings[i]), box);
    if (box.isNull() || inside) {
        drawRings(rings);
        return;
    }
    const std::vector<QPolygon> clipped = ClipRingsToBox(rings, box);
    const QPen pen = painter.pen();
    if (!PenHasPattern(pen)) {
        if (!clipped.empty())
            drawRings(clipped);
        return;
    }
    // The fill is clipped; the patterned outline goes round the whole rings.
    painter.setPen(Qt::NoPen);
    if (!clipped.empty())
        drawRings(clipped);
    painter.setPen(pen);
    const QBrush brush = painter.brush();
    painter.setBrush(Qt::NoBrush);
    drawRings(rings);
    painter.setBrush(brush);
}

void AppendDeviceVertices(QPolygon& points, const CanvasGeometry::DeviceMapping& toDevice, const double* xs,
                          const double* ys, int count, bool drop)
{
    if (count <= 0)
        return;
    // Written in place: append's checks cost more than the conversion.
    qsizetype size = points.size();
    points.resize(size + count);
    QPoint* out = points.data();
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        toDevice.Fast(xs[i], ys[i], &x, &y);
        if (drop && size > 0 && out[size - 1].x() == x && out[size - 1].y() == y)
            continue;
        out[size++] = QPoint(x, y);
    }
    points.resize(size);
}

bool ClipsRingOutline(const QPainter& painter)
{
    return !PenHasPattern(painter.pen());
}

WorldOutside WorldOutsideOf(const CanvasGeometry::DeviceMapping& toDevice, const QRectF& box)
{
    WorldOutside outside;
    if (!g_clipping || box.isNull() || toDevice.degenerate || !(toDevice.ux > 0.0) || toDevice.uy == 0.0)
        return outside;
    const auto deviceX = [&](double x) {
        int px = 0, py = 0;
        toDevice(x, toDevice.top, &px, &py);
        return px;
    };
    const auto deviceY = [&](double y) {
        int px = 0, py = 0;
        toDevice(toDevice.left, y, &px, &py);
        return py;
    };
    const auto worldX = [&](double px) { return toDevice.left + (px - toDevice.viewLeft) * toDevice.ux; };
    const auto worldY = [&](double py) { return toDevice.top + (toDevice.viewTop - py) * toDevice.uy; };
    // Two pixels beyond the edge, further while the mapping does not confirm.
    const auto beyond = [](double edge, int direction, const auto& toWorld, const auto& isOutside, double* bound) {
        for (double step = 2.0; step <= 256.0; step *= 2.0) {
            const double world = toWorld(direction < 0 ? std::floor(edge) - step : std::ceil(edge) + step);
            if (std::isfinite(world) && isOutside(world)) {
                *bound = world;
                return true;
            }
        }
        return false;
    };
    double left = 0, right = 0, top = 0, bottom = 0;
    if (!beyond(box.left(), -1, worldX, [&](double x) { return deviceX(x) < box.left(); }, &left)
        || !beyond(box.right(), 1, worldX, [&](double x) { return deviceX(x) > box.right(); }, &right)
        || !beyond(box.top(), -1, worldY, [&](double y) { return deviceY(y) < box.top(); }, &top)
        || !beyond(box.bottom(), 1, worldY, [&](double y) { return deviceY(y) > box.bottom(); }, &bottom))
        return outside;
    // With y up the device y falls as y grows: beyond the top is y >= top.
    outside.flipY = toDevice.uy < 0.0;
    outside.left = left;
    outside.right = right;
    outside.top = outside.flipY ? -top : top;
    outside.bottom = outside.flipY ? -bottom : bottom;
    outside.valid = true;
    return outside;
}

void AppendDeviceRing(QPolygon& points, const CanvasGeometry::DeviceMapping& toDevice, const WorldOutside& outside,
                      const double* xs, const double* ys, int count, bool drop)
{
    if (!outside.valid) {
        AppendDeviceVertices(points, toDevice, xs, ys, count, drop);
        return;
    }
    points.reserve(points.size() + count);
    for (int i = 0; i < count;) {
        int first = i;
        while (first < count && outside.Code(xs[first], ys[first]) == 0)
            ++first;
        AppendDeviceVertices(points, toDevice, xs + i, ys + i, first - i, drop);
        if (first == count)
            break;
        int common = outside.Code(xs[first], ys[first]);
        int last = first;
        while (last + 1 < count) {
            const int next = common & outside.Code(xs[last + 1], ys[last + 1]);
            if (next == 0)
                break;
            common = next;
            ++last;
        }
        AppendDeviceVertices(points, toDevice, xs + first, ys + first, 1, drop);
        if (last > first)
            AppendDeviceVertices(points, toDevice, xs + last, ys + last, 1, drop);
        i = last + 1;
    }
}

ClippableLine::ClippableLine(QPolygon points) : line(std::move(points)), bounds(BoundsOf(line)) {}

int ReduceLineTail(const WorldOutside& outside, const double* xs, const double* ys, int count,
                   std::vector<int>& kept)
{
    kept.clear();
    if (count <= 2 || !outside.valid) {
        for (int i = std::max(count - 2, 0); i < count; ++i)
            kept.push_back(i);
        return std::max(count - 2, 0);
    }
    // From the end back, over [0, count - 2]; the last vertex stays apart,
    // but a last segment that may meet the box leaves no tail to reduce (a
    // pattern's phase there takes every length before it). Each code is
    // taken once: `code` is vertex i's, `common` the bits its stretch
    // [i, end] shares.
    kept.push_back(count - 1);
    int i = count - 2;
    int end = i;
    int code = outside.Code(xs[i], ys[i]);
    if ((code & outside.Code(xs[count - 1], ys[count - 1])) == 0) {
        kept.insert(kept.begin(), i);
        return i;
    }
    int common = code;
    while (i > 0) {
        const int before = outside.Code(xs[i - 1], ys[i - 1]);
        if ((before & code) == 0)
            break; // the segment into vertex i may meet the box
        if ((common & before) == 0) {
            kept.push_back(end);
            if (i != end)
                kept.push_back(i);
            end = i - 1;
            common = before;
        } else {
            common &= before;
        }
        code = before;
        --i;
    }
    kept.push_back(end);
    if (i != end)
        kept.push_back(i);
    std::reverse(kept.begin(), kept.end());
    return i;
}

void DrawPolylineClipped(QPainter& painter, const QPolygon& line)
{
    DrawPolylineClipped(painter, ClippableLine(line));
}

void DrawPolylineClipped(QPainter& painter, const ClippableLine& clippable)
{
    const QPolygon& line = clippable.line;
    const QRectF box = g_clipping ? PaintableBox(painter, PenReach(painter)) : QRectF();
    if (box.isNull() || Inside(clippable.bounds, box)) {
        painter.drawPolyline(line);
        return;
    }
    const QPen pen = painter.pen();
    if (!PenHasPattern(pen)) {
        for (const LineRun& run : LineRuns(line, box))
            painter.drawPolyline(line.constData() + run.first, static_cast<int>(run.last - run.first + 1));
        return;
    }
    // A pattern runs on from one run to the next as it does along the whole
    // line, so every dash inside the box stays where it was.
    if (ThinRasterPen(painter, painter.pen())) {
        // The thin stroker's pattern stands still beyond the device (not
        // beyond a clip inside it): the runs of the device's box go as one
        // line, joined round it. The line keeps its own first vertex and
        // its last two, so that it starts, ends and closes as before (a cap
        // on the first segment shifts the pattern; a closed line caps none).
        const QRectF device = DevicePartBox(painter, PenReach(painter), false);
        const std::vector<LineRun> deviceRuns = LineRuns(line, device);
        if (deviceRuns.empty())
            return;
        const qsizetype end = line.size() - 1;
        QPolygon joined;
        if (deviceRuns.front().first > 0) {
            joined.append(line[0]);
            AppendDetour(joined, line[0], line[deviceRuns.front().first], device);
        }
        for (std::size_t k = 0; k < deviceRuns.size(); ++k) {
            if (k > 0)
                AppendDetour(joined, line[deviceRuns[k - 1].last], line[deviceRuns[k].first], device);
            joined.append(line.mid(deviceRuns[k].first, deviceRuns[k].last - deviceRuns[k].first + 1));
        }
        const qsizetype last = deviceRuns.back().last;
        if (last < end - 1) {
            AppendDetour(joined, line[last], line[end - 1], device);
            joined.append(line[end - 1]);
        }
        if (last < end)
            joined.append(line[end]);
        painter.drawPolyline(joined);
        return;
    }
    if (WideRasterPattern(painter, pen) && DrawWidePatternRuns(painter, line))
        return;
    // Other engines lay a pattern by rules not followed here: the line
    // goes whole.
    painter.drawPolyline(line);
}
