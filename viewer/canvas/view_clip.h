#pragma once
// The one clipping step of the polygon and polyline passes. A shape many
// times larger than the view costs QPainter a walk over every edge, however
// little of it shows; cut to the box the device can show (grown by what the
// pen reaches), it costs only what is visible. What is painted stays the
// same: no vertex is moved or made, rings keep their structure and the
// caller's fill rule, and a line drawn with a thin pattern is cut so that
// the pattern inside the box stays where it was along the whole line.

#include "viewer/canvas/canvas_geometry.h"

#include <QPen>
#include <QPolygon>
#include <QRectF>

#include <vector>

class QPainter;

// On by default; off, every pass hands the painter its shapes whole as it
// did before (the comparison the tests and the bench draw against).
void SetViewClipping(bool on);
bool ViewClipping();

// The part of the painter's device in the painter's own coordinates, grown
// by `reach` device pixels; null when the painter turns or shears (nothing
// is clipped then).
QRectF PaintableBox(const QPainter& painter, double reach);

// PaintableBox without the painter's clip: the whole device.
QRectF PaintableDeviceBox(const QPainter& painter, double reach);

// Whether a line drawn with `pen` on the painter may have each run of its
// vertices beyond one side of the device box reduced to the run's first and
// last vertex: true for a solid pen and a thin pattern, whose stroker steps
// no pattern beyond the device; a wide pattern's phase takes every length.
bool LineOutsideReducible(const QPainter& painter, const QPen& pen);

// Whether such runs may be reduced past the last segment of a line that
// can meet the device grown by LineTailReach: wherever LineOutsideReducible
// holds, and for a wide pattern on the raster engine, whose phase takes
// every length up to the device but whose line past it draws nothing.
bool LineTailReducible(const QPainter& painter, const QPen& pen);
// How far beyond the device (in device pixels) a segment may still change
// what `pen` draws on it, as DrawPolylineClipped cuts.
double LineTailReach(const QPainter& painter, const QPen& pen);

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
// A thin patterned pen on a raster device goes over the runs as one line
// joined round the device; a wider patterned pen, whose stroker steps its
// pattern beyond the device by rules of its own, and any pattern on other
// devices draw the line whole.
void DrawPolylineClipped(QPainter& painter, const QPolygon& line);

// A line with what DrawPolylineClipped finds out about it before the pen
// matters, worked out once for every pen that draws it.
struct ClippableLine {
    explicit ClippableLine(QPolygon points);
    QPolygon line;
    QRectF bounds;
};
void DrawPolylineClipped(QPainter& painter, const ClippableLine& line);

// Whether a part (its world vertices) can mark the box: false when its box
// in device pixels misses it. Only worth its scan where parts are likely
// to miss, see PartsWorthTesting.
bool PartMeetsBox(const CanvasGeometry& view, const double* xs, const double* ys, int count, const QRectF& box);
// Whether testing a record's parts first pays: its world box (as the record
// states it; the parts' own test decides) is much larger than the device
// box, or misses it, as records the index hands over near the view do.
bool PartsWorthTesting(const CanvasGeometry& view, double minX, double minY, double maxX, double maxY,
                       const QRectF& box);

// Whether a vertex on the pixel of the one before can be left out under
// the painter's pen: it changes no fill, no wide stroke and no thin solid
// outline of a ring, but a thin pen steps its pattern along every segment
// and caps the ends of a line's pieces.
bool DropsRepeatedPixels(const QPainter& painter, bool ring);

// Appends the device vertices of `count` world vertices; with `drop`, one
// that lands on the pixel of the one before is left out, where it would
// only cost the painter an edge.
void AppendDeviceVertices(QPolygon& points, const CanvasGeometry::DeviceMapping& toDevice, const double* xs,
                          const double* ys, int count, bool drop);

// World half-planes that lie wholly outside a device box: a vertex beyond
// one of them lands outside the box, as the mapping is monotonic in each
// axis (each bound is checked through the mapping itself). Lets a ring's
// runs outside the box be reduced before their vertices are converted.
struct WorldOutside {
    bool valid = false;
    bool flipY = false; // y is tested as -y, so that "top" is always s >= top
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    // A bit per half-plane the vertex lies beyond; 0 when it may show.
    int Code(double x, double y) const
    {
        const double s = flipY ? -y : y;
        return (x <= left ? 1 : 0) | (x >= right ? 2 : 0) | (s >= top ? 4 : 0) | (s <= bottom ? 8 : 0);
    }
};
// Not valid (nothing reduced) for a null box and with clipping off.
WorldOutside WorldOutsideOf(const CanvasGeometry::DeviceMapping& toDevice, const QRectF& box);

// AppendDeviceVertices for a ring whose pen the box clips, with each run of
// vertices beyond one half-plane of `outside` reduced to its first and last
// vertex, as ClipRingsToBox does: the edge between them stays beyond it, so
// inside the box the ring winds and draws as before.
void AppendDeviceRing(QPolygon& points, const CanvasGeometry::DeviceMapping& toDevice, const WorldOutside& outside,
                      const double* xs, const double* ys, int count, bool drop);

// For a line of `count` world vertices, the vertices to keep of its tail:
// past its last segment that may meet the box of `outside`, each stretch of
// vertices beyond one half-plane keeps its first and last vertex, as
// AppendDeviceRing does. Returns where the tail starts (every vertex before
// it is kept); `kept` gets the tail's kept vertices in order, the line's
// last two always among them, so that it ends and closes as before.
int ReduceLineTail(const WorldOutside& outside, const double* xs, const double* ys, int count,
                   std::vector<int>& kept);

// Whether DrawRingsClipped clips the rings' outline as well as their fill
// under the painter's pen (a patterned outline goes round the whole rings).
bool ClipsRingOutline(const QPainter& painter);

// A line or ring of n >= 2 vertices that collapsed to one pixel still
// marks it (a cap or a dot): it keeps two vertices.
inline void KeepDegenerate(QPolygon& points, int originalCount)
{
    if (points.size() == 1 && originalCount >= 2)
        points.append(points.constFirst());
}
