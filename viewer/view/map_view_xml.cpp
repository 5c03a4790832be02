// The view's "Map" element of the map work file.
#include "viewer/view/map_view.h"

#include "platform/system/number_text.h"

#include <string>

namespace {

std::string IntText(int value) { return std::to_string(value); }

// Six decimals for the world rectangle, its centre and the pixel ratios; digits beyond them do not
// survive a save and reload.
std::string Fixed6(double value) { return platform::FixedText(value, 6); }

} // namespace

// Appends one "Map" element under parent and fills it from the view's members. ReadMapXml looks
// the values up by these same names, so a name changed here has to change there too.
void CMapView::WriteMapXml(CXml* document, CXmlNode parent)
{
    // Checked before anything is appended, so a failed call leaves the document as it was.
    if (!document || parent.IsNull())
        throw XmlElementMissing("Map");
    CXmlNode map = parent.AppendElement("Map");
    map.AppendTextElement("ViewLeft", IntText(ViewLeft));
    map.AppendTextElement("ViewTop", IntText(ViewTop));
    map.AppendTextElement("ViewRight", IntText(ViewRight));
    map.AppendTextElement("ViewBottom", IntText(ViewBottom));
    map.AppendTextElement("WorldLeft", Fixed6(WorldLeft));
    map.AppendTextElement("WorldTop", Fixed6(WorldTop));
    map.AppendTextElement("WorldRight", Fixed6(WorldRight));
    map.AppendTextElement("WorldBottom", Fixed6(WorldBottom));
    map.AppendTextElement("WorldCenterX", Fixed6(WorldCenterX));
    map.AppendTextElement("WorldCenterY", Fixed6(WorldCenterY));
    // The element name lacks the "l" of the member name. The reader asks for the same spelling,
    // and files already saved carry it, so correcting it on one side would break loading.
    map.AppendTextElement("PixesPerUnitX", Fixed6(PixelsPerUnitX));
    map.AppendTextElement("PixesPerUnitY", Fixed6(PixelsPerUnitY));
    map.AppendTextElement("ProjModel", IntText(ProjModel));
    map.AppendTextElement("EPSG", IntText(EPSG));
    map.AppendTextElement("Proj4", Proj4);
    map.AppendTextElement("ProjName", ProjName);
    map.AppendTextElement("DatumName", DatumName);
    map.AppendTextElement("Radius", platform::FixedText(Radius, 2, 7));
    map.AppendTextElement("Factor", platform::FixedText(Factor, 10, 3));
    map.AppendTextElement("ProjZone", IntText(ProjZone));
    map.AppendTextElement("UpPlus", IntText(UpPlus));
    // Colours are written as prefixed hexadecimal text and read back through LeadingHex, not
    // LeadingInteger.
    map.AppendTextElement("BKGroundColor", platform::HexPrefixedText(BKGroundColor));
    map.AppendTextElement("SelObjLineColor", platform::HexPrefixedText(SelObjLineColor));
    map.AppendTextElement("SelObjBrushColor", platform::HexPrefixedText(SelObjBrushColor));
    // The print settings, compass and scale bar write their own elements inside this one.
    PrintSettings.WriteXml(document, map);
    Compass.WriteXml(document, map);
    ScaleBar.WriteXml(document, map);
}

// Fills the members from the element in the order WriteMapXml wrote them, then the three
// sub-objects, and last hands the rectangles and the centre to the view's setters. Those setters
// run only when all the reading before them has succeeded.
void CMapView::ReadMapXml(CXmlNode map)
{
    if (map.IsNull())
        throw XmlElementMissing("Map");
    // Values are stored as they are read, so that a missing element leaves
    // the ones before it, as the work-file reader expects.
    auto integer = [&](const char* key) { return platform::LeadingInteger(map.RequiredChildText(key)); };
    auto decimal = [&](const char* key) { return platform::LeadingDecimal(map.RequiredChildText(key)); };
    // The three lambdas differ only in how the text becomes a number; all of them fetch it through
    // RequiredChildText.
    auto color = [&](const char* key) { return static_cast<COLORREF>(platform::LeadingHex(map.RequiredChildText(key))); };
    ViewLeft = integer("ViewLeft");
    ViewTop = integer("ViewTop");
    ViewRight = integer("ViewRight");
    ViewBottom = integer("ViewBottom");
    WorldLeft = decimal("WorldLeft");
    WorldTop = decimal("WorldTop");
    WorldRight = decimal("WorldRight");
    WorldBottom = decimal("WorldBottom");
    WorldCenterX = decimal("WorldCenterX");
    WorldCenterY = decimal("WorldCenterY");
    PixelsPerUnitX = decimal("PixesPerUnitX");
    PixelsPerUnitY = decimal("PixesPerUnitY");
    ProjModel = integer("ProjModel");
    EPSG = integer("EPSG");
    Proj4 = map.RequiredChildText("Proj4");
    ProjName = map.RequiredChildText("ProjName");
    DatumName = map.RequiredChildText("DatumName");
    Radius = decimal("Radius");
    Factor = decimal("Factor");
    ProjZone = integer("ProjZone");
    UpPlus = integer("UpPlus");
    BKGroundColor = color("BKGroundColor");
    SelObjLineColor = color("SelObjLineColor");
    SelObjBrushColor = color("SelObjBrushColor");

    // The first of each in the whole document: a file without the Map's own
    // printer gives the view the attribute table's.
    PrintSettings.ReadXml(map.SelectSingleNode("//Printer"));
    // A path starting with // searches from the document root, although it is asked of the map
    // node.
    Compass.ReadXml(map.SelectSingleNode("//Compass"));
    ScaleBar.ReadXml(map.SelectSingleNode("//ScaleBar"));

    // The setters below get copies, so that each receives the value from the file even if a setter
    // called before it changes the World members.
    const double left = WorldLeft;
    const double top = WorldTop;
    const double right = WorldRight;
    const double bottom = WorldBottom;
    const double centerX = WorldCenterX;
    const double centerY = WorldCenterY;
    // The device rectangle goes first, then the world rectangle that is shown in it, then the
    // centre.
    SetDeviceRect(ViewLeft, ViewTop, ViewRight, ViewBottom);
    SetWorldRect(left, top, right, bottom);
    SetWorldCenter(centerX, centerY);
}
