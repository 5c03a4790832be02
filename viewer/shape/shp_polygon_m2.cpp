/*
 * Draws polygons held in mesh cells: the mesh methods hand over to the polygon pass, and
 * DrawPolygons paints the records of the cell at hand. It selects no pen or brush, so
 * BeginMeshDraw must come before the cells and EndMeshDraw after them, with one style for the
 * whole run.
 */
#include "viewer/shape/shp_polygon_m2.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/style/vector_style.h"

#include <QPainter>

#include <cstdlib>

CShpPolygonM2::CShpPolygonM2(int meshLevel)
    : ShpMeshLayer<CShpPolygon>(meshLevel)
{
    Name = "Shape Polygon M2";
    Index = 108;
    LayerKind = 108;
}

void CShpPolygonM2::BeginMeshDraw()
{
    BeginPolygonDraw();
}

void CShpPolygonM2::EndMeshDraw()
{
    EndPolygonDraw();
}

void CShpPolygonM2::DrawMeshCell()
{
    DrawPolygons();
}

// Replaces the base version so that a cell outside the view is left before its records are
// queried; 0 means no view or no overlap, 1 all other cases.
int CShpPolygonM2::DrawPolygons()
{
    if (!TargetView)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    // The comparisons are strict, so a cell that only touches the view is still drawn:
    // Bounds.right 10 against a left of 10 passes.
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return 0;
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (!painter || !ShpHandle)
        return 1;
    for (const int id : QueryShapeIds(left, bottom, right, top)) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), id));
        if (!shape)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        TargetView->WorldToDevice(shape->dfXMin, shape->dfYMin, &x1, &y1);
        TargetView->WorldToDevice(shape->dfXMax, shape->dfYMax, &x2, &y2);
        // Either side below the minimum drops the record, the same rule as in DrawPolygonRecords.
        if (std::llabs(static_cast<long long>(x2) - x1) < MinObjectSize
            || std::llabs(static_cast<long long>(y2) - y1) < MinObjectSize)
            continue;
        DrawShape(painter, shape.get());
    }
    return 1;
}

void CShpPolygonM2::WriteXml(CXml* document, CXmlNode parent)
{
    // The head is the mesh layer's own; the style keys after it have the names the plain polygon
    // layer uses.
    CXmlNode layer = WriteMeshHead(document, parent);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    AppendXmlInt(layer, "BrushStyle", Style.StyleID);
    AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
    AppendXmlColor(layer, "BrushBKColor", Style.BrushBKColor);
    AppendXmlInt(layer, "BrushBKMode", Style.BrushBKMode);
}

void CShpPolygonM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth");
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    Style.StyleID = ReadXmlInt(layer, "BrushStyle");
    Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
    Style.BrushBKColor = ReadXmlColor(layer, "BrushBKColor");
    Style.BrushBKMode = ReadXmlInt(layer, "BrushBKMode");
    // The brush is not saved as such and is set from the StyleID just read.
    ApplyFillStyle(Style);
}
