/*
 * Checks the point layer from its saved XML element through hit testing, drawing and the style
 * editor to registration in the layer factory. The XML tests fill a layer with SetEveryField,
 * write it with LayerXml and parse the text again with LoadLayer, then compare text or fields. The
 * drawing tests build small shape files in a temporary folder, show them in a PointCanvas and read
 * single pixels back. The map folder and the installed style editor outlive a test, so the tests
 * that change them put them back.
 */
#include "viewer/shape/shp_point.h"

#include "viewer/canvas/device_context.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/tests/shp_point_fixtures.h"

#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QRegularExpression>

using namespace pointtest;

namespace {

// Puts the layer's element under a root named Layers, because LoadLayer looks for it at
// /Layers/Layer.
std::string LayerXml(CShpPoint& layer)
{
    CXml document;
    CXmlNode root = document.CreateRoot("Layers");
    layer.WriteXml(&document, root);
    return document.ToText();
}

// A text that does not parse is recorded as a failure but does not stop the function, which still
// selects the node. The caller owns the document, so it is still alive while the returned node is
// read.
CXmlNode LoadLayer(CXml& document, const std::string& xml)
{
    EXPECT_EQ(document.LoadText(xml), TRUE) << document.ErrorText();
    return document.SelectSingleNode("/Layers/Layer");
}

// The canonical form xmllint gives the text.
std::string Canonical(const std::string& xml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("layer.xml");
    shapetest::WriteFile(path, QByteArray::fromStdString(xml));
    return shapetest::ToolOutput("xmllint", {"--c14n", path}).toStdString();
}

// Joins the names with one blank in document order, so comparing the result with a key list checks
// the order of the elements as well as their presence.
std::string ChildNames(const std::string& xml)
{
    CXml document;
    std::string names;
    for (const CXmlNode& child : LoadLayer(document, xml).Children())
        names += (names.empty() ? "" : " ") + child.Name();
    return names;
}

// Cuts out a leaf element by its exact name, whether it holds text or is an empty tag. The bracket
// before the name keeps PointID from matching the end of a longer name.
std::string WithoutChild(const std::string& xml, const std::string& key)
{
    QString text = QString::fromStdString(xml);
    const QString k = QString::fromStdString(key);
    text.remove(QRegularExpression("<" + k + ">[^<]*</" + k + ">|<" + k + "/>"));
    return text.toStdString();
}

// A layer with every field away from its default, showing `kind`.
void SetEveryField(CShpPoint& layer, int kind)
{
    layer.View = 0;
    layer.FileName = "data/都市.shp";
    layer.LayerAlias = "市町村";
    // Both scales have more decimals than are saved: LayerElementFormats expects 12.35 and 250000.
    // A round trip can therefore be compared as text, not against these numbers.
    layer.MinScale = 12.345;
    layer.MaxScale = 250000.4;
    layer.Symbol.PointType = kind;
    // Each kind has a number of its own (marker 3, glyph 12, strip cell 77, icon 2), although the
    // elements of kinds 1 to 4 share the key PointID. The values differ so that reading into the
    // wrong field can show.
    layer.Symbol.MarkerPointID = 3;
    layer.Symbol.MarkerSize = 9;
    layer.Style.PenWidth = 2;
    layer.Style.PenColor = RGB(0, 0, 0);
    layer.Style.Brush.lbColor = RGB(255, 0, 0);
    layer.Symbol.GlyphPointID = 12;
    layer.Style.Font.lfFaceName = "zqMapFont";
    layer.Style.Font.lfHeight = -20;
    layer.Style.Font.lfEscapement = 450;
    layer.Style.Font.lfWeight = 400;
    layer.Style.Font.lfItalic = 1;
    layer.Style.Font.lfUnderline = 1;
    layer.Style.Font.lfStrikeOut = 1;
    layer.Style.TextColor = RGB(1, 2, 3);
    layer.Style.BKColor = RGB(4, 5, 6);
    layer.Style.Align = 45;
    layer.Style.BKMode = OPAQUE;
    layer.Style.Shade = 1;
    // Kinds 2 and 4 both save keys named OffsetX and OffsetY, so the text offsets 3, -4 differ
    // from the icon offsets -6, 7 further down.
    layer.Style.OffsetX = 3;
    layer.Style.OffsetY = -4;
    layer.Symbol.BitmapPointID = 77;
    layer.Style.FrontColor = RGB(10, 20, 30);
    layer.Style.BrushBKColor = RGB(40, 50, 60);
    // The icon paths are absolute, so reading has nothing to resolve against the map's folder.
    layer.Symbol.IconPath = "/maps/icons";
    layer.Symbol.IconFileName = "/maps/icons/港.ico";
    layer.Symbol.IconPointID = 2;
    layer.Symbol.IconOffsetX = -6;
    layer.Symbol.IconOffsetY = 7;
}

// The order matters, since this is compared with the joined string from ChildNames. A layer of
// kind 5 writes these keys and no more.
const char* const kCommonKeys = "Name View Index FileName LayerAlias MinScale MaxScale PointType";

} // namespace

TEST(CShpPoint, LayerElementOfEachKindRoundTrips)
{
    static const struct {
        const char* name;
        int kind;
        const char* keys;
    } cases[] = {
        {"marker", 1, "PointID MakerSize LineWidth LineColor BrushColor"},
        {"symbol font", 2,
         "PointID lfFaceName lfHeight lfEscapement lfWeight lfItalic lfUnderline lfStrikeOut TextColor BKColor Align "
         "BKMode Shade OffsetX OffsetY"},
        {"symbol strip", 3, "PointID FrontColor BKColor"},
        {"icon file", 4, "IconPath IconFileName PointID OffsetX OffsetY"},
        {"picture file", 5, ""},
    };
    for (const auto& c : cases) {
        CShpPoint written;
        SetEveryField(written, c.kind);
        const std::string xml = LayerXml(written);
        // Kind 5 has no keys of its own; a separator there would leave a trailing blank that
        // ChildNames does not produce.
        EXPECT_EQ(ChildNames(xml), std::string(kCommonKeys) + (*c.keys ? " " : "") + c.keys) << c.name;

        // The second layer starts from the defaults. Because SetEveryField moved the fields away
        // from those, a saved field that reading skipped would be written with its default and
        // change the text.
        CShpPoint read;
        CXml document;
        read.ReadXml(LoadLayer(document, xml));
        EXPECT_EQ(Canonical(LayerXml(read)), Canonical(xml)) << c.name;
        // Two empty strings would also compare equal, so the comparison above proves something
        // only if xmllint gave output.
        EXPECT_FALSE(Canonical(xml).empty()) << c.name;
    }
}

TEST(CShpPoint, LayerElementFormats)
{
    CShpPoint layer;
    SetEveryField(layer, 1);
    CXml document;
    const CXmlNode element = LoadLayer(document, LayerXml(layer));
    EXPECT_EQ(element.ChildText("Name"), "Shape Point");
    EXPECT_EQ(element.ChildText("Index"), "101");
    // 12.345 is saved with two decimals and 250000.4 with none.
    EXPECT_EQ(element.ChildText("MinScale"), "12.35");
    EXPECT_EQ(element.ChildText("MaxScale"), "250000");
    // Zero is written without the 0x prefix, other colours with it. A COLORREF keeps red in its
    // lowest byte, so pure red is 0xff and not 0xff0000.
    EXPECT_EQ(element.ChildText("LineColor"), "0") << "black";
    EXPECT_EQ(element.ChildText("BrushColor"), "0xff") << "red";
    EXPECT_EQ(element.ChildText("FileName"), "data/都市.shp");

    // Colours read back in base 16 with or without the prefix.
    CShpPoint read;
    CXml other;
    read.ReadXml(LoadLayer(other, "<Layers><Layer><View>1</View><MinScale>1</MinScale><MaxScale>9</MaxScale>"
                                  "<FileName>a.shp</FileName><LayerAlias/><PointType>1</PointType>"
                                  "<PointID>2</PointID><MakerSize>6</MakerSize><LineWidth>1</LineWidth>"
                                  "<LineColor>0xff</LineColor><BrushColor>ff00</BrushColor></Layer></Layers>"));
    // 0xff fills the lowest byte, which is red; ff00 fills the second byte, which is green.
    EXPECT_EQ(read.Style.PenColor, RGB(255, 0, 0));
    EXPECT_EQ(read.Style.Brush.lbColor, RGB(0, 255, 0));
}

// Sizes the drawing scales for a printer, from a work file that lies.
TEST(CShpPoint, ExtremeSizesAreClampedOnReading)
{
    // Values outside the range go to its nearer end, 0 or kMaxXmlDrawSize, and 6 passes unchanged.
    // Scaling 2147483647 by any factor above one would overflow an int.
    static const struct {
        const char* name;
        const char* size;
        int read;
    } cases[] = {
        {"int_min", "-2147483648", 0},
        {"int_max", "2147483647", kMaxXmlDrawSize},
        {"ordinary", "6", 6},
    };
    for (const auto& c : cases) {
        CShpPoint read;
        CXml document;
        // The same text goes into MakerSize and LineWidth, so one row checks the limit for both
        // fields.
        read.ReadXml(LoadLayer(document, std::string("<Layers><Layer><View>1</View><MinScale>1</MinScale>"
                                                     "<MaxScale>9</MaxScale><FileName>a.shp</FileName><LayerAlias/>"
                                                     "<PointType>1</PointType><PointID>2</PointID><MakerSize>")
                                             + c.size + "</MakerSize><LineWidth>" + c.size
                                             + "</LineWidth><LineColor>0xff</LineColor><BrushColor>ff00</BrushColor>"
                                               "</Layer></Layers>"));
        EXPECT_EQ(read.Symbol.MarkerSize, c.read) << c.name;
        EXPECT_EQ(read.Style.PenWidth, c.read) << c.name;
    }
}

TEST(CShpPoint, EveryKeyItReadsIsRequired)
{
    // Kind 5 can be left out: its element consists of the common keys, which the other kinds
    // cover.
    for (int kind : {1, 2, 3, 4}) {
        CShpPoint written;
        SetEveryField(written, kind);
        const std::string xml = LayerXml(written);
        // The keys are taken from the text just written, so a key added to the element later is
        // tested without changing this loop.
        for (const QString& name : QString::fromStdString(ChildNames(xml)).split(' ')) {
            const std::string key = name.toStdString();
            // A new layer for each key keeps values set by an aborted read out of the next
            // attempt.
            CShpPoint read;
            CXml document;
            const CXmlNode element = LoadLayer(document, WithoutChild(xml, key));
            // Name and Index may be missing. A layer made by the factory has both before anything
            // is read, as the registration test below shows.
            if (key == "Name" || key == "Index")
                EXPECT_NO_THROW(read.ReadXml(element)) << "kind " << kind << " without " << key;
            else
                EXPECT_THROW(read.ReadXml(element), XmlElementMissing) << "kind " << kind << " without " << key;
        }
    }
}

TEST(CShpPoint, ReadingKeepsTheOtherKindsSettings)
{
    CShpPoint glyphs;
    SetEveryField(glyphs, 2);
    const std::string xml = LayerXml(glyphs);
    EXPECT_EQ(xml.find("MakerSize"), std::string::npos);

    CShpPoint layer;
    // 11 and 4 differ from the 9 and 77 that SetEveryField gave the written layer, so finding them
    // afterwards shows that reading left them alone.
    layer.Symbol.MarkerSize = 11;
    layer.Symbol.BitmapPointID = 4;
    CXml document;
    layer.ReadXml(LoadLayer(document, xml));
    EXPECT_EQ(layer.Symbol.PointType, 2);
    EXPECT_EQ(layer.Symbol.GlyphPointID, 12);
    EXPECT_EQ(layer.Symbol.MarkerSize, 11);
    EXPECT_EQ(layer.Symbol.BitmapPointID, 4);
}

TEST(CShpPoint, RelativeIconPathsResolveAgainstTheMapsFolder)
{
    QTemporaryDir map;
    // The folder is shared by the whole process, so the old one is kept here and restored before
    // the results are checked.
    const std::string previous = WorkFileContext::Folder();
    WorkFileContext::SetFolder(map.path().toStdString());
    const QDir here(map.path());
    CShpPoint layer;
    CXml document;
    // The icon file name holds a single backslash after C++ escaping. Reading has to turn it into
    // a forward slash as well as put the map's folder in front.
    layer.ReadXml(LoadLayer(document, "<Layers><Layer><View>1</View><MinScale>1</MinScale><MaxScale>9</MaxScale>"
                                      "<FileName>a.shp</FileName><LayerAlias/><PointType>4</PointType>"
                                      "<IconPath>icons</IconPath><IconFileName>icons\\港.ico</IconFileName>"
                                      "<PointID>0</PointID><OffsetX>0</OffsetX><OffsetY>0</OffsetY></Layer></Layers>"));
    WorkFileContext::SetFolder(previous);
    EXPECT_EQ(layer.Symbol.IconPath, here.absoluteFilePath("icons").toStdString());
    EXPECT_EQ(layer.Symbol.IconFileName, here.absoluteFilePath("icons/港.ico").toStdString());
}

TEST(CShpPoint, HitTestFindsTheNearestPointWithinFivePixelsInEitherOrientation)
{
    // Records 0 and 1 lie 4 units apart on one row; 2 lies alone below them.
    const std::vector<std::vector<std::pair<double, double>>> records = {
        {{100.0, 100.0}}, {{104.0, 100.0}}, {{100.0, 130.0}}};
    // The rows take one world unit as one pixel. At x 103 both points are in reach, 3 and 1 away,
    // and the nearer wins over the earlier; at 102 both are 2 away and the lower record number
    // wins. At 110 the second point is 6 away, one pixel too far.
    static const struct {
        const char* name;
        double x; // world position of the mouse
        double y;
        int expected; // -1: nothing hit
    } cases[] = {
        {"on the first", 100, 100, 0},      {"nearer the first", 101, 100, 0}, {"nearer the second", 103, 100, 1},
        {"tie goes to the first", 102, 100, 0}, {"alone, 4 away", 100, 126, 2}, {"6 beyond the second", 110, 100, -1},
        {"between rows", 100, 115, -1},
    };
    for (bool yUp : {true, false}) {
        QTemporaryDir dir;
        CShpPoint layer;
        ASSERT_EQ(layer.Open(MakeShape(dir.filePath("p"), SHPT_POINT, records)), TRUE);
        PointCanvas view;
        ShowWorld(view, yUp);
        for (const auto& c : cases) {
            const std::string row = std::string(c.name) + (yUp ? " (y up)" : " (y down)");
            POINT mouse {0, 0};
            int x = 0;
            int y = 0;
            // Converting through the view lets the same world positions serve both orientations.
            view.WorldToDevice(c.x, c.y, &x, &y);
            mouse = {x, y};
            // -5 is no possible record number, so a miss can be seen to leave the caller's
            // variable untouched.
            int object = -5;
            const int hit = layer.HitTestObject(&view, mouse, &object);
            EXPECT_EQ(hit, c.expected >= 0 ? 1 : 0) << row;
            if (c.expected >= 0)
                EXPECT_EQ(object, c.expected) << row;
            else
                EXPECT_EQ(object, -5) << row;
        }
    }
}

TEST(CShpPoint, HitAndSelectionDrawInTheViewsSelectionColours)
{
    QTemporaryDir dir;
    CShpPoint layer;
    ASSERT_EQ(layer.Open(MakeShape(dir.filePath("p"), SHPT_POINT, {{{50.0, 50.0}}, {{150.0, 150.0}}})), TRUE);
    PointCanvas view;
    ShowWorld(view, true);
    layer.Style.Brush.lbColor = RGB(0, 200, 0);
    layer.Draw(&view); // gives the layer its output device

    int object = -1;
    int x = 0;
    int y = 0;
    view.WorldToDevice(50, 50, &x, &y);
    ASSERT_EQ(layer.HitTestObject(&view, POINT {x, y}, &object), 1);
    EXPECT_EQ(object, 0);

    view.WorldToDevice(150, 150, &x, &y);
    // The selection is drawn to the device passed in, not to the view, so it gets an image of its
    // own.
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    DeviceContext dc(&image);
    EXPECT_EQ(layer.DrawSelection(&view, &dc, 1), 1);
    // The shape has records 0 and 1; asking for record 7 returns 0.
    EXPECT_EQ(layer.DrawSelection(&view, &dc, 7), 0) << "no such record";
    layer.Symbol.PointType = 3;
    layer.Symbol.BitmapPointID = 200;
    EXPECT_EQ(layer.DrawSelection(&view, &dc, 1), 0) << "no such cell";
    // Painting ends on both devices before their pixels are read.
    dc.EndPainting();
    view.GetBackBufferDC()->EndPainting();

    view.WorldToDevice(50, 50, &x, &y);
    EXPECT_EQ(Hex(PixelAt(view.BackBuffer(), x, y)), Hex(Rgb(view.SelObjBrushColor))) << "hit feedback";
    view.WorldToDevice(150, 150, &x, &y);
    EXPECT_EQ(Hex(PixelAt(image, x, y)), Hex(Rgb(view.SelObjBrushColor))) << "selection fill";
    // A new layer's MarkerSize is 5, so the outline crosses the row of the centre five pixels to
    // its left.
    EXPECT_EQ(Hex(PixelAt(image, x - 5, y)), Hex(Rgb(view.SelObjLineColor))) << "selection outline, radius 5";

    double wx = 0;
    double wy = 0;
    EXPECT_EQ(layer.GetObjectPosition(1, &wx, &wy), 1);
    EXPECT_EQ(wx, 150.0);
    EXPECT_EQ(wy, 150.0);
    // Index 2 is one past the last record.
    EXPECT_EQ(layer.GetObjectPosition(2, &wx, &wy), 0);
}

TEST(CShpPoint, StyleDialogTakesBackOnlyTheChosenKind)
{
    CShpPoint layer;
    EXPECT_EQ(layer.EditStyle(), FALSE) << "no dialog installed";

    PointAttributeValues seen;
    // Stands in for the dialog: it gets the values by reference, edits them and returns true for
    // OK. The copy in seen is made before the edits, so it holds what the layer offered.
    SetPointStyleEditor([&](PointAttributeValues& values) {
        seen = values;
        values.PointType = 3;
        values.BitmapID = 42;
        values.SymbolColor = RGB(1, 1, 1);
        values.MarkerID = 6; // edited on another tab: not taken
        values.MarkerSize = 30;
        return true;
    });
    layer.Symbol.MarkerPointID = 2;
    // The negative font height reaches the editor as the positive size 18.
    layer.Style.Font.lfHeight = -18;
    EXPECT_EQ(layer.EditStyle(), TRUE);
    EXPECT_EQ(seen.MarkerID, 2);
    EXPECT_EQ(seen.FontSize, 18);
    EXPECT_EQ(layer.Symbol.PointType, 3);
    EXPECT_EQ(layer.Symbol.BitmapPointID, 42);
    EXPECT_EQ(layer.Style.FrontColor, RGB(1, 1, 1));
    // The marker keeps the 2 set above and its default size 5, not the edited 6 and 30, because
    // the chosen kind is 3.
    EXPECT_EQ(layer.Symbol.MarkerPointID, 2);
    EXPECT_EQ(layer.Symbol.MarkerSize, 5);

    SetPointStyleEditor([](PointAttributeValues& values) {
        values.PointType = 2;
        values.FontSize = 24;
        return false;
    });
    EXPECT_EQ(layer.EditStyle(), FALSE);
    EXPECT_EQ(layer.Symbol.PointType, 3);
    EXPECT_EQ(layer.Style.Font.lfHeight, -18);
    // Takes the editor out again; the first check of this test relies on none being installed.
    SetPointStyleEditor({});
}

TEST(CShpPoint, OpenKeepsThePathAndRegistrationMakesTheLayer)
{
    CShpPoint layer;
    EXPECT_EQ(layer.Open(""), FALSE);
    EXPECT_EQ(layer.FileName, "JapanCityP");
    QTemporaryDir dir;
    // A failed Open still stores the path, unlike an empty name, which leaves the default in
    // place. The layer can thus be saved with the path it was given.
    const std::string missing = dir.filePath("missing.shp").toStdString();
    EXPECT_EQ(layer.Open(missing), FALSE);
    EXPECT_EQ(layer.FileName, missing);
    const std::string shp = MakeShape(dir.filePath("p"), SHPT_POINTZ, {{{1.0, 2.0}}});
    EXPECT_EQ(layer.Open(shp), TRUE);
    EXPECT_EQ(layer.GetShapeType(), SHPT_POINTZ);

    LayerFactory factory;
    RegisterShapeLayers(factory);
    const std::unique_ptr<CBaseObj> made = factory.CreateFileLayer(101);
    ASSERT_NE(dynamic_cast<CShpPoint*>(made.get()), nullptr);
    EXPECT_EQ(made->Index, 101);
    EXPECT_EQ(made->LayerKind, 101);
    EXPECT_EQ(made->Name, "Shape Point");
}

// A data set that cannot be written (for the superuser: the immutable
// attribute) is read from the work file, listed, drawn and saved again.
TEST(CShpPoint, AnUnwritableDataSetStaysOnTheMapAndInTheSavedWorkFile)
{
    LayerFactory factory;
    RegisterShapeLayers(factory);
    // Each of the two files is made unwritable in turn, in a new folder with a new shape.
    for (const char* part : {"dbf", "shp"}) {
        SCOPED_TRACE(part);
        QTemporaryDir dir;
        const std::string shp = MakeShape(dir.filePath("p"), SHPT_POINT, {{{100.0, 100.0}}});
        CShpPoint source;
        ASSERT_EQ(source.Open(shp), TRUE);
        source.LayerAlias = "locked";
        CXml document;
        CXmlNode layers = document.CreateRoot("ChartwiseWorkFile").AppendElement("Layers");
        source.WriteXml(&document, layers);
        // The layer is saved before the file is locked. Being declared after dir, this object is
        // destroyed first, ahead of the folder's removal.
        const shapetest::UnwritableFile locked(dir.filePath(QString("p.") + part));
        ASSERT_TRUE(locked.Ok()) << locked.Error();

        platform::testing::ScriptedMessageBoxes boxes;
        CLegendView legend;
        // The factory has to be set before reading, because the legend gets its layers from it.
        legend.SetLayerFactory(&factory);
        legend.ReadLayersXml(document.SelectNodes("//Layer"));
        ASSERT_EQ(legend.topLevelItemCount(), 1);
        EXPECT_TRUE(boxes.Texts().isEmpty());
        CBaseObj* shown = CLegendView::LayerOf(legend.topLevelItem(0));
        ASSERT_NE(shown, nullptr);
        PointCanvas view;
        ShowWorld(view, true);
        EXPECT_EQ(shown->Draw(&view), 1);
        view.GetBackBufferDC()->EndPainting();
        // Counts the pixels that are not white in a 21 x 21 block around the point at (100, 100);
        // each comparison adds 0 or 1.
        int ink = 0;
        const QImage image = view.BackBuffer();
        for (int y = 90; y <= 110; ++y)
            for (int x = 90; x <= 110; ++x)
                ink += PixelAt(image, x, y) != 0xFFFFFFu;
        EXPECT_GT(ink, 0) << "the point's marker is drawn";

        CXml saved;
        CXmlNode savedLayers = saved.CreateRoot("ChartwiseWorkFile").AppendElement("Layers");
        legend.WriteLayersXml(&saved, savedLayers);
        const std::vector<CXmlNode> written = saved.SelectNodes("//Layer");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].ChildText("FileName"), shp);
        EXPECT_EQ(written[0].ChildText("LayerAlias"), "locked");
    }
}

TEST(CShpPoint, LegendMarkerIsAtMostSevenPixels)
{
    CShpPoint layer;
    // Well above the limit, so that the legend has to cut it down.
    layer.Symbol.MarkerSize = 20;
    layer.Style.PenColor = RGB(255, 0, 0);
    layer.Style.Brush.lbColor = RGB(0, 0, 255);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    DeviceContext dc(&image);
    layer.DrawLegendSymbol(&dc, RECT {0, 0, 40, 20});
    dc.EndPainting();
    // Centre (20 - 2, 10).
    EXPECT_EQ(Hex(PixelAt(image, 18, 10)), Hex(0x0000FF));
    // With the limit of 7 the outline lies at 18 - 7 = 11, and 9 is already outside. A marker of
    // size 20 would have covered both.
    EXPECT_EQ(Hex(PixelAt(image, 11, 10)), Hex(0xFF0000));
    EXPECT_EQ(Hex(PixelAt(image, 9, 10)), Hex(0xFFFFFF));
}

TEST(PointAttributeValues, RecordsSurviveTheDialogsValues)
{
    VectorStyle style = PointLayerStyle();
    PointStyle symbol = PointLayerSymbol();
    symbol.PointType = 3;
    symbol.MarkerPointID = 6;
    symbol.GlyphPointID = 70;
    symbol.BitmapPointID = 41;
    symbol.IconPointID = 2;
    symbol.IconFileName = "/地図/icon16/001.ico";
    symbol.IconOffsetX = -3;
    style.PenWidth = 2;
    style.Font.lfFaceName = "zqMapFont";
    style.Font.lfHeight = -22;
    style.Align = 45;
    style.FrontColor = 0x0000ff;
    style.BrushBKColor = 0x00ff00;
    // The style starts as a copy with its font height cleared, so -22 must come back with its
    // sign. The symbol starts from defaults, so the marker, glyph and icon numbers must come back
    // too, although PointType is 3; EditStyle, by contrast, takes back just the chosen kind.
    VectorStyle backStyle = style;
    PointStyle backSymbol;
    backStyle.Font.lfHeight = 0;
    ApplyPointValues(PointValuesOf(style, symbol), backStyle, backSymbol);
    EXPECT_EQ(backStyle, style);
    EXPECT_EQ(backSymbol, symbol);
}
