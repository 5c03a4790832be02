/*
 * Checks the polygon layer that colours each record by the class its field value falls in. Most
 * tests use one shape of four squares with known values, draw it into a TestView and probe the
 * centre of a square, or compare the layer's saved text before and after an action. Classes are
 * built with TextClass and RangeClass and put straight into the layer's Classification. Where a
 * call opens the modal classification dialog, a timer is set beforehand, because the call does not
 * return until something in the dialog's own event loop closes it.
 */
#include "viewer/shape/shp_polygon_cf.h"

#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/classify/polygon_classify_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using shapetest::MakeShapeFromCsv;
using shapetest::Rgb;
using shapetest::TestView;

namespace {

// The view shows one world unit per pixel. The squares take x from 2 to 94 and lie between y 10
// and 30, in the middle of the height, so their rows are the same whether y runs up or down.
constexpr int kWidth = 100;
constexpr int kHeight = 40;

// Four squares of 20 x 20 side by side; kind A, B, Z, B and n 5, 10, 15, 20.
std::string MakeSquares(const QTemporaryDir& dir)
{
    QString csv = "kind,n,WKT\n";
    const char* kinds[] = {"A", "B", "Z", "B"};
    for (int i = 0; i < 4; ++i) {
        // The left edges are 2, 26, 50 and 74, which leaves a gap of 4 between neighbours. Probe
        // depends on this spacing.
        const int x = 2 + i * 24;
        csv += QString("%1,%2,\"POLYGON ((%3 10,%4 10,%4 30,%3 30,%3 10))\"\n")
                   .arg(kinds[i]).arg(5 * (i + 1)).arg(x).arg(x + 20);
    }
    return MakeShapeFromCsv(dir, "squares", csv, "String(4),Integer(4),WKT\n");
}

// Count is derived from the number so that each class has a different one to follow through the
// work file: class 3 gets 30.
ClassifyItem TextClass(int no, const char* text, int style, COLORREF colour)
{
    ClassifyItem item;
    item.No = no;
    item.Text = text;
    item.Count = no * 10;
    item.Style = style;
    item.Color2 = colour;
    return item;
}

// Here Low and High decide which values belong to the class; Text holds a number format, not a
// value to match.
ClassifyItem RangeClass(int no, double low, double high, COLORREF colour)
{
    ClassifyItem item;
    item.No = no;
    item.Text = "%0.0f";
    item.Low = low;
    item.High = high;
    item.Color2 = colour;
    return item;
}

// The text serves as a snapshot of what the layer would save, and the Layers root lets it be found
// again at /Layers/Layer.
std::string ElementText(CShpPolygonCF& layer)
{
    CXml document;
    CXmlNode root = document.CreateRoot("Layers");
    layer.WriteXml(&document, root);
    return document.ToText();
}

// The colour at the centre of square i.
QRgb Probe(TestView& view, int i)
{
    // The left edge 2 + 24 i plus half the side of 20; for square 2 that is x 60.
    return view.Pixel(12 + i * 24, 20);
}

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The fill of a layer whose brush nobody set. Its red and blue bytes are equal, so it reads the
// same as a COLORREF and as a QRgb.
constexpr COLORREF kOwn = 0x6FFF6F;

} // namespace

TEST(CShpPolygonCF, EachPolygonShowsItsClassFillAndTheSavedStyleStays)
{
    QTemporaryDir dir;
    const std::string path = MakeSquares(dir);
    // In the range rows n is 5, 10, 15 and 20. With the limits 0 to 10 and 10 to 20, the value 10
    // goes to the second class, since the first is open at its top, and 20 still belongs to the
    // second because it is the last. When the last range ends at 15, 15 is inside and 20 keeps the
    // layer's fill.
    static const struct {
        const char* name;
        int drawType;
        int fieldNo;
        int fieldType;
        std::vector<ClassifyItem> classes;
        int brushColorFix;
        std::vector<COLORREF> expected; // per square
    } cases[] = {
        {"text values match exactly; Z has no class", 0, 0, kClassifyString,
         {TextClass(2, "B", 0, kBlue), TextClass(1, "A", 0, kRed)}, 0, {kRed, kBlue, kOwn, kBlue}},
        {"ranges are half-open, the last closed at its top", 1, 1, kClassifyInteger,
         {RangeClass(1, 0, 10, kRed), RangeClass(2, 10, 20, kBlue)}, 0, {kRed, kBlue, kBlue, kBlue}},
        {"a value above the last range is left to the layer", 1, 1, kClassifyInteger,
         {RangeClass(1, 0, 10, kRed), RangeClass(2, 10, 15, kBlue)}, 0, {kRed, kBlue, kBlue, kOwn}},
        {"all fixed: the layer's own fill everywhere", 0, 0, kClassifyString,
         {TextClass(1, "A", 0, kRed)}, 1, {kOwn, kOwn, kOwn, kOwn}},
    };
    for (const auto& c : cases) {
        CShpPolygonCF layer;
        ASSERT_EQ(layer.Open(path), TRUE);
        layer.Classification.Settings = {c.drawType, c.fieldNo, c.drawType ? "n" : "kind", c.fieldType, 0};
        layer.Classification.ClassItems = c.classes;
        // The first row lists B before A, so the classes are put in order here before the layer
        // draws with them.
        SortClassItems(layer.Classification.ClassItems, c.fieldType);
        // A flag of 1 keeps the layer's own setting and 0 lets the class decide. The row's one
        // value goes to all three flags.
        layer.BrushStyleFix = c.brushColorFix;
        layer.BrushColorFix = c.brushColorFix;
        layer.LineColorFix = c.brushColorFix;
        // Both are taken before drawing: the class colours shown must not stay behind in Style or
        // reach the work file.
        const VectorStyle before = layer.Style;
        const std::string saved = ElementText(layer);
        TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
        view.Fill(0xFFFFFF);
        EXPECT_EQ(layer.Draw(&view), 1) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Probe(view, i), Rgb(c.expected[static_cast<std::size_t>(i)])) << c.name << ", square " << i;
        EXPECT_EQ(layer.Style, before) << c.name << ": drawing keeps the layer's style";
        EXPECT_EQ(ElementText(layer), saved) << c.name << ": and what it saves";
    }
}

TEST(CShpPolygonCF, AClassOutlinesInItsColourWhenOnlyTheFillIsFixed)
{
    QTemporaryDir dir;
    CShpPolygonCF layer;
    ASSERT_EQ(layer.Open(MakeSquares(dir)), TRUE);
    layer.Classification.Settings = {0, 0, "kind", kClassifyString, 0};
    layer.Classification.ClassItems = {TextClass(1, "A", 1, kRed)};
    layer.BrushStyleFix = 0; // style 1: no fill
    // The fixed colour has nothing to show on A, because the class brings the hollow style.
    layer.BrushColorFix = 1;
    layer.LineColorFix = 0;
    // A wide pen makes sure the outline covers the pixel at x 2, the left edge of the first
    // square.
    layer.Style.PenWidth = 3;
    TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
    view.Fill(0xFFFFFF);
    layer.Draw(&view);
    EXPECT_EQ(view.Pixel(12, 20), 0xFFFFFFu) << "hollow inside";
    EXPECT_EQ(view.Pixel(2, 20), Rgb(kRed)) << "outline in the class's colour";
    EXPECT_EQ(Probe(view, 1), Rgb(kOwn)) << "B has no class: the layer's fill";
}

TEST(CShpPolygonCF, ANewLayerFillsAsItWillAfterSavingAndReading)
{
    QTemporaryDir dir;
    const std::string path = MakeSquares(dir);
    CShpPolygonCF fresh;
    EXPECT_EQ(fresh.Style.Brush.lbStyle, BS_SOLID);
    ASSERT_EQ(fresh.Open(path), TRUE);
    // Without a field the draw asks for one first; cancelled, it draws in
    // the layer's own style.
    bool asked = false;
    // Queued before Draw, this runs once the dialog's event loop starts. Set after Draw it would
    // come too late, as Draw waits for the dialog.
    QTimer::singleShot(0, [&asked] {
        auto* dialog = qobject_cast<CPolygonClassifyDlg*>(QApplication::activeModalWidget());
        asked = dialog != nullptr;
        if (dialog)
            dialog->Button(IDCANCEL)->click();
    });
    TestView first(kWidth, kHeight, 0, 0, kWidth, kHeight);
    first.Fill(0xFFFFFF);
    EXPECT_EQ(fresh.Draw(&first), 1);
    EXPECT_TRUE(asked);

    CXml document;
    ASSERT_TRUE(document.LoadText(ElementText(fresh)));
    CShpPolygonCF back;
    back.ReadXml(document.SelectSingleNode("/Layers/Layer"));
    ASSERT_EQ(back.Open(path), TRUE);
    TestView second(kWidth, kHeight, 0, 0, kWidth, kHeight);
    second.Fill(0xFFFFFF);
    // Cancelling saved no field, so the layer read back asks again and needs its own timer.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<CPolygonClassifyDlg*>(QApplication::activeModalWidget()))
            dialog->Button(IDCANCEL)->click();
    });
    back.Draw(&second);
    EXPECT_EQ(Probe(first, 0), Rgb(kOwn));
    // Compares the whole picture, outlines and gaps included, not just the probed centre.
    EXPECT_EQ(first.Buffer(), second.Buffer());
}

TEST(CShpPolygonCF, ClassesSurviveTheWorkFileInNoOrder)
{
    CShpPolygonCF layer;
    layer.Classification.Settings = {0, 0, "kind", kClassifyString, 0};
    // Given in the order 3, 1, 2; sorting by text makes it A, B, 水田, the order the saved elements
    // must have.
    layer.Classification.ClassItems = {TextClass(3, "水田", 9, 0x6FFF6F), TextClass(1, "A", 2, kRed),
                                       TextClass(2, "B", 43, kBlue)};
    SortClassItems(layer.Classification.ClassItems, kClassifyString);
    layer.BrushStyleFix = 0;
    layer.GradientStyle = 23;
    const std::string text = ElementText(layer);
    // The entries of a GradientData element are number, text, count, style and colour. Class 1
    // with count 10, style 2 and red gives 1,A,10,2,0x0000ff, red being the lowest byte.
    for (const char* key : {"<Name>Shape Polygon Classfy</Name>", "<Index>203</Index>", "<GradientStyle>23</GradientStyle>",
                            "<GradientCount>3</GradientCount>", "<GradientData No=\"1\">1,A,10,2,0x0000ff</GradientData>",
                            "<GradientData No=\"2\">2,B,20,43,0xff0000</GradientData>",
                            "<GradientData No=\"3\">3,水田,30,9,0x6fff6f</GradientData>", "<BrushColor>0x6fff6f</BrushColor>"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    EXPECT_LT(text.find("<LineColorFix>"), text.find("<PenStyle>"));

    CXml document;
    ASSERT_TRUE(document.LoadText(text));
    CShpPolygonCF back;
    back.ReadXml(document.SelectSingleNode("/Layers/Layer"));
    const auto& classes = back.Classification.ClassItems;
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].Text, "A");
    EXPECT_EQ(classes[1].Text, "B");
    EXPECT_EQ(classes[2].Text, "水田");
    EXPECT_EQ(classes[2].Count, 30);
    EXPECT_EQ(classes[2].Style, 9);
    EXPECT_EQ(classes[1].Color2, kBlue);
    EXPECT_EQ(back.BrushStyleFix, 0);
    // Writing the layer that was read gives the same text to the last character.
    EXPECT_EQ(ElementText(back), text);

    // A count of 0 keeps the classes the layer had.
    std::string none = text;
    // The 16 characters replaced are the opening tag and its digit. The three class elements stay
    // in the text, so it is the count that decides.
    none.replace(none.find("<GradientCount>3"), 16, "<GradientCount>0");
    ASSERT_TRUE(document.LoadText(none));
    back.ReadXml(document.SelectSingleNode("/Layers/Layer"));
    EXPECT_EQ(back.Classification.ClassItems.size(), 3u);

    std::string broken = text;
    // The count still says 3, but no element is numbered 2 any more, so reading has to throw
    // instead of skipping a class.
    broken.replace(broken.find("<GradientData No=\"2\">"), 21, "<GradientData No=\"7\">");
    ASSERT_TRUE(document.LoadText(broken));
    CShpPolygonCF partial;
    EXPECT_THROW(partial.ReadXml(document.SelectSingleNode("/Layers/Layer")), XmlElementMissing);
}

TEST(CShpPolygonCF, TheDialogChangesTheLayerOnlyWhenItEndsWithOk)
{
    static const struct {
        const char* name;
        std::function<void(CPolygonClassifyDlg&)> end;
        int result;
    } cases[] = {
        {"cancel", [](CPolygonClassifyDlg& d) { d.Button(IDCANCEL)->click(); }, FALSE},
        {"Escape", [](CPolygonClassifyDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, FALSE},
        {"OK", [](CPolygonClassifyDlg& d) { d.Button(IDOK)->click(); }, TRUE},
        {"Enter", [](CPolygonClassifyDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, TRUE},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        CShpPolygonCF layer;
        ASSERT_EQ(layer.Open(MakeSquares(dir)), TRUE);
        layer.Classification.Settings = {0, 1, "n", kClassifyInteger, 0};
        layer.Classification.ClassItems = {TextClass(1, "5", 0, kRed)};
        layer.Classification.ClassItems[0].Low = 5;
        const std::string before = ElementText(layer);
        // The dialog's own state is changed before it is ended, so the cancel rows have something
        // to throw away.
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<CPolygonClassifyDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QComboBox* fields = dialog->ComboBox(IDC_PGCF_FIELD);
            fields->setCurrentIndex(0); // "kind"
            // Qt sends activated for a choice by the user and not for setCurrentIndex, so it is
            // sent by hand to make the dialog classify again.
            emit fields->activated(0);
            // Four squares hold three different kinds: A, B and Z.
            EXPECT_EQ(dialog->ClassList()->topLevelItemCount(), 3);
            c.end(*dialog);
        });
        EXPECT_EQ(layer.EditStyle(), c.result) << c.name;
        if (c.result == FALSE) {
            EXPECT_EQ(ElementText(layer), before) << c.name << ": the layer is exactly as it was";
            // The checks below are for the rows that end with OK.
            continue;
        }
        EXPECT_EQ(layer.Classification.Settings.FieldName, "kind") << c.name;
        EXPECT_EQ(layer.Classification.Settings.FieldType, kClassifyString) << c.name;
        ASSERT_EQ(layer.Classification.ClassItems.size(), 3u) << c.name;
        // The classes come in the order A, B, Z, and B counts 2 because two squares have it.
        EXPECT_EQ(layer.Classification.ClassItems[2].Text, "Z") << c.name;
        EXPECT_EQ(layer.Classification.ClassItems[1].Count, 2) << c.name;
    }
}

TEST(CShpPolygonCF, RegistrationMakesTheLayer)
{
    LayerFactory factory;
    RegisterShapeLayers(factory);
    const std::unique_ptr<CBaseObj> made = factory.CreateFileLayer(203);
    auto* layer = dynamic_cast<CShpPolygonCF*>(made.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Index, 203);
    EXPECT_EQ(layer->LayerKind, 203);
    EXPECT_EQ(layer->LegendImage, 18);
    EXPECT_EQ(layer->Name, "Shape Polygon Classfy");
    EXPECT_EQ(layer->Classification.Settings.FieldNo, -1);
    // The sum is 3 when the three flags are each 1, so a new layer draws in its own style until a
    // flag is cleared.
    EXPECT_EQ(layer->BrushStyleFix + layer->BrushColorFix + layer->LineColorFix, 3);
}

TEST(CShpPolygonCF, ALayerWithoutAFieldAsksOnceNotAtEveryDraw)
{
    QTemporaryDir dir;
    const std::string path = MakeSquares(dir);
    CShpPolygonCF layer;
    ASSERT_EQ(layer.Open(path), TRUE);
    ASSERT_EQ(layer.Classification.Settings.FieldNo, -1);
    int asked = 0;
    // A repeating timer, not a single shot: if a later draw asked again, its dialog would be
    // counted and closed as well instead of blocking the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&asked] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++asked;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    closer.start(10);
    TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layer.Draw(&view), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(layer.Classification.Settings.FieldNo, -1) << "cancelled: still no field";
}
