/*
 * Draws the polygons of each opened cell file with style objects set up once per draw, and saves
 * and reads the mesh head before the polygon style.
 */
#include "viewer/shape/mesh/shp_polygon_m2.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/style/dialogs/vector_style.h"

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

int CShpPolygonM2::DrawPolygons()
{
    if (!TargetView)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    // World y grows upwards here, so bottom > Bounds.top means the view lies wholly above the
    // file. The comparisons are strict: a file that just touches the view's edge is still
    // searched.
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return 0;
    return DrawPolygonsIn(left, top, right, bottom);
}

void CShpPolygonM2::WriteXml(CXml* document, CXmlNode parent)
{
    WritePolygonStyleXml(WriteMeshHead(document, parent));
}

void CShpPolygonM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    ReadPolygonStyleXml(layer);
}
