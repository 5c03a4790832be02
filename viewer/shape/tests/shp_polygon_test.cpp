/*
 * Checks the plain polygon layer: fills, holes and patterns pixel by pixel, hit testing, the saved
 * element, the style dialog and the legend. MakePolygons writes shapes from WKT, Fill builds a
 * style, and DrawPolygons opens a shape and draws it, returning view and layer together so that a
 * test can go on to hit test the same layer. One test uses gdal_rasterize as an independent judge
 * of inside and outside. World and image have the same size throughout, so coordinates in the
 * shapes can be read as pixels once y is turned over.
 */
#include "viewer/shape/shp_polygon.h"

#include "platform/desktop/button_ids.h"
#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/dialogs/polygon_style_dlg.h"
#include "viewer/style/dialogs/polygon_style_template.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/fill_pattern_strip.h"

#include <gdal.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using shapetest::MakeShapeFromCsv;
using shapetest::Rgb;
using shapetest::ToolOutput;
using shapetest::TestView;

namespace {

// Has no alpha byte, which is why values from QImage::pixel are masked with 0xFFFFFF before they
// are compared.
constexpr QRgb kWhite = 0xFFFFFF;
constexpr int kWidth = 100;
constexpr int kHeight = 60;

// One record: an outer ring with a hole and a triangular island, in a
// 100 x 60 world shown one unit per pixel (world (x, y) is device (x, 60 - y)).
const char* kIslandAndHole = "MULTIPOLYGON (((10 5,60 5,60 55,10 55,10 5),(25 15,45 15,45 45,25 45,25 15)),"
                             "((70 10,95 10,82 50,70 10)))";

// The WKT is quoted because it contains commas itself. Ids count from 0 like the record numbers a
// hit test reports.
std::string MakePolygons(const QTemporaryDir& dir, const QString& name, const QStringList& wkts)
{
    QString csv = "id,WKT\n";
    for (int i = 0; i < wkts.size(); ++i)
        csv += QString("%1,\"%2\"\n").arg(i).arg(wkts[i]);
    return MakeShapeFromCsv(dir, name, csv, "Integer(5),WKT\n");
}

// Mode 1 leaves the background transparent and 2 makes it opaque. ApplyFillStyle comes last
// because it derives the brush from the fields set before it; style 27, for instance, becomes a
// hatched brush with hatch 25.
VectorStyle Fill(int brushStyle, COLORREF color, int mode = 1, COLORREF back = RGB(255, 255, 255))
{
    VectorStyle style = PolygonLayerStyle();
    style.StyleID = brushStyle;
    style.Brush.lbColor = color;
    style.BrushBKMode = mode;
    style.BrushBKColor = back;
    ApplyFillStyle(style);
    return style;
}

// The layer is declared after the view and is therefore destroyed before it. A result of -1 means
// nothing was drawn yet.
struct Drawn {
    std::unique_ptr<TestView> view;
    std::unique_ptr<CShpPolygon> layer;
    int result = -1;
};

Drawn DrawPolygons(const std::string& shp, const VectorStyle& style, QRgb map = kWhite)
{
    Drawn d;
    d.view = std::make_unique<TestView>(kWidth, kHeight, 0, 0, kWidth, kHeight);
    d.view->Fill(map);
    d.layer = std::make_unique<CShpPolygon>();
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. Drawing
    // goes on after a failed Open.
    EXPECT_EQ(d.layer->Open(shp), TRUE);
    d.layer->Style = style;
    d.result = d.layer->Draw(d.view.get());
    return d;
}

// gdal_rasterize's answer for the same extent and size: 255 inside.
std::vector<unsigned char> Rasterize(const QTemporaryDir& dir, const std::string& shp)
{
    const QString tif = dir.filePath("burned.tif");
    // Extent and size match the view, so the value for device pixel (x, y) is found at y * kWidth
    // + x, with row 0 at the top.
    ToolOutput("gdal_rasterize", {"-burn", "255", "-init", "0", "-ot", "Byte", "-te", "0", "0", QString::number(kWidth),
                               QString::number(kHeight), "-ts", QString::number(kWidth), QString::number(kHeight),
                               QString::fromStdString(shp), tif});
    std::vector<unsigned char> pixels(kWidth * kHeight, 0);
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(tif.toUtf8().constData(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr);
    // An unreadable raster is recorded as a failure and counts as empty, which keeps the callers'
    // indexing within bounds.
    if (!dataset)
        return pixels;
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, kWidth, kHeight, pixels.data(), kWidth,
                           kHeight, GDT_Byte, 0, 0),
              CE_None);
    GDALClose(dataset);
    return pixels;
}

// Pixels away from gdal's outlines: the 3 x 3 block around them is uniform.
bool AwayFromEdges(const std::vector<unsigned char>& burned, int x, int y)
{
    // Pixels on the image border are ruled out first, as their 3 x 3 block would reach outside the
    // raster.
    if (x < 1 || y < 1 || x >= kWidth - 1 || y >= kHeight - 1)
        return false;
    const unsigned char v = burned[y * kWidth + x];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (burned[(y + dy) * kWidth + x + dx] != v)
                return false;
    return true;
}

TEST(CShpPolygon, IslandAndHoleAgreeWithGdalRasterize)
{
    QTemporaryDir dir;
    const std::string shp = MakePolygons(dir, "parcels", {kIslandAndHole});
    Drawn d = DrawPolygons(shp, Fill(0, RGB(255, 0, 0)));
    ASSERT_EQ(d.result, 1);
    const QImage image = d.view->Buffer();
    // Device row 30 is also world row 30, since 60 - 30 = 30, and x 35 lies between the hole's
    // sides at 25 and 45.
    EXPECT_EQ(image.pixel(35, 30) & 0xFFFFFF, kWhite) << "the hole shows the map";
    EXPECT_EQ(image.pixel(15, 30) & 0xFFFFFF, 0xFF0000u) << "the outer ring is filled";
    // Device (80, 40) is world (80, 20), where the triangle reaches from x 73 to 91.75.
    EXPECT_EQ(image.pixel(80, 40) & 0xFFFFFF, 0xFF0000u) << "the island is filled";
    EXPECT_EQ(image.pixel(10, 30) & 0xFFFFFF, 0u) << "the outline";

    const std::vector<unsigned char> burned = Rasterize(dir, shp);
    int compared = 0;
    int agreeing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Near an edge the layer draws its black outline and gdal burns none, so those pixels
            // say nothing about the fill.
            if (!AwayFromEdges(burned, x, y))
                continue;
            ++compared;
            const QRgb expected = burned[y * kWidth + x] ? 0xFF0000 : kWhite;
            agreeing += (image.pixel(x, y) & 0xFFFFFF) == expected;
        }
    }
    // Guards the comparison itself: more than 3000 of the 6000 pixels must be left, or agreement
    // would mean little.
    ASSERT_GT(compared, kWidth * kHeight / 2);
    EXPECT_GE(agreeing, compared * 99 / 100) << agreeing << " of " << compared;

    // The hit test agrees with the same raster.
    CShpPolygon& layer = *d.layer;
    // A hit is highlighted on the output device, so the hits below are sent to the window's device
    // and not to the back buffer.
    layer.SetOutputDC(d.view->GetWindowDC());
    for (int y = 2; y < kHeight; y += 4) {
        for (int x = 2; x < kWidth; x += 4) {
            if (!AwayFromEdges(burned, x, y))
                continue;
            int object = -1;
            layer.HitTestObject(d.view.get(), POINT{x, y}, &object);
            // Ring, hole and island belong to one record. A hit on the ring or the island gives 0,
            // and a position in the hole leaves the -1 set above.
            EXPECT_EQ(object, burned[y * kWidth + x] ? 0 : -1) << x << "," << y;
        }
    }
}

TEST(CShpPolygon, ZAndMeasuredPolygonsDrawAndHit)
{
    static const struct {
        const char* name;
        const char* wkt;
        int type;
    } cases[] = {
        {"plain", "POLYGON ((10 5,60 5,60 55,10 55,10 5),(25 15,45 15,45 45,25 45,25 15))", 5},
        {"with z", "POLYGON Z ((10 5 1,60 5 1,60 55 1,10 55 1,10 5 1),(25 15 1,45 15 1,45 45 1,25 45 1,25 15 1))", 15},
        {"with measures", "POLYGON M ((10 5 1,60 5 1,60 55 1,10 55 1,10 5 1),(25 15 1,45 15 1,45 45 1,25 45 1,25 15 1))",
         25},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string shp = MakePolygons(dir, "typed", {c.wkt});
        Drawn d = DrawPolygons(shp, Fill(0, RGB(0, 0, 255)));
        EXPECT_EQ(d.layer->GetShapeType(), c.type) << c.name;
        EXPECT_EQ(d.result, 1) << c.name;
        EXPECT_EQ(d.view->Pixel(15, 30), 0x0000FFu) << c.name;
        EXPECT_EQ(d.view->Pixel(35, 30), kWhite) << c.name;
        int object = -1;
        d.layer->HitTestObject(d.view.get(), POINT{15, 30}, &object);
        EXPECT_EQ(object, 0) << c.name;
        object = -1;
        d.layer->HitTestObject(d.view.get(), POINT{35, 30}, &object);
        EXPECT_EQ(object, -1) << c.name << ": a point in the hole";
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CShpPolygon, FillStylesNoDialogOffersDrawOutlinesOnly)
{
    QTemporaryDir dir;
    const std::string shp = MakePolygons(dir, "square", {"POLYGON ((8 8,56 8,56 56,8 56,8 8))"});
    // One value is negative and the others are large. The layer still reports success, with the
    // map showing inside and the outline at x 8 in black.
    for (const int style : {45, 99, -3}) {
        Drawn d = DrawPolygons(shp, Fill(style, RGB(255, 0, 0)));
        EXPECT_EQ(d.result, 1) << style;
        EXPECT_EQ(d.view->Pixel(30, 30), kWhite) << style;
        EXPECT_EQ(d.view->Pixel(8, 30), 0u) << style;
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CShpPolygon, OtherTypesDrawNothingAndSayNothing)
{
    QTemporaryDir dir;
    const std::string shp = MakeShapeFromCsv(dir, "line", "id,WKT\n1,\"LINESTRING (10 10,90 50)\"\n", "Integer(5),WKT\n");
    Drawn d = DrawPolygons(shp, Fill(0, RGB(0, 0, 255)));
    EXPECT_EQ(d.result, 0);
    // The line from (10, 10) to (90, 50) passes through (50, 30), so this pixel would be inked if
    // it had been drawn.
    EXPECT_EQ(d.view->Pixel(50, 30), kWhite);
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CShpPolygon, OverlappingPolygonsHitTheLaterRecord)
{
    QTemporaryDir dir;
    const std::string shp = MakePolygons(
        dir, "overlap", {"POLYGON ((10 10,50 10,50 50,10 50,10 10))", "POLYGON ((30 20,70 20,70 40,30 40,30 20))"});
    TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
    CShpPolygon layer;
    ASSERT_EQ(layer.Open(shp), TRUE);
    // Sends the highlight to the back buffer, where the pixel checks below can read it.
    layer.SetOutputDC(view.GetBackBufferDC());
    view.Fill(kWhite);
    int object = -1;
    // (40, 30) lies in both polygons. x 15 is in the first alone and x 65 in the second alone, so
    // the pixels below show that both were highlighted and not just the one returned.
    EXPECT_EQ(layer.HitTestObject(&view, POINT{40, 30}, &object), 1);
    EXPECT_EQ(object, 1);
    // Both are highlighted with the selection brush.
    EXPECT_EQ(view.Pixel(15, 30), Rgb(view.SelObjBrushColor));
    EXPECT_EQ(view.Pixel(65, 30), Rgb(view.SelObjBrushColor));
    object = -1;
    layer.HitTestObject(&view, POINT{90, 5}, &object);
    EXPECT_EQ(object, -1) << "outside both";
}

TEST(CShpPolygon, SmallPolygonsAndMinObjectSize)
{
    QTemporaryDir dir;
    // 80 units wide but 0.3 high, so less than a pixel in one direction.
    const std::string shp = MakePolygons(dir, "thin", {"POLYGON ((10 30.3,90 30.3,90 30.6,10 30.6,10 30.3))"});
    for (const int minimum : {1, 0}) {
        TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
        CShpPolygon layer;
        ASSERT_EQ(layer.Open(shp), TRUE);
        // With 1 the thin polygon is left out; with 0 it is drawn, and more than 40 pixels of its
        // 80 columns must show.
        layer.MinObjectSize = minimum;
        layer.Draw(&view);
        const QImage image = view.Buffer();
        int drawn = 0;
        for (int x = 0; x < kWidth; ++x)
            for (int y = 25; y < 35; ++y)
                drawn += (image.pixel(x, y) & 0xFFFFFF) != kWhite;
        if (minimum == 1) {
            EXPECT_EQ(drawn, 0);
        } else {
            EXPECT_GT(drawn, 40);
        }
    }
}

// The pixels of a filled square, by their position in the 8 x 8 cell grid of the device.
TEST(CShpPolygon, PatternFills)
{
    QTemporaryDir dir;
    const std::string shp = MakePolygons(dir, "square", {"POLYGON ((8 8,56 8,56 56,8 56,8 8))"});
    const QRgb grey = 0xC0C0C0;
    {
        SCOPED_TRACE("style 8, red on a transparent background: one dot per cell ANDed with the map");
        // Style 8 is pattern cell 0. Red ANDed with the grey map gives 0xFF0000 & 0xC0C0C0 =
        // 0xC00000, while white pixels leave the grey as it is. The dots sit at remainder 3 in
        // both directions counted from the device's origin, not from the polygon's corner.
        Drawn d = DrawPolygons(shp, Fill(8, RGB(255, 0, 0)), grey);
        const QImage image = d.view->Buffer();
        for (int y = 16; y < 48; ++y) {
            for (int x = 16; x < 48; ++x) {
                const bool dot = x % 8 == 3 && y % 8 == 3;
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, dot ? 0xC00000u : grey) << x << "," << y;
            }
        }
        // The outline is ANDed with the map too: black stays black.
        EXPECT_EQ(image.pixel(8, 30) & 0xFFFFFF, 0u);
    }
    {
        SCOPED_TRACE("style 12, green on white: near-black pixels stay");
        // Style 12 is cell 4, drawn opaque on white. Device (16, 16) is cell pixel (0, 0), black
        // and so recoloured green; (17, 16) is the white pixel (1, 0); (23, 19) is pixel (7, 3),
        // whose 0x080808 is not exactly black and is not recoloured.
        Drawn d = DrawPolygons(shp, Fill(12, RGB(0, 255, 0), 2));
        EXPECT_EQ(d.view->Pixel(16, 16), 0x00FF00u);
        EXPECT_EQ(d.view->Pixel(17, 16), kWhite);
        EXPECT_EQ(d.view->Pixel(23, 19), 0x080808u);
    }
    {
        SCOPED_TRACE("hatch 4 on an opaque background");
        // With an opaque background the gaps between the lines are yellow, and none of the grey
        // map may show through.
        Drawn d = DrawPolygons(shp, Fill(4, RGB(0, 0, 255), 2, RGB(255, 255, 0)), grey);
        const QImage image = d.view->Buffer();
        int hatch = 0, back = 0, map = 0;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                hatch += p == 0x0000FF;
                back += p == 0xFFFF00;
                map += p == grey;
            }
        EXPECT_GT(hatch, 0);
        EXPECT_GT(back, hatch);
        EXPECT_EQ(map, 0);
        // Forward diagonal: lines run down to the right.
        for (int y = 16; y < 40; ++y)
            for (int x = 16; x < 40; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0x0000FF) {
                    ASSERT_EQ(image.pixel(x + 1, y + 1) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
                }
    }
    {
        SCOPED_TRACE("hatch 4 on a transparent background");
        Drawn d = DrawPolygons(shp, Fill(4, RGB(0, 0, 255), 1, RGB(255, 255, 0)), grey);
        const QImage image = d.view->Buffer();
        int back = 0, map = 0;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                back += p == 0xFFFF00;
                map += p == grey;
            }
        // The background colour is set but must not appear in mode 1; the gaps show the map.
        EXPECT_EQ(back, 0);
        EXPECT_GT(map, 0);
    }
}

TEST(CShpPolygon, PatternRecolouring)
{
    // Each row: style, colours, and what a white, a black and a near-black
    // pixel of the cell become.
    static const struct {
        const char* name;
        int cell;
        COLORREF brush;
        int mode;
        COLORREF back;
        QRgb white, black;
    } cases[] = {
        {"black stays black with a black brush", 4, RGB(0, 0, 0), 2, RGB(255, 255, 255), kWhite, 0x000000},
        {"brush replaces black", 4, RGB(0, 255, 0), 1, RGB(255, 255, 0), kWhite, 0x00FF00},
        {"opaque background replaces white", 4, RGB(0, 255, 0), 2, RGB(255, 255, 0), 0xFFFF00, 0x00FF00},
        {"a white brush turns every pixel to the background", 4, RGB(255, 255, 255), 2, RGB(255, 255, 0), 0xFFFF00,
         0xFFFF00},
    };
    for (const auto& c : cases) {
        // Pattern styles start at 8, so cell 4 belongs to style 12. Pixel (7, 3) is the near-black
        // one and keeps 0x080808 in each row.
        const QImage cell = CShpPolygon::PatternCellImage(Fill(8 + c.cell, c.brush, c.mode, c.back), c.cell);
        ASSERT_EQ(cell.size(), QSize(8, 8)) << c.name;
        EXPECT_EQ(cell.pixel(1, 0) & 0xFFFFFF, c.white) << c.name;
        EXPECT_EQ(cell.pixel(0, 0) & 0xFFFFFF, c.black) << c.name;
        EXPECT_EQ(cell.pixel(7, 3) & 0xFFFFFF, 0x080808u) << c.name;
    }
    // The cell number is checked against the count: the count itself gives a null image, the
    // number before it is the last valid cell.
    EXPECT_TRUE(CShpPolygon::PatternCellImage(Fill(8, 0), kFillPatternCellCount).isNull());
    EXPECT_FALSE(CShpPolygon::PatternCellImage(Fill(8, 0), kFillPatternCellCount - 1).isNull());
}

TEST(CShpPolygon, NewLayerAndWorkFile)
{
    CShpPolygon fresh;
    EXPECT_EQ(fresh.Index, 103);
    EXPECT_EQ(fresh.LayerKind, 103);
    EXPECT_EQ(fresh.Name, "Shape Polygon");
    EXPECT_EQ(fresh.FileName, "japan_ver62");
    EXPECT_EQ(fresh.GetShapeType(), 5);
    EXPECT_EQ(fresh.Style.Brush.lbStyle, BS_HOLLOW);

    CXml doc;
    CXmlNode root = doc.CreateRoot("Layers");
    fresh.WriteXml(&doc, root);
    static const struct {
        const char* key;
        const char* text;
    } defaults[] = {
        {"Name", "Shape Polygon"}, {"View", "1"}, {"Index", "103"}, {"FileName", "japan_ver62"},
        {"MinScale", "1.00"}, {"MaxScale", "10000000"}, {"PenStyle", "0"}, {"PenWidth", "1"}, {"PenColor", "0"},
        {"BrushStyle", "1"}, {"BrushColor", "0"}, {"BrushBKColor", "0xffffff"}, {"BrushBKMode", "1"},
    };
    const CXmlNode written = root.Child("Layer");
    for (const auto& d : defaults)
        EXPECT_EQ(written.ChildText(d.key), d.text) << d.key;
    // StyleID is not saved. The layer read back below must still equal the edited one, with style
    // 27 returning as a hatched brush.
    EXPECT_FALSE(written.Child("StyleID"));

    CShpPolygon edited;
    edited.LayerAlias = "行政区域";
    edited.Style = Fill(27, RGB(10, 20, 30), 2, RGB(200, 100, 50));
    edited.Style.PenStyle = 2;
    edited.Style.PenWidth = 3;
    edited.Style.PenColor = RGB(1, 2, 3);
    CXml second;
    CXmlNode layers = second.CreateRoot("Layers");
    edited.WriteXml(&second, layers);
    CShpPolygon read;
    read.ReadXml(layers.Child("Layer"));
    EXPECT_EQ(read.LayerAlias, edited.LayerAlias);
    EXPECT_EQ(read.Style, edited.Style);
    EXPECT_EQ(read.Style.Brush.lbStyle, BS_HATCHED);
    EXPECT_EQ(read.Style.Brush.lbHatch, 25);

    // The text breaks off after BrushColor, without the background keys. Reading takes fields as
    // it goes, so the pen and brush colours are already set when it throws; a caller that catches
    // the exception holds a partly changed layer.
    CXml bare;
    ASSERT_EQ(bare.LoadText("<Layer><View>1</View><FileName>a.shp</FileName><LayerAlias/><MinScale>1</MinScale>"
                            "<MaxScale>9</MaxScale><PenStyle>0</PenStyle><PenWidth>1</PenWidth>"
                            "<PenColor>ffffff</PenColor><PenBColor>0</PenBColor><PenOption>0</PenOption>"
                            "<BrushStyle>0</BrushStyle><BrushColor>0xff</BrushColor></Layer>"),
              TRUE);
    CShpPolygon partial;
    EXPECT_THROW(partial.ReadXml(bare.GetRoot()), XmlElementMissing);
    EXPECT_EQ(partial.Style.PenColor, 0xFFFFFFu);
    EXPECT_EQ(partial.Style.Brush.lbColor, 0xFFu);
}

TEST(CShpPolygon, StyleDialogAndLegend)
{
    CShpPolygon layer;
    layer.Style.StyleID = 0;
    // Queues the user's part before EditStyle opens the dialog. The timer's lambda copies colour
    // and button, because the parameters are gone by the time it runs.
    const auto chooseFill = [](COLORREF colour, int button) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<PolygonStyleDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_FORE_COLOR))->Choose(colour);
            dialog->Button(button)->click();
        });
    };
    chooseFill(RGB(200, 0, 0), IDCANCEL);
    EXPECT_EQ(layer.EditStyle(), FALSE);
    // The colour was chosen before cancelling and must not reach the layer.
    EXPECT_NE(layer.Style.Brush.lbColor, RGB(200, 0, 0));
    chooseFill(RGB(0, 128, 0), IDOK);
    EXPECT_EQ(layer.EditStyle(), TRUE);
    // Style 0 is the solid fill, so OK turns the hollow brush of a new layer into a solid one.
    EXPECT_EQ(layer.Style.Brush.lbStyle, BS_SOLID);

    QImage image(40, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the device before the image is read.
        DeviceContext dc(&image);
        layer.DrawLegendSymbol(&dc, RECT{4, 0, 36, 24});
    }
    EXPECT_EQ(image.pixel(20, 14) & 0xFFFFFF, 0x008000u);
    EXPECT_EQ(image.pixel(20, 4) & 0xFFFFFF, 0u) << "the top edge at top + 4";
    EXPECT_EQ(image.pixel(20, 2) & 0xFFFFFF, kWhite);
    // The rectangle passed in ends at x 36, so 38 must stay untouched.
    EXPECT_EQ(image.pixel(38, 14) & 0xFFFFFF, kWhite);
}

} // namespace


namespace {

TEST(CShpPolygon, PatternOnADeviceThatCannotBeReadBack)
{
    // A device other than an image (a printer, here a recorded picture)
    // leaves the white pattern pixels out instead of ANDing them.
    QTemporaryDir dir;
    const std::string shp = MakePolygons(dir, "square", {"POLYGON ((8 8,56 8,56 56,8 56,8 8))"});
    TestView view(kWidth, kHeight, 0, 0, kWidth, kHeight);
    CShpPolygon layer;
    ASSERT_EQ(layer.Open(shp), TRUE);
    layer.Style = Fill(8, RGB(255, 0, 0));
    // Draw is not called here, so the test does its preparation by hand: the view, then the output
    // device, then the drawing between BeginPolygonDraw and EndPolygonDraw.
    layer.TargetView = &view;
    QPicture picture;
    {
        // The device goes out of scope at the end of the block, which completes the recording
        // before it is played.
        DeviceContext dc(&picture);
        layer.SetOutputDC(&dc);
        layer.BeginPolygonDraw();
        EXPECT_EQ(layer.DrawPolygons(), 1);
        layer.EndPolygonDraw();
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&image);
    picture.play(&painter);
    painter.end();
    // 19 leaves remainder 3 when divided by 8, so this is a dot. It is full red, where the image
    // device gave 0xC00000 on the same grey, and the pixel beside it shows the map.
    EXPECT_EQ(image.pixel(19, 19) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(20, 19) & 0xFFFFFF, 0xC0C0C0u);
}

TEST(ShapeLayers, FactoryMakesTheLineAndPolygonLayers)
{
    LayerFactory factory;
    RegisterShapeLayers(factory);
    // The layer made by the factory lives until the end of the statement, long enough for the cast
    // to be tested.
    EXPECT_NE(dynamic_cast<CShpPolyline*>(factory.CreateFileLayer(102).get()), nullptr);
    EXPECT_NE(dynamic_cast<CShpPolygon*>(factory.CreateFileLayer(103).get()), nullptr);
}

} // namespace
