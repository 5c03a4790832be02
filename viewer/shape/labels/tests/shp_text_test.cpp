/*
 * Checks the text layer by writing small shape files with shapelib, drawing them on a canvas where
 * one world unit is one pixel, and comparing the labels the layer logs. Expected positions can
 * therefore be worked out by hand as (x, 200 - y). The label font text, the segment crossing and
 * the XML form of the settings are tested next to the drawing, partly without any data set. The
 * dialog tests queue their clicks before the modal loop starts. The last test draws the sample map
 * into a picture file and checks only the number of labels.
 */
#include "platform/testing/missing_checker.h"
#include "viewer/shape/labels/shp_text.h"

#include "platform/formats/xml.h"
#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/shape/labels/text_layer_dlg.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QComboBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Paints nothing itself; the tests call the layer's Draw directly and read the back buffer
// afterwards.
class TestCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

constexpr int kSize = 200;

// A 200 x 200 view over the world square 0..200 with y up.
void Prepare(TestCanvas& canvas)
{
    // With y up, the world rectangle is given as left 0, top 200, right 200, bottom 0, so world
    // (60, 20) falls on device (60, 180).
    canvas.UpPlus = 1;
    canvas.resize(kSize, kSize);
    // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
    // function returning void.
    ASSERT_TRUE(canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT {0, 0, kSize, kSize}));
    canvas.SetWorldRect(0, kSize, kSize, 0);
}

struct Record {
    // The default for fontText lets the tests leave the font out of their brace lists. The first
    // list holds all x values and the second all y values, not point pairs.
    Record(std::vector<double> xs, std::vector<double> ys, std::string text, std::string fontText = {})
        : x(std::move(xs)), y(std::move(ys)), label(std::move(text)), font(std::move(fontText))
    {
    }
    std::vector<double> x;
    std::vector<double> y;
    std::string label; // UTF-8, written in CP932
    std::string font;  // "zqfont" text, when the table has the field
};

// A data set of one shape type with the text field "NAME" (and "ZQFONT"
// when `fontField`), written by shapelib.
std::string MakeDataSet(const QTemporaryDir& dir, const QString& name, int type, const std::vector<Record>& records,
                        bool fontField = false)
{
    const std::string base = dir.filePath(name).toStdString();
    SHPHandle shp = SHPCreate(base.c_str(), type);
    DBFHandle dbf = DBFCreate(base.c_str());
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_TRUE(shp && dbf);
    const int nameField = DBFAddField(dbf, "NAME", FTString, 40, 0);
    // NAME is field 0, so the font field, when asked for, is field 1.
    const int fontFieldNo = fontField ? DBFAddField(dbf, "ZQFONT", FTString, 120, 0) : -1;
    for (const Record& r : records) {
        SHPObject* obj = SHPCreateSimpleObject(type, static_cast<int>(r.x.size()), r.x.data(), r.y.data(), nullptr);
        // Index -1 appends the shape and returns its number. Using that number as the table row
        // keeps shape and label together.
        const int id = SHPWriteObject(shp, -1, obj);
        SHPDestroyObject(obj);
        std::string cp932;
        platform::Utf8ToCp932(r.label, cp932);
        DBFWriteStringAttribute(dbf, id, nameField, cp932.c_str());
        if (fontFieldNo >= 0)
            DBFWriteStringAttribute(dbf, id, fontFieldNo, r.font.c_str());
    }
    // Both files are closed before the path is returned, so that the layer opens them complete.
    SHPClose(shp);
    DBFClose(dbf);
    return base + ".shp";
}

// Draws once and returns the labels in the order they were written. The layer is given the address
// of a local vector, so the pointer is cleared before returning; a later Draw would otherwise
// write to a vector that is gone.
std::vector<PlacedLabel> DrawAndLog(CShpText& layer, TestCanvas& canvas)
{
    std::vector<PlacedLabel> log;
    layer.LabelLog = &log;
    layer.Draw(&canvas);
    layer.LabelLog = nullptr;
    return log;
}

// The layer's XML as text, so that two states of a layer can be compared as strings.
std::string WrittenLayer(CShpText& layer)
{
    CXml doc;
    CXmlNode root = doc.CreateRoot("Layers");
    layer.WriteXml(&doc, root);
    return doc.ToText();
}

} // namespace

// Each text is parsed and formatted again. The output has one fixed form, with one decimal for the
// angle and colours as 0x and six digits, so "ff00" comes back as 0x00ff00.
TEST(FontSpec, TextRoundTripsAndShortTextsReadAsZero)
{
    struct Case {
        const char* name;
        const char* text;
        const char* written; // nullptr: as `text`
    } cases[] = {
        {"layer defaults", "MS UI Gothic,10,0.0,0,0,0,0,1,0,0x000000,0xffffff,1,30,0,0", nullptr},
        {"everything set", "IPAGothic,24,45.5,1,1,1,1,2,1,0x0000ff,0x00ff00,0,10,-3,7", nullptr},
        {"blanks around the face", "  IPAGothic ,12,0.0,0,0,0,0,1,0,0x000000,0xffffff,1,30,0,0",
         "IPAGothic,12,0.0,0,0,0,0,1,0,0x000000,0xffffff,1,30,0,0"},
        {"colours without prefix", "A,9,1.0,0,0,0,0,1,0,ff,ff00,1,30,0,0",
         "A,9,1.0,0,0,0,0,1,0,0x0000ff,0x00ff00,1,30,0,0"},
        {"only face and size", "A,12", "A,12,0.0,0,0,0,0,0,0,0x000000,0x000000,0,0,0,0"},
        {"empty", "", ",0,0.0,0,0,0,0,0,0,0x000000,0x000000,0,0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatFontSpec(ParseFontSpec(c.text)), c.written ? c.written : c.text);
    }
    // Fields left out of the text become zero and do not take the defaults of FontData, where
    // BKMode is 1.
    const FontSpecFields f = ParseFontSpec("A,12");
    EXPECT_EQ(f.angle, 0.0);
    EXPECT_EQ(f.bkMode, 0);
    EXPECT_EQ(f.offsetY, 0);
}

// The rows cover both branches of the function. The verticals at INT_MIN have a y sum of 0 + 10 +
// 5 + 20 = 35, which integer division by 4 turns into 8, inside both 0..10 and 5..20. For the line
// across the whole of int, x2 - x1 would not fit an int.
TEST(IntersectSegments, CrossingsParallelsAndMisses)
{
    struct Case {
        const char* name;
        int s[8];
        bool meets;
        double x, y;
    } cases[] = {
        {"cross", {5, 0, 5, 10, 0, 0, 10, 10}, true, 5, 5},
        {"end point counts", {0, 0, 0, 10, 0, 10, 10, 10}, true, 0, 10},
        {"collinear verticals meet at the mean", {5, 0, 5, 10, 5, 2, 5, 4}, true, 5, 4},
        {"parallels apart", {0, 0, 10, 0, 0, 5, 10, 5}, false, 0, 0},
        {"lines cross outside the segments", {0, 0, 1, 1, 5, 0, 4, 1}, false, 0, 0},
        // Shapes far off the view reach the ends of int on the device.
        {"verticals at the end of int meet at their mean", {INT_MIN, 0, INT_MIN, 10, INT_MIN, 5, INT_MIN, 20}, true,
         INT_MIN, 8},
        {"a line across the whole of int", {INT_MIN, 0, INT_MAX, 0, 0, -10, 0, 10}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = -1, y = -1;
        EXPECT_EQ(IntersectSegments(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], &x, &y), c.meets);
        // A miss leaves x and y as they were, so there is nothing to compare.
        if (c.meets) {
            EXPECT_DOUBLE_EQ(x, c.x);
            EXPECT_DOUBLE_EQ(y, c.y);
        }
    }
}

// Three lines cover the ways a segment can pass the midline: drawn right to left, standing on it,
// and rising across it.
TEST(CShpText, LineLabelsSitOnTheMidlineAtTheLinesAngle)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "lines", SHPT_ARC,
                                         {
                                             {{150, 50}, {100, 100}, "右から左"},   // horizontal, drawn leftwards
                                             {{60, 60}, {20, 180}, "縦"},         // vertical
                                             {{20, 80}, {20, 80}, "上り"},        // rising to the right
                                         });
    // The third record rises from (20, 20) to (80, 80) in the world (y up).
    {
        SHPHandle shp = SHPOpen(path.c_str(), "rb+");
        double x[] = {20, 80};
        double y[] = {20, 80};
        SHPObject* obj = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
        SHPWriteObject(shp, 2, obj);
        SHPDestroyObject(obj);
        SHPClose(shp);
    }
    TestCanvas canvas;
    Prepare(canvas);
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    const std::vector<PlacedLabel> log = DrawAndLog(layer, canvas);
    ASSERT_EQ(log.size(), 3u);
    // Looked up by text, so the test does not depend on the order in which the records are drawn.
    std::map<QString, PlacedLabel> byText;
    for (const PlacedLabel& l : log)
        byText[l.text] = l;

    const PlacedLabel& leftwards = byText[QStringLiteral("右から左")];
    // The direction is measured from the left end, so a line drawn leftwards gets 0 and not 1800.
    EXPECT_EQ(leftwards.escapement, 0);
    EXPECT_EQ(leftwards.x, 100);
    EXPECT_EQ(leftwards.y, 100);

    const PlacedLabel& vertical = byText[QStringLiteral("縦")];
    // Text along a vertical may read upwards or downwards; both are accepted.
    EXPECT_TRUE(vertical.escapement == 900 || vertical.escapement == 2700) << vertical.escapement;
    EXPECT_EQ(vertical.x, 60);
    // The segment lies on the midline itself, so the two are collinear and meet at the mean of
    // their ends, halfway up the line.
    EXPECT_EQ(vertical.y, 200 - (20 + 180) / 2);

    const PlacedLabel& rising = byText[QStringLiteral("上り")];
    EXPECT_GT(rising.escapement, 0);
    EXPECT_LT(rising.escapement, 900);
    // On the device the line runs from (20, 180) to (80, 120). atan2(-60, 60) is -45 degrees,
    // which is turned over and multiplied by ten.
    EXPECT_EQ(rising.escapement, 450);
}

// The "short" line is 2 pixels long. The "outside" line runs from x = -100 to 50, so part of it is
// in view, but its midline is not.
TEST(CShpText, LinesShorterThanTheMinimumOrCrossingOutsideTheViewGetNoLabel)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "short", SHPT_ARC,
                                         {
                                             {{10, 12}, {10, 10}, "short"},
                                             {{-100, 50}, {150, 150}, "outside"}, // midline at x = -25
                                         });
    TestCanvas canvas;
    Prepare(canvas);
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    layer.MinObjectSize = 5;
    EXPECT_TRUE(DrawAndLog(layer, canvas).empty());
    // No span is below 0, so the size test lets every line through and only the view test still
    // drops one.
    layer.MinObjectSize = 0;
    const auto log = DrawAndLog(layer, canvas);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("short"));
}

// The label stands at the mean of the four corners, (100, 100), moved left by half of 10 bytes and
// down by half the text height. The small square has a diagonal of about 2 pixels, far less than
// its text needs.
TEST(CShpText, PolygonLabelsSitAtTheVertexMeanShiftedByHalfTheByteLength)
{
    QTemporaryDir dir;
    // A square 40..160 with the label "ABCDEFGHIJ" (10 bytes) and a tiny one.
    const std::string path = MakeDataSet(dir, "areas", SHPT_POLYGON,
                                         {
                                             {{40, 40, 160, 160, 40}, {40, 160, 160, 40, 40}, "ABCDEFGHIJ"},
                                             {{5, 5, 7, 7, 5}, {5, 7, 7, 5, 5}, "とても長いラベル"},
                                         });
    TestCanvas canvas;
    Prepare(canvas);
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    auto log = DrawAndLog(layer, canvas);
    ASSERT_EQ(log.size(), 1u) << "the small polygon is narrower than its text";
    EXPECT_EQ(log[0].x, 100 - 5);
    // Only the direction of the downward shift is checked, because its size depends on the metrics
    // of the font found.
    EXPECT_GT(log[0].y, 100);

    // The comparison with the text width applies only when MinObjectSize is 1, so 0 brings the
    // small polygon's label back.
    layer.MinObjectSize = 0;
    log = DrawAndLog(layer, canvas);
    EXPECT_EQ(log.size(), 2u);
}

// Checks the logged position first and then the pixels, since the log alone would not show that
// the alignment was applied.
TEST(CShpText, PointLabelsAreCentredOnTheBaselineAndTheLabelIsDrawn)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "points", SHPT_POINT, {{{100}, {100}, "東京"}});
    TestCanvas canvas;
    Prepare(canvas);
    canvas.ClearBackBuffer();
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    layer.Style.TextColor = RGB(255, 0, 0);
    layer.Style.Font.lfHeight = -20;
    const auto log = DrawAndLog(layer, canvas);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].x, 100);
    EXPECT_EQ(log[0].y, 100);
    // Red ink lies above the baseline and on both sides of the point.
    const QImage image = canvas.BackBuffer();
    // Starting values that no pixel can produce: right stays at -1 when no ink is found, which the
    // ASSERT below turns into a clear message.
    int left = kSize, right = -1, bottom = -1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edges mix with the background, so only strongly red pixels count as ink.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no label ink";
    EXPECT_LT(left, 95);
    EXPECT_GT(right, 105);
    // Device y grows downwards. The two pixels past 100 leave room for strokes that reach slightly
    // below the baseline.
    EXPECT_LE(bottom, 102);
    // The middle of the ink may differ a little from the middle of the advance width, which is
    // what the alignment centres.
    EXPECT_LE(std::abs((left + right) / 2 - 100), 2);
}

// The canvas still maps the point to (100, 100); only the font height and the offset follow the
// 300 dpi of the printer.
TEST(CShpText, PrinterScalesTheFontHeightAndOffsets)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "points", SHPT_POINT, {{{100}, {100}, "A"}});
    TestCanvas canvas;
    Prepare(canvas);
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    layer.Style.OffsetX = 10;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    printer.setResolution(300);
    DeviceContext dc(&printer);
    // The layer is handed the screen context and the canvas the printer's. The expected values
    // below come out only if the drawing uses the canvas's context.
    layer.SetOutputDC(canvas.GetBackBufferDC());
    canvas.SetOutputDC(&dc);
    auto log = DrawAndLog(layer, canvas);
    // Done before the assertions, so that a failing ASSERT, which returns at once, cannot skip it.
    dc.EndPainting();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].height, 31); // MulDiv(-10, 300, 96) = -31, asked for as a cell height
    // 300 * 10 / 96 is 31.25, cut to 31, so the label stands at 131.
    EXPECT_EQ(log[0].x, 100 + 300 * 10 / 96);
}

// The two records ask for heights 30 and 8, both different from the layer font's 10, so a pass
// that ignored the field would be noticed.
TEST(CShpText, ZqfontFieldSwitchesToPerRecordFontsAndDrawingSavesNothingNew)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "fonts", SHPT_POINT,
                                         {{{50}, {50}, "大", "IPAGothic,30,0.0,700,0,0,0,1,0,0x0000ff,0xffffff,1,30,0,0"},
                                          {{150}, {150}, "小", "IPAGothic,8,0.0,400,0,0,0,1,0,0x00ff00,0xffffff,1,30,0,0"}},
                                         true);
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    // Nothing set this mode here: opening a data set that has the field switches to it.
    EXPECT_EQ(layer.IndividualFont, 2);
    EXPECT_EQ(layer.FontColumn, 1);
    // Taken after Open and before the first drawing, so any difference found later was made by the
    // drawing.
    const std::string before = WrittenLayer(layer);

    TestCanvas canvas;
    Prepare(canvas);
    const auto log = DrawAndLog(layer, canvas);
    ASSERT_EQ(log.size(), 2u);
    std::map<QString, LONG> heights;
    for (const PlacedLabel& l : log)
        heights[l.text] = l.height;
    EXPECT_EQ(heights[QStringLiteral("大")], 30);
    EXPECT_EQ(heights[QStringLiteral("小")], 8);
    EXPECT_EQ(WrittenLayer(layer), before) << "a drawing changed what the layer saves";
}

// Two drawings must give a single message. The label height of 10 shows that the layer font
// stepped in for the missing field.
TEST(CShpText, MissingZqfontFieldIsReportedOnceAndTheLayerFontUsed)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "plain", SHPT_POINT, {{{50}, {50}, "a"}, {{60}, {60}, "b"}});
    CShpText layer;
    layer.IndividualFont = 2; // as a work file may say
    // In place before Open, so that a message shown by Open or by either Draw is collected.
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(layer.Open(path));
    TestCanvas canvas;
    Prepare(canvas);
    const auto first = DrawAndLog(layer, canvas);
    DrawAndLog(layer, canvas);
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("zqFont列がありません")});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].height, 10);
}

// Follows two record fonts and the layer font from memory to XML, back into a second layer, and
// finally into a drawing.
TEST(CShpText, WorkFileModeOneKeepsNumberedFontsAndMissingEntriesFallBack)
{
    QTemporaryDir dir;
    const std::string path = MakeDataSet(dir, "three", SHPT_POINT, {{{20}, {20}, "a"}, {{40}, {40}, "b"}, {{60}, {60}, "c"}});
    CShpText layer;
    ASSERT_TRUE(layer.Open(path));
    layer.IndividualFont = 1;
    layer.LayerAlias = "名前";
    layer.Style.Font.lfEscapement = 450;
    layer.Style.TextColor = 0xFF;
    layer.Style.BKColor = 0;
    // The eighth and ninth fields are the background mode and the shade, here 2 and 1. Different
    // values make a swap of the two show up below.
    FontData a = FontDataOf(ParseFontSpec("IPAGothic,12,0.0,1,0,0,0,2,1,0x0000ff,0xffffff,1,30,0,0"));
    FontData b = FontDataOf(ParseFontSpec("IPAMincho,14,90.0,0,1,0,0,1,0,0x00ff00,0x000000,0,10,2,3"));
    layer.FontDataArray = {a, b}; // the third record has no entry

    const std::string xml = WrittenLayer(layer);
    CXml doc;
    ASSERT_TRUE(doc.LoadText(xml));
    const CXmlNode element = doc.SelectSingleNode("//Layer");
    EXPECT_EQ(element.ChildText("FontCount"), "2");
    // Entries are numbered from 1 in the XML, while the array and the records count from 0.
    EXPECT_EQ(element.SelectSingleNode("FontData[@No='1']").Text(),
              "IPAGothic,12,0.0,1,0,0,0,2,1,0x0000ff,0xffffff,1,30,0,0");
    EXPECT_EQ(element.SelectSingleNode("FontData[@No='2']").Text(),
              "IPAMincho,14,90.0,0,1,0,0,1,0,0x00ff00,0x000000,0,10,2,3");
    // The layer's angle is held in tenths of a degree and written in degrees: 450 becomes 45.0.
    EXPECT_EQ(element.ChildText("lfEscapement"), "45.0");
    EXPECT_EQ(element.ChildText("TextColor"), "0xff");
    // A colour of zero is written without the 0x that other values carry.
    EXPECT_EQ(element.ChildText("BKColor"), "0");

    CShpText read;
    read.ReadXml(element);
    EXPECT_EQ(read.IndividualFont, 1);
    EXPECT_EQ(read.Style.Font.lfEscapement, 450);
    ASSERT_EQ(read.FontDataArray.size(), 2u);
    EXPECT_EQ(read.FontDataArray[0], a);
    EXPECT_EQ(read.FontDataArray[1], b);
    EXPECT_EQ(read.FontDataArray[0].BKMode, 2);
    EXPECT_EQ(read.FontDataArray[0].Shade, 1);
    // Writing what was read must give the same text again, which also covers settings not compared
    // one by one above.
    EXPECT_EQ(WrittenLayer(read), xml);

    // Drawing a record without an entry uses the layer font.
    ASSERT_TRUE(read.Open(path));
    TestCanvas canvas;
    Prepare(canvas);
    const auto log = DrawAndLog(read, canvas);
    ASSERT_EQ(log.size(), 3u);
    std::map<QString, PlacedLabel> byText;
    for (const PlacedLabel& l : log)
        byText[l.text] = l;
    // The first record uses entry 1 with height 12, and the second entry 2, where 90.0 degrees
    // becomes 900. The third finds no entry and takes height 10 and escapement 450 from the layer.
    EXPECT_EQ(byText[QStringLiteral("a")].height, 12);
    EXPECT_EQ(byText[QStringLiteral("b")].escapement, 900);
    EXPECT_EQ(byText[QStringLiteral("c")].height, 10);
    EXPECT_EQ(byText[QStringLiteral("c")].escapement, 450);
}

// Font entries belong to mode 1 alone, so the other modes must leave them out even when the array
// is filled.
TEST(CShpText, OtherModesWriteNoFontDataAndAMissingKeyStopsTheRead)
{
    for (int mode : {-1, 0, 2}) {
        CShpText layer;
        layer.IndividualFont = mode;
        layer.FontDataArray.resize(2);
        CXml doc;
        ASSERT_TRUE(doc.LoadText(WrittenLayer(layer)));
        EXPECT_FALSE(doc.SelectSingleNode("//FontCount")) << mode;
        EXPECT_FALSE(doc.SelectSingleNode("//FontData")) << mode;
    }
    CShpText layer;
    layer.IndividualFont = 1;
    layer.FontDataArray.resize(2);
    std::string text = WrittenLayer(layer);
    const size_t at = text.find("<FontData No=\"2\"");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of the closing tag, so the whole second element goes. FontCount still says
    // 2, and the read has to fail on the entry it cannot find.
    text.erase(at, text.find("</FontData>", at) + 11 - at);
    CXml doc;
    ASSERT_TRUE(doc.LoadText(text));
    CXmlNode element = doc.SelectSingleNode("//Layer");
    CShpText read;
    EXPECT_THROW(read.ReadXml(element), XmlElementMissing);
}

// Each dialog is driven through its controls, and the results are read from Data after OK.
TEST(CTextLayerDlg, ChoicesReachTheSettings)
{
    CTextLayerDlg dialog;
    dialog.Data.FieldNameList = {"NAME", "CODE"};
    dialog.Data.FieldNo = 0;
    // Queued before DoModal, which blocks; the lambda runs once the dialog's own event loop is
    // turning.
    QTimer::singleShot(0, [&dialog] {
        auto* align = dialog.ComboBox(1010);
        align->setCurrentIndex(align->findText(QStringLiteral("左上")));
        auto* fields = dialog.ComboBox(1006);
        fields->setCurrentIndex(1);
        dialog.CheckBox(1016)->click(); // untick "透明"
        dialog.Button(1021)->click();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // 10 is 8 + 2: the point becomes the lower right corner of the text, so the label stands to
    // its upper left.
    EXPECT_EQ(dialog.Data.Align, 10);
    EXPECT_EQ(dialog.Data.BKMode, 2);
    EXPECT_EQ(dialog.Data.FieldName, "CODE");
    EXPECT_EQ(dialog.Data.FieldNo, 1);
    EXPECT_EQ(dialog.Data.IndividualFont, -1);

    CTextLayerDlg individual;
    QTimer::singleShot(0, [&individual] { individual.Button(1023)->click(); });
    ASSERT_EQ(individual.DoModal(), IDOK);
    // Mode 0 records that individual fonts were requested; no fonts have been set yet.
    EXPECT_EQ(individual.Data.IndividualFont, 0);
}

// The dialog works on the caller's vector through a pointer, so the entries themselves show what
// OK has stored.
TEST(CTextIndividualFontDlg, RowsAreEditedAsTextAndStoredOnOk)
{
    std::vector<FontData> entries(2);
    entries[0].Name = "IPAGothic";
    entries[0].Height = 10;
    // Both rows start equal, so a difference afterwards comes from the edit of the second row.
    entries[1] = entries[0];
    CTextIndividualFontDlg dialog;
    dialog.Data.Entries = &entries;
    QTimer::singleShot(0, [&dialog] {
        QTreeWidget* list = dialog.ListView(1114);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        QApplication::sendEvent(list, &down); // stays on the last row
        auto* slope = dialog.ComboBox(1121);
        slope->setCurrentIndex(slope->findText(QStringLiteral("線の角度")));
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        emit slope->activated(slope->currentIndex());
        dialog.CheckBox(1127)->click(); // untick "透明"
        dialog.Button(1021)->click();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.CurrentRow, 1);
    EXPECT_EQ(entries[1].Slop, 1);
    EXPECT_EQ(entries[1].BKMode, 2);
    // The first row was left by the arrow key before the edit and must keep its mode.
    EXPECT_EQ(entries[0].BKMode, 1);

    std::vector<FontData> kept(1);
    CTextIndividualFontDlg all;
    all.Data.Entries = &kept;
    QTimer::singleShot(0, [&all] {
        all.CheckBox(1127)->click();
        all.Button(1168)->click(); // "一括設定"
    });
    ASSERT_EQ(all.DoModal(), IDOK);
    // The button for setting all at once goes back to the layer font, mode -1. The box clicked
    // before it must not reach the entry, which keeps background mode 1.
    EXPECT_EQ(all.Data.IndividualFont, -1);
    EXPECT_EQ(kept[0].BKMode, 1);
}

TEST(CShpText, SampleLabelsPicture)
{
    // The prefectural offices of the sample map labelled with their names,
    // haloed, as a picture to look at.
    const std::string path = CHARTWISE_PROGRAM_DIR "/sample/prefectural_offices.shp";
    if (!QFile::exists(QString::fromStdString(path)))
        CHARTWISE_MISSING_CHECKER("the sample map is not built");
    QTemporaryDir dir;
    // shapelib needs the three files side by side under one base name. The layer works on copies
    // in the temporary folder, so the sample itself stays untouched.
    for (const char* ext : {"shp", "shx", "dbf"})
        QFile::copy(QString::fromStdString(path).replace(".shp", QString(".") + ext), dir.filePath(QString("o.") + ext));
    TestCanvas canvas;
    canvas.UpPlus = 1;
    canvas.resize(600, 600);
    ASSERT_TRUE(canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT {0, 0, 600, 600}));
    // Twenty degrees each way on 600 pixels, which is 30 pixels per degree.
    canvas.SetWorldRect(126, 46, 146, 26);
    canvas.ClearBackBuffer();
    CShpText layer;
    ASSERT_TRUE(layer.Open(dir.filePath("o.shp").toStdString()));
    layer.Style.Shade = 1;
    layer.Style.Font.lfHeight = -12;
    std::vector<PlacedLabel> log;
    layer.LabelLog = &log;
    layer.Draw(&canvas);
    // One log entry for each of the 47 prefectures; the halo copies are not logged.
    EXPECT_EQ(log.size(), 47u);
    const QString folder = QStringLiteral(CHARTWISE_PROGRAM_DIR "/../test-artefacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(canvas.BackBuffer().save(folder + "/text_layer_labels.png")) << "kept for a look, not compared";
}
