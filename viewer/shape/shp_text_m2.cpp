/*
 * Joins the text layer to the mesh layer: the three mesh drawing methods hand over to the matching
 * label calls, and the label settings are saved to and loaded from XML. WriteXml and ReadXml
 * mirror each other, the mesh head first and then one element per setting, so an element renamed
 * in one must be renamed in the other or its saved value is lost.
 */
#include "viewer/shape/shp_text_m2.h"

#include <QString>

namespace {

constexpr int kFaceNameLimit = 31; // characters a LOGFONT face holds

// Measures and cuts in UTF-16 units rather than bytes, so a UTF-8 name is not shortened too early:
// 31 kanji take 93 bytes but count as 31 and come back unchanged.
std::string CutCharacters(const std::string& text, int limit)
{
    const QString wide = QString::fromStdString(text);
    return wide.size() <= limit ? text : wide.left(limit).toStdString();
}

} // namespace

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
    // Put back before the result is looked at, so a failed Open leaves the mode unchanged too.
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
    const LOGFONT& font = Style.Font;
    AppendXmlText(layer, "lfFaceName", font.lfFaceName);
    AppendXmlInt(layer, "lfHeight", font.lfHeight);
    AppendXmlInt(layer, "lfEscapement", font.lfEscapement);
    AppendXmlInt(layer, "lfWeight", font.lfWeight);
    AppendXmlInt(layer, "lfItalic", font.lfItalic);
    AppendXmlInt(layer, "lfUnderline", font.lfUnderline);
    AppendXmlInt(layer, "lfStrikeOut", font.lfStrikeOut);
    AppendXmlColor(layer, "TextColor", Style.TextColor);
    AppendXmlColor(layer, "BKColor", Style.BKColor);
    AppendXmlInt(layer, "Align", Style.Align);
    AppendXmlInt(layer, "BKMode", Style.BKMode);
    AppendXmlInt(layer, "Shade", Style.Shade);
    AppendXmlInt(layer, "LineSlop", Style.LineSlop);
    AppendXmlInt(layer, "OffsetX", Style.OffsetX);
    AppendXmlInt(layer, "OffsetY", Style.OffsetY);
}

void CShpTextM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    FieldName = ReadXmlText(layer, "FieldName");
    FieldNo = ReadXmlInt(layer, "FieldNo");
    // A reference, so that the assignments below reach Style.Font itself.
    LOGFONT& font = Style.Font;
    font.lfFaceName = CutCharacters(ReadXmlText(layer, "lfFaceName"), kFaceNameLimit);
    font.lfHeight = ReadXmlInt(layer, "lfHeight");
    font.lfEscapement = ReadXmlInt(layer, "lfEscapement");
    font.lfWeight = ReadXmlInt(layer, "lfWeight");
    // The cast keeps the low eight bits only, so 256 in the XML would load as 0.
    font.lfItalic = static_cast<BYTE>(ReadXmlInt(layer, "lfItalic"));
    font.lfUnderline = static_cast<BYTE>(ReadXmlInt(layer, "lfUnderline"));
    font.lfStrikeOut = static_cast<BYTE>(ReadXmlInt(layer, "lfStrikeOut"));
    Style.TextColor = ReadXmlColor(layer, "TextColor");
    Style.BKColor = ReadXmlColor(layer, "BKColor");
    Style.Align = ReadXmlInt(layer, "Align");
    Style.BKMode = ReadXmlInt(layer, "BKMode");
    Style.Shade = static_cast<BYTE>(ReadXmlInt(layer, "Shade"));
    Style.LineSlop = ReadXmlInt(layer, "LineSlop");
    Style.OffsetX = ReadXmlInt(layer, "OffsetX");
    Style.OffsetY = ReadXmlInt(layer, "OffsetY");
}
