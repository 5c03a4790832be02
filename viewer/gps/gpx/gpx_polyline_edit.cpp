// Editing of the track layer in the map view: parts are objects, their
// points vertices.
#include "viewer/gps/gpx/gpx_polyline.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/point_in_polygon.h"
#include "viewer/canvas/trunc_int.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The band of half-width t around the segment p-q, closed.
bool InSegmentBand(POINT p, POINT q, double t, POINT point)
{
    // The band is built from two offsets perpendicular to the segment, at a + 90 and a + 270
    // degrees. For p = (0, 0), q = (10, 0) and t = 3 the angle a is pi, d1 is (0, -3) and d2 is
    // (0, 3), so the band spans x 0 to 10 and y -3 to 3. If p equals q, atan2(0, 0) is 0 and the
    // band shrinks to a vertical line through the point.
    constexpr double kPi = std::numbers::pi;
    const double a = std::atan2(static_cast<double>(p.y) - q.y, static_cast<double>(p.x) - q.x);
    const POINT d1{TruncToInt(std::cos(a + kPi / 2) * t), TruncToInt(std::sin(a + kPi / 2) * t)};
    const POINT d2{TruncToInt(std::cos(a + 3 * kPi / 2) * t), TruncToInt(std::sin(a + 3 * kPi / 2) * t)};
    // The first corner is repeated as the fifth point to close the ring.
    const POINT band[5] = {{p.x + d1.x, p.y + d1.y}, {q.x + d1.x, q.y + d1.y}, {q.x + d2.x, q.y + d2.y},
                           {p.x + d2.x, p.y + d2.y}, {p.x + d1.x, p.y + d1.y}};
    return PointInPolygon(5, band, point) != 0;
}

// The vertex handle square, right and bottom edges outside.
RECT HandleRect(POINT v, double t)
{
    return RECT{TruncToInt(v.x - t), TruncToInt(v.y - t), TruncToInt(v.x + t), TruncToInt(v.y + t)};
}

bool InRect(const RECT& r, POINT p)
{
    // Left and top belong to the square, right and bottom do not: a handle at x = 100 with t = 4
    // takes x from 96 to 103.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void ClearHit(VertexHitRecord* hit)
{
    // Callers may pass no record. Only the flags are cleared; the coordinates keep their last
    // values.
    if (!hit)
        return;
    hit->previous.flag = 0;
    hit->vertex.flag = 0;
    hit->next.flag = 0;
}

} // namespace

// A point carries two positions: x, y as displayed and lat, lon as stored in the file. They can
// differ when the background is shifted, so every new position comes through here to keep the pair
// in step.
GpxTrackPoint CGpxPolyline::PointAt(CDrawCtrl* view, double x, double y) const
{
    GpxTrackPoint point;
    point.x = x;
    point.y = y;
    GpxFilePosition(view, x, y, &point.lat, &point.lon);
    return point;
}

// Only the coordinates are copied over from PointAt; whatever else the point holds stays, which
// assigning the whole new point would lose. The moved flag tells it from a point still as read.
void CGpxPolyline::MovePoint(CDrawCtrl* view, GpxTrackPoint& point, double x, double y) const
{
    const GpxTrackPoint moved = PointAt(view, x, y);
    point.x = moved.x;
    point.y = moved.y;
    point.lon = moved.lon;
    point.lat = moved.lat;
    point.moved = true;
}

void CGpxPolyline::FitPartBox(TrackPart& part)
{
    if (part.points.empty())
        return;
    const GpxTrackPoint& front = part.points.front();
    // The box starts at the first point, not at zero, which would pull the origin into it. It is
    // rebuilt from scratch, so it can shrink after an edit; a part without points keeps its old
    // box.
    DataBounds box{front.x, front.y, front.x, front.y};
    for (const GpxTrackPoint& point : part.points)
        box.Include(point.x, point.y);
    part.SetBox(box);
}

// Edited parts widen the layer box, so that the layer is not culled where
// they now lie.
void CGpxPolyline::WidenLayerBox(const TrackPart& part)
{
    if (part.points.empty())
        return;
    // All-zero bounds with no data mean that no extent has been set yet. The first part then
    // replaces them; including it instead would stretch the layer box from (0, 0) to the part.
    const bool empty = DataCount == 0 && Parts.size() <= 1 && Bounds.left == 0 && Bounds.right == 0
                       && Bounds.top == 0 && Bounds.bottom == 0;
    if (empty) {
        Bounds = part.Box();
        return;
    }
    // This box only grows. Moving a part away leaves its former area inside, which costs some
    // culling but hides nothing.
    Bounds.Include(part.Box());
}

// The layer box is tested first, then each segment in device pixels. The lowest part index wins
// where parts overlap, and a miss leaves *object unchanged.
int CGpxPolyline::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view)
        return 0;
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    view->DeviceToWorld(point.x - 1, point.y - 1, &wx1, &wy1);
    view->DeviceToWorld(point.x + 1, point.y + 1, &wx2, &wy2);
    // Device y runs down while world y runs up, so the two converted corners are sorted before
    // they are compared with the bounds.
    const double left = std::min(wx1, wx2), right = std::max(wx1, wx2);
    const double bottom = std::min(wy1, wy2), top = std::max(wy1, wy2);
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return 0;
    const double t = PickTolerance();
    for (std::size_t k = 0; k < Parts.size(); ++k) {
        if (Parts[k].points.size() < 2)
            continue;
        const std::vector<POINT> points = DevicePoints(view, Parts[k]);
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (!InSegmentBand(points[i - 1], points[i], t, point))
                continue;
            if (OutputDC) {
                // DrawStyledPolyline takes its colours from the shared Style, so the selection
                // colours are put in for this one call and the layer's own are put back before
                // returning.
                const COLORREF penColor = Style.PenColor;
                const COLORREF backColor = Style.PenBColor;
                Style.PenColor = view->SelObjLineColor;
                Style.PenBColor = view->SelObjBrushColor;
                DrawStyledPolyline(OutputDC, points.data(), static_cast<int>(points.size()));
                Style.PenColor = penColor;
                Style.PenBColor = backColor;
            }
            if (object)
                *object = static_cast<int>(k);
            return 1;
        }
    }
    return 0;
}

// The position is the centre of the part's box, which need not lie on the line: left 10 and right
// 30 give x = 20. It relies on FitPartBox having run after each edit. Either output may be null.
int CGpxPolyline::GetObjectPosition(int object, double* x, double* y)
{
    if (!ValidPart(object))
        return 0;
    const TrackPart& part = Parts[static_cast<std::size_t>(object)];
    if (x)
        *x = (part.left + part.right) / 2;
    if (y)
        *y = (part.top + part.bottom) / 2;
    return 1;
}

int CGpxPolyline::DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object)
{
    if (!view || !dc || !ValidPart(object) || Parts[static_cast<std::size_t>(object)].points.size() < 2)
        return FALSE;
    const COLORREF penColor = Style.PenColor;
    const COLORREF backColor = Style.PenBColor;
    const int width = ScaledPenWidth;
    Style.PenColor = view->SelObjLineColor;
    Style.PenBColor = view->SelObjBrushColor;
    // The pen width is worked out afresh for the current DeviceScale and put back below with the
    // colours, since later drawing shares all three.
    ScaledPenWidth = static_cast<int>(Style.PenWidth * DeviceScale);
    const std::vector<POINT> points = DevicePoints(view, Parts[static_cast<std::size_t>(object)]);
    DrawStyledPolyline(dc, points.data(), static_cast<int>(points.size()));
    Style.PenColor = penColor;
    Style.PenBColor = backColor;
    ScaledPenWidth = width;
    return TRUE;
}

// This paints straight to the window with its own pen, so Style is not touched. The value of
// vertex also selects what is shown: below -8 the line alone, from -8 up a handle on each vertex,
// and a valid index fills that handle too.
int CGpxPolyline::ShowSelection(CDrawCtrl* view, int object, int vertex)
{
    if (!view || !ValidPart(object) || Parts[static_cast<std::size_t>(object)].points.size() < 2)
        return FALSE;
    QPainter* painter = view->GetWindowDC()->Painter();
    if (!painter)
        return FALSE;
    const std::vector<POINT> points = DevicePoints(view, Parts[static_cast<std::size_t>(object)]);
    const double t = PickTolerance();
    painter->save();
    QPen pen(ColorFromRef(view->SelObjLineColor));
    // A Qt pen of width 0 is cosmetic, one pixel wide at any scale, so a product that truncates to
    // 0 is raised to 1.
    pen.setWidth(std::max(1, static_cast<int>(Style.PenWidth * DeviceScale)));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPolygon line(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        line.setPoint(static_cast<int>(i), points[i].x, points[i].y);
        if (vertex >= -8) {
            const RECT r = HandleRect(points[i], t);
            painter->drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    painter->drawPolyline(line);
    // The chosen handle is filled after the line is drawn, so that the line does not cross it.
    if (vertex >= 0 && vertex < static_cast<int>(points.size())) {
        const RECT r = HandleRect(points[static_cast<std::size_t>(vertex)], t);
        painter->setBrush(ColorFromRef(view->SelObjBrushColor));
        painter->drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    painter->restore();
    view->update();
    return TRUE;
}

void CGpxPolyline::MoveObject(CDrawCtrl* view, int object, double dx, double dy)
{
    if (!ValidPart(object))
        return;
    TrackPart& part = Parts[static_cast<std::size_t>(object)];
    // The offset applies to the displayed position, and MovePoint derives lat and lon anew for
    // each point. Adding dx and dy to the stored pair would be wrong where the shift varies from
    // place to place. The boxes are fitted once, after the last point.
    for (GpxTrackPoint& point : part.points) {
        MovePoint(view, point, point.x + dx, point.y + dy);
    }
    FitPartBox(part);
    WidenLayerBox(part);
}

void CGpxPolyline::DeleteObject(int object)
{
    if (!ValidPart(object))
        return;
    // Later parts move down by one, so indices held elsewhere go stale: after part 1 is deleted,
    // the old part 2 is part 1.
    Parts.erase(Parts.begin() + object);
    Recount();
}

int CGpxPolyline::CopyObjectPoints(std::vector<TrackPoint>& points, int object)
{
    if (!ValidPart(object))
        return 0;
    const TrackPart& part = Parts[static_cast<std::size_t>(object)];
    // Earlier contents of the list are replaced. Only display positions are copied;
    // PasteObjectPoints works out lat and lon again.
    points.resize(part.points.size());
    for (std::size_t i = 0; i < part.points.size(); ++i)
        points[i] = TrackPoint{part.points[i].x, part.points[i].y};
    return 1;
}

int CGpxPolyline::PasteObjectPoints(CDrawCtrl* view, const std::vector<TrackPoint>& points)
{
    TrackPart part;
    // The new part joins the last named track, index 2 of three names, or track 0 when there are
    // no names.
    part.track = TrackNames.empty() ? 0 : static_cast<int>(TrackNames.size()) - 1;
    for (const TrackPoint& point : points)
        part.points.push_back(PointAt(view, point.x, point.y));
    FitPartBox(part);
    // Both box steps must come before the push, because std::move hands the points over and leaves
    // nothing here to measure.
    WidenLayerBox(part);
    Parts.push_back(std::move(part));
    Recount();
    return static_cast<int>(Parts.size()) - 1;
}

// Handles are tested in vertex order and the first match wins. On a closed ring the first and last
// vertices coincide, so a click there gives index 0. Pass a negative *vertex in: a miss leaves it
// alone, and the result is read from it.
int CGpxPolyline::HitTestVertex(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit)
{
    if (!view || !ValidPart(object) || !vertex)
        return FALSE;
    const std::vector<POINT> points = DevicePoints(view, Parts[static_cast<std::size_t>(object)]);
    const double t = PickTolerance();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!InRect(HandleRect(points[i], t), point))
            continue;
        if (hit) {
            hit->vertex = VertexDragPoint{1, static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
            // An end vertex has a neighbour on one side only; the other side gets a default
            // record, not a stale one.
            hit->previous = i > 0 ? VertexDragPoint{1, static_cast<double>(points[i - 1].x),
                                                    static_cast<double>(points[i - 1].y)}
                                  : VertexDragPoint{};
            hit->next = i + 1 < points.size() ? VertexDragPoint{1, static_cast<double>(points[i + 1].x),
                                                                static_cast<double>(points[i + 1].y)}
                                              : VertexDragPoint{};
        }
        *vertex = static_cast<int>(i);
        break;
    }
    return *vertex >= 0 ? TRUE : FALSE;
}

int CGpxPolyline::HitTestSegment(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit)
{
    if (!view || !ValidPart(object))
        return FALSE;
    const std::vector<POINT> points = DevicePoints(view, Parts[static_cast<std::size_t>(object)]);
    const double t = PickTolerance();
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!InSegmentBand(points[i - 1], points[i], t, point))
            continue;
        // The index is that of the segment's far end, which is what InsertVertex needs: a hit
        // between vertices 1 and 2 gives 2, and inserting at 2 puts the new point between them.
        if (vertex)
            *vertex = static_cast<int>(i);
        if (hit) {
            hit->previous = VertexDragPoint{1, static_cast<double>(points[i - 1].x), static_cast<double>(points[i - 1].y)};
            // The middle point is the click itself, as no vertex exists there yet; its neighbours
            // are the two ends of the segment.
            hit->vertex = VertexDragPoint{1, static_cast<double>(point.x), static_cast<double>(point.y)};
            hit->next = VertexDragPoint{1, static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
        }
        return TRUE;
    }
    return FALSE;
}

int CGpxPolyline::MoveVertexTo(CDrawCtrl* view, int object, int vertex, POINT point, VertexHitRecord* hit)
{
    if (!view || !ValidPart(object) || vertex < 0)
        return FALSE;
    TrackPart& part = Parts[static_cast<std::size_t>(object)];
    if (vertex >= static_cast<int>(part.points.size()))
        return FALSE;
    double x = 0, y = 0;
    // The target comes in device pixels and is converted to world units, whereas MoveVertexBy
    // takes a world offset directly.
    view->DeviceToWorld(point.x, point.y, &x, &y);
    GpxTrackPoint& target = part.points[static_cast<std::size_t>(vertex)];
    MovePoint(view, target, x, y);
    ClearHit(hit);
    FitPartBox(part);
    WidenLayerBox(part);
    return TRUE;
}

int CGpxPolyline::MoveVertexBy(CDrawCtrl* view, int object, int vertex, double dx, double dy, VertexHitRecord* hit)
{
    if (!ValidPart(object) || vertex < 0)
        return FALSE;
    TrackPart& part = Parts[static_cast<std::size_t>(object)];
    if (vertex >= static_cast<int>(part.points.size()))
        return FALSE;
    GpxTrackPoint& target = part.points[static_cast<std::size_t>(vertex)];
    MovePoint(view, target, target.x + dx, target.y + dy);
    if (hit) {
        // The record gets the new position in world units, while the hit tests fill it with device
        // pixels.
        hit->vertex.x = target.x;
        hit->vertex.y = target.y;
    }
    FitPartBox(part);
    WidenLayerBox(part);
    return TRUE;
}

void CGpxPolyline::InsertVertex(CDrawCtrl* view, POINT point, int object, int vertex)
{
    if (!view || !ValidPart(object) || vertex < 0)
        return;
    TrackPart& part = Parts[static_cast<std::size_t>(object)];
    // An index equal to the point count is allowed here and appends, unlike in the move methods,
    // which need an existing vertex.
    if (vertex > static_cast<int>(part.points.size()))
        return;
    double x = 0, y = 0;
    view->DeviceToWorld(point.x, point.y, &x, &y);
    part.points.insert(part.points.begin() + vertex, PointAt(view, x, y));
    FitPartBox(part);
    WidenLayerBox(part);
    Recount();
}

void CGpxPolyline::DeleteVertex(CDrawCtrl*, int* object, int* vertex, VertexHitRecord* hit)
{
    if (!object || !vertex || *vertex < 0 || !ValidPart(*object))
        return;
    TrackPart& part = Parts[static_cast<std::size_t>(*object)];
    // With two points or fewer, removing one would leave no line, so the whole part goes and
    // *object becomes -9 to tell the caller that its index is gone.
    if (part.points.size() < 3) {
        Parts.erase(Parts.begin() + *object);
        *object = -9;
    } else if (*vertex < static_cast<int>(part.points.size())) {
        part.points.erase(part.points.begin() + *vertex);
        FitPartBox(part);
    }
    ClearHit(hit);
    Recount();
}

void CGpxPolyline::AddLineObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object)
{
    AddPolylineObject(view, {TrackPoint{x1, y1}, TrackPoint{x2, y2}}, object);
}

void CGpxPolyline::AddRectangleObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object)
{
    // Five points make four sides: the first corner is repeated, as a part is drawn as an open
    // line.
    AddPolylineObject(view, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}, object);
}

void CGpxPolyline::AddCircleObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    // The ellipse fills the box between the two corners, and abs lets them be given in any order.
    // Corners (0, 0) and (10, 4) give centre (5, 2) and radii 5 and 2, so the first point is (10,
    // 2).
    const double rx = std::abs(x2 - x1) / 2;
    const double ry = std::abs(y2 - y1) / 2;
    std::vector<TrackPoint> points;
    // Fifty steps of 7.2 degrees make 360; the last computed angle is 352.8. Copying the first
    // point closes the ring exactly, with no rounding gap, for 51 points in all.
    for (int i = 0; i < 50; ++i) {
        const double angle = i * 7.2 * 3.14159265358979 / 180;
        points.push_back(TrackPoint{cx + std::cos(angle) * rx, cy + std::sin(angle) * ry});
    }
    points.push_back(points.front());
    AddPolylineObject(view, points, object);
}

void CGpxPolyline::AddPolylineObject(CDrawCtrl* view, const std::vector<TrackPoint>& points, int* object)
{
    const int created = PasteObjectPoints(view, points);
    if (object)
        *object = created;
    if (view) {
        // The new part shows at once because the layer is drawn directly to the window. The view's
        // output target is shared, so the previous one is put back afterwards.
        DeviceContext* previous = view->GetOutputDC();
        view->SetOutputDC(view->GetWindowDC());
        Draw(view);
        view->SetOutputDC(previous);
    }
}
