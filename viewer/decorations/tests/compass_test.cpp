/*
 * Checks the compass in three layers: the figures' vertices as plain point lists, the square
 * placed in a drawing area, and a few pixels of a real drawing. The remaining tests pass settings
 * through a work file's element and the stored profile. Expected values are exact device pixels,
 * so a change in the rounding of the geometry shows up here. The profile outlives each compass
 * object, which is why a fixture clears its section between tests.
 */
#include "viewer/decorations/compass.h"

#include "platform/system/profile.h"
#include "viewer/decorations/tests/decoration_fixtures.h"

#include <gtest/gtest.h>

namespace {

using decorationtest::Points;
using decorationtest::Text;

// Reading a work file's element stores its values in the profile section "compass". Removing the
// section after each test keeps one test's values from becoming another's defaults, and lets the
// missing-child test expect no stored Type.
class CompassTest : public ::testing::Test {
protected:
    void TearDown() override { platform::DeleteProfileSection(QStringLiteral("compass")); }
};

// The arrowhead is a closed outline, so its first point is repeated at the end. Turning the
// whole-number point (43, 38) about the centre (25, 25) would give (12, 43); the expected (11, 43)
// shows that the turn is applied before the coordinates become whole numbers.
TEST_F(CompassTest, ArrowheadVerticesAtZeroAndNinetyDegrees)
{
    static const struct {
        const char* name;
        int angle;
        std::vector<POINT> points;
    } cases[] = {
        {"north_up", 0, Points({{25, 0}, {43, 38}, {25, 30}, {6, 38}, {25, 0}})},
        {"turned_90", 90, Points({{50, 25}, {11, 43}, {20, 25}, {11, 6}, {50, 25}})},
    };
    for (const auto& c : cases) {
        CCompass compass;
        compass.SetAngle(c.angle);
        const CCompass::TriangleFigure figure = compass.TriangleFigureIn(RECT {0, 0, 50, 50});
        EXPECT_EQ(figure.arrowhead, c.points) << c.name << ": " << Text(figure.arrowhead);
        EXPECT_EQ(figure.circle, (RECT {0, 0, 50, 50})) << c.name;
    }
}

// In a square of 75, three times the default radius of 25, the filled and white halves of each
// point share an edge: both north halves contain the tip (37, 0) and the inner point (37, 22).
TEST_F(CompassTest, RoseVerticesAtZeroAndNinetyDegrees)
{
    CCompass compass;
    compass.SetType(2);
    CCompass::RoseFigure rose = compass.RoseFigureIn(RECT {0, 0, 75, 75});
    EXPECT_EQ(rose.northFilled, Points({{37, 22}, {33, 27}, {37, 0}})) << Text(rose.northFilled);
    EXPECT_EQ(rose.northWhite, Points({{37, 0}, {41, 27}, {37, 22}})) << Text(rose.northWhite);
    EXPECT_EQ(rose.southFilled, Points({{40, 49}, {43, 74}, {37, 71}, {37, 48}})) << Text(rose.southFilled);
    EXPECT_EQ(rose.southWhite, Points({{37, 71}, {31, 74}, {34, 49}, {37, 48}})) << Text(rose.southWhite);
    ASSERT_EQ(rose.lines.size(), 4u);
    // The eight line ends are flattened into one list so that a single comparison covers them; the
    // size assertion before it keeps the indexing in range.
    const std::vector<POINT> lines = {rose.lines[0].from, rose.lines[0].to, rose.lines[1].from, rose.lines[1].to,
                                      rose.lines[2].from, rose.lines[2].to, rose.lines[3].from, rose.lines[3].to};
    EXPECT_EQ(lines, Points({{43, 37}, {56, 37}, {31, 37}, {18, 37}, {37, 33}, {37, 22}, {37, 41}, {37, 48}}))
        << Text(lines);
    EXPECT_EQ(rose.centre, Points({{39, 35}, {39, 39}, {35, 35}, {35, 39}})) << Text(rose.centre);

    // Turned a quarter clockwise, north points right. The drawing's pi is a
    // little short, so the tip truncates to 74, one pixel inside the edge.
    compass.SetAngle(90);
    rose = compass.RoseFigureIn(RECT {0, 0, 75, 75});
    EXPECT_EQ(rose.northFilled, Points({{52, 37}, {47, 33}, {74, 37}})) << Text(rose.northFilled);
    EXPECT_EQ(rose.southFilled, Points({{25, 40}, {0, 43}, {3, 37}, {26, 37}})) << Text(rose.southFilled);
}

TEST_F(CompassTest, PlacementBySizeCornerAndDeviceResolution)
{
    static const struct {
        const char* name;
        int type;
        int position;
        int dpi;
        RECT square;
        int pen;
    } cases[] = {
        // Defaults: 2 x 25 square, 10 left of the right edge, 20 below the top.
        {"defaults_96dpi", 1, 2, 96, {340, 20, 390, 70}, 1},
        {"top_left", 1, 0, 96, {10, 20, 60, 70}, 1},
        {"bottom_left", 1, 1, 96, {10, 230, 60, 280}, 1},
        {"bottom_right", 1, 3, 96, {340, 230, 390, 280}, 1},
        {"rose_is_three_radii", 3, 2, 96, {315, 20, 390, 95}, 1},
        // 25 x 600 / 96 = 156.25 -> 156; offsets 62.5 -> 63 and 125.
        {"printer_600dpi", 1, 2, 600, {4000 - 63 - 312, 125, 4000 - 63, 125 + 312}, 6},
        {"corner_outside_the_dialog_is_top_right", 1, 4, 96, {340, 20, 390, 70}, 1},
    };
    // The area is larger for the printer row because its square alone is 312 pixels wide. Position
    // 4 has to land on the same square as position 2.
    for (const auto& c : cases) {
        CCompass compass;
        compass.SetType(c.type);
        compass.SetPosition(c.position);
        const RECT area = c.dpi == 96 ? RECT {0, 0, 400, 300} : RECT {0, 0, 4000, 3000};
        EXPECT_EQ(compass.PlaceSquare(area, c.dpi, c.dpi), c.square) << c.name << ": "
                                                                      << Text(compass.PlaceSquare(area, c.dpi, c.dpi));
        // A tenth of the area each way is enough, since no pixel is looked at. The image only has
        // to report the row's resolution: 600 / 96 = 6.25 gives a pen of 6.
        QImage image = decorationtest::ImageAtDpi(area.right / 10, area.bottom / 10, c.dpi);
        DeviceContext dc(&image);
        compass.Draw(&dc, area);
        EXPECT_EQ(compass.PenWidth(), c.pen) << c.name;
    }
}

TEST_F(CompassTest, DefaultsDrawABlackArrowheadInAWhiteCircle)
{
    // Grey differs from both the black of the arrowhead and the white of the circle, so an undrawn
    // pixel can't pass for a drawn one.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    DeviceContext dc(&image);
    CCompass compass;
    compass.Draw(&dc, RECT {0, 0, 400, 300});
    dc.EndPainting();
    // The default square starts at (340, 20), so this is (25, 28) within it, just above the
    // arrowhead's notch at (25, 30).
    EXPECT_EQ(image.pixel(365, 48), qRgb(0, 0, 0)) << "inside the arrowhead";
    EXPECT_EQ(image.pixel(350, 60), qRgb(255, 255, 255)) << "circle, outside the arrowhead";
    bool outline = false;
    // Four columns around the circle's left edge at 340 are searched, so the test doesn't depend
    // on the exact column the outline falls in.
    for (int x = 339; x <= 342; ++x)
        outline = outline || image.pixel(x, 45) == qRgb(0, 0, 0);
    EXPECT_TRUE(outline) << "black outline on the circle's left edge";
    EXPECT_EQ(image.pixel(330, 45), qRgb(128, 128, 128)) << "outside the square";
}

TEST_F(CompassTest, WorkFileElementRoundTripsAndBecomesTheProfile)
{
    CCompass written;
    written.SetType(2);
    written.SetAngle(45);
    written.SetRadius(30);
    written.SetPosition(1);
    written.SetOffset(7, 9);
    // A COLORREF holds red in its lowest byte, so this is red. It is written as "0xff", while zero
    // is written without the prefix.
    written.SetLineColor(0x0000FF);
    written.SetFillColor(0);
    CXml document;
    CXmlNode map = document.CreateRoot("Map");
    written.WriteXml(&document, map);
    EXPECT_NE(document.ToText().find("<LineColor>0xff</LineColor>"), std::string::npos) << document.ToText();
    EXPECT_NE(document.ToText().find("<FillColor>0</FillColor>"), std::string::npos);

    CCompass read;
    read.ReadXml(document.SelectSingleNode("//Compass"));
    int x = 0;
    int y = 0;
    read.GetOffset(x, y);
    EXPECT_EQ(read.GetType(), 2);
    EXPECT_EQ(read.GetAngle(), 45);
    EXPECT_EQ(read.GetRadius(), 30);
    EXPECT_EQ(read.GetPosition(), 1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(read.GetLineColor(), 0x0000FFu);

    // A new object that never saw the document must pick the values up from the profile alone.
    CCompass fromProfile;
    fromProfile.LoadProfile();
    EXPECT_EQ(fromProfile.GetType(), 2) << "reading a map makes its compass the default";
    EXPECT_EQ(fromProfile.GetLineColor(), 0x0000FFu);
    EXPECT_EQ(platform::GetProfileString(QStringLiteral("compass"), QStringLiteral("LineColor")), "0xff");
}

TEST_F(CompassTest, MissingChildStopsReadingAndLeavesTheProfile)
{
    // Position is absent although OffsetX follows it. The reader has to stop at the gap instead of
    // skipping to the children it could still find.
    CXml document;
    ASSERT_TRUE(document.LoadText("<Map><Compass><Type>3</Type><Angle>x</Angle><Radius>40</Radius>"
                                  "<OffsetX>1</OffsetX></Compass></Map>"));
    CCompass compass;
    EXPECT_THROW(compass.ReadXml(document.SelectSingleNode("//Compass")), XmlElementMissing);
    EXPECT_EQ(compass.GetType(), 3) << "values before the gap stay";
    EXPECT_EQ(compass.GetAngle(), 0) << "a text that is not a number reads 0";
    EXPECT_EQ(compass.GetRadius(), 40);
    EXPECT_EQ(compass.GetPosition(), 2) << "the missing Position and everything after it keep their values";
    // The -1 is the fallback handed in, so getting it back means the failed read stored nothing.
    EXPECT_EQ(platform::GetProfileInt(QStringLiteral("compass"), QStringLiteral("Type"), -1), -1);
    EXPECT_THROW(compass.ReadXml(CXmlNode()), XmlElementMissing);
    EXPECT_THROW(compass.WriteXml(&document, CXmlNode()), XmlElementMissing);
}

// A work file's radius and offsets, however large, place a square the
// drawing can compute.
TEST_F(CompassTest, ExtremeValuesAreClampedOnReading)
{
    // The extremes of a 32-bit integer would overflow once multiplied by the resolution. They have
    // to come back as a radius of 10000, an angle of -360 and offsets of -10000 and 10000.
    CXml document;
    ASSERT_TRUE(document.LoadText("<Map><Compass><Type>2</Type><Angle>-2147483648</Angle><Radius>2147483647</Radius>"
                                  "<Position>1</Position><OffsetX>-2147483648</OffsetX><OffsetY>2147483647</OffsetY>"
                                  "<LineColor>0</LineColor><FillColor>0</FillColor></Compass></Map>"));
    CCompass compass;
    compass.ReadXml(document.SelectSingleNode("//Compass"));
    int x = 0;
    int y = 0;
    compass.GetOffset(x, y);
    EXPECT_EQ(compass.GetRadius(), 10000);
    EXPECT_EQ(compass.GetAngle(), -360);
    EXPECT_EQ(x, -10000);
    EXPECT_EQ(y, 10000);
    const RECT square = compass.PlaceSquare(RECT {0, 0, 800, 600}, 600, 600);
    // 10000 x 600 / 96 = 62500 device pixels per radius, and a type 2 compass is three radii wide.
    EXPECT_EQ(square.right - square.left, 3 * 62500);
    EXPECT_EQ(platform::GetProfileInt(QStringLiteral("compass"), QStringLiteral("Radius"), -1), 10000)
        << "the clamped value is what is kept";
}

} // namespace
