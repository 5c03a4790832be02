/*
 * Checks the point layer in use: drawing into a test view, the shift for a Chinese map view, and
 * the work-file element. Fixes are placed while the log is read, so each test with a view installs
 * it before Open and can take it away directly afterwards. The work-file test needs no log, as it
 * only compares settings.
 */
#include "viewer/gps/nmea_logs/nmea_point.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/shape/tests/layer_test_view.h"

#include "platform/formats/xml.h"
#include "viewer/tiles/china_offsets.h"

using namespace gpstest;
using shapetest::TestView;

namespace {

// The file lives as long as dir, so the caller has to keep the folder until the log is read.
std::string WriteLog(const QTemporaryDir& dir, const std::string& log)
{
    const std::string path = dir.path().toStdString() + "/points.log";
    WriteFile(path, log);
    return path;
}

} // namespace

TEST(NmeaPoint, DrawsEveryFixWithTheLayerSymbol)
{
    QTemporaryDir dir;
    // 400 pixels over 10 degrees and 300 over 7.5 give 40 pixels per degree. The fix at 134.0,
    // 33.5 lands at x = 4 * 40 = 160, y = 4 * 40 = 160, and the one at 136.0, 35.5 at 240, 80.
    TestView view{400, 300, 130.0, 30.0, 140.0, 37.5};
    SetGpsViewSource([&view] { return &view; });
    CNmeaPoint layer;
    ASSERT_TRUE(layer.Open(WriteLog(dir, TrackLog({{33.5, 134.0}, {35.5, 136.0}}))));
    SetGpsViewSource(nullptr);
    layer.Style.PenColor = RGB(0, 0, 255);
    layer.Style.Brush.lbColor = RGB(0, 0, 255);
    view.Fill(qRgb(255, 255, 255));
    view.SetOutputDC(view.GetBackBufferDC());
    EXPECT_EQ(layer.Draw(&view), 1);
    const QRgb blue = shapetest::Rgb(RGB(0, 0, 255));
    EXPECT_EQ(view.Pixel(160, 160), blue);
    EXPECT_EQ(view.Pixel(240, 80), blue);
    // Halfway between the two symbols: it stays white, so no line joins the points.
    EXPECT_EQ(view.Pixel(200, 120), 0xFFFFFFu);
    int object = 7;
    EXPECT_EQ(layer.HitTestObject(&view, POINT{160, 160}, &object), 0);
}

TEST(NmeaPoint, ChineseViewShiftsTheMapPositionOnly)
{
    QTemporaryDir dir;
    TestView view{400, 300, 110.0, 30.0, 120.0, 45.0};
    view.GCJ = 1;
    SetGpsViewSource([&view] { return &view; });
    CNmeaPoint layer;
    ASSERT_TRUE(layer.Open(WriteLog(dir, TrackLog({{39.9, 116.4}}))));
    SetGpsViewSource(nullptr);
    ASSERT_EQ(layer.Fixes.size(), 1u);
    double lat = 0, lon = 0;
    Wgs84ToGcj02(39.9, 116.4, &lat, &lon);
    EXPECT_NEAR(layer.Fixes[0].x, lon, 1e-9);
    EXPECT_NEAR(layer.Fixes[0].y, lat, 1e-9);
    // Makes sure that there is a shift at all; the two checks above would also pass if neither
    // side had moved the position.
    EXPECT_GT(std::abs(layer.Fixes[0].x - 116.4), 1e-4);
    // Row 1, column 1 is the first fix's longitude, which must show the degrees of the log and not
    // the shifted x.
    GV_DISPINFO cell{1, 1, {}, 0};
    layer.GetAttributeText(&cell);
    EXPECT_EQ(cell.text, "116.40000000");
}

TEST(NmeaPoint, WorkFileKeepsTheSymbolAndEarlierElementsLoad)
{
    CNmeaPoint layer;
    layer.FileName = "a.log";
    layer.Symbol.PointType = 3;
    layer.Symbol.BitmapPointID = 17;
    layer.Style.FrontColor = RGB(10, 20, 30);
    CXml document;
    CXmlNode layers = document.CreateRoot("Layers");
    layer.WriteXml(&document, layers);
    const CXmlNode element = layers.Child("Layer");
    EXPECT_EQ(element.ChildText("Index"), "154");
    EXPECT_EQ(element.ChildText("Name"), "NMEA0184 Point");
    EXPECT_EQ(element.ChildText("PointType"), "3");
    CNmeaPoint back;
    back.ReadXml(element);
    EXPECT_EQ(back.Symbol, layer.Symbol);
    EXPECT_EQ(back.Style, layer.Style);

    // An element as written before the symbol was stored: the defaults.
    std::string text = document.ToText();
    // The symbol keys stand last in the element, so cutting from PointType up to the closing tag
    // leaves just the shared part.
    text.erase(text.find("<PointType>"), text.find("</Layer>") - text.find("<PointType>"));
    CXml earlier;
    ASSERT_TRUE(earlier.LoadText(text));
    CNmeaPoint old;
    old.ReadXml(earlier.GetRoot().Child("Layer"));
    const CNmeaPoint fresh;
    EXPECT_EQ(old.Symbol, fresh.Symbol);
    EXPECT_EQ(old.FileName, "a.log");
}
