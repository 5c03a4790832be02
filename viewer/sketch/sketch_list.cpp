/*
 * Keeps the sketch objects, turns the drawing tools' input into new ones and draws them over the
 * map. A new figure is handed to the list, which owns it from then on, and is drawn at once.
 * Drawing sets up the one context kept with the list for screen or printer, lets the objects draw
 * themselves through it and, on screen, has the view blit its buffer.
 */
#include "viewer/sketch/sketch_list.h"

#include "viewer/canvas/device_context.h"
#include "viewer/sketch/sketch_canvas.h"
#include "viewer/sketch/sketch_objects.h"
#include "viewer/sketch/sketch_request.h"

#include <cmath>

SketchList::SketchList() = default;

SketchList::~SketchList() = default;

// The returned pointer is borrowed: it holds until the list drops the object. A null object
// changes neither the list nor the revision.
ShapeBase* SketchList::Add(std::unique_ptr<ShapeBase> object)
{
    if (!object)
        return nullptr;
    m_objects.push_back(std::move(object));
    m_objects.back()->SetSelected(0);
    ++m_revision;
    return m_objects.back().get();
}

void SketchList::DeleteAll()
{
    if (!m_objects.empty())
        ++m_revision;
    m_objects.clear();
}

// --- Figures of the drawing tools ---------------------------------------------------------

void SketchCirclePoints(double x1, double y1, double x2, double y2, std::vector<double>& xs,
                        std::vector<double>& ys)
{
    // The two points are opposite corners of the box around the ellipse, in any order, since the
    // radii are absolute values. For (0, 0) and (10, 4) the centre is (5, 2), the radii are 5 and
    // 2, and the first point is (10, 2).
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const double rx = std::fabs(x2 - x1) / 2;
    const double ry = std::fabs(y2 - y1) / 2;
    xs.clear();
    ys.clear();
    // 50 steps of 7.2 degrees make the full 360, so the loop ends one step short and the first
    // point is then repeated as the 51st. The copy closes the ring exactly, where a computed sine
    // of 360 degrees could be off by rounding.
    for (int i = 0; i < 50; ++i) {
        // The stored figures were made with this value of pi; keep them alike.
        const double angle = i * 7.2 * 3.14159265358979 / 180;
        xs.push_back(rx * std::cos(angle) + cx);
        ys.push_back(ry * std::sin(angle) + cy);
    }
    xs.push_back(xs.front());
    ys.push_back(ys.front());
}

void SketchRectanglePoints(double x1, double y1, double x2, double y2, std::vector<double>& xs,
                           std::vector<double>& ys)
{
    // The first corner is repeated to close the outline: (0, 0) and (4, 3) give (0, 0), (4, 0),
    // (4, 3), (0, 3), (0, 0).
    xs = {x1, x2, x2, x1, x1};
    ys = {y1, y1, y2, y2, y1};
}

void AddSketchObject(SketchCanvas* view, std::unique_ptr<ShapeBase> object)
{
    if (!view || !object)
        return;
    ShapeBase* added = view->Sketches.Add(std::move(object));
    // PrepareContext tells paper from screen by the view's output device, so the window's is set
    // for this one drawing and the earlier one is put back.
    DeviceContext* previous = view->GetOutputDC();
    view->SetOutputDC(view->GetWindowDC());
    DrawSketchObject(view, added);
    view->SetOutputDC(previous);
}

void AddSketchPoint(SketchCanvas* view, double x, double y)
{
    AddSketchObject(view, std::make_unique<PointRect>(x, y));
}

void AddSketchText(SketchCanvas* view, double x, double y, const std::string& text)
{
    AddSketchObject(view, std::make_unique<TextRect>(x, y, text));
}

namespace {

template <typename Shape>
void AddTrackedShape(SketchCanvas* view, const std::vector<TrackPoint>& points)
{
    if (points.empty())
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const TrackPoint& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    AddSketchObject(view, std::make_unique<Shape>(xs.data(), ys.data(), static_cast<int>(xs.size())));
}

// Returns the base type so that both arms of the conditional expressions below agree; owning
// pointers to the two shapes have no common type.
template <typename Shape>
std::unique_ptr<ShapeBase> BuildShape(const std::vector<double>& xs, const std::vector<double>& ys)
{
    return std::make_unique<Shape>(xs.data(), ys.data(), static_cast<int>(xs.size()));
}

} // namespace

void AddSketchPolyline(SketchCanvas* view, const std::vector<TrackPoint>& points)
{
    AddTrackedShape<PolyLineRect>(view, points);
}

void AddSketchPolygon(SketchCanvas* view, const std::vector<TrackPoint>& points)
{
    AddTrackedShape<PolyGonRect>(view, points);
}

void AddSketchCircle(SketchCanvas* view, double x1, double y1, double x2, double y2)
{
    if (!view)
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    SketchCirclePoints(x1, y1, x2, y2, xs, ys);
    AddSketchObject(view, view->MouseMode == MouseTool::CircleLine ? BuildShape<PolyLineRect>(xs, ys)
                                                                   : BuildShape<PolyGonRect>(xs, ys));
}

void AddSketchRectangle(SketchCanvas* view, double x1, double y1, double x2, double y2)
{
    if (!view)
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    SketchRectanglePoints(x1, y1, x2, y2, xs, ys);
    AddSketchObject(view, view->MouseMode == MouseTool::RectangleLine ? BuildShape<PolyLineRect>(xs, ys)
                                                                      : BuildShape<PolyGonRect>(xs, ys));
}

void AddSketchFigure(SketchCanvas* view, const SketchRequest& figure)
{
    const std::vector<TrackPoint>& points = figure.points;
    // The cases below read points[0] without a test of their own and rely on this check.
    if (!view || points.empty())
        return;
    switch (figure.figure) {
    case SketchFigure::Point:
        AddSketchPoint(view, points[0].x, points[0].y);
        break;
    case SketchFigure::Text:
        AddSketchText(view, points[0].x, points[0].y, figure.text);
        break;
    case SketchFigure::Polyline:
        AddSketchPolyline(view, points);
        break;
    case SketchFigure::Polygon:
        AddSketchPolygon(view, points);
        break;
    case SketchFigure::RectangleLine:
    case SketchFigure::RectanglePolygon:
        // The first two points are opposite corners. With fewer nothing is added, and further ones
        // are ignored.
        if (points.size() >= 2)
            AddSketchRectangle(view, points[0].x, points[0].y, points[1].x, points[1].y);
        break;
    case SketchFigure::CircleLine:
    case SketchFigure::CirclePolygon:
        if (points.size() >= 2)
            AddSketchCircle(view, points[0].x, points[0].y, points[1].x, points[1].y);
        break;
    }
}

// --- Drawing -------------------------------------------------------------------------------

namespace {

// Points the context at the page or the back buffer; true when printing.
bool PrepareContext(SketchCanvas* view)
{
    SketchDrawContext& context = view->Sketches.DrawContext();
    context.view = view;
    context.screenDpi = view->ScreenDpi;
    DeviceContext* current = view->GetOutputDC();
    context.printing = current && current->IsPrinting();
    if (context.printing) {
        context.outputDC = current;
        context.printerDpi = view->PrinterDpi > 0 ? view->PrinterDpi : current->LogicalDpiX();
        // 600 printer dpi against 96 on screen give 6.25. A screen dpi of zero or less gives 1,
        // which avoids dividing by zero.
        context.scaleFactor = context.screenDpi > 0 ? static_cast<double>(context.printerDpi) / context.screenDpi : 1;
    } else {
        context.outputDC = view->GetBackBufferDC();
        context.scaleFactor = 1;
    }
    return context.printing;
}

} // namespace

int DrawSketchObjects(SketchCanvas* view)
{
    if (!view)
        return 1;
    // Held until the return, because the context and the buffers are shared between drawings. The
    // mutex is recursive, so a caller on the same thread may already hold it.
    const auto lock = view->LockDrawing();
    const bool printing = PrepareContext(view);
    // Objects are drawn in list order, so later ones cover earlier ones.
    for (const auto& object : view->Sketches.Objects())
        object->Draw(view->Sketches.DrawContext());
    if (!printing)
        view->BlitBuffer();
    return 1;
}

int DrawSketchObject(SketchCanvas* view, ShapeBase* object)
{
    if (!view || !object)
        return 1;
    const auto lock = view->LockDrawing();
    // The one object goes on top of what the buffer already holds, so adding a figure does not
    // redraw the others.
    const bool printing = PrepareContext(view);
    object->Draw(view->Sketches.DrawContext());
    if (!printing)
        view->BlitBuffer();
    return 1;
}
