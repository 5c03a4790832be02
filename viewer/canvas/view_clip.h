#pragma once
// The one clipping step of the polygon and polyline passes. A shape many
// times larger than the view costs QPainter a walk over every edge, however
// little of it shows; cut to the box the device can show (grown by what the
// pen reaches), it costs only what is visible. What is painted stays the
// same: no vertex is moved or made, rings keep their structure and the
// caller's fill rule, and a line whose pen pattern would restart at the
// cut is painted whole.

#include <QPolygon>
#include <QRectF>

#include <vector>

class QPainter;
class CanvasGeometry;

// On by default; off, every pass hands the painter its shapes whole as it
// did before (the comparison the tests and the bench draw against).
void SetViewClipping(bool on);
bool ViewClipping();

// The part of the painter's device in the painter's own coordinates, grown
// by `reach` device pixels; null when the painter turns or shears (nothing
// is clipped then).
QRectF PaintableBox(const QPainter& painter, double reach);

// How far the painter's current pen marks beyond its line, in device pixels,
// with a margin for joins and caps.
double PenReach(const QPainter& painter);

// Each ring cut to the box (Sutherland-Hodgman, one ring at a time, so that
// holes stay holes under either fill rule), keeping only its own vertices:
// inside the box every ring winds as before and every edge there is the
// ring's own. A ring that misses the box is left out.
std::vector<QPolygon> ClipRingsToBox(const std::vector<QPolygon>& rings, const QRectF& box);

// The runs of the line's segments that meet the box, in order, each a
// stretch of the line's own vertices.
std::vector<QPolygon> ClipLineToBox(const QPolygon& line, const QRectF& box);

// The painter's pen and brush on the rings: one ring as a polygon, more as
// one path, both with `rule` (as the passes drew them before).
void DrawRingsClipped(QPainter& painter, const std::vector<QPolygon>& rings, Qt::FillRule rule);
void DrawPolylineClipped(QPainter& painter, const QPolygon& line);

// Whether a part (its world vertices) can mark the box: false when its box
// in device pixels misses it. Only worth its scan for records much larger
// than the view, see RecordDwarfsView.
bool PartMeetsBox(const CanvasGeometry& view, const double* xs, const double* ys, int count, const QRectF& box);
// Whether a record's world box is so much larger than the device box that
// testing its parts first pays.
bool RecordDwarfsView(const CanvasGeometry& view, double minX, double minY, double maxX, double maxY,
                      const QRectF& box);

// Whether a vertex on the pixel of the one before can be left out under
// the painter's pen: it changes no fill, no wide stroke and no thin solid
// outline of a ring, but a thin pen steps its pattern along every segment
// and caps the ends of a line's pieces.
bool DropsRepeatedPixels(const QPainter& painter, bool ring);

// Appends a device vertex unless `drop` and it lands on the pixel of the
// one before, where it would only cost the painter an edge.
inline void AppendDevicePoint(QPolygon& points, int x, int y, bool drop)
{
    if (drop && !points.isEmpty()) {
        const QPoint& last = points.constLast();
        if (last.x() == x && last.y() == y)
            return;
    }
    points.append(QPoint(x, y));
}

// A line or ring of n >= 2 vertices that collapsed to one pixel still
// marks it (a cap or a dot): it keeps two vertices.
inline void KeepDegenerate(QPolygon& points, int originalCount)
{
    if (points.size() == 1 && originalCount >= 2)
        points.append(points.constFirst());
}
