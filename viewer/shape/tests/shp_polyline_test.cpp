/*
 * Exercises CShpPolyline from a new layer through saving, the style dialog, drawing, hit testing
 * and the legend sample. The drawing tests write a small line file into a temporary directory,
 * draw it through DrawLines and compare single pixels of the back buffer with the colours of the
 * style. One world unit is one pixel there, so a probe can be worked out by hand from the
 * coordinates of the line. Drawing may fill in style fields, which is why some tests read the
 * style back from the drawn layer and not from the one passed in.
 */
#include "viewer/shape/shp_polyline.h"

#include "platform/desktop/button_ids.h"
#include "platform/formats/xml.h"
#include "viewer/canvas/device_context.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/dialogs/polyline_style_dlg.h"
#include "viewer/style/dialogs/polyline_style_template.h"
#include "viewer/style/pickers/color_button.h"

#include <QApplication>

#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using shapetest::MakeShapeFromCsv;
using shapetest::Rgb;
using shapetest::TestView;

namespace {

// Has no alpha bits, so a value from QImage::pixel() must be masked with 0xFFFFFF before it is
// compared with this.
constexpr QRgb kWhite = 0xFFFFFF;

// Lines in a 100 x 60 world drawn one unit per pixel: world (x, y) is
// device (x, 60 - y).
std::string MakeLines(const QTemporaryDir& dir, const QStringList& wkts)
{
    QString csv = "id,WKT\n";
    // The WKT is quoted because the commas between its vertices would otherwise split the column.
    // Records follow the order of the list, and the hit tests use the list index as the object
    // number.
    for (int i = 0; i < wkts.size(); ++i)
        csv += QString("%1,\"%2\"\n").arg(i).arg(wkts[i]);
    return MakeShapeFromCsv(dir, "lines", csv, "Integer(5),WKT\n");
}

// Keeps the view and the layer alive together, so that a test can read the pixels and also the
// style as drawing left it. The layer is declared last and so destroyed first, while its view
// still exists.
struct Drawn {
    std::unique_ptr<TestView> view;
    std::unique_ptr<CShpPolyline> layer;
};

// Returns a value, so it can use only EXPECT: a failed Open is reported and the test goes on to
// its pixel checks.
Drawn DrawLines(const std::string& shp, const VectorStyle& style)
{
    Drawn d;
    d.view = std::make_unique<TestView>(100, 60, 0, 0, 100, 60);
    d.layer = std::make_unique<CShpPolyline>();
    EXPECT_EQ(d.layer->Open(shp), TRUE);
    d.layer->Style = style;
    EXPECT_EQ(d.layer->Draw(d.view.get()), 1);
    return d;
}

// Changes only the style number and pen width of PolylineLayerStyle(); a test that needs PenOption
// or PenBWidth sets it on the returned copy.
VectorStyle StyleOf(int styleId, int width = 1)
{
    VectorStyle style = PolylineLayerStyle();
    style.StyleID = styleId;
    style.PenWidth = width;
    return style;
}

// The parentheses around the mask matter, because == binds tighter than &. Each comparison then
// adds 0 or 1 to the count.
int CountColor(const QImage& image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == color;
    return count;
}

TEST(CShpPolyline, NewLayer)
{
    CShpPolyline layer;
    EXPECT_EQ(layer.Index, 102);
    EXPECT_EQ(layer.LayerKind, 102);
    EXPECT_EQ(layer.Name, "Shape Polyline");
    EXPECT_EQ(layer.FileName, "costline");
    EXPECT_EQ(layer.GetShapeType(), 3);
    // An empty name leaves FileName alone, while a file that cannot be opened still leaves its
    // name in the layer. The empty name has to be tried first, as the default would be gone after
    // the other call.
    EXPECT_EQ(layer.Open(""), FALSE);
    EXPECT_EQ(layer.FileName, "costline");
    EXPECT_EQ(layer.Open("missing.shp"), FALSE);
    EXPECT_EQ(layer.FileName, "missing.shp");
}

TEST(CShpPolyline, WorkFileElement)
{
    CXml doc;
    CXmlNode layers = doc.CreateRoot("Layers");
    CShpPolyline fresh;
    fresh.WriteXml(&doc, layers);
    // Values are compared as text, so their format is fixed as well: MinScale has two decimals,
    // and colour 0 is written without the prefix. 0xffff is yellow, since a COLORREF keeps red in
    // the lowest byte.
    static const struct {
        const char* key;
        const char* text;
    } defaults[] = {
        {"Name", "Shape Polyline"}, {"View", "1"}, {"Index", "102"}, {"FileName", "costline"},
        {"MinScale", "1.00"}, {"MaxScale", "10000000"}, {"StyleID", "0"}, {"PenStyle", "0"},
        {"PenWidth", "1"}, {"PenColor", "0"}, {"PenBWidth", "0"}, {"PenBColor", "0xffff"}, {"PenOption", "0"},
    };
    const CXmlNode written = layers.Child("Layer");
    for (const auto& d : defaults)
        EXPECT_EQ(written.ChildText(d.key), d.text) << d.key;

    // View, FileName, the scales and the style fields all differ from the defaults above, so one
    // that is not written or not read back shows as a difference. The Japanese path and alias
    // check that such text survives both ways.
    CShpPolyline edited;
    edited.View = 0;
    edited.FileName = "data/路線.shp";
    edited.LayerAlias = "鉄道";
    edited.MinScale = 12.5;
    edited.MaxScale = 250000;
    edited.Style.StyleID = 13;
    edited.Style.PenStyle = -2; // negative values are kept
    edited.Style.PenWidth = 3;
    edited.Style.PenColor = RGB(0x12, 0x34, 0x56);
    edited.Style.PenBWidth = 7;
    edited.Style.PenBColor = RGB(255, 255, 255);
    edited.Style.PenOption = 4;
    CXml second;
    CXmlNode root = second.CreateRoot("Layers");
    edited.WriteXml(&second, root);
    CShpPolyline read;
    read.ReadXml(root.Child("Layer"));
    EXPECT_EQ(read.View, 0);
    EXPECT_EQ(read.FileName, edited.FileName);
    EXPECT_EQ(read.LayerAlias, edited.LayerAlias);
    EXPECT_DOUBLE_EQ(read.MinScale, 12.5);
    EXPECT_DOUBLE_EQ(read.MaxScale, 250000);
    EXPECT_EQ(read.Style, edited.Style);
}

TEST(CShpPolyline, WorkFileValues)
{
    // PenStyle above 4 is saved as 0 and stays 0.
    CShpPolyline layer;
    layer.Style.PenStyle = 7;
    CXml doc;
    CXmlNode root = doc.CreateRoot("Layers");
    layer.WriteXml(&doc, root);
    EXPECT_EQ(root.Child("Layer").ChildText("PenStyle"), "0");
    EXPECT_EQ(layer.Style.PenStyle, 0);
    EXPECT_THROW(layer.WriteXml(nullptr, root), XmlElementMissing);

    // Colours with or without the prefix; a missing key fails after the earlier ones.
    CXml in;
    // PenOption is absent, which makes ReadXml throw. StyleID and both colours are stored by then,
    // so a caller that catches the exception holds a partly changed layer.
    ASSERT_EQ(in.LoadText("<Layer><View>1</View><FileName>a.shp</FileName><LayerAlias>a</LayerAlias>"
                          "<MinScale>1</MinScale><MaxScale>9</MaxScale><StyleID>5</StyleID>"
                          "<PenStyle>0</PenStyle><PenWidth>2</PenWidth><PenColor>ff0000</PenColor>"
                          "<PenBWidth>0</PenBWidth><PenBColor>0xff0000</PenBColor></Layer>"),
              TRUE);
    CShpPolyline read;
    EXPECT_THROW(read.ReadXml(in.GetRoot()), XmlElementMissing);
    EXPECT_EQ(read.Style.StyleID, 5);
    // The text is taken as hexadecimal with or without 0x. As a COLORREF this value is pure blue,
    // not red.
    EXPECT_EQ(read.Style.PenColor, 0xFF0000u);
    EXPECT_EQ(read.Style.PenBColor, 0xFF0000u);
}

// The line colour chosen in the style dialog, which then ends with `button`.
int EditLineColour(CShpPolyline& layer, COLORREF colour, int button)
{
    // EditStyle blocks in the modal dialog's event loop, so the clicks are queued first and run
    // once that loop has started. Capturing by reference works because the dialog ends before this
    // function returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PolylineStyleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_LINE_COLOR))->Choose(colour);
        dialog->Button(button)->click();
    });
    return layer.EditStyle();
}

TEST(CShpPolyline, StyleDialogOkTakesTheLineSettingsCancelKeepsThem)
{
    CShpPolyline layer;
    layer.Style.StyleID = 9;
    EXPECT_EQ(EditLineColour(layer, RGB(1, 2, 3), IDOK), TRUE);
    EXPECT_EQ(layer.Style.StyleID, 9);
    EXPECT_EQ(layer.Style.PenColor, RGB(1, 2, 3));
    EXPECT_EQ(layer.Style.BrushBKMode, 1) << "not a line setting";

    // The layer still holds the colour accepted above, so Cancel has to leave RGB(1, 2, 3) and not
    // the default black.
    EXPECT_EQ(EditLineColour(layer, RGB(4, 5, 6), IDCANCEL), FALSE);
    EXPECT_EQ(layer.Style.PenColor, RGB(1, 2, 3));
}

TEST(CShpPolyline, DrawsTheStyles)
{
    QTemporaryDir dir;
    // The line lies on device row 60 - 30 = 30, from x 10 to x 90.
    const std::string shp = MakeLines(dir, {"LINESTRING (10 30,90 30)"});

    {
        SCOPED_TRACE("solid line");
        Drawn d = DrawLines(shp, StyleOf(0));
        EXPECT_EQ(d.view->Pixel(50, 30), 0u);
        EXPECT_EQ(d.view->Pixel(50, 28), kWhite);
        EXPECT_EQ(d.view->Pixel(5, 30), kWhite);
    }
    {
        SCOPED_TRACE("boundary: a PenBColor band 8 to each side, derived once");
        Drawn d = DrawLines(shp, StyleOf(12, 2));
        // Read from the layer because drawing stores the derived width in the layer's own Style.
        // With 8 to each side the band covers about rows 22 to 38: rows 25 and 36 are inside it,
        // row 40 is not.
        EXPECT_EQ(d.layer->Style.PenBWidth, 8);
        EXPECT_EQ(d.view->Pixel(50, 30), 0u);
        EXPECT_EQ(d.view->Pixel(50, 25), Rgb(d.layer->Style.PenBColor));
        EXPECT_EQ(d.view->Pixel(50, 36), Rgb(d.layer->Style.PenBColor));
        EXPECT_EQ(d.view->Pixel(50, 40), kWhite);
    }
    {
        SCOPED_TRACE("road: black edges around a yellow core");
        Drawn d = DrawLines(shp, StyleOf(9, 10));
        // Row 25 is 5 pixels off the axis, where the core has given way to the edge; row 18, 12
        // pixels off, is beyond both.
        EXPECT_EQ(d.view->Pixel(50, 30), Rgb(d.layer->Style.PenBColor));
        EXPECT_EQ(d.view->Pixel(50, 25), 0u);
        EXPECT_EQ(d.view->Pixel(50, 18), kWhite);
    }
    {
        SCOPED_TRACE("arrow at the end, pointing forward");
        VectorStyle style = StyleOf(13);
        style.PenOption = 1;
        Drawn d = DrawLines(shp, style);
        // 4 pixels before the end and one row off the axis, where a 1-pixel line alone leaves
        // white. The mirrored point near the start shows that only one end gets an arrowhead.
        EXPECT_EQ(d.view->Pixel(86, 31), 0u);
        EXPECT_EQ(d.view->Pixel(14, 31), kWhite);
    }
    {
        SCOPED_TRACE("no such style");
        Drawn d = DrawLines(shp, StyleOf(15));
        // Draw still returns 1 for an unknown style, as DrawLines checks; it just leaves the view
        // untouched.
        EXPECT_EQ(CountColor(d.view->Buffer(), kWhite), 100 * 60);
    }
}

TEST(CShpPolyline, DoubleLineOfAClosedPartIsARing)
{
    QTemporaryDir dir;
    // The line ends on its first point. Its upper side, world y 50, is device row 10, so a
    // PenBWidth of 4 puts the band on rows 6 to 14 with the outline on row 6. Row 30 is the middle
    // of the rectangle and would be coloured if the outer outline were filled as a whole.
    const std::string shp = MakeLines(dir, {"LINESTRING (20 10,80 10,80 50,20 50,20 10)"});
    VectorStyle style = StyleOf(7, 2);
    style.PenBWidth = 4;
    Drawn d = DrawLines(shp, style);
    const QRgb fill = Rgb(style.PenBColor);
    EXPECT_EQ(d.view->Pixel(50, 12), fill) << "inside the ring, 2 pixels inwards of the line";
    EXPECT_EQ(d.view->Pixel(50, 7), fill) << "3 pixels outwards";
    EXPECT_EQ(d.view->Pixel(50, 30), kWhite) << "the inside stays empty";
    EXPECT_EQ(d.view->Pixel(50, 2), kWhite);
    EXPECT_EQ(d.view->Pixel(50, 6), 0u) << "the outer outline";
}

TEST(CShpPolyline, WavesNeedSegmentsOfOneWave)
{
    QTemporaryDir dir;
    // Both lines are 20 pixels long; the first is cut into four segments of 5. The different
    // results therefore come from the length of the segments, not of the line.
    const std::string shp = MakeLines(dir, {"LINESTRING (10 30,15 30,20 30,25 30,30 30)", "LINESTRING (10 10,30 10)"});
    Drawn d = DrawLines(shp, StyleOf(14));
    const QImage image = d.view->Buffer();
    // The first line's 5-pixel segments draw nothing; the second gets waves
    // on both sides of its axis.
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, kWhite) << x << "," << y;
    // World y 10 is device row 50. That row is the axis and counts for neither side, so a coloured
    // pixel in either sum has left the axis.
    int above = 0, below = 0;
    for (int x = 10; x <= 30; ++x) {
        for (int y = 40; y < 50; ++y)
            above += (image.pixel(x, y) & 0xFFFFFF) != kWhite;
        for (int y = 51; y < 60; ++y)
            below += (image.pixel(x, y) & 0xFFFFFF) != kWhite;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

TEST(CShpPolyline, HitTestBand)
{
    QTemporaryDir dir;
    // On the device the first line is row 30 and the second runs from (10, 5) to (30, 25), that is
    // y = x - 5. Hence (20, 15) lies on it, and (23, 12) is off by 3 along each axis.
    const std::string shp = MakeLines(dir, {"LINESTRING (10 30,90 30)", "LINESTRING (10 55,30 35)"});
    TestView view(100, 60, 0, 0, 100, 60);
    CShpPolyline layer;
    ASSERT_EQ(layer.Open(shp), TRUE);
    // HitTestObject draws the highlight as well, so the output DC is set before the first hit.
    layer.SetOutputDC(view.GetBackBufferDC());
    static const struct {
        const char* name;
        POINT point;
        int object;
    } cases[] = {
        {"on the line", {50, 30}, 0},
        {"4 pixels off a horizontal segment", {70, 26}, 0},
        {"5 pixels off", {70, 35}, -1},
        {"beyond the end", {93, 30}, -1},
        {"on the diagonal", {20, 15}, 1},
        {"1 pixel along each axis off the diagonal", {21, 14}, 1},
        {"3 pixels along each axis off the diagonal (the band reaches 2)", {23, 12}, -1},
    };
    for (const auto& c : cases) {
        // The call returns 1 for a miss too, so only the object number tells a hit from a miss.
        int object = -1;
        EXPECT_EQ(layer.HitTestObject(&view, c.point, &object), 1) << c.name;
        EXPECT_EQ(object, c.object) << c.name;
    }
    // The hit line is highlighted in the selection colour; the layer's own
    // colours come back.
    int object = -1;
    // Wipes the highlights of the cases above, so that the coloured pixel can come only from this
    // hit.
    view.Fill(0xFFFFFF);
    layer.HitTestObject(&view, {50, 30}, &object);
    EXPECT_EQ(view.Pixel(50, 30), Rgb(view.SelObjLineColor));
    EXPECT_EQ(layer.Style.PenColor, 0u);
    EXPECT_EQ(layer.ScaledPenWidth, 1);

    double x = 0, y = 0;
    // The middle of the second line in world units: (10 + 30) / 2 = 20 and (55 + 35) / 2 = 45.
    // Record 7 does not exist and gives 0.
    EXPECT_EQ(layer.GetObjectPosition(1, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 45);
    EXPECT_EQ(layer.GetObjectPosition(7, &x, &y), 0);
}

TEST(CShpPolyline, LegendSample)
{
    CShpPolyline layer;
    layer.Style.StyleID = 12;
    layer.Style.PenColor = RGB(255, 0, 0);
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the context before the image is read.
        DeviceContext dc(&image);
        layer.DrawLegendSymbol(&dc, RECT{10, 0, 50, 20});
    }
    // An 8-pixel PenBColor band with a 1-pixel PenColor centre line.
    EXPECT_EQ(image.pixel(30, 10) & 0xFFFFFF, 0xFF0000u);
    // The middle of the rectangle is row 10 and the band reaches 4 pixels to each side, so rows 7
    // and 13 are in it and row 2 is not. The last probe, x 55, is right of the rectangle.
    EXPECT_EQ(image.pixel(30, 7) & 0xFFFFFF, Rgb(layer.Style.PenBColor));
    EXPECT_EQ(image.pixel(30, 13) & 0xFFFFFF, Rgb(layer.Style.PenBColor));
    EXPECT_EQ(image.pixel(30, 2) & 0xFFFFFF, kWhite);
    EXPECT_EQ(image.pixel(55, 10) & 0xFFFFFF, kWhite);
    // Drawing a sample leaves no pen behind in the layer.
    EXPECT_FALSE(layer.Pens.first.IsSet());
}

} // namespace

namespace {

// Lines written by shapelib, so that a part may have a single point.
std::string MakeParts(const QString& path, const std::vector<std::vector<std::pair<double, double>>>& parts)
{
    const std::string base = path.toStdString();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    EXPECT_TRUE(shp && dbf);
    const int field = DBFAddField(dbf, "id", FTInteger, 9, 0);
    std::vector<int> starts;
    std::vector<double> xs, ys;
    for (const auto& part : parts) {
        // A part starts at the number of points collected so far: parts of 1 and 3 points start at
        // 0 and 1.
        starts.push_back(static_cast<int>(xs.size()));
        for (const auto& [x, y] : part) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    SHPObject* object = SHPCreateObject(SHPT_ARC, -1, static_cast<int>(parts.size()), starts.data(), nullptr,
                                        static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
    // -1 appends a record, and the number returned selects the table row, which keeps both files
    // in step.
    DBFWriteIntegerAttribute(dbf, SHPWriteObject(shp, -1, object), field, 0);
    SHPDestroyObject(object);
    SHPClose(shp);
    DBFClose(dbf);
    return base + ".shp";
}

TEST(CShpPolyline, ArrowsOnShortParts)
{
    QTemporaryDir dir;
    VectorStyle style = StyleOf(13);
    style.PenOption = 4; // midway, pointing forward
    {
        SCOPED_TRACE("a one-point part is skipped; three points take the middle rule's last segment");
        // The second segment has its middle at x 60, the first at x 25. Row 28 is two pixels off
        // the line, so only an arrowhead can colour it. The single point would appear at device
        // (5, 10).
        const std::string shp =
            MakeParts(dir.filePath("three"), {{{5, 50}}, {{10, 30}, {40, 30}, {80, 30}}});
        Drawn d = DrawLines(shp, style);
        EXPECT_EQ(d.view->Pixel(60, 28), 0u) << "the arrowhead halfway along the second segment";
        EXPECT_EQ(d.view->Pixel(25, 28), kWhite);
        EXPECT_EQ(d.view->Pixel(5, 10), kWhite);
    }
    {
        SCOPED_TRACE("a last part of one point gets no arrowhead, the lines are drawn");
        // The long part has its middle at x 45. White on row 28 there shows that the arrowhead
        // does not fall back to an earlier part.
        const std::string shp = MakeParts(dir.filePath("tail"), {{{10, 30}, {80, 30}}, {{90, 50}}});
        Drawn d = DrawLines(shp, style);
        EXPECT_EQ(d.view->Pixel(45, 30), 0u);
        EXPECT_EQ(d.view->Pixel(45, 28), kWhite);
    }
}

} // namespace
