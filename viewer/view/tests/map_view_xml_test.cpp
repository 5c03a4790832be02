/*
 * Checks that a view's map settings survive the trip to XML text and back. SetUpMap fills a view,
 * MapText turns it into a document, and the tests parse that text again, then either look at its
 * elements or hand the Map node to ReadMapXml on a new view. Two of the tests first edit the text
 * with regular expressions, to see what reading does when Printer or EPSG is absent.
 */
#include "viewer/view/map_view.h"

#include "platform/formats/xml.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// A view showing the Kanto plain in JGD2011 plane rectangular zone IX.
void SetUpMap(CMapView& view)
{
    view.UpPlus = 1;
    view.SetDeviceRect(0, 0, 640, 480);
    // The middle of this rectangle is (-7999.9375, -34000.625), so the SetWorldCenter call below
    // shifts it slightly while its size stays. The left edge goes from -40000.125 to -40000.1875,
    // which is the value the first test expects in the file.
    view.SetWorldRect(-40000.125, -10000.5, 24000.25, -58000.75);
    view.SetWorldCenter(-8000.0, -34000.0);
    view.PixelsPerUnitX = 0.01;
    view.PixelsPerUnitY = 0.01;
    view.ProjModel = 1;
    view.EPSG = 6677;
    view.Proj4 = "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs";
    view.ProjName = "JGD2011 / 平面直角座標系 第IX系";
    view.DatumName = "JGD2011";
    view.Radius = 6378137.0;
    view.Factor = 298.257222101;
    view.ProjZone = 9;
    view.BKGroundColor = 0;
    view.SelObjLineColor = 0x2068FF;
    view.SelObjBrushColor = 0xFFFF68;
    view.PrintSettings.DeviceName = "地図プリンタ";
    view.PrintSettings.PaperSize = 8;
}

std::string MapText(CMapView& view)
{
    CXml document;
    CXmlNode root = document.CreateRoot("ChartwiseWorkFile");
    view.WriteMapXml(&document, root);
    return document.ToText();
}

TEST(MapElement, ValuesAreWrittenInTheirFileForms)
{
    CMapView written;
    SetUpMap(written);
    CXml document;
    ASSERT_TRUE(document.LoadText(MapText(written)));
    const CXmlNode map = document.SelectSingleNode("/ChartwiseWorkFile/Map");
    static const struct {
        const char* element;
        const char* text;
    } cases[] = {
        {"ViewRight", "640"},
        {"WorldLeft", "-40000.187500"},
        {"WorldCenterY", "-34000.000000"},
        {"PixesPerUnitX", "0.010000"},
        {"Radius", "6378137.00"},
        {"Factor", "298.2572221010"},
        {"ProjZone", "9"},
        {"BKGroundColor", "0"},
        {"SelObjLineColor", "0x2068ff"},
        {"ProjName", "JGD2011 / 平面直角座標系 第IX系"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.ChildText(c.element), c.text) << c.element;
    std::vector<std::string> order;
    for (const CXmlNode& child : map.Children())
        order.push_back(child.Name());
    // A wrong count has to stop the test here, because the fixed index and end() - 3 below rely on
    // 27 entries. Index 23 is the last one before the closing three at 24 to 26.
    ASSERT_EQ(order.size(), 27u);
    EXPECT_EQ(order.front(), "ViewLeft");
    EXPECT_EQ(order[23], "SelObjBrushColor");
    EXPECT_EQ((std::vector<std::string>(order.end() - 3, order.end())),
              (std::vector<std::string> {"Printer", "Compass", "ScaleBar"}));

    CMapView fresh;
    ASSERT_TRUE(document.LoadText(MapText(fresh)));
    const CXmlNode untouched = document.SelectSingleNode("//Map");
    for (const char* element : {"ProjModel", "EPSG", "ProjZone"})
        EXPECT_EQ(untouched.ChildText(element), "-1") << "a view that never got a coordinate system: " << element;
}

TEST(MapElement, ReadBackGivesTheSameGeometryAndSystem)
{
    CMapView written;
    SetUpMap(written);
    CXml document;
    ASSERT_TRUE(document.LoadText(MapText(written)));
    CMapView read;
    read.ReadMapXml(document.SelectSingleNode("//Map"));

    int l = 0, t = 0, r = 0, b = 0;
    read.GetDeviceRect(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int> {l, t, r, b}), (std::vector<int> {0, 0, 640, 480}));
    // World coordinates are written with six decimals, so a value read back may be off by rounding
    // in the last one. Radius can be compared exactly further down, since 6378137.00 loses
    // nothing.
    EXPECT_NEAR(read.WorldLeft, written.WorldLeft, 1e-6);
    EXPECT_NEAR(read.WorldTop, written.WorldTop, 1e-6);
    EXPECT_NEAR(read.WorldRight, written.WorldRight, 1e-6);
    EXPECT_NEAR(read.WorldBottom, written.WorldBottom, 1e-6);
    EXPECT_NEAR(read.WorldCenterX, -8000.0, 1e-6);
    EXPECT_NEAR(read.WorldCenterY, -34000.0, 1e-6);
    EXPECT_EQ(read.ProjModel, 1);
    EXPECT_EQ(read.EPSG, 6677);
    EXPECT_EQ(read.Proj4, written.Proj4);
    EXPECT_EQ(read.ProjName, written.ProjName);
    EXPECT_EQ(read.DatumName, "JGD2011");
    EXPECT_DOUBLE_EQ(read.Radius, 6378137.0);
    EXPECT_NEAR(read.Factor, 298.257222101, 1e-10);
    EXPECT_EQ(read.ProjZone, 9);
    EXPECT_EQ(read.UpPlus, 1);
    EXPECT_EQ(read.BKGroundColor, 0u);
    // This colour stands in the text as 0x2068ff, while BKGroundColor is a bare 0, so reading has
    // to accept both forms.
    EXPECT_EQ(read.SelObjLineColor, 0x2068FFu);
    EXPECT_EQ(read.SelObjBrushColor, 0xFFFF68u);
    EXPECT_EQ(read.PrintSettings.DeviceName, "地図プリンタ");
    EXPECT_EQ(read.PrintSettings.PaperSize, 8);
}

TEST(MapElement, WithoutItsOwnPrinterTheViewTakesTheTablesPrinter)
{
    CMapView written;
    SetUpMap(written);
    std::string text = MapText(written);
    // The inner replace matches the whole text, line breaks included, and keeps only the captured
    // Printer block. The outer one renames the device, so the name read back tells which block it
    // came from.
    const std::string printer = std::regex_replace(
        std::regex_replace(text, std::regex(R"(^[\s\S]*(<Printer>[\s\S]*</Printer>)[\s\S]*$)"), "$1"),
        std::regex("地図プリンタ"), "表プリンタ");
    text = std::regex_replace(text, std::regex(R"(<Printer>[\s\S]*</Printer>)"), "");
    text = std::regex_replace(text, std::regex("</ChartwiseWorkFile>"), "<Table>" + printer + "</Table></ChartwiseWorkFile>");
    CXml document;
    ASSERT_TRUE(document.LoadText(text));
    // If the map still had its own printer, the last check would say nothing about the fallback to
    // the one under Table.
    ASSERT_TRUE(document.SelectSingleNode("//Map/Printer").IsNull());
    CMapView read;
    read.ReadMapXml(document.SelectSingleNode("//Map"));
    EXPECT_EQ(read.PrintSettings.DeviceName, "表プリンタ");
}

TEST(MapElement, MissingElementEndsTheReadingKeepingWhatCameBefore)
{
    CMapView written;
    SetUpMap(written);
    // ProjModel is read before EPSG and Proj4 after it, so cutting EPSG shows where reading
    // stopped. Nothing is rolled back: the view keeps what it had taken up to the exception.
    const std::string text = std::regex_replace(MapText(written), std::regex("<EPSG>[^<]*</EPSG>"), "");
    CXml document;
    ASSERT_TRUE(document.LoadText(text));
    CMapView read;
    EXPECT_THROW(read.ReadMapXml(document.SelectSingleNode("//Map")), XmlElementMissing);
    EXPECT_EQ(read.ProjModel, 1) << "read before the missing element";
    EXPECT_EQ(read.Proj4, "") << "after it";
    // A null node raises the same exception type as a missing element, so one handler covers both.
    EXPECT_THROW(read.ReadMapXml(CXmlNode()), XmlElementMissing);
}

} // namespace
