/*
 * Gives the sketch figures their shared state and geometry: bounds, vertex editing, the test
 * against a selection rectangle, and the elevation a point or text remembers. The base class
 * answers operations a kind lacks by doing nothing, so callers can go through ShapeBase without
 * asking for the type. Hit tests flip m_selected instead of setting it, so applying the same
 * rectangle twice restores the earlier state. Elevation lookups on a projected map need AttachView
 * first, since the view supplies both the coordinate model and the conversion.
 */
#include "viewer/sketch/sketch_objects.h"

#include "platform/formats/xml.h"
#include "viewer/sketch/sketch_canvas.h"

#include <cmath>

// --- ShapeBase ----------------------------------------------------------------------------

ShapeBase::ShapeBase() = default;

ShapeBase::ShapeBase(int type)
    : m_type(type)
{
}

ShapeBase::~ShapeBase() = default;

void ShapeBase::InsertVertex(int, double, double) {}
void ShapeBase::DeleteVertex(int) {}
void ShapeBase::ToggleSelectInRect(double, double, double, double) {}
void ShapeBase::Reserved() {}
void ShapeBase::ReadShapeRecord(const SHPObject&, double, const std::string&) {}

bool ShapeBase::WriteShapeRecord(SHPHandle, DBFHandle, int, int, int, int)
{
    // True, so that a kind without a record of its own does not count as a failed write.
    return true;
}

void ShapeBase::ReadXml(const CXmlNode&) {}
void ShapeBase::WriteXml(CXml&, CXmlNode) {}
void ShapeBase::ReadGpx(const CXmlNode&, SketchCanvas*) {}
void ShapeBase::WriteGpx(CXml&, CXmlNode, SketchCanvas*) {}

void ShapeBase::AttachView(SketchCanvas* view)
{
    // A null view leaves the coordinate model of the earlier view in place; lookups then skip the
    // conversion, because m_view is tested first.
    m_view = view;
    if (view)
        m_coordinateModel = view->ProjModel;
}

// WorldToLonLat converts in place, but x and y are copies here, so the caller's map position stays
// as it was.
double ShapeBase::LookUpElevation(double x, double y) const
{
    // A projected position taken as degrees would ask the services about a
    // place that does not exist.
    if (m_view && m_coordinateModel == 1 && !m_view->WorldToLonLat(&x, &y))
        return kNoElevation;
    return m_elevation.GetElevation(x, y);
}

namespace {

bool PositionInRect(double x, double y, double x1, double y1, double x2, double y2)
{
    // The edges count as inside. The corners must come ordered: with x1 > x2 or y1 > y2 no
    // position matches.
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

} // namespace

// --- PointRect and TextRect ------------------------------------------------------------------

PointRect::PointRect()
    : ShapeBase(1)
{
}

PointRect::PointRect(double x, double y)
    : ShapeBase(1)
{
    MinX = MaxX = x;
    MinY = MaxY = y;
}

void PointRect::ToggleSelectInRect(double x1, double y1, double x2, double y2)
{
    if (PositionInRect(MinX, MinY, x1, y1, x2, y2))
        m_selected = !m_selected;
}

void PointRect::EnsureElevation()
{
    // An elevation already known, whether read from a file or found earlier, is kept and costs no
    // new lookup.
    if (Elevation != kNoElevation)
        return;
    const double found = LookUpElevation(MinX, MinY);
    // The -9999 of a failed lookup does not pass this test, so Elevation stays unset and the next
    // call asks again.
    if (found > -1)
        Elevation = found;
}

TextRect::TextRect()
    : ShapeBase(7)
{
}

TextRect::TextRect(double x, double y, std::string text)
    : ShapeBase(7)
    , Text(std::move(text))
{
    MinX = MaxX = x;
    MinY = MaxY = y;
}

void TextRect::ToggleSelectInRect(double x1, double y1, double x2, double y2)
{
    if (PositionInRect(MinX, MinY, x1, y1, x2, y2))
        m_selected = !m_selected;
}

void TextRect::EnsureElevation()
{
    if (Elevation != kNoElevation)
        return;
    const double found = LookUpElevation(MinX, MinY);
    if (found > -1)
        Elevation = found;
}

// --- Polylines and polygons --------------------------------------------------------------

VertexShape::VertexShape(int type)
    : ShapeBase(type)
{
}

VertexShape::VertexShape(int type, const double* x, const double* y, int n)
    : ShapeBase(type)
{
    // Must precede the reads of x[0] and y[0]; without points the bounds stay 0.
    if (n < 1)
        return;
    Vertices.reserve(static_cast<std::size_t>(n));
    MinX = MaxX = x[0];
    MinY = MaxY = y[0];
    for (int i = 0; i < n; ++i) {
        Vertices.push_back({x[i], y[i]});
        MinX = std::min(MinX, x[i]);
        MaxX = std::max(MaxX, x[i]);
        MinY = std::min(MinY, y[i]);
        MaxY = std::max(MaxY, y[i]);
    }
}

void VertexShape::InsertVertex(int index, double x, double y)
{
    // The new vertex goes before the one at index, so index == VertexCount() is refused as well:
    // nothing is appended here.
    if (index < 0 || index >= VertexCount())
        return;
    Vertices.insert(Vertices.begin() + index, SketchVertex {x, y});
    MinX = std::min(MinX, x);
    MaxX = std::max(MaxX, x);
    MinY = std::min(MinY, y);
    MaxY = std::max(MaxY, y);
}

void VertexShape::DeleteVertex(int index)
{
    if (index < 0 || index >= VertexCount())
        return;
    Vertices.erase(Vertices.begin() + index);
}

std::vector<QPoint> VertexShape::DevicePoints(const SketchDrawContext& context) const
{
    std::vector<QPoint> points;
    points.reserve(Vertices.size());
    for (const SketchVertex& v : Vertices) {
        int px = 0;
        int py = 0;
        context.view->WorldToDevice(v.x, v.y, &px, &py);
        points.emplace_back(px, py);
    }
    return points;
}

PolyLineRect::PolyLineRect()
    : VertexShape(3)
{
}

PolyLineRect::PolyLineRect(const double* x, const double* y, int n)
    : VertexShape(3, x, y, n)
{
}

void PolyLineRect::ToggleSelectInRect(double x1, double y1, double x2, double y2)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    // Half the sum of the rectangle's width and height. A box from (0, 0) to (4, 2) has its centre
    // at (2, 1) and a tolerance of (4 + 2) / 2 = 3.
    const double tolerance = (std::fabs(x1 - x2) + std::fabs(y1 - y2)) / 2;
    for (std::size_t i = 1; i < Vertices.size(); ++i) {
        const SketchVertex& a = Vertices[i - 1];
        const SketchVertex& b = Vertices[i];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        // Coincident vertices span no line; their distance -1 always hits.
        const double distance = length == 0 ? -1 : std::fabs(dy * (cx - a.x) - dx * (cy - a.y)) / length;
        if (distance < tolerance) {
            // Leaves at the first hit; a second one would flip the flag back.
            m_selected = !m_selected;
            return;
        }
    }
}

PolyGonRect::PolyGonRect()
    : VertexShape(5)
{
}

PolyGonRect::PolyGonRect(const double* x, const double* y, int n)
    : VertexShape(5, x, y, n)
{
}

void PolyGonRect::ToggleSelectInRect(double x1, double y1, double x2, double y2)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const std::size_t n = Vertices.size();
    // Even-odd test of the rectangle's centre, with the flag itself as the parity: each edge
    // crossed to the right flips it, so an odd count changes the selection and an even one
    // restores it. For the square (0, 0) to (4, 4) and centre (1, 2), only the side at x = 4
    // flips.
    for (std::size_t i = 0; i < n; ++i) {
        const SketchVertex& v = Vertices[i];
        const SketchVertex& prev = Vertices[i == 0 ? n - 1 : i - 1];
        // Edges with both ends on the same side of the centre's height are skipped. That drops
        // horizontal edges and a repeated closing vertex, and keeps the divisor below from being
        // 0.
        if ((cy <= v.y) == (cy <= prev.y))
            continue;
        const double crossing = v.x + (cy - v.y) * (prev.x - v.x) / (prev.y - v.y);
        if (cx <= crossing)
            m_selected = !m_selected;
    }
}
