/*
 * Checks the XML form of sketches, from the exact text written to the objects read back, and the
 * save and load commands around it. Most tests add objects to the shared list, save them to the
 * test folder and search the text, or write XML by hand and load it. Loading has two separate
 * failures: a document that cannot be loaded at all gives no objects, while an error inside a
 * loaded one keeps the objects read before it. Message boxes are recorded, elevation lookups go to
 * a local test server, and file dialogs are answered by a timer queued beforehand.
 */
#include "viewer/sketch/sketch_files.h"

#include "platform/formats/xml.h"
#include "platform/testing/test_hooks.h"
#include "viewer/sketch/tests/sketch_fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

namespace {

using platform::testing::HttpTestServer;
using platform::testing::ScriptedMessageBoxes;
using sketchtest::SketchTest;

// Expected with SketchLoadResult::NotLoaded, the other text with ReadError. Both are compared in
// full, so the line break must stay as it is.
const QString kUnreadable = QStringLiteral(
    "ChartwiseのXMLファイルは読めません。\r\nXML形式は正しくありません。タグが編集した場合、前後対応を確認ください");
const QString kReadError = QStringLiteral("XMLファイルの読み込みエラーです、正しいXMLファイルを確かめください。");

class SketchXmlTest : public SketchTest {
protected:
    void WriteFile(const char* name, const std::string& text)
    {
        QFile file(dir_.filePath(name));
        // On failure this returns from the helper only; the test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string Saved()
    {
        // Every call writes over the same out.xml, which a test may then load by that name. Saving
        // can also change the objects, because missing elevations are looked up and kept.
        SaveSketchFile(view_.get(), Path("out.xml"));
        QFile file(dir_.filePath("out.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
};

TEST_F(SketchXmlTest, CoordinatesHaveTheDecimalsOfTheCoordinateModel)
{
    // Model 0 writes no decimals, 1 writes two, and both 2 and -1 write six. Without decimals the
    // point 139.5 35.5 becomes 140 36, and the bounds 139.25 35.25 139.75 35.75 become 139 35 140
    // 36. The rectangle is written as minimum x, minimum y, maximum x, maximum y.
    static const struct {
        const char* name;
        int model;
        const char* xy;
        const char* rect;
    } cases[] = {
        {"model_0", 0, "<XY>140 36</XY>", "<Rect>139 35 140 36</Rect>"},
        {"projected", 1, "<XY>139.50 35.50</XY>", "<Rect>139.25 35.25 139.75 35.75</Rect>"},
        {"geographic", 2, "<XY>139.500000 35.500000</XY>", "<Rect>139.250000 35.250000 139.750000 35.750000</Rect>"},
        {"none", -1, "<XY>139.500000 35.500000</XY>", "<Rect>139.250000 35.250000 139.750000 35.750000</Rect>"},
    };
    AddPoint(139.5, 35.5, 12);
    AddShape<PolyGonRect>({139.25, 139.75, 139.75}, {35.25, 35.25, 35.75});
    for (const auto& c : cases) {
        // The model matters at the time of saving, so the same two objects serve all the cases.
        view_->ProjModel = c.model;
        const std::string text = Saved();
        EXPECT_NE(text.find(c.xy), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.rect), std::string::npos) << c.name << "\n" << text;
    }
}

TEST_F(SketchXmlTest, EveryKindComesBackExactlyAndInOrder)
{
    AddPoint(139.123456, 35.654321, 12.5);
    AddText(139.2, 35.3, "富士山 <頂上> & 〒", 3776);
    AddShape<PolyLineRect>({139.1, 139.2, 139.3}, {35.1, 35.2, 35.15});
    AddShape<PolyGonRect>({139.5, 139.6, 139.6, 139.5}, {35.5, 35.5, 35.6, 35.5});
    const std::string text = Saved();
    // Searching backwards from position 0 can match only at the very start, so nothing may come
    // before the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<ObjectNums>4</ObjectNums>"), std::string::npos);
    EXPECT_NE(text.find("<Name>Point</Name>\n\t\t\t<Type>1</Type>\n\t\t\t<XY>139.123456 35.654321</XY>\n\t\t\t<Ele>12.50</Ele>"),
              std::string::npos)
        << "children in order, indented\n"
        << text;
    EXPECT_NE(text.find("<XYListNo>3</XYListNo>"), std::string::npos);

    SketchList read;
    CXml document;
    ASSERT_TRUE(LoadSketchXmlDocument(document, Path("out.xml")));
    // Loading the document and building objects are separate steps; the reader gets just the nodes
    // it should use, and adds to a list of its own here, which leaves the originals for
    // comparison.
    ASSERT_TRUE(ReadSketchXml(read, document.SelectNodes("//Object")));
    ASSERT_EQ(read.ObjectCount(), 4);
    for (int i = 0; i < 4; ++i) {
        ShapeBase* a = Sketches().At(i);
        ShapeBase* b = read.At(i);
        EXPECT_EQ(b->GetShapeType(), a->GetShapeType()) << i;
        // Exact equality holds because the coordinates have at most six decimals, so the written
        // text gives the same double again.
        EXPECT_EQ(b->MinX, a->MinX) << i;
        EXPECT_EQ(b->MinY, a->MinY) << i;
        EXPECT_EQ(b->IsSelected(), 0) << i;
    }
    EXPECT_EQ(static_cast<PointRect*>(read.At(0))->Elevation, 12.5);
    EXPECT_EQ(static_cast<TextRect*>(read.At(1))->Text, "富士山 <頂上> & 〒");
    EXPECT_EQ(static_cast<TextRect*>(read.At(1))->Elevation, 3776);
    auto* line = static_cast<PolyLineRect*>(read.At(2));
    ASSERT_EQ(line->VertexCount(), 3);
    EXPECT_EQ(line->Vertices[2].y, 35.15);
    // The greatest x of the three vertices, taken from the saved rectangle.
    EXPECT_EQ(line->MaxX, 139.3) << "the stored bounds";
    EXPECT_EQ(static_cast<PolyGonRect*>(read.At(3))->VertexCount(), 4);
}

TEST_F(SketchXmlTest, ElevationsAreLookedUpOnlyWhenMissing)
{
    HttpTestServer server(dir_.path());
    ASSERT_EQ(server.Error(), "");
    AddPoint(139.5, 35.5);
    PointRect* known = AddPoint(139.6, 35.6, 250);
    ASSERT_NE(known, nullptr);
    // Settings are read when an object is made: this one finds nothing.
    EXPECT_NE(Saved().find("<Ele>-9999.00</Ele>"), std::string::npos) << "no value is written as -9999.00";
    Sketches().DeleteAll();

    // Has to come before the points are added, since an object takes its settings when it is made.
    AnswerElevations(server, 42.25);
    // Kept to show that the save itself fills in the value on the object in the list, not just in
    // the text.
    PointRect* missing = AddPoint(139.5, 35.5);
    AddPoint(139.6, 35.6, 250);
    const std::string text = Saved();
    EXPECT_NE(text.find("<Ele>42.25</Ele>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Ele>250.00</Ele>"), std::string::npos) << text;
    // Two points are saved, but the one with 250 needs no answer, so the server is asked once.
    EXPECT_EQ(LookupsAsked(server), 1) << "a stored elevation costs no lookup";
    EXPECT_EQ(missing->Elevation, 42.25) << "the found value is kept";
    Saved();
    // The first save stored 42.25 on the object, so saving again leaves the count at 1.
    EXPECT_EQ(LookupsAsked(server), 1);

    // From here on positions are in metres, and the lookup address must still carry degrees.
    ShowProjected();
    PointRect* projected = AddPoint(409000, 3948000); // about 140.0 E, 35.67 N
    Saved();
    EXPECT_EQ(projected->Elevation, 42.25) << "projected positions are converted before the lookup";
    // Guards the calls to back() below, which need a non-empty list.
    ASSERT_FALSE(server.Targets().isEmpty());
    // Only the leading digits are compared, which leaves room for small differences in the
    // conversion.
    EXPECT_TRUE(server.Targets().back().contains("lon=139.99")) << server.Targets().back().toStdString();
    EXPECT_TRUE(server.Targets().back().contains("lat=35.6")) << server.Targets().back().toStdString();
}

TEST_F(SketchXmlTest, ReadingTakesEveryObjectElementAndStopsAtAMissingChild)
{
    // Four objects are read before the error. The first point's name is in capitals and has
    // surplus text after its numbers; Circle is passed over; the polyline takes two of its three
    // XY; an empty polygon lies outside Objects; the text has one number. The next polygon
    // announces three vertices but has two, which ends the reading, so the valid point after it is
    // not added. The count of 99 has no effect.
    WriteFile("mixed.xml", R"(<?xml version="1.0"?>
<anything>
  <Objects><ObjectNums>99</ObjectNums>
    <Object><Name>POINT</Name><XY>1.5 2.5 junk</XY><Ele>7</Ele></Object>
    <Object><Name>Circle</Name><XY>1 2</XY></Object>
    <Object><Name>polyline</Name><Rect>1 2 3 4</Rect><XYListNo>2</XYListNo><XY>1 2</XY><XY>3 4</XY><XY>5 6</XY></Object>
  </Objects>
  <elsewhere><Object><Name>Polygon</Name><Rect>0 0 0 0</Rect><XYListNo>0</XYListNo></Object></elsewhere>
  <Objects>
    <Object><Name>Text</Name><XY>5</XY><Ele>1</Ele><String>t</String></Object>
    <Object><Name>Polygon</Name><Rect>0 0 1 1</Rect><XYListNo>3</XYListNo><XY>0 0</XY><XY>1 1</XY></Object>
    <Object><Name>Point</Name><XY>9 9</XY><Ele>9</Ele></Object>
  </Objects>
</anything>)");
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(LoadSketchFile(view_.get(), Path("mixed.xml")), SketchLoadResult::ReadError);
    EXPECT_EQ(boxes.Texts(), QStringList {kReadError});
    ASSERT_EQ(Sketches().ObjectCount(), 4) << "the objects before the error stay";
    EXPECT_EQ(Sketches().At(0)->GetShapeType(), 1);
    EXPECT_EQ(Sketches().At(0)->MinY, 2.5);
    auto* line = static_cast<PolyLineRect*>(Sketches().At(1));
    EXPECT_EQ(line->VertexCount(), 2) << "surplus XY are ignored";
    // From the rectangle 1 2 3 4, whose last number is the greatest y.
    EXPECT_EQ(line->MaxY, 4);
    EXPECT_EQ(static_cast<PolyGonRect*>(Sketches().At(2))->VertexCount(), 0);
    EXPECT_EQ(Sketches().At(3)->MinX, 5);
    EXPECT_EQ(Sketches().At(3)->MinY, 0) << "a missing number reads 0";

    // A second recorder takes the message of the repeated load, which stops at the same polygon
    // after adding the same four objects.
    ScriptedMessageBoxes again;
    LoadSketchFile(view_.get(), Path("mixed.xml"));
    EXPECT_EQ(Sketches().ObjectCount(), 8) << "loading twice doubles the objects";

    // Each object lacks one child that its kind needs. A count of 0 afterwards shows that no
    // half-read object is left in the list.
    static const struct {
        const char* name;
        const char* object;
    } missing[] = {
        {"no_name", "<Object><XY>1 2</XY><Ele>1</Ele></Object>"},
        {"point_without_ele", "<Object><Name>Point</Name><XY>1 2</XY></Object>"},
        {"text_without_string", "<Object><Name>Text</Name><XY>1 2</XY><Ele>1</Ele></Object>"},
        {"polyline_without_rect", "<Object><Name>Polyline</Name><XYListNo>0</XYListNo></Object>"},
        {"polygon_without_count", "<Object><Name>Polygon</Name><Rect>0 0 0 0</Rect></Object>"},
    };
    for (const auto& c : missing) {
        WriteFile("one.xml", std::string("<zqXMLFile><Objects>") + c.object + "</Objects></zqXMLFile>");
        Sketches().DeleteAll();
        ScriptedMessageBoxes box;
        EXPECT_EQ(LoadSketchFile(view_.get(), Path("one.xml")), SketchLoadResult::ReadError) << c.name;
        EXPECT_EQ(Sketches().ObjectCount(), 0) << c.name;
        EXPECT_EQ(box.Texts(), QStringList {kReadError}) << c.name;
    }
}

TEST_F(SketchXmlTest, UnloadableFilesAreRefusedWithTheMessage)
{
    // The last case is well formed and holds a complete point; the document type declaration alone
    // makes it refused.
    static const struct {
        const char* name;
        const char* text; // nullptr: no file
    } cases[] = {
        {"missing_file", nullptr},
        {"not_well_formed", "<zqXMLFile><Objects></zqXMLFile>"},
        {"doctype", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE zqXMLFile [<!ENTITY e \"x\">]>\n"
                    "<zqXMLFile><Objects><Object><Name>Point</Name><XY>1 2</XY><Ele>0</Ele></Object>"
                    "</Objects></zqXMLFile>"},
    };
    for (const auto& c : cases) {
        // Clears the file of the case before; where text is nullptr, no file may exist at all.
        QFile::remove(dir_.filePath("bad.xml"));
        if (c.text)
            WriteFile("bad.xml", c.text);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(LoadSketchFile(view_.get(), Path("bad.xml")), SketchLoadResult::NotLoaded) << c.name;
        EXPECT_EQ(boxes.Texts(), QStringList {kUnreadable}) << c.name;
        EXPECT_EQ(Sketches().ObjectCount(), 0) << c.name;
    }
}

TEST_F(SketchXmlTest, SaveCommandNeedsObjectsAndReportsAnUnwritableFile)
{
    ScriptedMessageBoxes boxes;
    // With an empty list the command must stop at its message: no answer to a file dialog has been
    // queued here.
    view_->OnSaveSketchObjects();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "画面データーがありません");
    EXPECT_EQ(boxes.Calls()[0].caption, "画面作成データー保存");

    AddPoint(139.5, 35.5, 1);
    SaveSketchFile(view_.get(), Path("no-such-folder/out.xml"));
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, "「out.xml」に書き込めません。");
    SaveSketchFile(view_.get(), Path("out.txt"));
    // The count of 2 also covers silence: an unknown ending gives neither a file nor a message.
    EXPECT_EQ(boxes.Calls().size(), 2u) << "another ending writes nothing";
    EXPECT_FALSE(QFile::exists(dir_.filePath("out.txt")));
}

} // namespace

namespace {

// Answers the next file dialog with the path (or cancels it for an empty
// path) and notes the filters it offered.
void AnswerFileDialog(const QString& path, QStringList* filters)
{
    // Call this before the command that opens the dialog. The command blocks in the dialog's own
    // event loop, and that loop runs the timer. The path is copied, but filters is kept as a
    // pointer and must live until the dialog is answered.
    QTimer::singleShot(0, [path, filters] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // The timer can fire before the dialog is up, so it queues itself again until a file
            // dialog is the active modal window.
            AnswerFileDialog(path, filters);
            return;
        }
        *filters = dialog->nameFilters();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(SketchXmlTest, TheCommandsChooseTheirFilesAndDrawWhatWasRead)
{
    QStringList filters;
    AddPoint(139.5, 35.5, 1);
    // Set to something other than Pan, so that a cancelled save, which leaves it alone, can be
    // told from a completed one, which switches to Pan.
    view_->MouseMode = MouseTool::Point;
    AnswerFileDialog(QString(), &filters);
    view_->OnSaveSketchObjects();
    EXPECT_EQ(view_->MouseMode, MouseTool::Point) << "cancel changes nothing";
    EXPECT_EQ(filters, (QStringList {"GPX(*.gpx)", "Shape(*.shp)", "XML(*.xml)"}));

    AnswerFileDialog(dir_.filePath("saved.xml"), &filters);
    view_->OnSaveSketchObjects();
    EXPECT_EQ(view_->MouseMode, MouseTool::Pan);
    ASSERT_TRUE(QFile::exists(dir_.filePath("saved.xml")));

    Sketches().DeleteAll();
    // Wipes what was drawn earlier, so a coloured pixel at the end can come only from the load.
    view_->ClearBackBuffer();
    AnswerFileDialog(dir_.filePath("saved.xml"), &filters);
    view_->OnLoadSketchObjects();
    EXPECT_EQ(filters, (QStringList {"GPX(*.gpx)", "Shape(*.shp)", "XML(*.xml)", "全て(*.*)"}));
    ASSERT_EQ(Sketches().ObjectCount(), 1);
    // Painting on the buffer is ended before its pixels are read.
    view_->GetBackBufferDC()->EndPainting();
    EXPECT_NE(QColor(view_->BackBuffer().pixel(100, 100)), QColor(Qt::white)) << "drawn into the back buffer";
}

} // namespace
