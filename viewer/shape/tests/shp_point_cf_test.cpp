/*
 * Tests a point layer that picks an icon for each point from classes over an attribute field. A
 * shared fixture writes a small shapefile and three plain coloured icons to a temporary folder, so
 * a single pixel at a point's position tells which icon was drawn. The tests follow the classes
 * through drawing, saving and reading as XML, editing in the modal dialog and creation by the
 * layer factory. The layer's XML text serves as a snapshot to show that a draw or a cancelled
 * dialog left it unchanged.
 */
#include "viewer/shape/shp_point_cf.h"

#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/tests/shp_point_fixtures.h"
#include "viewer/style/classify/classify_source.h"
#include "viewer/style/classify/point_classify_dlg.h"
#include "viewer/style/classify/point_classify_template.h"
#include "viewer/style/symbols/picker_icon_style.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace pointtest;

namespace {

// Written without an alpha byte, so a pixel read straight from a QImage must be masked before it
// is compared.
const QRgb kGreen = 0x00FF00;
const QRgb kRed = 0xFF0000;
const QRgb kBlue = 0x0000FF;

// Icons 0 green, 1 red, 2 blue, made by ImageMagick.
void MakeIcons(const QString& folder)
{
    // Lime is full green, 00FF00, and so equals kGreen. The digit in each file name is the icon
    // number the tests expect.
    const char* colours[] = {"lime", "red", "blue"};
    for (int i = 0; i < 3; ++i)
        shapetest::ToolOutput("convert", {"-size", "16x16", QString("xc:") + colours[i],
                                       QString("%1/i%2.ico").arg(folder).arg(i)});
}

// Points at (x, 100) with an integer field "n" and a text field "s" ("v<n>",
// empty for 3).
std::string MakePoints(const QString& path, const std::vector<std::pair<double, int>>& points)
{
    const std::string base = path.toStdString();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    EXPECT_TRUE(shp && dbf);
    DBFAddField(dbf, "n", FTInteger, 6, 0);
    DBFAddField(dbf, "s", FTString, 8, 0);
    for (const auto& [x, n] : points) {
        double px = x;
        double py = 100;
        SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &px, &py, nullptr);
        // Passing -1 appends the shape, and the returned number is used as the record number,
        // which keeps each shape and its attributes in step.
        const int id = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteIntegerAttribute(dbf, id, 0, n);
        DBFWriteStringAttribute(dbf, id, 1, n == 3 ? "" : ("v" + std::to_string(n)).c_str());
    }
    // Both files are closed before the path is returned, so headers and records are complete when
    // a layer opens them.
    SHPClose(shp);
    DBFClose(dbf);
    return base + ".shp";
}

ClassifyItem ValueClass(int no, int value, int icon, int offsetX = 0)
{
    ClassifyItem item;
    item.No = no;
    item.Text = std::to_string(value);
    // The value goes into both Text and Low; High, Size and OffsetY keep their defaults.
    item.Low = value;
    item.Count = 1;
    item.Style = icon;
    item.OffsetX = offsetX;
    return item;
}

QImage Picture(PointCanvas& view)
{
    // Painting is ended first so that the buffer is read with the drawing finished.
    view.GetBackBufferDC()->EndPainting();
    return view.BackBuffer().convertToFormat(QImage::Format_RGB32);
}

// Gives the layer's saved form as text, so two states can be compared with one string comparison.
std::string ElementText(CShpPointCF& layer)
{
    CXml document;
    CXmlNode root = document.CreateRoot("Layers");
    layer.WriteXml(&document, root);
    return document.ToText();
}

// A layer over three points, n = 1, 2 and 3, with classes for 1 and 2 only.
struct ClassifiedLayer {
    ClassifiedLayer()
    {
        MakeIcons(dir.path());
        path = MakePoints(dir.filePath("p"), {{40, 1}, {100, 2}, {160, 3}});
        EXPECT_EQ(layer.Open(path), TRUE);
        layer.Symbol.IconPath = dir.path().toStdString();
        CShpPointCF::LoadIconFileList(layer.IconFileList, layer.Symbol.IconPath, "*.ico");
        layer.Classification.Settings = {0, 0, "n", kClassifyInteger, 0};
        // The classes are given in reverse and then sorted by value, so ClassItems[0] is the class
        // for n = 1. Class 2 alone has an offset, 3 pixels to the right.
        layer.Classification.ClassItems = {ValueClass(2, 2, 2, 3), ValueClass(1, 1, 1)};
        SortClassItems(layer.Classification.ClassItems, kClassifyInteger);
        // Both switches must be 0 for the classes to take effect; at 1, as the factory test shows
        // for the style, the layer's own icon is used for each point.
        layer.IconStyleFix = 0;
        layer.IconSizeFix = 0;
    }
    // Declared first so that it is destroyed last: the layer goes away before its folder and files
    // are deleted.
    QTemporaryDir dir;
    std::string path;
    CShpPointCF layer;
};

} // namespace

TEST(CShpPointCF, ClassesDrawTheirIconsAndUnclassedPointsTheLayersOwn)
{
    ClassifiedLayer fixture;
    CShpPointCF& layer = fixture.layer;
    ASSERT_EQ(layer.IconFileList.size(), 3u);
    const std::string saved = ElementText(layer);
    static const struct {
        const char* name;
        int styleFix;
        QRgb first, second, third;
    } cases[] = {
        {"per class; 3 has no class and takes icon 0", 0, kRed, kBlue, kGreen},
        {"fixed: icon 0 everywhere", 1, kGreen, kGreen, kGreen},
    };
    for (const auto& c : cases) {
        PointCanvas view;
        ShowWorld(view, true);
        layer.IconStyleFix = c.styleFix;
        layer.IconSizeFix = c.styleFix;
        EXPECT_EQ(layer.Draw(&view), 1) << c.name;
        const QImage image = Picture(view);
        EXPECT_EQ(Hex(PixelAt(image, 40, 100)), Hex(c.first)) << c.name;
        // The second class is offset 3 pixels to the right in per-class mode.
        const int shift = c.styleFix ? 0 : 3;
        // With per-class styles the blue icon is centred at 100 + 3 = 103; with the fixed style no
        // class offset applies and the column is 100.
        EXPECT_EQ(Hex(PixelAt(image, 100 + shift, 100)), Hex(c.second)) << c.name;
        EXPECT_EQ(Hex(PixelAt(image, 160, 100)), Hex(c.third)) << c.name;
    }
    // The last case left both switches at 1, while the snapshot was taken with 0.
    layer.IconStyleFix = 0;
    layer.IconSizeFix = 0;
    EXPECT_EQ(ElementText(layer), saved) << "a draw changes nothing the layer saves";
    // Drawing class 2 uses icon 2 and offset 3, yet the layer's own values must still be 0
    // afterwards.
    EXPECT_EQ(layer.IconStyle, 0);
    EXPECT_EQ(layer.Symbol.IconOffsetX, 0);

    // An icon number beyond the folder draws nothing for its class.
    layer.Classification.ClassItems[0].Style = 9;
    PointCanvas view;
    ShowWorld(view, true);
    EXPECT_EQ(layer.Draw(&view), 1);
    EXPECT_EQ(Hex(PixelAt(Picture(view), 40, 100)), Hex(0xFFFFFF));

    layer.IconFileList.clear();
    EXPECT_EQ(layer.Draw(&view), 0) << "no icons, no drawing";
}

// A damaged icon file keeps its number in the dialog's picker and in the
// layer: the icon after it is the same file to both, and its own class
// draws nothing.
TEST(CShpPointCF, ADamagedIconFileKeepsItsNumberInThePickerAndTheLayer)
{
    ClassifiedLayer fixture;
    CShpPointCF& layer = fixture.layer;
    {
        // The file keeps its name and still matches the pattern; only its contents become
        // unreadable. The block closes it before the folder is listed again.
        QFile damaged(fixture.dir.filePath("i1.ico"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not an icon");
    }
    // The list already holds three entries from the fixture and must hold three again, so loading
    // has to replace the list and not append to it.
    CShpPointCF::LoadIconFileList(layer.IconFileList, layer.Symbol.IconPath, "*.ico");
    CPickerIconStyle picker;
    picker.LoadIconFolder(fixture.dir.path());
    ASSERT_EQ(picker.IconGroupCount(), static_cast<int>(layer.IconFileList.size()));
    ASSERT_EQ(picker.IconGroupCount(), 3);
    QImage shown(20, 20, QImage::Format_RGB32);
    // On a white ground, a picker that drew nothing would show white at the centre, not blue.
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        picker.DrawSymbol(&painter, 0, 0, 20, 20, 2);
    }
    EXPECT_EQ(Hex(shown.pixel(10, 10) & 0xFFFFFF), Hex(kBlue)) << "the picker's third icon";

    // Class n = 1 has the damaged icon 1, class n = 2 icon 2, n = 3 none.
    PointCanvas view;
    ShowWorld(view, true);
    EXPECT_EQ(layer.Draw(&view), 1);
    const QImage image = Picture(view);
    EXPECT_EQ(Hex(PixelAt(image, 103, 100)), Hex(kBlue)) << "the layer's third icon";
    EXPECT_EQ(Hex(PixelAt(image, 40, 100)), Hex(0xFFFFFF)) << "the damaged file draws nothing";
    EXPECT_EQ(Hex(PixelAt(image, 160, 100)), Hex(kGreen));
}

TEST(CShpPointCF, TextClassesDrawWhatTheDialogLists)
{
    ClassifiedLayer fixture;
    CShpPointCF& layer = fixture.layer;
    ClassifySource source;
    source.Open(fixture.path);
    std::vector<ClassifyValue> values;
    // The records hold "v1", "v2" and an empty text, which gives three distinct values with the
    // empty one listed first.
    ASSERT_EQ(source.DistinctValues("s", kClassifyString, true, values), ClassifySource::ValuesResult::Listed);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].Text, "") << "an empty text is a value";
    layer.Classification.Settings = {0, 1, "s", kClassifyString, 0};
    ClassifyItem empty;
    empty.No = 1;
    empty.Style = 1;
    ClassifyItem first;
    first.No = 2;
    first.Text = "v1";
    first.Style = 2;
    // Only the empty text and "v1" get classes, and "v2" is left out on purpose to show the
    // fallback to icon 0. The items are put in order by the sort below before drawing.
    layer.Classification.ClassItems = {first, empty};
    SortClassItems(layer.Classification.ClassItems, kClassifyString);
    PointCanvas view;
    ShowWorld(view, true);
    EXPECT_EQ(layer.Draw(&view), 1);
    const QImage image = Picture(view);
    EXPECT_EQ(Hex(PixelAt(image, 40, 100)), Hex(kBlue)) << "v1";
    EXPECT_EQ(Hex(PixelAt(image, 100, 100)), Hex(kGreen)) << "v2 has no class: the layer's own icon";
    EXPECT_EQ(Hex(PixelAt(image, 160, 100)), Hex(kRed)) << "the empty text's class";
}

TEST(CShpPointCF, ClassesSurviveTheWorkFile)
{
    ClassifiedLayer fixture;
    CShpPointCF& layer = fixture.layer;
    layer.Classification.Settings = {1, 0, "n", kClassifyInteger, 1};
    ClassifyItem a;
    a.No = 2;
    a.Text = "%0.1f";
    a.Low = 5;
    a.High = 7.5;
    a.Count = 40;
    a.Style = 3;
    a.Size = 1;
    a.OffsetY = -4;
    // The second class copies the first and changes only its number and bounds, giving adjoining
    // ranges 1.25 to 5 and 5 to 7.5.
    ClassifyItem b = a;
    b.No = 1;
    b.Low = 1.25;
    b.High = 5;
    layer.Classification.ClassItems = {b, a};
    layer.IconStyle = 2;
    const std::string text = ElementText(layer);
    // The values run number, low, high, count, icon, size, x offset, y offset. With one decimal,
    // 1.25 lies exactly between two results and is written as 1.2, while 5 becomes 5.0.
    EXPECT_NE(text.find("<IconData No=\"1\">1,1.2,5.0,40,3,1,0,-4</IconData>"), std::string::npos) << text;
    EXPECT_NE(text.find("<IconData No=\"2\">2,5.0,7.5,40,3,1,0,-4</IconData>"), std::string::npos) << text;
    for (const char* key : {"<Name>Shape Point Classfy</Name>", "<Index>201</Index>", "<IconCount>2</IconCount>",
                            "<FieldName>n</FieldName>", "<IconStyle>2</IconStyle>"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_EQ(text.find("PointType"), std::string::npos) << "no point style keys";

    CXml document;
    ASSERT_TRUE(document.LoadText(text));
    CShpPointCF back;
    back.ReadXml(document.SelectSingleNode("/Layers/Layer"));
    ASSERT_EQ(back.Classification.ClassItems.size(), 2u);
    // The saved text is the only source, so the low bound comes back as 1.2 and not as the 1.25
    // set above.
    EXPECT_EQ(back.Classification.ClassItems[0].Low, 1.2) << "bounds as written with the field's decimals";
    EXPECT_EQ(back.Classification.ClassItems[1].High, 7.5);
    EXPECT_EQ(back.Classification.ClassItems[1].Text, "%0.1f");
    EXPECT_EQ(back.IconStyle, 2);
    // Nothing in this test fills the list of the new layer, so reading the element must also load
    // the icon folder.
    EXPECT_EQ(back.IconFileList.size(), 3u);
    EXPECT_EQ(ElementText(back), ElementText(back)) << "reading is stable";

    // A class element of the count that is missing ends the reading.
    std::string broken = text;
    // Both tags are 17 characters long. IconCount still says 2, so the reader looks for number 2,
    // finds 1 and 3, and must throw.
    broken.replace(broken.find("<IconData No=\"2\">"), 17, "<IconData No=\"3\">");
    ASSERT_TRUE(document.LoadText(broken));
    CShpPointCF partial;
    EXPECT_THROW(partial.ReadXml(document.SelectSingleNode("/Layers/Layer")), XmlElementMissing);
}

TEST(CShpPointCF, TheDialogChangesTheLayerOnlyWhenItApplies)
{
    static const struct {
        const char* name;
        std::function<void(CPointClassifyDlg&)> end;
        int result;
    } cases[] = {
        {"close", [](CPointClassifyDlg& d) { d.Button(IDC_CLASSIFY_CLOSE)->click(); }, 0},
        {"Escape", [](CPointClassifyDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        {"run", [](CPointClassifyDlg& d) { d.Button(IDC_CLASSIFY_RUN)->click(); }, 1},
    };
    for (const auto& c : cases) {
        ClassifiedLayer fixture;
        CShpPointCF& layer = fixture.layer;
        const std::string before = ElementText(layer);
        // EditStyle blocks until the dialog ends, so the timer is set beforehand and fires inside
        // the dialog's own event loop. Capturing the case by reference works because the call
        // returns before the loop moves on.
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<CPointClassifyDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Choose the other field, which lists its values afresh.
            QComboBox* fields = dialog->ComboBox(IDC_CLASSIFY_FIELD);
            fields->setCurrentIndex(1);
            // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
            // sent by hand.
            emit fields->activated(1);
            // Field "s" has the values "", "v1" and "v2", which replace the two classes of the
            // fixture in the list.
            EXPECT_EQ(dialog->ClassList()->topLevelItemCount(), 3);
            c.end(*dialog);
        });
        EXPECT_EQ(layer.EditStyle(), c.result) << c.name;
        if (c.result == 0) {
            // The list was already changed in the dialog at this point, so equal text shows that
            // the edits stayed in the dialog's own copy.
            EXPECT_EQ(ElementText(layer), before) << c.name << ": the layer is exactly as it was";
            continue;
        }
        EXPECT_EQ(layer.Classification.Settings.FieldName, "s");
        EXPECT_EQ(layer.Classification.Settings.FieldType, kClassifyString);
        ASSERT_EQ(layer.Classification.ClassItems.size(), 3u);
        // The applied classes are in text order, so the empty text comes first and "v2" last.
        EXPECT_EQ(layer.Classification.ClassItems[0].Text, "");
        EXPECT_EQ(layer.Classification.ClassItems[2].Text, "v2");
    }
}

TEST(CShpPointCF, RegistrationMakesTheLayer)
{
    LayerFactory factory;
    RegisterShapeLayers(factory);
    const std::unique_ptr<CBaseObj> made = factory.CreateFileLayer(201);
    // The unique_ptr keeps ownership and this pointer only looks at the object; the cast gives
    // null if number 201 made another type.
    auto* layer = dynamic_cast<CShpPointCF*>(made.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Index, 201);
    EXPECT_EQ(layer->LayerKind, 202);
    EXPECT_EQ(layer->Name, "Shape Point Classfy");
    EXPECT_EQ(layer->Symbol.PointType, 4);
    // A new layer starts with field number -1 and the fixed icon style, so classes have to be set
    // up and the style switched to 0 before they show.
    EXPECT_EQ(layer->Classification.Settings.FieldNo, -1);
    EXPECT_EQ(layer->IconStyleFix, 1);
}
