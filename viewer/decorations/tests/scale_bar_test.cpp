/*
 * Checks the scale bar mostly through ComputeLayout, which gives label texts, boxes and segments
 * without painting; one test paints and reads pixels back. Further tests take the settings through
 * the "ScaleBar" element and the profile, including a read that fails halfway, and format numbers
 * with a German locale. Two pieces of state outlive a bar object, the profile section and Qt's
 * default locale, and the tests that touch them depend on both being put back.
 */
#include "viewer/decorations/scale_bar.h"

#include "platform/system/profile.h"
#include "viewer/decorations/tests/decoration_fixtures.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using decorationtest::Text;

// ReadXml stores what it read in the profile, so the section is deleted after each test; the test
// of a failed read relies on finding it empty. LabelTexts strips the positions from a layout so
// that texts can be compared as one list.
class ScaleBarTest : public ::testing::Test {
protected:
    void TearDown() override { platform::DeleteProfileSection(QStringLiteral("scalebar")); }
    static std::vector<std::string> LabelTexts(const CWScaleBar::Layout& layout)
    {
        std::vector<std::string> texts;
        for (const auto& label : layout.labels)
            texts.push_back(label.text);
        return texts;
    }
};

// With the default offsets the box ends at 400 - 10 = 390 and 300 - 25 = 275; the pixel positions
// in the tests below follow from this size.
const RECT kArea {0, 0, 400, 300};

TEST_F(ScaleBarTest, LabelsAreWholeMultiplesOfOneCentimetreInTheBarUnit)
{
    // One centimetre at 1:25000 is 250 m. In kilometres that is 0.25, which rounds to 0, so metres
    // are used; at 1:150000 it is 1.5, which rounds up to 2, and the labels read 2 and 4. Labels
    // multiply the rounded value: at 1:29666 four ticks end at 4 x 297 = 1188, not at 1187. In
    // feet, 250 / 0.3048 gives 820.
    static const struct {
        const char* name;
        double scale;
        int unit;
        int numberTics;
        std::vector<std::string> labels;
        int lastX; // the last label moves right by half the unit's width
    } cases[] = {
        {"25000_in_metres", 25000, 9001, 2, {"0", "250", "500 m"}, 267 + 76 + 7},
        {"25000_in_kilometres_counts_in_metres", 25000, 9036, 2, {"0", "250", "500 m"}, 267 + 76 + 7},
        {"29666_in_kilometres_counts_in_metres", 29666, 9036, 4, {"0", "297", "594", "891", "1188 m"}, 0},
        {"150000_in_kilometres_rounds_half_up", 150000, 9036, 2, {"0", "2", "4 km"}, 267 + 76 + 10},
        {"1000_in_miles_counts_in_metres", 1000, 9035, 2, {"0", "10", "20 m"}, 0},
        {"five_tics", 25000, 9001, 5, {"0", "250", "500", "750", "1000", "1250 m"}, 0},
        {"unknown_unit_is_metres_and_0", 25000, 4242, 2, {"0", "250", "500 0"}, 0},
        {"feet_shorter_than_a_metre_keep_their_unit", 25000, 9003, 2, {"0", "820", "1640 ft"}, 0},
        {"1_to_29_counts_in_centimetres", 29, 9001, 3, {"0", "29", "58", "87 cm"}, 0},
        {"1_to_49_still_in_centimetres", 49, 9001, 2, {"0", "49", "98 cm"}, 0},
        {"1_to_50_rounds_to_one_metre", 50, 9001, 2, {"0", "1", "2 m"}, 0},
        {"1_to_0.3_in_millimetres", 0.3, 9001, 2, {"0", "3", "6 mm"}, 0},
        {"1_to_0.02_in_decimals_of_a_millimetre", 0.02, 9001, 2, {"0", "0.20", "0.40 mm"}, 0},
        {"kilometres_at_1_to_10_in_centimetres", 10, 9036, 2, {"0", "10", "20 cm"}, 0},
    };
    for (const auto& c : cases) {
        CWScaleBar bar;
        bar.SetBarUnit(c.unit);
        bar.SetNumberTics(c.numberTics);
        bar.SetScale(c.scale);
        const CWScaleBar::Layout layout = bar.ComputeLayout(kArea, 96, 96);
        EXPECT_EQ(LabelTexts(layout), c.labels) << c.name;
        EXPECT_EQ(bar.GetBarUnit(), c.unit) << c.name << ": drawing never changes the stored unit";
        // A lastX of 0 marks a row whose label positions aren't checked. In the others the labels
        // stand 38 pixels apart, 96 / 2.54 rounded, starting at the bar's left end.
        if (c.lastX != 0) {
            ASSERT_EQ(layout.labels.size(), 3u) << c.name;
            EXPECT_EQ(layout.labels[0].x, 267) << c.name;
            EXPECT_EQ(layout.labels[1].x, 267 + 38) << c.name;
            EXPECT_EQ(layout.labels.back().x, c.lastX) << c.name;
            EXPECT_EQ(layout.labels.back().y, 247 + 5 + 1) << c.name << ": one pixel under the bar";
        }
    }
}

TEST_F(ScaleBarTest, TicksNeverAllReadZeroAtAnyZoom)
{
    // Dividing by 1.7 steps through scales that are mostly not round, so the changes from metres
    // to centimetres, millimetres and decimals are met at uneven values.
    for (double scale = 100000; scale > 1e-6; scale /= 1.7) {
        for (int unit : {9001, 9036, 9003, 0}) {
            CWScaleBar bar;
            bar.SetBarUnit(unit);
            bar.SetScale(scale);
            const CWScaleBar::Layout layout = bar.ComputeLayout(kArea, 96, 96);
            ASSERT_GE(layout.labels.size(), 2u);
            const std::string& last = layout.labels.back().text;
            // std::stod reads the leading number and stops at the space before the unit, so "500
            // m" gives 500.
            EXPECT_GT(std::stod(last), 0.0) << "1:" << scale << " unit " << unit << ": " << last;
        }
    }
}

TEST_F(ScaleBarTest, BoxAndSegmentsOnScreenAndOnA600DpiPrinter)
{
    // The sizes scale by 600 / 96 = 6.25 on the printer, each rounded to whole pixels.
    CWScaleBar bar;
    bar.SetScale(25000);
    // Defaults: 150 x 40 at 10 from the right and 25 from the bottom; two
    // 38-pixel segments 27 pixels inside the box, sharing their edge pixel.
    const CWScaleBar::Layout screen = bar.ComputeLayout(kArea, 96, 96);
    EXPECT_EQ(screen.box, (RECT {240, 235, 390, 275})) << Text(screen.box);
    EXPECT_TRUE(screen.fill);
    EXPECT_TRUE(screen.border);
    EXPECT_EQ(screen.borderRect, screen.box) << "a 1-pixel border lies on the box edge";
    EXPECT_EQ(screen.tickWidth, 38);
    ASSERT_EQ(screen.segments.size(), 2u);
    // The right side of a RECT is exclusive: the first segment covers 267 to 305 and the second
    // begins at 305, which is the shared pixel.
    EXPECT_EQ(screen.segments[0], (RECT {267, 247, 306, 252})) << Text(screen.segments[0]);
    EXPECT_EQ(screen.segments[1], (RECT {305, 247, 344, 252})) << Text(screen.segments[1]);
    EXPECT_EQ(screen.fontHeight, 12);
    EXPECT_EQ(screen.halo, 1);

    const RECT page {0, 0, 6000, 4000};
    const CWScaleBar::Layout printer = bar.ComputeLayout(page, 600, 600);
    // 600 / 2.54 = 236.2 pixels per centimetre.
    EXPECT_EQ(printer.tickWidth, 236);
    // The box is 40 pixels per tick plus 70, that is 150 on screen. Each part is rounded by
    // itself: 40 x 6.25 = 250 and 70 x 6.25 = 437.5, which becomes 438.
    EXPECT_EQ(printer.box.right - printer.box.left, 250 * 2 + 438);
    EXPECT_EQ(printer.box.bottom - printer.box.top, 250);
    EXPECT_EQ(printer.box.right, 6000 - 63) << "offset 10 x 600 / 96 rounded";
    EXPECT_EQ(printer.box.bottom, 4000 - 156);
    EXPECT_EQ(printer.barHeight, 31);
    EXPECT_EQ(printer.fontHeight, 75);
    // The halo grows from 1 to 8, so it doesn't simply follow the factor of 6.25.
    EXPECT_EQ(printer.halo, 8);
    int ox = 0;
    int oy = 0;
    bar.GetOffset(ox, oy);
    EXPECT_EQ(ox, 10) << "stored offsets never change by drawing";
    EXPECT_EQ(bar.GetBarHeight(), 5);
    EXPECT_EQ(bar.GetRightMargin(), 20);
}

// A Background of 0 means the box is filled and 1 means it is not. With no scale the box keeps its
// full width of 150 but holds neither segments nor labels. With zero ticks the label "0" stands
// alone without a unit, and the box shrinks to 40 x 0 + 70 = 70.
TEST_F(ScaleBarTest, ContentBySettings)
{
    static const struct {
        const char* name;
        int background;
        int border;
        int numberTics; // set as a file would, without the setter's floor
        double scale;
        bool fill;
        bool drawBorder;
        bool barDrawn;
        std::size_t segments;
        std::vector<std::string> labels;
        int boxWidth;
    } cases[] = {
        {"no_fill_no_border", 1, 0, 2, 25000, false, false, true, 2, {"0", "250", "500 m"}, 150},
        {"no_scale_yet_box_only", 0, 1, 2, 0.0, true, true, false, 0, {}, 150},
        {"zero_tics_from_a_file", 0, 1, 0, 25000, true, true, true, 0, {"0"}, 70},
    };
    for (const auto& c : cases) {
        CXml document;
        // The element carries each child the reader asks for, because a gap would make ReadXml
        // throw before the layout is reached.
        const std::string xml = "<ScaleBar><Background>" + std::to_string(c.background) + "</Background><BorderVisible>"
            + std::to_string(c.border) + "</BorderVisible><NumberTics>" + std::to_string(c.numberTics)
            + "</NumberTics><BarUnit>9001</BarUnit><Position>3</Position><OffsetX>10</OffsetX><OffsetY>25</OffsetY>"
              "<FontSize>12</FontSize><BarColor>0xff0000</BarColor></ScaleBar>";
        ASSERT_TRUE(document.LoadText(xml));
        CWScaleBar bar;
        bar.ReadXml(document.GetRoot());
        // The scale isn't part of the element, so it has to be set separately after reading.
        bar.SetScale(c.scale);
        const CWScaleBar::Layout layout = bar.ComputeLayout(kArea, 96, 96);
        EXPECT_EQ(layout.fill, c.fill) << c.name;
        EXPECT_EQ(layout.border, c.drawBorder) << c.name;
        EXPECT_EQ(layout.bar, c.barDrawn) << c.name;
        EXPECT_EQ(layout.segments.size(), c.segments) << c.name;
        EXPECT_EQ(LabelTexts(layout), c.labels) << c.name;
        EXPECT_EQ(layout.box.right - layout.box.left, c.boxWidth) << c.name;
    }
}

TEST_F(ScaleBarTest, DrawsTheBarOnTheImage)
{
    QImage image = decorationtest::ImageAtDpi(400, 300, 96);
    // Grey replaces the white that ImageAtDpi fills in; otherwise the white box couldn't be told
    // from the untouched map around it.
    image.fill(qRgb(128, 128, 128));
    DeviceContext dc(&image);
    CWScaleBar bar;
    bar.SetBarUnit(9001);
    bar.SetScale(25000);
    bar.Draw(&dc, kArea);
    // Painting has to end before the pixels are read back from the image.
    dc.EndPainting();
    // The default bar colour 0xFF0000 is a COLORREF with blue in the high byte, so it appears as
    // pure blue here.
    EXPECT_EQ(image.pixel(280, 249), qRgb(0, 0, 255)) << "first segment in the bar colour";
    EXPECT_EQ(image.pixel(320, 249), qRgb(255, 255, 255)) << "second in the alternate colour";
    EXPECT_EQ(image.pixel(267, 249), qRgb(0, 0, 0)) << "outlined";
    EXPECT_EQ(image.pixel(245, 240), qRgb(255, 255, 255)) << "box filled";
    EXPECT_EQ(image.pixel(240, 240), qRgb(0, 0, 0)) << "border";
    EXPECT_EQ(image.pixel(235, 240), qRgb(128, 128, 128)) << "outside the box";
}

TEST_F(ScaleBarTest, WorkFileElementAndProfile)
{
    // The colour is read as hexadecimal with or without the prefix, and text that isn't
    // hexadecimal gives 0 without making the read fail.
    static const struct {
        const char* name;
        const char* color;
        COLORREF expected;
    } colors[] = {
        {"prefixed", "0xff", 0x0000FF},
        {"bare_hex", "ff", 0x0000FF},
        {"not_hex", "zz", 0},
    };
    for (const auto& c : colors) {
        CXml document;
        ASSERT_TRUE(document.LoadText(std::string("<ScaleBar><Background>0</Background><BorderVisible>1"
                                                  "</BorderVisible><NumberTics>3</NumberTics><BarUnit>9001</BarUnit>"
                                                  "<Position>0</Position><OffsetX>4</OffsetX><OffsetY>6</OffsetY>"
                                                  "<FontSize>14</FontSize><BarColor>")
                                      + c.color + "</BarColor></ScaleBar>"));
        CWScaleBar bar;
        bar.ReadXml(document.GetRoot());
        EXPECT_EQ(bar.GetBarColor(), c.expected) << c.name;
        EXPECT_EQ(bar.GetUnitAbbreviation(), "m") << c.name << ": the unit is looked up after reading";
        CWScaleBar fromProfile;
        fromProfile.LoadProfile();
        EXPECT_EQ(fromProfile.GetBarColor(), c.expected) << c.name << ": reading a map sets the defaults";
        EXPECT_EQ(fromProfile.GetNumberTics(), 3) << c.name;
        // Metres have the factor 1.0 while a new bar starts with 1000.0, so this shows that
        // LoadProfile looks the unit up as well.
        EXPECT_EQ(fromProfile.GetUnitFactor(), 1.0) << c.name;
    }

    // The profile still holds NumberTics 3 from the loop above, yet 2 is expected in the output: a
    // new bar starts from its own defaults until LoadProfile is called.
    CWScaleBar written;
    written.SetBarColor(0);
    written.SetPosition(1);
    CXml out;
    written.WriteXml(&out, out.CreateRoot("Map"));
    const std::string text = out.ToText();
    for (const char* element : {"<Background>0</Background>", "<NumberTics>2</NumberTics>", "<BarUnit>9036</BarUnit>",
                                "<Position>1</Position>", "<FontSize>12</FontSize>", "<BarColor>0</BarColor>"})
        EXPECT_NE(text.find(element), std::string::npos) << element << " in " << text;
}

TEST_F(ScaleBarTest, MissingFontSizeKeepsTheRestAndRaises)
{
    // Neither value is a default, so an accidental reset would be noticed as readily as an
    // overwrite.
    CWScaleBar bar;
    bar.SetFontSize(20);
    bar.SetBarColor(0x123456);
    CXml document;
    ASSERT_TRUE(document.LoadText("<ScaleBar><Background>1</Background><BorderVisible>0</BorderVisible>"
                                  "<NumberTics>4</NumberTics><BarUnit>9001</BarUnit><Position>0</Position>"
                                  "<OffsetX>1</OffsetX><OffsetY>2</OffsetY><BarColor>0xff</BarColor></ScaleBar>"));
    // BarColor is present in the document but is read after FontSize, so the gap keeps it from
    // being taken over.
    EXPECT_THROW(bar.ReadXml(document.GetRoot()), XmlElementMissing);
    EXPECT_EQ(bar.GetNumberTics(), 4) << "read before the gap";
    EXPECT_EQ(bar.GetFontSize(), 20);
    EXPECT_EQ(bar.GetBarColor(), 0x123456u);
    EXPECT_EQ(bar.GetUnitAbbreviation(), "km") << "no unit lookup after a failed read";
    EXPECT_EQ(platform::GetProfileInt(QStringLiteral("scalebar"), QStringLiteral("NumberTics"), -1), -1);
}

TEST_F(ScaleBarTest, LocaleNumbersGroupAndKeepTheirDecimals)
{
    // The default locale has to be set before the LocaleEngine is constructed, because its
    // constructor takes the separators from QLocale().
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocaleEngine german;
    char out[128];
    // The count includes the terminator: twelve characters and one more make 13.
    EXPECT_EQ(german.Format("1234567.25", out, sizeof out), 13);
    EXPECT_STREQ(out, "1.234.567,25");
    EXPECT_EQ(german.Format("-250", out, sizeof out), 5);
    EXPECT_STREQ(out, "-250");
    EXPECT_EQ(german.Format("12a", out, sizeof out), 0);
    // "1.234.567" needs ten bytes with its terminator, and a buffer of 5 gives 0 instead of a
    // shortened number.
    EXPECT_EQ(german.Format("1234567", out, 5), 0) << "does not fit";

    // The bar holds its own LocaleEngine, which picks up the German separators as the bar is
    // constructed. At 1:250000 a centimetre is 2500 m, hence "2.500".
    CWScaleBar bar;
    bar.SetLocaleNumbers(1);
    bar.SetBarUnit(9001);
    bar.SetScale(250000);
    EXPECT_EQ(LabelTexts(bar.ComputeLayout(kArea, 96, 96)), (std::vector<std::string> {"0", "2.500", "5.000 m"}));
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    QLocale::setDefault(QLocale::c());
}

} // namespace
