/*
 * Tests the four mesh-tiled layers on real cell files, which ogr2ogr cuts from small CSV data sets
 * into a temporary tree. Most drawing tests put a layer on an off-screen view and check the number
 * of cells drawn, the ink on each side of the border between the two cells, or the labels logged.
 * The others write layers to XML, read them back and compare keys and values, up to reloading a
 * whole map through the legend. The table of layer kinds lets one test body run over points,
 * polylines, polygons and texts.
 */
#include "viewer/shape/mesh/shp_point_m2.h"
#include "viewer/shape/mesh/shp_polygon_m2.h"
#include "viewer/shape/mesh/shp_polyline_m2.h"
#include "viewer/shape/mesh/shp_text_m2.h"

#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/program_folder.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using shapetest::ToolOutput;
using shapetest::TestView;

// The second-level cells 533945 and 533946 side by side, each cut from one
// source data set by ogr2ogr into root/5339/<code>.shp.
constexpr double kSouth = 35.0 + 2.0 / 3.0;
// The bounds follow from the code 533945: row 4 of first-level cell 5339 starts at 35 1/3 + 4 x 5'
// = 35.6667 degrees, column 5 at 139 + 5 x 7'30" = 139.625. One cell further north and east gives
// 35.75 and 139.75.
constexpr double kNorth = 35.75;
constexpr double kWest = 139.625;
constexpr double kMiddle = 139.75;
constexpr double kEast = 139.875;

struct MeshTree {
    // Owns the folder on disk: the cell files go away with the tree, so it has to outlive each
    // layer drawn from it.
    QTemporaryDir dir;
    std::string root;
    // The level 2 layout, with the parent code 5339 fixed: valid for second-level codes of that
    // first-level cell only.
    std::string cell(const char* code) const { return root + "/5339/" + code + ".shp"; }
};

// `rows` are CSV rows under `header`, the geometry last as WKT.
void MakeTree(MeshTree& tree, const QString& rows, const QString& header = "NAME,WKT",
              const QString& types = "\"String\",\"String\"")
{
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on and
    // is still reported as failed.
    ASSERT_TRUE(tree.dir.isValid());
    const std::string source = shapetest::MakeShapeFromCsv(tree.dir, "source", header + "\n" + rows, types);
    tree.root = tree.dir.filePath("root").toStdString();
    // The first-level folder is made before the cutting, since the cell files are written straight
    // into it.
    ASSERT_TRUE(QDir().mkpath(tree.dir.filePath("root/5339")));
    const struct {
        const char* code;
        double west;
        double east;
    } cells[] = {{"533945", kWest, kMiddle}, {"533946", kMiddle, kEast}};
    for (const auto& c : cells) {
        // The numbers after -clipsrc go west, south, east, north. Clipping cuts a line or polygon
        // at 139.75 and drops points outside, so each cell file holds its own part only. CP932 is
        // the encoding of the attribute text, which the Japanese labels need.
        ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-clipsrc",
                            QString::number(c.west, 'f', 10), QString::number(kSouth, 'f', 10),
                            QString::number(c.east, 'f', 10), QString::number(kNorth, 'f', 10),
                            QString::fromStdString(tree.cell(c.code)), QString::fromStdString(source)});
        ASSERT_TRUE(QFile::exists(QString::fromStdString(tree.cell(c.code)))) << c.code;
    }
}

struct LayerKind {
    const char* name;
    // The level is a parameter because the tests also build layers for levels 3 and 25 over the
    // same table.
    std::function<std::unique_ptr<CShpFile>(int level)> make;
    QString rows; // NAME,WKT rows over both cells
};

// Other tests pick entries by position: 0 points, 1 polylines, 2 polygons, 3 texts. Keep that
// order when adding a kind. The rows must put something on both sides of longitude 139.75, or the
// ink checks fail for one cell.
const LayerKind kKinds[] = {
    {"points", [](int level) { return std::make_unique<CShpPointM2>(level); },
     "a,POINT (139.70 35.70)\nb,POINT (139.80 35.71)\n"},
    {"polylines", [](int level) { return std::make_unique<CShpPolylineM2>(level); },
     "a,\"LINESTRING (139.64 35.70,139.86 35.72)\"\n"},
    {"polygons", [](int level) { return std::make_unique<CShpPolygonM2>(level); },
     "a,\"POLYGON ((139.65 35.68,139.85 35.68,139.85 35.73,139.65 35.73,139.65 35.68))\"\n"},
    {"texts",
     [](int level) {
         auto layer = std::make_unique<CShpTextM2>(level);
         // Field 0 is NAME, the first CSV column, so the labels drawn are the names in the rows.
         layer->FieldNo = 0;
         return layer;
     },
     "東,POINT (139.70 35.70)\n西,POINT (139.80 35.71)\n"},
};

// Pixels that are not white, left and right of a device column.
std::pair<int, int> InkBeside(const QImage& image, int column)
{
    int left = 0;
    int right = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask removes the alpha byte, so opaque white and white with another alpha both
            // count as blank. The given column itself belongs to the right side.
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++(x < column ? left : right);
        }
    }
    return {left, right};
}

// Each view asks for a different set of cells. The second reaches down to 35.6, into the row of
// 533935 and 533936, for which there are no files, so the count stays 2. The third ends at 139.74,
// just short of the border. The last covers 533947 and 534040, both without a file.
TEST(ShpMeshLayers, EachKindDrawsTheCellsOfTheViewThatHaveFiles)
{
    // 2000 pixels per degree: a second-level cell is 250 x 166 pixels.
    static const struct {
        const char* name;
        double left, bottom, right, top;
        int drawn;
    } views[] = {
        {"over_both_cells", 139.63, 35.67, 139.87, 35.74, 2},
        {"two_rows_the_southern_missing", 139.63, 35.6, 139.87, 35.74, 2},
        {"inside_the_western_cell", 139.63, 35.67, 139.74, 35.74, 1},
        {"east_of_the_tree", 139.9, 35.67, 140.14, 35.74, 0},
    };
    for (const LayerKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        MeshTree tree;
        MakeTree(tree, kind.rows);
        for (const auto& v : views) {
            SCOPED_TRACE(v.name);
            // Rounded, not truncated: 139.87 - 139.63 is not exactly 0.24 in binary, and
            // truncation could make the width 479 instead of 480.
            const int width = static_cast<int>(std::lround((v.right - v.left) * 2000));
            const int height = static_cast<int>(std::lround((v.top - v.bottom) * 2000));
            TestView view(width, height, v.left, v.bottom, v.right, v.top);
            view.Fill(0xFFFFFF);
            std::unique_ptr<CShpFile> layer = kind.make(2);
            layer->SavePath = tree.root;
            // Kept to show later that a walk without a single opened cell leaves the name as it
            // was.
            const std::string before = layer->FileName;
            EXPECT_EQ(layer->Draw(&view), v.drawn);
            EXPECT_FALSE(layer->ShpHandle) << "no cell file stays open";
            // The device column of longitude 139.75: (139.75 - 139.63) x 2000 = 240. In the third
            // view that is past the width of 220, so all ink counts as west; in the last it is
            // negative and all counts as east.
            const auto [west, east] = InkBeside(view.Buffer(), static_cast<int>((kMiddle - v.left) * 2000));
            if (v.drawn == 2) {
                // The walk goes from west to east, so the eastern cell is opened last. In the view
                // with two rows, the southern row finds no file and does not change the name.
                EXPECT_EQ(layer->FileName, tree.cell("533946"));
                EXPECT_GT(west, 0);
                EXPECT_GT(east, 0);
            } else if (v.drawn == 1) {
                EXPECT_EQ(layer->FileName, tree.cell("533945"));
                EXPECT_GT(west, 0);
            } else {
                EXPECT_EQ(layer->FileName, before);
                EXPECT_EQ(west + east, 0);
            }
        }
    }
    // A cell without a file has to be passed over silently, and no message box may have come up in
    // any view.
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// The limit is compared with the whole first cell, not with the part of it inside the view. A cell
// exactly as large as the limit is still drawn; one pixel less and the walk does not start.
TEST(ShpMeshLayers, NothingIsDrawnWhileTheFirstCellIsBelowThePixelLimit)
{
    for (const LayerKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        MeshTree tree;
        MakeTree(tree, kind.rows);
        TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        view.WorldToDevice(kWest, kNorth, &x1, &y1);
        view.WorldToDevice(kMiddle, kSouth, &x2, &y2);
        // Measured through the view and not written as a number, because rounding to device pixels
        // decides whether the height of about 166.7 becomes 166 or 167. The smaller side counts,
        // as either direction can stop the walk.
        const int side = std::min(std::abs(x2 - x1), std::abs(y2 - y1)); // of the first cell
        static const struct {
            const char* name;
            int extra;
            int drawn;
        } limits[] = {{"cell_as_large_as_the_limit", 0, 2}, {"one_pixel_smaller", 1, 0}};
        for (const auto& l : limits) {
            SCOPED_TRACE(l.name);
            view.Fill(0xFFFFFF);
            std::unique_ptr<CShpFile> layer = kind.make(2);
            layer->SavePath = tree.root;
            layer->MinMeshPixels = side + l.extra;
            EXPECT_EQ(layer->Draw(&view), l.drawn);
            const auto [west, east] = InkBeside(view.Buffer(), 240);
            EXPECT_EQ(west + east > 0, l.drawn > 0);
        }
        // A limit of 0 or less counts as 1: a first cell under one pixel
        // is not walked (which would probe every cell of the view).
        for (int limit : {0, -3}) {
            // One degree on 4 pixels: a third-level cell is 0.0125 degrees wide, or 0.05 pixels,
            // and the view holds 80 x 120 = 9600 of them.
            TestView far(4, 4, 139.0, 35.0, 140.0, 36.0);
            std::unique_ptr<CShpFile> zero = kind.make(3);
            zero->SavePath = tree.root;
            zero->MinMeshPixels = limit;
            EXPECT_EQ(zero->Draw(&far), 0) << limit;
            MeshBounds rect;
            // Draw's 0 alone would prove little, since the tree has no third-level files to draw.
            // The walked flag shows that the limit stopped the walk before the first cell.
            EXPECT_FALSE(WalkShpMeshCells(&far, 3, limit, tree.root, &rect, [](const std::string&) { return true; })
                             .walked)
                << limit;
        }
        // Zoomed out over the same tree: cells 25 pixels wide.
        TestView wide(480, 140, 138.9, 35.4, 141.3, 35.75);
        // No limit is set here, so the expected 0 rests on the layer's default MinMeshPixels,
        // which has to be above these 25 pixels.
        std::unique_ptr<CShpFile> layer = kind.make(2);
        layer->SavePath = tree.root;
        EXPECT_EQ(layer->Draw(&wide), 0);
    }
}

// The constructor stores the 4 unchecked. The walk finds no cell size for it and ends before any
// path is built, although the tree and the view would give two cells at level 2.
TEST(ShpMeshLayers, AnUnknownLevelDrawsNothing)
{
    MeshTree tree;
    MakeTree(tree, kKinds[2].rows);
    TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
    CShpPolygonM2 layer(4);
    layer.SavePath = tree.root;
    EXPECT_EQ(layer.Draw(&view), 0);
}

TEST(ShpMeshLayers, TheTextLayerLabelsEveryCellWithTheLayerFont)
{
    MeshTree tree;
    // The western point carries a font of its own, which the layer ignores.
    MakeTree(tree,
             "東,\"Serif,40,0,1,0,0,0,1,0,0xff,0xffffff,1,30,0,0\",POINT (139.70 35.70)\n西,,POINT (139.80 35.71)\n",
             "NAME,ZQFONT,WKT", "\"String\",\"String\",\"String\"");
    TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
    CShpTextM2 layer(2);
    layer.SavePath = tree.root;
    layer.FieldNo = 0;
    layer.Style.Font.lfHeight = -12;
    // Receives the placed labels in drawing order, the western cell first. Declared after the
    // layer, it is used only while Draw runs.
    std::vector<PlacedLabel> log;
    layer.LabelLog = &log;
    EXPECT_EQ(layer.Draw(&view), 2);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, QStringLiteral("東"));
    EXPECT_EQ(log[1].text, QStringLiteral("西"));
    // A font taken from the western record would show up as a different height, as only that
    // record names one.
    EXPECT_EQ(log[0].height, log[1].height);
    // OpenCell puts the mode back after each Open, so the font field in the cell files leaves no
    // trace on the layer.
    EXPECT_EQ(layer.IndividualFont, -1);
    EXPECT_EQ(layer.Style.Font.lfHeight, -12) << "the stored height survives the draw";
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// One layer is drawn twice with different symbol kinds. The begin step runs anew for each Draw, so
// a kind changed in between takes effect without a new layer.
TEST(ShpMeshLayers, PointsDrawTheirKindOnEveryCell)
{
    MeshTree tree;
    MakeTree(tree, kKinds[0].rows);
    TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
    view.Fill(0xFFFFFF);
    CShpPointM2 layer(2);
    layer.SavePath = tree.root;
    layer.Symbol.PointType = 5; // picture files: not drawn by this layer
    EXPECT_EQ(layer.Draw(&view), 2) << "the cells opened still count";
    const auto [west, east] = InkBeside(view.Buffer(), 240);
    EXPECT_EQ(west + east, 0);

    // The buffer needs no second fill: the check above has just found it blank, so any ink from
    // here on comes from the bitmap symbols.
    layer.Symbol.PointType = 3;
    layer.Symbol.BitmapPointID = 0;
    EXPECT_EQ(layer.Draw(&view), 2);
    const auto [stripWest, stripEast] = InkBeside(view.Buffer(), 240);
    EXPECT_GT(stripWest, 0);
    EXPECT_GT(stripEast, 0);
}

// The first inked column of the printed page.
int FirstInkedColumn(const QImage& page, QRgb paper)
{
    // Columns form the outer loop, so the first hit is the leftmost ink on the page whatever its
    // height.
    for (int x = 0; x < page.width(); ++x) {
        for (int y = 0; y < page.height(); ++y) {
            // The paper colour must be passed without an alpha byte, since the pixel is masked to
            // its lower 24 bits before the comparison.
            if ((page.pixel(x, y) & 0xFFFFFF) != paper)
                return x;
        }
    }
    // No ink at all; the caller has to tell this from a real column before it subtracts.
    return -1;
}

// Prints the same icon twice, with offsets 0 and 4. Size and position of the icon are equal in
// both runs and cancel out in the difference, which leaves the offset alone.
TEST(ShpMeshLayers, PrintedIconsMoveByTheirOffsetInDevicePixels)
{
    MeshTree tree;
    MakeTree(tree, "a,POINT (139.70 35.70)\n");
    TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
    // Grey paper, so that white pixels of the icon count as ink too.
    const QRgb paperColour = 0xC8C8C8;
    int columns[2] = {-1, -1};
    for (const int offset : {0, 4}) {
        QTemporaryDir dir;
        QImage paper(480, 140, QImage::Format_RGB32);
        // The image takes the printer's resolution: 600 dots per inch are 600 / 0.0254, or about
        // 23622 dots per metre.
        paper.setDotsPerMeterX(qRound(600 / 0.0254));
        paper.setDotsPerMeterY(qRound(600 / 0.0254));
        paper.fill(paperColour);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("out.pdf"));
        printer.setResolution(600);
        DeviceContext printerDC(&printer, &paper);
        // Draw looks at the view's output context to see whether it is printing; with this one it
        // draws on the page and skips the blit to the screen.
        view.SetOutputDC(&printerDC);
        CShpPointM2 layer(2);
        layer.SavePath = tree.root;
        layer.Symbol.PointType = 4;
        layer.Symbol.IconFileName = GetProgramFolder() + "icon16/002町村役場C.ico";
        layer.Symbol.IconPointID = 0;
        layer.Symbol.IconOffsetX = offset;
        EXPECT_EQ(layer.Draw(&view), 2); // the eastern cell is empty
        printerDC.EndPainting();
        // The printer context ends with this pass of the loop while the view lives on, so the view
        // must not keep pointing to it.
        view.SetOutputDC(view.GetBackBufferDC());
        columns[offset ? 1 : 0] = FirstInkedColumn(paper, paperColour);
    }
    ASSERT_GE(columns[0], 0) << "the icon is printed";
    EXPECT_EQ(columns[1] - columns[0], 4);
}

// --- Work file ------------------------------------------------------------------

std::vector<std::string> ChildNames(CXmlNode node)
{
    std::vector<std::string> names;
    for (const CXmlNode& child : node.Children())
        names.push_back(child.Name());
    return names;
}

// The order in which WriteMeshHead appends its elements; a key added there has to be added here at
// the same place.
const std::vector<std::string> kHead = {"Name",     "View",       "Index",     "Meshu",   "FileName",
                                        "FileShortName", "SavePath", "LayerAlias", "MinScale", "MaxScale"};

std::vector<std::string> WithHead(std::vector<std::string> tail)
{
    std::vector<std::string> keys = kHead;
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
}

// Writes a level 25 layer, reads it into one built for level 2 and writes it again. The key lists
// are compared as sequences, so a moved key fails just like a missing one.
TEST(ShpMeshLayers, WorkFileElementsKeepTheirOrderAndReadBack)
{
    static const struct {
        const char* name;
        int kind; // index into kKinds
        const char* typeName;
        int code;
        std::vector<std::string> keys;
    } cases[] = {
        {"point", 0, "Shape Point M2", 106,
         WithHead({"PointType", "PointID", "MakerSize", "LineWidth", "LineColor", "BrushColor"})},
        {"polyline", 1, "Shape Polyline M2", 107,
         WithHead({"StyleID", "PenStyle", "PenWidth", "PenColor", "PenBWidth", "PenBColor", "PenOption", "BrushStyle",
                   "BrushColor", "BrushBKColor", "BrushBKMode"})},
        {"polygon", 2, "Shape Polygon M2", 108,
         WithHead({"PenStyle", "PenWidth", "PenColor", "PenBColor", "PenOption", "BrushStyle", "BrushColor",
                   "BrushBKColor", "BrushBKMode"})},
        {"text", 3, "Shape Text M2", 109,
         WithHead({"FieldName", "FieldNo", "lfFaceName", "lfHeight", "lfEscapement", "lfWeight", "lfItalic",
                   "lfUnderline", "lfStrikeOut", "TextColor", "BKColor", "Align", "BKMode", "Shade", "LineSlop",
                   "OffsetX", "OffsetY"})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CShpFile> written = kKinds[row.kind].make(25);
        written->FileName = "root/5339/533946/53394655.shp";
        written->FileShortName = "53394600";
        written->SavePath = "root";
        written->LayerAlias = "区域";
        written->View = 0;
        written->MinScale = 10.5;
        written->MaxScale = 50000;
        CXml first;
        written->WriteXml(&first, first.CreateRoot("Layers"));
        const CXmlNode element = first.GetRoot().Child("Layer");
        EXPECT_EQ(ChildNames(element), row.keys);
        EXPECT_EQ(element.ChildText("Name"), row.typeName);
        EXPECT_EQ(element.ChildText("Index"), std::to_string(row.code));
        EXPECT_EQ(element.ChildText("Meshu"), "25");
        // MinScale is written with two decimals, so 10.5 gains a zero.
        EXPECT_EQ(element.ChildText("MinScale"), "10.50");

        std::unique_ptr<CShpFile> read = kKinds[row.kind].make(2);
        read->ReadXml(element);
        // "Index" is written but not read by the mesh head; the number comes from the constructor
        // of the layer read into.
        EXPECT_EQ(read->Index, row.code);
        EXPECT_EQ(read->LayerKind, row.code);
        EXPECT_EQ(read->SavePath, "root");
        EXPECT_EQ(read->FileShortName, "53394600");
        // The point lies 228" north and 360" east of the south-west corner of 533946. Both are
        // past the half of the cell, 150" and 225", so the code ends in 5 and 5. Had the level
        // stayed 2, the key would be 533946.
        EXPECT_EQ(read->GetMeshKey(139.85, 35.73), "53394655") << "read back as a five-times layer";
        CXml second;
        read->WriteXml(&second, second.CreateRoot("Layers"));
        // Comparing the whole text also covers what is not checked one by one, such as FileName,
        // the alias and the style values.
        EXPECT_EQ(second.ToText(), first.ToText());
    }
}

TEST(ShpMeshLayers, ReadingNeedsEveryKey)
{
    CShpPolylineM2 written(2);
    written.FileShortName = "533945";
    written.SavePath = "root";
    CXml document;
    written.WriteXml(&document, document.CreateRoot("Layers"));
    const QString text = QString::fromStdString(document.ToText());
    // Three keys of the mesh head and "BrushBKMode", the last key that the polyline layer reads.
    for (const char* key : {"Meshu", "FileShortName", "SavePath", "BrushBKMode"}) {
        SCOPED_TRACE(key);
        QString without = text;
        // The pattern matches only an element that holds plain text, without child elements.
        without.remove(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(key)));
        // Makes sure the key was really there and is gone now; otherwise a misspelt key would test
        // an unchanged document.
        ASSERT_NE(without, text);
        CXml copy;
        ASSERT_TRUE(copy.LoadText(without.toStdString()));
        CShpPolylineM2 read(2);
        EXPECT_THROW(read.ReadXml(copy.GetRoot().Child("Layer")), XmlElementMissing);
    }
}

TEST(ShpMeshLayers, PolylineKeysDifferFromThePlainLayers)
{
    CShpPolylineM2 layer(2);
    CXml fresh;
    layer.WriteXml(&fresh, fresh.CreateRoot("Layers"));
    const CXmlNode element = fresh.GetRoot().Child("Layer");
    // The next three values are those of a fresh layer, and they fix the number format as well: 0
    // is written bare, other colours in hexadecimal.
    EXPECT_EQ(element.ChildText("BrushColor"), "0");
    EXPECT_EQ(element.ChildText("BrushBKColor"), "0xffffff");
    EXPECT_EQ(element.ChildText("BrushBKMode"), "1");

    layer.Style.PenStyle = 7;
    CXml saved;
    layer.WriteXml(&saved, saved.CreateRoot("Layers"));
    EXPECT_EQ(saved.GetRoot().Child("Layer").ChildText("PenStyle"), "7");

    // The later "BrushStyle" decides the line style.
    CXml edited;
    std::string text = saved.ToText();
    // The 26 is the length of the replaced element: 12 for the opening tag, 1 for the digit, 13
    // for the closing tag. "StyleID" keeps its 0, so the 9 read back can only come from
    // "BrushStyle". If the element is not found, replace throws and the test fails.
    text.replace(text.find("<BrushStyle>0</BrushStyle>"), 26, "<BrushStyle>9</BrushStyle>");
    ASSERT_TRUE(edited.LoadText(text));
    CShpPolylineM2 read(2);
    read.ReadXml(edited.GetRoot().Child("Layer"));
    EXPECT_EQ(read.Style.StyleID, 9);
}

TEST(ShpMeshLayers, TextKeysHoldTheEscapementInTenthsAndNoFonts)
{
    CShpTextM2 layer(2);
    // 900 tenths are 90 degrees; the number has to appear in the XML and come back unconverted.
    layer.Style.Font.lfEscapement = 900;
    layer.Style.LineSlop = 0;
    CXml document;
    layer.WriteXml(&document, document.CreateRoot("Layers"));
    const CXmlNode element = document.GetRoot().Child("Layer");
    EXPECT_EQ(element.ChildText("lfEscapement"), "900");
    EXPECT_TRUE(element.Child("IndividualFont").IsNull());
    CShpTextM2 read(2);
    read.ReadXml(element);
    EXPECT_EQ(read.Style.Font.lfEscapement, 900);
    EXPECT_EQ(read.Style.LineSlop, 0);
}

TEST(ShpMeshLayers, AttributeOperationsDoNothing)
{
    for (const LayerKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CShpFile> layer = kind.make(2);
        // Null is enough as an argument, because the mesh layers' versions ignore it.
        EXPECT_EQ(layer->LoadAttributeGrid(nullptr), FALSE);
        EXPECT_EQ(layer->EditTableSettings(nullptr), FALSE);
        GV_DISPINFO info;
        // Marks the text beforehand, so that a layer which cleared or filled it would be noticed.
        info.text = "kept";
        layer->GetAttributeText(&info);
        EXPECT_EQ(info.text, "kept");
    }
}

// --- Reloading a map ------------------------------------------------------------

TEST(ShpMeshLayers, AMapKeepsItsMeshLayerWhenTheCellItNamesIsGone)
{
    // The factory builds the layers when the legend reads the map. The legend is given its
    // address, so it stands outside the loop and outlives each legend.
    LayerFactory factory;
    RegisterShapeLayers(factory);
    static const struct {
        const char* name;
        bool draw;          // saved after a draw, naming the second cell
        bool deleteCell;    // that cell deleted before the reload
        bool removeRoot;    // the whole tree gone
        int layers;
    } cases[] = {
        {"last_drawn_cell_deleted", true, true, false, 1},
        {"saved_before_any_cell_was_found", false, false, false, 1},
        {"root_folder_gone_is_named_and_kept", true, false, true, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MeshTree tree;
        MakeTree(tree, kKinds[2].rows);
        CShpPolygonM2 layer(2);
        layer.SavePath = tree.root;
        layer.LayerAlias = "root";
        // Without a draw the saved FileName names no cell, and the reload has only SavePath to go
        // by.
        if (row.draw) {
            TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
            ASSERT_EQ(layer.Draw(&view), 2);
        }
        CXml document;
        CXmlNode layers = document.CreateRoot("ChartwiseWorkFile").AppendElement("Layers");
        layer.WriteXml(&document, layers);
        if (row.deleteCell) {
            // All files that may belong to the cell are removed; for an extension that was never
            // written, remove just returns false.
            for (const char* extension : {".shp", ".shx", ".dbf", ".qix", ".prj", ".cpg"})
                QFile::remove(QString::fromStdString(tree.root + "/5339/533946") + extension);
        }
        if (row.removeRoot) {
            ASSERT_TRUE(QDir(QString::fromStdString(tree.root)).removeRecursively());
        }

        platform::testing::ScriptedMessageBoxes boxes;
        CLegendView legend;
        legend.SetLayerFactory(&factory);
        legend.ReadLayersXml(document.SelectNodes("//Layer"));
        ASSERT_EQ(legend.topLevelItemCount(), row.layers);
        if (row.removeRoot) {
            // Exactly one message is expected for the lost folder, and the layer stays in the
            // legend all the same.
            ASSERT_EQ(boxes.Texts().size(), 1);
            EXPECT_TRUE(boxes.Texts()[0].contains("がありません。")) << boxes.Texts()[0].toStdString();
            CXml saved;
            legend.WriteLayersXml(&saved, saved.CreateRoot("ChartwiseWorkFile"));
            // Saving the map again must keep the path, so that the layer can draw once the folder
            // is back.
            EXPECT_EQ(saved.SelectSingleNode("//Layer").ChildText("SavePath"), tree.root);
            continue;
        }
        EXPECT_TRUE(boxes.Texts().isEmpty());
        CBaseObj* reloaded = CLegendView::LayerOf(legend.topLevelItem(0));
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->Index, 108);
        EXPECT_EQ(reloaded->SavePath, tree.root);
        TestView view(480, 140, 139.63, 35.67, 139.87, 35.74);
        // The reloaded layer searches the tree afresh: one cell is left after the deletion, both
        // are found when the map was saved before any draw.
        EXPECT_EQ(reloaded->Draw(&view), row.deleteCell ? 1 : 2);
    }
}

} // namespace
