/*
 * Checks saving sketch objects as shapefiles and reading them back. One save is split by kind into
 * sets whose names end in Pt for points, Px for texts, Pl for polylines and Pg for polygons. The
 * tests fill the shared sketch list, save it through the view into the test folder, then inspect
 * the result with ogrinfo, the program's own reader or the raw bytes. Reading goes the other way
 * too, on files made with shapelib's tools. The last two tests make a save fail midway and require
 * that the earlier set survives.
 */
#include "viewer/sketch/sketch_files.h"

#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "viewer/sketch/tests/sketch_fixtures.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace {

using platform::testing::ScriptedMessageBoxes;
using sketchtest::RunTool;
using sketchtest::SketchTest;

// Adds two external tools to the common fixture, so that files can be judged and produced by code
// other than the program's own. File names passed to its helpers are relative to the test folder.
class SketchShapeTest : public SketchTest {
protected:
    QString Ogr(const char* file, bool summary)
    {
        // Opens read-only and lists all layers; the summary switch added below leaves out the
        // feature values, so field values can be checked only without it.
        QStringList arguments {"-ro", "-al"};
        if (summary)
            arguments << "-so";
        arguments << dir_.filePath(file);
        const sketchtest::ToolRun run = RunTool("ogrinfo", arguments);
        // GoogleTest's ASSERT macros need a void function, so a failing tool is recorded here and
        // its output is still returned to the caller.
        EXPECT_EQ(run.exitCode, 0) << file << ": " << run.err.toStdString();
        return QString::fromUtf8(run.out);
    }
    bool Exists(const char* name) const { return QFile::exists(dir_.filePath(name)); }
    // Runs a shapelib tool in the test folder.
    void Shapelib(const QString& tool, QStringList arguments)
    {
        // The first argument is the file and gets the folder put before it, so {"plain", "point"}
        // becomes the full path of plain, then "point". The list must not be empty. It is taken by
        // value because it is changed here.
        arguments.prepend(dir_.filePath(arguments.takeFirst()));
        const sketchtest::ToolRun run = RunTool(tool, arguments);
        // A failure leaves this helper alone; the calling test carries on with its next line.
        ASSERT_EQ(run.exitCode, 0) << tool.toStdString() << ": " << run.err.toStdString();
    }
};

TEST_F(SketchShapeTest, EachKindGetsItsSetWithTheFieldsOthersRead)
{
    // The text stands between the two points so that the record numbers checked below show whether
    // each set counts for itself.
    AddPoint(139.5, 35.5);
    AddText(139.6, 35.6, "山頂", 3776.25);
    AddPoint(139.7, 35.7, 12.5);
    SaveSketchFile(view_.get(), Path("plan.shp"));
    // The given name is just a stem: plan.shp itself is not written. With no polylines or polygons
    // in the list, their sets must not appear either.
    for (const char* absent : {"planPl.shp", "planPg.shp", "plan.shp", "planPt.qix"})
        EXPECT_FALSE(Exists(absent)) << absent;
    for (const char* present : {"planPt.shp", "planPt.shx", "planPt.dbf", "planPx.shp", "planPx.shx", "planPx.dbf"})
        EXPECT_TRUE(Exists(present)) << present;

    const QString points = Ogr("planPt.shp", true);
    EXPECT_TRUE(points.contains("Geometry: Point")) << points.toStdString();
    EXPECT_TRUE(points.contains("Feature Count: 2")) << points.toStdString();
    // GDAL reads a whole-number field of ten digits as a 64-bit integer.
    EXPECT_TRUE(points.contains("zqNo: Integer64 (10.0)")) << points.toStdString();
    // Width 8 with 2 decimals is just enough for -9999.00, the value written for a point that has
    // no elevation.
    EXPECT_TRUE(points.contains("Ele: Real (8.2)")) << points.toStdString();
    // The reader tells texts from points by this field, so a point set that had it would come back
    // as texts.
    EXPECT_FALSE(points.contains("zqString"));
    const QString texts = Ogr("planPx.shp", true);
    EXPECT_TRUE(texts.contains("Feature Count: 1")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("zqString: String (30.0)")) << texts.toStdString();

    const QString pointValues = Ogr("planPt.shp", false);
    // Numbers start at 1 in every set: the points get 1 and 2 although a text was added between
    // them, and the text gets 1 again.
    EXPECT_TRUE(pointValues.contains("zqNo (Integer64) = 1")) << pointValues.toStdString();
    EXPECT_TRUE(pointValues.contains("zqNo (Integer64) = 2"));
    EXPECT_TRUE(pointValues.contains("Ele (Real) = -9999.00")) << "no value found: -9999 fits the width of 8";
    EXPECT_TRUE(pointValues.contains("Ele (Real) = 12.50"));
    EXPECT_TRUE(pointValues.contains("POINT (139.7 35.7)")) << pointValues.toStdString();
    const QString textValues = Ogr("planPx.shp", false);
    EXPECT_TRUE(textValues.contains("zqString (String) = 山頂")) << "CP932 decoded by its header\n"
                                                                   << textValues.toStdString();
    EXPECT_TRUE(textValues.contains("zqNo (Integer64) = 1"));
}

TEST_F(SketchShapeTest, ReadingEachSetBackGivesTheSameObjects)
{
    // One object of each kind, so that every set holds exactly one record and the counts below are
    // easy to tell apart.
    AddPoint(139.5, 35.5, 12.5);
    AddText(139.6, 35.6, "神社", 3);
    AddShape<PolyLineRect>({139.1, 139.2, 139.3}, {35.1, 35.2, 35.15});
    // Counter-clockwise: the writer turns it into a clockwise outer ring.
    AddShape<PolyGonRect>({139.0, 139.1, 139.1, 139.0}, {35.0, 35.0, 35.1, 35.0});
    SaveSketchFile(view_.get(), Path("set.shp"));

    // The type is the object's own kind, not the geometry in the file: texts are stored as points,
    // yet must come back as 7. The polygon's 4 vertices include the closing one, which repeats the
    // first. The vertex count is compared only for objects that are a VertexShape.
    static const struct {
        const char* name;
        const char* file;
        int type;
        int vertices;
    } cases[] = {
        {"points", "setPt.shp", 1, 0},
        {"texts", "setPx.shp", 7, 0},
        {"polylines", "setPl.shp", 3, 3},
        {"polygons", "setPg.shp", 5, 4},
    };
    for (const auto& c : cases) {
        // The reader appends, so each case needs its own list for the count of 1 to hold.
        SketchList read;
        ReadSketchShapes(read, Path(c.file));
        ASSERT_EQ(read.ObjectCount(), 1) << c.name;
        ShapeBase* object = read.At(0);
        EXPECT_EQ(object->GetShapeType(), c.type) << c.name;
        if (auto* vertices = dynamic_cast<VertexShape*>(object)) {
            EXPECT_EQ(vertices->VertexCount(), c.vertices) << c.name;
            // Shapefile reading leaves the bounds at 0, unlike the XML reader, which takes them
            // from the stored rectangle.
            EXPECT_EQ(object->MaxX, 0) << c.name << ": bounds not computed";
        }
    }
    // One list for all four files: objects line up in the order of the calls, here text, point,
    // polygon, polyline. The casts below depend on that order, so the reads and the indexes must
    // be changed together.
    SketchList read;
    ReadSketchShapes(read, Path("setPx.shp"));
    ReadSketchShapes(read, Path("setPt.shp"));
    ReadSketchShapes(read, Path("setPg.shp"));
    ReadSketchShapes(read, Path("setPl.shp"));
    auto* text = static_cast<TextRect*>(read.At(0));
    EXPECT_EQ(text->Text, "神社");
    EXPECT_EQ(text->Elevation, 3);
    // Exact comparison works because a shapefile keeps coordinates as binary doubles; the
    // elevations pass through decimal text, but 3 and 12.5 fit in two decimals.
    EXPECT_EQ(text->MinX, 139.6);
    auto* point = static_cast<PointRect*>(read.At(1));
    EXPECT_EQ(point->Elevation, 12.5);
    EXPECT_EQ(point->MinY, 35.5);
    auto* polygon = static_cast<PolyGonRect*>(read.At(2));
    // Sums the cross products of neighbouring vertices, which gives twice the signed area,
    // positive for a counter-clockwise ring. The triangle as added gives about +0.01, so the
    // reversed ring gives about -0.01.
    double area = 0;
    for (std::size_t i = 1; i < polygon->Vertices.size(); ++i)
        area += polygon->Vertices[i - 1].x * polygon->Vertices[i].y - polygon->Vertices[i].x * polygon->Vertices[i - 1].y;
    EXPECT_LT(area, 0) << "the outer ring runs clockwise";
    auto* line = static_cast<PolyLineRect*>(read.At(3));
    EXPECT_EQ(line->Vertices[2].y, 35.15);
}

TEST_F(SketchShapeTest, TextsAreCutToThirtyBytesOnACharacterBoundary)
{
    std::string fifteen; // 30 bytes in CP932
    for (int i = 0; i < 15; ++i)
        fifteen += "あ";
    // The source strings are UTF-8, where this character takes three bytes, so fourteen of them
    // are the first 42 bytes. In the file the same fourteen take 28.
    const std::string fourteen = fifteen.substr(0, 14 * 3);
    // The limit counts CP932 bytes. Sixteen two-byte characters are 32 bytes and lose the last
    // one. One letter plus fifteen is 31 bytes: byte 30 is the first half of the last character,
    // so that character goes as a whole and 29 bytes stay.
    const struct {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"fits", "あいう", "あいう"},
        {"ascii_cut", std::string(35, 'a'), std::string(30, 'a')},
        {"two_byte_exactly_30", fifteen + "い", fifteen},
        {"odd_start_splits_no_character", "a" + fifteen, "a" + fourteen},
    };
    for (const auto& c : cases) {
        // The list outlives each save; without this the second case would write two records and
        // fail the count.
        Sketches().DeleteAll();
        AddText(139.5, 35.5, c.text, 1);
        SaveSketchFile(view_.get(), Path("cut.shp"));
        SketchList read;
        ReadSketchShapes(read, Path("cutPx.shp"));
        ASSERT_EQ(read.ObjectCount(), 1) << c.name;
        EXPECT_EQ(static_cast<TextRect*>(read.At(0))->Text, c.kept) << c.name;
    }
}

TEST_F(SketchShapeTest, ATextCp932CannotHoldMakesTheTextSetUtf8)
{
    // Every character is kept; a later save of CP932 texts declares CP932 again.
    std::string fifteenYoshi;
    // This character takes four bytes in UTF-8, which is why the case below cuts at a multiple of
    // 4.
    for (int i = 0; i < 15; ++i)
        fifteenYoshi += "𠮷";
    // The cases run in order on the same file name, so the last one proves that a UTF-8
    // declaration is replaced. The second case is 11 * 4 = 44 bytes and must come back whole,
    // although a CP932 text would be cut at 30. The last uses characters that CP932 has but plain
    // Shift_JIS lacks.
    const struct {
        const char* name;
        std::string text;
        const char* codePage;
    } encodings[] = {
        {"outside_cp932", "a😀b 东京", "UTF-8"},
        {"fifteen_outside_cp932_fit", fifteenYoshi.substr(0, 11 * 4), "UTF-8"},
        {"cp932_again", "①髙", "CP932"},
    };
    for (const auto& c : encodings) {
        Sketches().DeleteAll();
        AddText(139.5, 35.5, c.text, 1);
        // Must exist before the save to catch its message boxes; changing the encoding has to
        // happen without one.
        ScriptedMessageBoxes boxes;
        SaveSketchFile(view_.get(), Path("mixed.shp"));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.name << ": " << boxes.Texts().join(' ').toStdString();
        QFile cpg(dir_.filePath("mixedPx.cpg"));
        ASSERT_TRUE(cpg.open(QIODevice::ReadOnly)) << c.name;
        // The whole file is compared, so even a trailing newline would fail.
        EXPECT_EQ(cpg.readAll(), QByteArray(c.codePage)) << c.name;
        EXPECT_TRUE(Ogr("mixedPx.shp", false).contains(QString::fromUtf8("zqString (String) = " + c.text)))
            << c.name << ": " << Ogr("mixedPx.shp", false).toStdString();
        SketchList read;
        ReadSketchShapes(read, Path("mixedPx.shp"));
        ASSERT_EQ(read.ObjectCount(), 1) << c.name;
        EXPECT_EQ(static_cast<TextRect*>(read.At(0))->Text, c.text) << c.name;
    }
}

TEST_F(SketchShapeTest, FilesOfOtherOriginsAndNames)
{
    // Point sets made by shapelib's own tools: without "Ele", and with both
    // fields in another order.
    Shapelib("shpcreate", {"plain", "point"});
    Shapelib("shpadd", {"plain", "139.5", "35.5"});
    // Each shape added needs a table record to match, hence the pairs of tools. In the arguments,
    // -n takes a name, width and decimals, and -s a name and width.
    Shapelib("dbfcreate", {"plain.dbf", "-n", "id", "5", "0"});
    Shapelib("dbfadd", {"plain.dbf", "7"});
    Shapelib("shpcreate", {"both", "point"});
    Shapelib("shpadd", {"both", "139.5", "35.5"});
    // The text field comes first here, so the reader passes only if it looks fields up by name and
    // not by position.
    Shapelib("dbfcreate", {"both.dbf", "-s", "zqString", "20", "-n", "Ele", "8", "2"});
    Shapelib("dbfadd", {"both.dbf", "abc", "4.5"});
    Shapelib("shpcreate", {"many", "multipoint"});
    Shapelib("shpadd", {"many", "139.5", "35.5", "139.6", "35.6"});
    Shapelib("dbfcreate", {"many.dbf", "-n", "Ele", "8", "2"});
    Shapelib("dbfadd", {"many.dbf", "1"});
    Shapelib("shpcreate", {"lower", "point"});
    Shapelib("shpadd", {"lower", "139.5", "35.5"});
    Shapelib("dbfcreate", {"lower.dbf", "-n", "ele", "8", "2", "-s", "ZQSTRING", "10"});
    Shapelib("dbfadd", {"lower.dbf", "4.5", "x"});

    // The list is kept through all the reads, so each count is the running total: 1, 2, still 2
    // after the multipoint file, 3, and still 3 after the file that does not exist.
    SketchList read;
    ReadSketchShapes(read, Path("plain.shp"));
    ASSERT_EQ(read.ObjectCount(), 1);
    ASSERT_EQ(read.At(0)->GetShapeType(), 1);
    EXPECT_EQ(static_cast<PointRect*>(read.At(0))->Elevation, 0) << "no Ele field reads 0";
    ReadSketchShapes(read, Path("both.shp"));
    ASSERT_EQ(read.ObjectCount(), 2);
    ASSERT_EQ(read.At(1)->GetShapeType(), 7);
    EXPECT_EQ(static_cast<TextRect*>(read.At(1))->Text, "abc");
    EXPECT_EQ(static_cast<TextRect*>(read.At(1))->Elevation, 4.5);
    ReadSketchShapes(read, Path("many.shp"));
    EXPECT_EQ(read.ObjectCount(), 2) << "multipoint files give no objects";
    ReadSketchShapes(read, Path("lower.shp"));
    ASSERT_EQ(read.ObjectCount(), 3);
    EXPECT_EQ(read.At(2)->GetShapeType(), 1) << "field names must match exactly";
    ReadSketchShapes(read, Path("nothing.shp"));
    EXPECT_EQ(read.ObjectCount(), 3);

    // A stale index of an earlier set goes; a name loses its last four
    // characters whatever its extension.
    QFile qix(dir_.filePath("oldPg.qix"));
    ASSERT_TRUE(qix.open(QIODevice::WriteOnly));
    qix.close();
    AddShape<PolyGonRect>({139.0, 139.1, 139.1, 139.0}, {35.0, 35.0, 35.1, 35.0});
    SaveSketchFile(view_.get(), Path("old.shp"));
    EXPECT_FALSE(Exists("oldPg.qix"));
    EXPECT_TRUE(Exists("oldPg.shp"));
    // Taking four characters from my.xshp leaves "my.", dot included, and the set's ending is put
    // after that.
    SaveSketchFile(view_.get(), Path("my.xshp"));
    EXPECT_TRUE(Exists("my.Pg.shp")) << "a five-letter extension loses four";
    SaveSketchFile(view_.get(), Path("ab.Shp"));
    EXPECT_TRUE(Exists("abPg.shp")) << "the ending in any case";

    ScriptedMessageBoxes boxes;
    SaveSketchFile(view_.get(), Path("no-such-folder/x.shp"));
    // The message names the set's file, not the name that was asked for. Only polygons are in the
    // list, so there is one message.
    EXPECT_EQ(boxes.Texts(), QStringList {"「xPg.shp」に書き込めません。"});
}

} // namespace

namespace {

// The text set's shapes and index fit; its one record, which shapelib
// writes only while closing the table, does not.
TEST_F(SketchShapeTest, ASetWhoseCloseFailsNeverReplacesTheOldOne)
{
    AddText(139.6, 35.6, "山頂", 3776.25);
    SaveSketchFile(view_.get(), Path("plan.shp"));
    QFile old(dir_.filePath("planPx.dbf"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    // The limit set below is ten bytes less than this, so it stays above 140. That leaves room for
    // a one-point .shp of 128 bytes and its .shx of 108, and only the table runs out of space.
    ASSERT_GT(before.size(), 150);

    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(static_cast<std::uint64_t>(before.size()) - 10,
                                                     [&] { SaveSketchFile(view_.get(), Path("plan.shp")); }));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains("planPx")) << boxes.Texts().front().toStdString();
    // Opened anew by name, so a table that had been swapped for another would be read here and
    // noticed.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before) << "the old table stays whole";
    // No working folder may be left behind. Names starting with a dot count as hidden on Unix, so
    // the filter has to ask for them.
    EXPECT_TRUE(QDir(dir_.path()).entryList({".sketch-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// The new set fails to move in after part of the old one went aside: the
// .cpg of the target is a folder, which no save may take away.
TEST_F(SketchShapeTest, ASetThatCannotMoveInPutsTheOldFilesBack)
{
    AddShape<PolyGonRect>({139.0, 139.1, 139.1, 139.0}, {35.0, 35.0, 35.1, 35.0});
    SaveSketchFile(view_.get(), Path("plan.shp"));
    QMap<QString, QByteArray> before;
    // The .cpg is not kept here because a folder takes its place below.
    for (const char* name : {"planPg.shp", "planPg.shx", "planPg.dbf"}) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        before[name] = file.readAll();
    }
    ASSERT_TRUE(QFile::remove(dir_.filePath("planPg.cpg")));
    // The inner folder makes planPg.cpg non-empty, so it cannot be removed as a plain empty folder
    // could.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("planPg.cpg/inside"));
    QFile qix(dir_.filePath("planPg.qix"));
    ASSERT_TRUE(qix.open(QIODevice::WriteOnly));
    qix.write("index");
    qix.close();

    // Two polygons elsewhere in place of one, so that any file of the new set left behind differs
    // from the bytes kept above.
    Sketches().DeleteAll();
    AddShape<PolyGonRect>({139.5, 139.6, 139.6, 139.5}, {35.5, 35.5, 35.6, 35.5});
    AddShape<PolyGonRect>({139.7, 139.8, 139.8, 139.7}, {35.7, 35.7, 35.8, 35.7});
    ScriptedMessageBoxes boxes;
    SaveSketchFile(view_.get(), Path("plan.shp"));
    // The report names the set by its .shp, although the .cpg is what blocks the move.
    EXPECT_EQ(boxes.Texts(), QStringList {"「planPg.shp」に書き込めません。"});
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(dir_.filePath(it.key()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString() << " is gone";
        EXPECT_EQ(file.readAll(), it.value()) << it.key().toStdString();
    }
    EXPECT_TRUE(Exists("planPg.qix")) << "the old set keeps its index";
    EXPECT_TRUE(QDir(dir_.filePath("planPg.cpg/inside")).exists());
    EXPECT_TRUE(QDir(dir_.path()).entryList({".sketch-*"}, QDir::Dirs | QDir::Hidden).isEmpty());

    // Without the folder the same save replaces the whole set.
    ASSERT_TRUE(QDir(dir_.filePath("planPg.cpg")).removeRecursively());
    SaveSketchFile(view_.get(), Path("plan.shp"));
    // Still the one message from the failed save: the box recorder is the same, so this save added
    // none.
    EXPECT_EQ(boxes.Texts().size(), 1);
    // The index belonged to the old shapes, so it goes once the new set is in place.
    EXPECT_FALSE(Exists("planPg.qix"));
    EXPECT_TRUE(Ogr("planPg.shp", true).contains("Feature Count: 2"));
    EXPECT_TRUE(QDir(dir_.path()).entryList({".sketch-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

} // namespace
