/*
 * Tests the polyline layer that draws lines in the style of their class. The drawing and dialog
 * tests start from Fixture, which opens a small shapefile of five lines classified by the field
 * kind; they then set the Fix switches, draw into a TestView and probe pixels or compare whole
 * pictures. Other tests call BandPolygon directly, send the layer through its XML element and
 * back, or ask the factory for the layer. ElementText serves as a snapshot of the saved state, so
 * two equal texts mean that nothing which is saved has changed.
 */
#include "viewer/shape/shp_polyline_cf.h"

#include "platform/formats/xml.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/classify/polyline_classify_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using shapetest::MakeShapeFromCsv;
using shapetest::Rgb;
using shapetest::TestView;

namespace {

// TestView gets these numbers both as its pixel size and as its world extent, so one world unit is
// one pixel and the row is 60 - y: the line at y 50 lies on row 10.
constexpr int kWidth = 100;
constexpr int kHeight = 60;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The layer's own pen colour in Fixture. No class uses it, so a green pixel means a line that fell
// back to the layer's style.
constexpr COLORREF kGreen = RGB(0, 160, 0);

// Horizontal lines at world y 50, 40, 30 and 20 (device rows 10, 20, 30,
// 40) with kind A, B, Z, C, then a vertical line of kind B across them.
std::string MakeLines(const QTemporaryDir& dir)
{
    const QString csv = "kind,WKT\n"
                        "A,\"LINESTRING (5 50,95 50)\"\n"
                        "B,\"LINESTRING (5 40,95 40)\"\n"
                        "Z,\"LINESTRING (5 30,95 30)\"\n"
                        "C,\"LINESTRING (5 20,95 20)\"\n"
                        "B,\"LINESTRING (70 5,70 55)\"\n";
    // The last argument types the columns: kind is text of up to four characters, WKT is the
    // geometry.
    return MakeShapeFromCsv(dir, "lines", csv, "String(4),WKT\n");
}

// Count simply repeats the class number; tests that check counts overwrite it.
ClassifyItem LineClass(int no, const char* text, int style, int width, COLORREF colour)
{
    ClassifyItem item;
    item.No = no;
    item.Text = text;
    item.Count = no;
    item.Style = style;
    item.Size = width;
    item.Color = colour;
    item.Width2 = 7; // never drawn
    item.Color2 = RGB(0, 255, 255);
    return item;
}

// Writes the layer under a new root named Layers, which is why ClassesSurviveTheWorkFile finds it
// again at /Layers/Layer.
std::string ElementText(CShpPolylineCF& layer)
{
    CXml document;
    CXmlNode root = document.CreateRoot("Layers");
    layer.WriteXml(&document, root);
    return document.ToText();
}

struct Fixture {
    Fixture()
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot stand in a constructor.
        EXPECT_EQ(layer.Open(MakeLines(dir)), TRUE);
        layer.Classification.Settings = {0, 0, "kind", kClassifyString, 0};
        layer.Style.PenColor = kGreen;
        layer.Style.PenWidth = 1;
    }
    // The directory is declared before the layer, so it is destroyed after it: the files are
    // removed only once the layer is gone.
    QTemporaryDir dir;
    CShpPolylineCF layer;
};

} // namespace

TEST(CShpPolylineCF, ClassesDrawInTheirStyleAndTheSavedStyleStays)
{
    Fixture f;
    CShpPolylineCF& layer = f.layer;
    // C's style 15 is no line style: its line is not drawn.
    layer.Classification.ClassItems = {LineClass(3, "C", 15, 1, kRed), LineClass(1, "A", 0, 3, kRed),
                                       LineClass(2, "B", 0, 1, kBlue)};
    // The classes were listed as C, A, B; sorting by text puts them in the order A, B, C.
    SortClassItems(layer.Classification.ClassItems, kClassifyString);
    layer.LineStyleFix = 0;
    layer.LineWidthFix = 0;
    layer.LineColorFix = 0;
    // Drawing with classes must not leave a class's pen behind in the layer, so both the style and
    // the saved text are kept for comparison after Draw.
    const VectorStyle before = layer.Style;
    const std::string saved = ElementText(layer);
    TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
    view.Fill(0xFFFFFF);
    EXPECT_EQ(layer.Draw(&view), 1);
    // Column 30 is clear of the vertical line at x 70. A pen of width 3 centred on row 10 covers
    // rows 9 to 11, so row 11 tells width 3 from width 1. At (70, 30) the later feature in the
    // file wins.
    static const struct {
        const char* name;
        int x;
        int y;
        QRgb expected;
    } probes[] = {
        {"A in its colour", 30, 10, Rgb(kRed)},
        {"A in its width", 30, 11, Rgb(kRed)},
        {"B", 30, 20, Rgb(kBlue)},
        {"Z has no class: the layer's own line", 30, 30, Rgb(kGreen)},
        {"C's style draws nothing", 30, 40, 0xFFFFFF},
        {"the vertical B", 70, 25, Rgb(kBlue)},
        {"B over Z where they cross, B coming later", 70, 30, Rgb(kBlue)},
    };
    for (const auto& p : probes)
        EXPECT_EQ(view.Pixel(p.x, p.y), p.expected) << p.name;
    EXPECT_EQ(layer.Style, before);
    EXPECT_EQ(ElementText(layer), saved);
}

TEST(CShpPolylineCF, BandAndDoubleLineClassesTakeTheirWidthFromTheLineWidth)
{
    // All rows are read at column 40 across line A on device row 10. With a band of two pixels to
    // either side, rows 8 and 12 carry ink while 6 and 14 stay white.
    static const struct {
        const char* name;
        int style;
        int width;
        std::vector<std::pair<int, bool>> rowsInked; // device row, drawn
    } cases[] = {
        {"style 7, width 3: two pixels to either side", 7, 3, {{8, true}, {10, true}, {12, true}, {14, false}, {6, false}}},
        {"style 12, width 1: no band, only the centre line", 12, 1, {{10, true}, {12, false}, {8, false}}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Only A has a class; the other lines take the layer's own pen, but none of them comes
        // near the probed rows at column 40.
        f.layer.Classification.ClassItems = {LineClass(1, "A", c.style, c.width, kRed)};
        f.layer.LineStyleFix = 0;
        f.layer.LineWidthFix = 0;
        f.layer.LineColorFix = 0;
        TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
        view.Fill(0xFFFFFF);
        f.layer.Draw(&view);
        for (const auto& [row, inked] : c.rowsInked)
            EXPECT_EQ(view.Pixel(40, row) != 0xFFFFFFu, inked) << c.name << ", row " << row;
    }
}

TEST(CShpPolylineCF, FixedModeDrawsAsThePlainLayerInItsLineStyle)
{
    for (int style : {0, 8, 13}) {
        Fixture f;
        // Style 2, width 4 and red all differ from the layer's own pen, so a class value that
        // slipped into the fixed drawing would change the picture.
        f.layer.Classification.ClassItems = {LineClass(1, "A", 2, 4, kRed)};
        f.layer.Style.PenStyle = style;
        // The other three Fix switches keep the values of a new layer. These two are set by hand
        // because a new layer has them at 0, which RegistrationMakesTheLayer checks.
        f.layer.LineBWidthFix = 1;
        f.layer.LineBColorFix = 1;
        TestView classified(kWidth, kHeight, 0, 0, kWidth, kHeight);
        classified.Fill(0xFFFFFF);
        f.layer.Draw(&classified);

        CShpPolyline plain;
        ASSERT_EQ(plain.Open(f.layer.FileName), TRUE);
        plain.Style = f.layer.Style;
        // The classified layer takes its line style from PenStyle, the plain layer from StyleID,
        // so the number has to be carried over for the two pictures to match.
        plain.Style.StyleID = style;
        TestView expected(kWidth, kHeight, 0, 0, kWidth, kHeight);
        expected.Fill(0xFFFFFF);
        plain.Draw(&expected);
        EXPECT_EQ(classified.Buffer(), expected.Buffer()) << "style " << style;
    }
}

TEST(CShpPolylineCF, TheBandFollowsTheMeanDirectionAtEveryVertex)
{
    // The band is a closed ring: one side from first to last vertex, the other side back, then the
    // first point again. That is 2n + 1 points, so 2 vertices give 5 and 3 give 7. In the second
    // case a reversed mean direction would put (10, 12) where (10, 8) is expected, 4 pixels off
    // and far beyond the tolerance of 1.
    static const struct {
        const char* name;
        std::vector<POINT> part;
        int halfWidth;
        std::vector<POINT> expected;
    } cases[] = {
        {"straight to the east", {{0, 10}, {20, 10}}, 2, {{0, 8}, {20, 8}, {20, 12}, {0, 12}, {0, 8}}},
        {"a vertex whose directions lie either side of the half turn", {{0, 10}, {10, 10}, {20, 11}}, 2,
         {{0, 8}, {10, 8}, {20, 9}, {20, 13}, {10, 12}, {0, 12}, {0, 8}}},
        {"a part of one point has no band", {{5, 5}}, 2, {}},
    };
    for (const auto& c : cases) {
        const std::vector<POINT> band = CShpPolylineCF::BandPolygon(c.part, c.halfWidth);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(band.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < band.size(); ++i) {
            EXPECT_NEAR(band[i].x, c.expected[i].x, 1) << c.name << ", point " << i;
            EXPECT_NEAR(band[i].y, c.expected[i].y, 1) << c.name << ", point " << i;
        }
    }
}

TEST(CShpPolylineCF, ClassesSurviveTheWorkFile)
{
    CShpPolylineCF layer;
    layer.Classification.Settings = {0, 0, "kind", kClassifyString, 0};
    ClassifyItem a = LineClass(1, "A", 0, 2, 0x0000FF);
    a.Count = 12;
    a.Width2 = 0;
    a.Color2 = 0x00FFFF;
    layer.Classification.ClassItems = {LineClass(2, "B", 13, 1, kBlue), a};
    SortClassItems(layer.Classification.ClassItems, kClassifyString);
    layer.Style.PenStyle = 12;
    layer.Style.PenColor = 0xABCDEF;
    const std::string text = ElementText(layer);
    // A single-value row holds No, Text, Count, Style, Size, Color, Width2 and Color2 in that
    // order. Colours are the COLORREF number in hex, so red is 0x0000ff.
    for (const char* key : {"<Name>Shape Polyline Classfy</Name>", "<Index>202</Index>", "<PenStyle>12</PenStyle>",
                            "<PenColor>0xabcdef</PenColor>", "<PenBColor>0x00ffff</PenBColor>",
                            "<GradientData No=\"1\">1,A,12,0,2,0x0000ff,0,0x00ffff</GradientData>"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    EXPECT_EQ(text.find("StyleID"), std::string::npos);

    CXml document;
    ASSERT_TRUE(document.LoadText(text));
    CShpPolylineCF back;
    back.ReadXml(document.SelectSingleNode("/Layers/Layer"));
    ASSERT_EQ(back.Classification.ClassItems.size(), 2u);
    const ClassifyItem& first = back.Classification.ClassItems[0];
    EXPECT_EQ(first.No, 1);
    EXPECT_EQ(first.Text, "A");
    EXPECT_EQ(first.Count, 12);
    EXPECT_EQ(first.Size, 2);
    EXPECT_EQ(first.Color, 0x0000FFu);
    EXPECT_EQ(first.Color2, 0x00FFFFu);
    EXPECT_EQ(back.Style.PenStyle, 12);
    // Writing the layer that was read must give the same text, which also covers the fields not
    // compared one by one.
    EXPECT_EQ(ElementText(back), text);

    // Ranges with one decimal.
    CShpPolylineCF ranges;
    ranges.Classification.Settings = {1, 0, "v", kClassifyReal, 1};
    ClassifyItem r = LineClass(2, "%0.1f", 9, 3, 0xFF0000);
    r.Low = 10;
    r.High = 20.5;
    r.Count = 14;
    r.Width2 = 1;
    r.Color2 = 0x00FFFF;
    ranges.Classification.ClassItems = {r};
    // In a range row Low and High take the place of Text, both with the decimals of the settings:
    // 10 becomes 10.0. The item's Text does not appear.
    EXPECT_NE(ElementText(ranges).find(">2,10.0,20.5,14,9,3,0xff0000,1,0x00ffff<"), std::string::npos);
}

TEST(CShpPolylineCF, TheDialogChangesTheLayerOnlyWhenItEndsWithOk)
{
    for (const bool ok : {false, true}) {
        Fixture f;
        CShpPolylineCF& layer = f.layer;
        layer.Classification.Settings.FieldName = "kind";
        const std::string before = ElementText(layer);
        // EditStyle blocks in the modal dialog, so the clicks are queued beforehand and run from
        // the dialog's own event loop.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<CPolylineClassifyDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->LineStyleFix = 0;
            QComboBox* fields = dialog->ComboBox(IDC_PLCF_FIELD);
            // Emits the signal that a user's choice would send; the list then holds one class for
            // each distinct kind: A, B, C and Z.
            emit fields->activated(0);
            EXPECT_EQ(dialog->ClassList()->topLevelItemCount(), 4);
            dialog->Button(ok ? IDOK : IDCANCEL)->click();
        });
        EXPECT_EQ(layer.EditStyle(), ok ? TRUE : FALSE);
        if (!ok) {
            // Cancel must drop both the rebuilt classes and the switch changed in the dialog.
            EXPECT_EQ(ElementText(layer), before);
            continue;
        }
        ASSERT_EQ(layer.Classification.ClassItems.size(), 4u);
        EXPECT_EQ(layer.Classification.ClassItems[1].Text, "B");
        // Two features have kind B, the horizontal one and the vertical one.
        EXPECT_EQ(layer.Classification.ClassItems[1].Count, 2);
        EXPECT_EQ(layer.Classification.ClassItems[3].Style, 3);
        EXPECT_EQ(layer.LineStyleFix, 0);
    }
}

TEST(CShpPolylineCF, RegistrationMakesTheLayer)
{
    LayerFactory factory;
    RegisterShapeLayers(factory);
    const std::unique_ptr<CBaseObj> made = factory.CreateFileLayer(202);
    auto* layer = dynamic_cast<CShpPolylineCF*>(made.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Index, 202);
    EXPECT_EQ(layer->LayerKind, 202);
    EXPECT_EQ(layer->LegendImage, 17);
    EXPECT_EQ(layer->Style.PenBColor, 0x00FFFFu);
    EXPECT_EQ(layer->Classification.Settings.FieldNo, -1);
    EXPECT_EQ(layer->LineBWidthFix + layer->LineBColorFix, 0);
}
