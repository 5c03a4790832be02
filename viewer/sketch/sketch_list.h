#pragma once
// The map view's list of sketch objects (sketch_objects.h), in the order
// they were made or read, and the operations of the view on it: adding a
// figure of a drawing tool (and drawing it at once), building rectangles and
// circles from a dragged box, drawing the whole list, and deleting it.
//
// Objects only ever leave the list all together. Reading a file appends to
// the list; opening another map leaves it alone. For the user-interface
// thread; drawing is serialised with the view's own drawing.

#include "viewer/sketch/sketch_draw_context.h"

#include <memory>
#include <string>
#include <vector>

class SketchCanvas;
class ShapeBase;
struct SketchRequest;
struct TrackPoint;

class SketchList {
public:
    SketchList();
    ~SketchList();
    SketchList(const SketchList&) = delete;
    SketchList& operator=(const SketchList&) = delete;

    int ObjectCount() const { return static_cast<int>(m_objects.size()); }
    ShapeBase* At(int index) const { return m_objects.at(static_cast<std::size_t>(index)).get(); }
    const std::vector<std::unique_ptr<ShapeBase>>& Objects() const { return m_objects; }

    // Appends the object deselected; returns it.
    ShapeBase* Add(std::unique_ptr<ShapeBase> object);
    void DeleteAll();
    // Grows with every object added and every emptying of a filled list, so
    // that a holder can tell whether the list changed since it looked.
    unsigned Revision() const { return m_revision; }

    SketchDrawContext& DrawContext() { return m_context; }

private:
    std::vector<std::unique_ptr<ShapeBase>> m_objects;
    SketchDrawContext m_context;
    unsigned m_revision = 0;
};

// The figures of the view's drawing tools, in map coordinates. Each adds its
// object to the view's list and draws it on the window at once (into the
// back buffer, which is then shown).
void AddSketchPoint(SketchCanvas* view, double x, double y);
void AddSketchText(SketchCanvas* view, double x, double y, const std::string& text);
// The two-point line and the polyline tool; nothing for an empty list.
void AddSketchPolyline(SketchCanvas* view, const std::vector<TrackPoint>& points);
// The polygon tool's points, the closing vertex included.
void AddSketchPolygon(SketchCanvas* view, const std::vector<TrackPoint>& points);
// The box from the press to the release point. The circle is the inscribed
// ellipse as 51 points (the last repeats the first); the rectangle is 5
// points. A polyline for MouseMode 12 (circle) or 11 (rectangle), else a
// polygon.
void AddSketchCircle(SketchCanvas* view, double x1, double y1, double x2, double y2);
void AddSketchRectangle(SketchCanvas* view, double x1, double y1, double x2, double y2);
// The figure of a drawing tool, by its kind (sketch_request.h).
void AddSketchFigure(SketchCanvas* view, const SketchRequest& figure);
// Adds and draws an object built elsewhere.
void AddSketchObject(SketchCanvas* view, std::unique_ptr<ShapeBase> object);

// The 51 points of the circle inscribed in the box, the rectangle's 5.
void SketchCirclePoints(double x1, double y1, double x2, double y2, std::vector<double>& xs,
                        std::vector<double>& ys);
void SketchRectanglePoints(double x1, double y1, double x2, double y2, std::vector<double>& xs,
                           std::vector<double>& ys);

// Draw every object (or one) on the view's current output DC: on a printer
// straight onto the page, scaled by printer dpi / screen dpi; otherwise into
// the back buffer, which is then copied to the current DC. Both return 1.
int DrawSketchObjects(SketchCanvas* view);
int DrawSketchObject(SketchCanvas* view, ShapeBase* object);
