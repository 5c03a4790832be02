// Mouse tracking of CDrawCtrl: the rubber bands and previews while the mouse
// moves, the change of the view on release, the track of clicked vertices
// with its measures, and the selection rectangle.
#include "viewer/canvas/draw_ctrl.h"

#include "viewer/canvas/geodesy.h"

#include <QPainter>

#include <cstdlib>

namespace {

bool IsOneOf(MouseTool mode, std::initializer_list<MouseTool> tools)
{
    for (MouseTool tool : tools)
        if (mode == tool)
            return true;
    return false;
}

} // namespace

QPen CDrawCtrl::TrackPen() const
{
    return QPen(ColorFromRef(UserDrawObjColor), UserDrawLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Both coordinates start at 0, so the point is defined even if the conversion writes nothing.
QPoint CDrawCtrl::DevicePoint(double x, double y) const
{
    int px = 0;
    int py = 0;
    WorldToDevice(x, y, &px, &py);
    return QPoint(px, py);
}

// Drawing the same figure a second time removes it, which is how a band is moved: once at the old
// place, once at the new. Erasing therefore needs the same points, colour and line width as the
// drawing did.
void CDrawCtrl::DrawInverted(Figure::Shape shape, POINT from, POINT to)
{
    if (!m_outputDC)
        return;
    const Figure figure {shape, QPoint(from.x, from.y), QPoint(to.x, to.y), ColorFromRef(UserDrawObjColor).rgb(),
                         UserDrawLineWidth};
    if (OutputIsWindow()) {
        m_surface.ToggleInverted(figure);
        WindowChanged();
    } else if (QPainter* painter = m_outputDC->Painter()) {
        WindowSurface::PaintInverted(*painter, figure);
    }
}

// Draws the band for one position of the dragged vertex: a line from each neighbour that is
// present and a square handle. An end vertex of an open line has one neighbour and so gets one
// line. The neighbours must not change between drawing and erasing.
void CDrawCtrl::DrawVertexDragBand(POINT at)
{
    if (VertexPrev.flag == 1)
        DrawInverted(Figure::Shape::Line, POINT {TruncToInt(VertexPrev.x), TruncToInt(VertexPrev.y)}, at);
    if (VertexNext.flag == 1)
        DrawInverted(Figure::Shape::Line, POINT {TruncToInt(VertexNext.x), TruncToInt(VertexNext.y)}, at);
    // With a ScreenFactor of 1.5 the handle reaches 6 pixels to each side of the vertex.
    const int s = TruncToInt(4 * ScreenFactor);
    DrawInverted(Figure::Shape::Rectangle, POINT {at.x - s, at.y - s}, POINT {at.x + s, at.y + s});
}

void CDrawCtrl::AddTrackPoint(UINT flags, int x, int y)
{
    // The comparison is exact, so a click with Shift or Control held adds nothing.
    if (flags != MouseLeftButton)
        return;
    // Both points start at the click, so the first band that TrackMouseMove takes away has no
    // extent.
    PressPoint = LastPoint = POINT {x, y};
    if (IsOneOf(MouseMode, {MouseTool::Polyline, MouseTool::Polygon})) {
        Tracking = 1;
        // A degenerate view gives no usable world position, so the click adds no vertex, though
        // tracking is already on.
        if (IsDegenerate())
            return;
        TrackPoint point;
        DeviceToWorld(x, y, &point.x, &point.y);
        TrackPoints.push_back(point);
    }
}

// LastPoint records where the band on screen ends. It moves on only when a band was really drawn
// there; otherwise the next move would try to erase a band at a place that has none and leave the
// real one standing.
void CDrawCtrl::TrackMouseMove(UINT flags, int x, int y)
{
    const POINT now {x, y};
    if (MouseMode == MouseTool::Select) {
        // With Control alone held the band stays put, and as LastPoint stays too, the next
        // ordinary move still erases it at the right place.
        if (VertexEditOn && VertexDragged.flag == 1 && flags != MouseControlKey) {
            DrawVertexDragBand(LastPoint);
            DrawVertexDragBand(now);
            LastPoint = now;
        }
        return;
    }
    if (MouseMode == MouseTool::MovieRunning)
        return;

    // The range tools need the left button held, whereas the tracked figures below follow the
    // mouse with or without a button.
    if (IsOneOf(MouseMode, {MouseTool::RangeDisplay, MouseTool::RangeSelect}) && flags == MouseLeftButton) {
        DrawInverted(Figure::Shape::Rectangle, PressPoint, LastPoint);
        DrawInverted(Figure::Shape::Rectangle, PressPoint, now);
        LastPoint = now;
    }

    if (Tracking) {
        bool drawn = true;
        switch (MouseMode) {
        case MouseTool::TwoPointLine:
        case MouseTool::Polyline:
        case MouseTool::Polygon:
            // For the polyline tools the press point is the last clicked vertex.
            DrawInverted(Figure::Shape::Line, PressPoint, LastPoint);
            DrawInverted(Figure::Shape::Line, PressPoint, now);
            break;
        case MouseTool::RectangleLine:
        case MouseTool::RectanglePolygon:
            DrawInverted(Figure::Shape::Rectangle, PressPoint, LastPoint);
            DrawInverted(Figure::Shape::Rectangle, PressPoint, now);
            break;
        case MouseTool::CircleLine:
        case MouseTool::CirclePolygon:
            DrawInverted(Figure::Shape::Ellipse, PressPoint, LastPoint);
            DrawInverted(Figure::Shape::Ellipse, PressPoint, now);
            break;
        default:
            drawn = false;
            break;
        }
        if (drawn)
            LastPoint = now;
    }

    if (flags != MouseLeftButton)
        return;
    // A press at 100, 80 and a move to 130, 60 give an offset of 30, -20. It is set even when
    // there is no buffer to preview.
    DragOffset = POINT {x - PressPoint.x, y - PressPoint.y};
    // ShowPreview relies on both being present.
    if (!m_outputDC || !HasBackBuffer())
        return;
    if (MouseMode == MouseTool::Pan && (DragOffset.x != 0 || DragOffset.y != 0)) {
        ShowPreview(false, DragOffset.x, DragOffset.y);
    } else if (MouseMode == MouseTool::ZoomDrag) {
        // The vertical movement alone drives the zoom: with a ViewAspect of 1.5, 20 pixels down
        // give 30, 20 and 20 pixels up give -30, -20. The sideways movement of the mouse is
        // ignored.
        DragOffset.x = TruncToInt(DragOffset.y * ViewAspect);
        if (DragOffset.x != 0 || DragOffset.y != 0)
            StretchPreview(DragOffset.x, DragOffset.y);
    }
}

// Turns the finished drag or click into a change of the view. It calls neither Invalidate nor
// BlitBuffer itself.
void CDrawCtrl::FinishMouseTrack(UINT, int x, int y)
{
    if (MouseMode == MouseTool::Select || MouseMode == MouseTool::MovieRunning)
        return;
    // Worked out again from the release point, which may differ from that of the last move.
    DragOffset = POINT {x - PressPoint.x, y - PressPoint.y};
    const int dx = DragOffset.x;
    const int dy = DragOffset.y;
    switch (MouseMode) {
    case MouseTool::Pan:
        PanByPixels(dx, dy);
        break;
    case MouseTool::ZoomDrag:
        ZoomDragByPixels(dx, dy);
        break;
    // This tool and the two zoom clicks below act on the press point, so a slip of the mouse
    // before the release does not shift them.
    case MouseTool::ImageNativeScale:
        ShowNativeScaleAt(PressPoint.x, PressPoint.y);
        break;
    case MouseTool::ZoomIn:
        ZoomInAt(PressPoint.x, PressPoint.y);
        break;
    case MouseTool::ZoomOut:
        ZoomOutAt(PressPoint.x, PressPoint.y);
        break;
    // One long side is enough: 3 by 6 pixels zooms, 5 by 5 does not.
    case MouseTool::RangeDisplay:
        // A box of 5 pixels or less is taken for a click.
        if (std::abs(dx) > 5 || std::abs(dy) > 5)
            ZoomToBoxWidth(PressPoint.x, PressPoint.y, x, y);
        break;
    default:
        break;
    }
    // The two modes that return early above never set an offset in TrackMouseMove either, so they
    // have none to clear.
    DragOffset = POINT {0, 0};
}

// For the polyline tools this is the vertex clicked last, not the first one of the track.
void CDrawCtrl::GetTrackStartWorld(double* x, double* y) const
{
    DeviceToWorld(PressPoint.x, PressPoint.y, x, y);
}

void CDrawCtrl::GetTrackEndWorld(double* x, double* y) const
{
    DeviceToWorld(LastPoint.x, LastPoint.y, x, y);
}

void CDrawCtrl::DrawTrackPolyline()
{
    if (TrackPoints.size() < 2 || !m_outputDC)
        return;
    QPainter* painter = m_outputDC->Painter();
    if (!painter)
        return;
    QPolygon polyline;
    // The vertices are kept in world coordinates and converted on each call, so the track follows
    // a changed view.
    for (const TrackPoint& point : TrackPoints)
        polyline << DevicePoint(point.x, point.y);
    painter->save();
    painter->setPen(TrackPen());
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(polyline);
    painter->restore();
    // Drawing through the painter does not by itself schedule a paint of the window.
    if (OutputIsWindow())
        WindowChanged();
}

// Takes at least three points; drawPolygon adds the side back to the first one.
void CDrawCtrl::DrawTrackPolygon()
{
    if (TrackPoints.size() < 3 || !m_outputDC)
        return;
    QPainter* painter = m_outputDC->Painter();
    if (!painter)
        return;
    QPolygon polygon;
    for (const TrackPoint& point : TrackPoints)
        polygon << DevicePoint(point.x, point.y);
    painter->save();
    painter->setPen(TrackPen());
    painter->setBrush(QBrush(Qt::red, Qt::DiagCrossPattern));
    // The map stays visible between the lines of the hatch.
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->drawPolygon(polygon);
    painter->restore();
    if (OutputIsWindow())
        WindowChanged();
}

// Puts the track back after the view has changed. It erases no band, and the polygon tool gets an
// open line here as well.
void CDrawCtrl::RedrawTrack()
{
    if (!Tracking || TrackPoints.empty())
        return;
    if (TrackPoints.size() >= 2)
        DrawTrackPolyline();
    const QPoint last = DevicePoint(TrackPoints.back().x, TrackPoints.back().y);
    // The device positions belonged to the old view. Both are set to where the last vertex lies
    // now, so the next band starts there with no extent.
    PressPoint = LastPoint = POINT {last.x(), last.y()};
}

std::vector<LonLat> CDrawCtrl::TrackLonLat() const
{
    std::vector<LonLat> points;
    points.reserve(TrackPoints.size());
    for (const TrackPoint& track : TrackPoints) {
        // Starts out as world x and y, which WorldToLonLat then converts in place.
        LonLat point {track.x, track.y};
        WorldToLonLat(&point.lon, &point.lat);
        points.push_back(point);
    }
    return points;
}

// Adds to the total but overwrites the last length: sides of 100 and 50 raise the total by 150 and
// leave 50 as the last. With fewer than two points the last length becomes 0.
void CDrawCtrl::MeasureTrack(const std::vector<LonLat>& points, double* total, double* last) const
{
    double d = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Latitude comes first in this call, while LonLat is filled with longitude first.
        HubenyDistance(points[i - 1].lat, points[i - 1].lon, points[i].lat, points[i].lon, Radius, Factor, &d);
        *total += d;
    }
    *last = d;
}

void CDrawCtrl::MeasureTrackLength(double* total, double* last, double* azimuth) const
{
    if (TrackPoints.size() < 2)
        return;
    const std::vector<LonLat> points = TrackLonLat();
    MeasureTrack(points, total, last);
    const LonLat& from = points[points.size() - 2];
    const LonLat& to = points.back();
    // Degree differences taken as a plane tilt the angle by the shrinking of
    // the parallels, some six degrees in Japan; only a map without a system
    // has nothing better than its plane.
    if (ProjModel >= 1) {
        *azimuth = GeodesicAzimuth(from, to, Radius, Factor);
    } else {
        // The plane azimuth needs north as positive. Where y grows downwards, going from y 10 to y
        // 30 is a move south, so the difference is turned round to -20.
        const double north = UpPlus == 1 ? to.lat - from.lat : from.lat - to.lat;
        *azimuth = PlaneAzimuth(to.lon - from.lon, north);
    }
}

void CDrawCtrl::MeasureTrackArea(double* perimeter, double* last, double* area) const
{
    if (TrackPoints.size() < 2)
        return;
    const std::vector<LonLat> points = TrackLonLat();
    // Two points enclose nothing: the open length serves as the perimeter and the area is left
    // unwritten, so the caller needs a value in it beforehand.
    if (points.size() < 3) {
        MeasureTrack(points, perimeter, last);
        return;
    }
    // The perimeter comes from the closed ring below; of the open track only
    // its last side is shown.
    const LonLat& from = points[points.size() - 2];
    const LonLat& to = points.back();
    // The last side and the ring below come from different formulas, so they need not agree to the
    // last digit.
    HubenyDistance(from.lat, from.lon, to.lat, to.lon, Radius, Factor, last);
    // Measured on the ellipsoid itself: projecting each point into the UTM
    // zone of its own longitude mixes zones wherever a polygon crosses a zone
    // boundary, and several run through Japan. The ring is closed, so its
    // perimeter holds the side back to the first point.
    double ring = 0.0;
    *area = GeodesicPolygonArea(points, Radius, Factor, &ring);
    *perimeter += ring;
}

// Takes the press point as one corner and x, y as the other, so it must run before another press
// moves PressPoint. The drag may go in any direction. A degenerate view keeps the previous
// rectangle.
void CDrawCtrl::SetSelectionRect(int x, int y)
{
    if (IsDegenerate())
        return;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    DeviceToWorld(PressPoint.x, PressPoint.y, &x1, &y1);
    DeviceToWorld(x, y, &x2, &y2);
    SelectLeft = std::min(x1, x2);
    SelectRight = std::max(x1, x2);
    // The top is the upper side on the map: for y values of 10 and 40 it is 40 when y grows
    // upwards, else 10.
    if (UpPlus == 1) {
        SelectTop = std::max(y1, y2);
        SelectBottom = std::min(y1, y2);
    } else {
        SelectTop = std::min(y1, y2);
        SelectBottom = std::max(y1, y2);
    }
}

// The four values are written even when the result is FALSE.
BOOL CDrawCtrl::GetSelectionRect(double* left, double* top, double* right, double* bottom) const
{
    *left = SelectLeft;
    *top = SelectTop;
    *right = SelectRight;
    *bottom = SelectBottom;
    // A rectangle without width or height counts as none, which covers the initial zeros and a
    // drag along a single axis.
    return SelectLeft != SelectRight && SelectTop != SelectBottom;
}

void CDrawCtrl::DrawSelectionRect()
{
    if (!m_outputDC)
        return;
    QPainter* painter = m_outputDC->Painter();
    if (!painter)
        return;
    const QPoint a = DevicePoint(SelectLeft, SelectTop);
    const QPoint b = DevicePoint(SelectRight, SelectBottom);
    // The corners run round the rectangle; in another order the sides would cross. Two of them are
    // mixed from device coordinates, which keeps the sides parallel to the screen.
    const QPoint corners[4] = {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())};
    painter->save();
    painter->setPen(QPen(Qt::red, 2));
    painter->setBrush(QBrush(Qt::red, Qt::DiagCrossPattern));
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->drawPolygon(corners, 4);
    painter->restore();
    if (OutputIsWindow())
        WindowChanged();
}
