#include "viewer/shape/mesh/shp_text_m2.h"

CShpTextM2::CShpTextM2(int meshLevel)
    : ShpMeshLayer<CShpText>(meshLevel)
{
    Name = "Shape Text M2";
    Index = 109;
    LayerKind = 109;
    LegendImage = 0;
}

BOOL CShpTextM2::OpenCell(const std::string& path)
{
    // The text layer's Open switches to the "zqfont" fonts of a cell that
    // has the field, and would then ask for the field in every cell without
    // it; this layer labels with the layer font whatever the cells hold.
    const int mode = IndividualFont;
    const BOOL opened = Open(path);
    IndividualFont = mode;
    return opened;
}

void CShpTextM2::BeginMeshDraw()
{
    BeginLabelDraw();
}

void CShpTextM2::EndMeshDraw()
{
    EndLabelDraw();
}

void CShpTextM2::DrawMeshCell()
{
    DrawMeshLabels();
}

void CShpTextM2::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = WriteMeshHead(document, parent);
    AppendXmlText(layer, "FieldName", FieldName);
    AppendXmlInt(layer, "FieldNo", FieldNo);
    WriteLabelFontXml(layer, false);
}

void CShpTextM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    FieldName = ReadXmlText(layer, "FieldName");
    FieldNo = ReadXmlInt(layer, "FieldNo");
    ReadLabelFontXml(layer, false);
}
