/*
 * Draws lines cell file by cell file and stores their style. The pens made in the begin step serve
 * every cell and are deleted in the end step, which the base class's Draw runs after the walk.
 * Reading asks for the keys that writing produces, so a key changed in one must change in the
 * other.
 */
#include "viewer/shape/mesh/shp_polyline_m2.h"

CShpPolylineM2::CShpPolylineM2(int meshLevel)
    : ShpMeshLayer<CShpPolyline>(meshLevel)
{
    Name = "Shape Polyline M2";
    Index = 107;
    LayerKind = 107;
}

void CShpPolylineM2::BeginMeshDraw()
{
    CreateStylePens();
}

void CShpPolylineM2::EndMeshDraw()
{
    DeleteStylePens();
}

void CShpPolylineM2::DrawMeshCell()
{
    RunStylePass();
}

void CShpPolylineM2::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = WriteMeshHead(document, parent);
    AppendXmlInt(layer, "StyleID", Style.StyleID);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlInt(layer, "PenBWidth", Style.PenBWidth);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    // Takes its value from StyleID, not from Style.Brush, so a saved layer carries the same number
    // under both keys.
    AppendXmlInt(layer, "BrushStyle", Style.StyleID);
    AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
    AppendXmlColor(layer, "BrushBKColor", Style.BrushBKColor);
    AppendXmlInt(layer, "BrushBKMode", Style.BrushBKMode);
}

void CShpPolylineM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    Style.StyleID = ReadXmlInt(layer, "StyleID");
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBWidth = ReadXmlInt(layer, "PenBWidth", 0, kMaxXmlDrawSize);
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    // Must stay after the "StyleID" read: an element with StyleID 0 and BrushStyle 9 leaves the
    // layer with 9.
    Style.StyleID = ReadXmlInt(layer, "BrushStyle");
    Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
    Style.BrushBKColor = ReadXmlColor(layer, "BrushBKColor");
    Style.BrushBKMode = ReadXmlInt(layer, "BrushBKMode");
}
