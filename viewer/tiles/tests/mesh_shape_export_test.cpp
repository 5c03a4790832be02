// The tile grid written as a polygon Shape set, read back by GDAL's ogrinfo.
#include "viewer/tiles/web_tile_layer.h"

#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "viewer/tiles/ecl_tile.h"
#include "viewer/tiles/services/baidu_vector.h"
#include "viewer/tiles/services/gsi_map.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/yahoo_japan.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

// Answers the save dialog once it is up, with a path or (empty) by
// cancelling; records the name the dialog offered.
class SaveDialogAnswer {
public:
    // Starts polling at once, so the object has to exist before the export is called. The export
    // blocks while its dialog runs, and just the timer gets a turn in the dialog's event loop.
    explicit SaveDialogAnswer(QString path)
        : m_state(std::make_shared<State>())
    {
        m_state->path = std::move(path);
        Arm(m_state);
    }
    // A pending timer callback holds its own reference to the state and may run after this object
    // is gone. The flag makes it return without arming again, so it can't answer a later dialog.
    ~SaveDialogAnswer() { m_state->stopped = true; }

    bool Opened() const { return m_state->opened; }
    QString Offered() const { return m_state->offered; }

private:
    struct State {
        QString path;
        bool opened = false;
        bool stopped = false;
        QString offered;
    };
    // Takes the shared state by value, not the object, so that the callback has no pointer that
    // could dangle. Each callback either ends the chain or arms exactly one successor.
    static void Arm(std::shared_ptr<State> state)
    {
        QTimer::singleShot(0, [state] {
            if (state->stopped || state->opened)
                return;
            // The active modal widget may be null or a message box. The cast gives null for both,
            // and the poll is repeated on the next turn of the event loop.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                Arm(state);
                return;
            }
            state->opened = true;
            // value(0) gives an empty string if nothing is selected. The folder is cut off, so the
            // tests compare the bare file name.
            state->offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            if (state->path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(state->path);
            // QFileDialog declares accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    std::shared_ptr<State> m_state;
};

// Each test scripts the message boxes and arms a SaveDialogAnswer before it calls
// WriteAllMeshShape or WriteViewMeshShape. Written sets are read back by the separate programs
// ogrinfo and dbfdump, so the result doesn't rest on the layer's own reading code.
class MeshShapeExportTest : public tiletest::TileTest {
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        QDir().mkpath(platform::DocumentsFolder());
    }

    QString Output(const char* name) const { return dir_.filePath(name); }

    // What ogrinfo says of the set, or of one feature of it.
    QString OgrInfo(const QString& shp, int fid = -1)
    {
        // With a fid, ogrinfo prints the fields and ring of that feature; without one, "-so"
        // limits it to the summary with the feature count. Feature 0 is valid, which is why -1
        // stands for no feature.
        QStringList args {"-ro", "-al"};
        if (fid >= 0)
            args << "-fid" << QString::number(fid);
        else
            args << "-so";
        QProcess ogrinfo;
        ogrinfo.start("ogrinfo", args << shp);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void.
        // After a failure the output is returned as it is, and the caller's own checks go on.
        EXPECT_TRUE(ogrinfo.waitForFinished(60000)) << "ogrinfo (gdal-bin) is needed";
        EXPECT_EQ(ogrinfo.exitCode(), 0) << ogrinfo.readAllStandardError().toStdString();
        return QString::fromUtf8(ogrinfo.readAllStandardOutput());
    }

    // The records of a DBF as dbfdump lists them, without the field names.
    static QList<QByteArray> DbfRows(const QString& dbf)
    {
        QProcess dbfdump;
        dbfdump.start("dbfdump", {dbf});
        EXPECT_TRUE(dbfdump.waitForFinished(30000)) << "dbfdump (shapelib) is needed";
        // Trimming drops the final line break, which would otherwise give an empty last row. Empty
        // output splits into one empty line, which is removed as the header, so the result is an
        // empty list.
        QList<QByteArray> lines = dbfdump.readAllStandardOutput().trimmed().split('\n');
        if (!lines.isEmpty())
            lines.removeFirst();
        // Collapses the column padding to single blanks, so a row reads "7275_869 0": the mesh
        // code, then the number.
        for (QByteArray& line : lines)
            line = line.simplified();
        return lines;
    }

    // Shows the rectangle in degrees on a geographic layer.
    void ShowDegrees(CImageObj& layer, double west, double north, double east, double south)
    {
        layer.AttachView(&canvas_);
        canvas_.SetDeviceRect(0, 0, 512, 512);
        canvas_.SetWorldRect(west, north, east, south);
    }

    // Counts the tiles between the keys of two opposite extent corners. It holds for layers whose
    // rows grow southward: the south-west corner then gives the first column and last row, the
    // north-east corner the last column and first row.
    static std::int64_t TileCount(CWebTileLayer& layer)
    {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        tiles::ParseTileKey(layer.GetMeshKey(layer.ExtentWest, layer.ExtentSouth), &c1, &r2);
        tiles::ParseTileKey(layer.GetMeshKey(layer.ExtentEast, layer.ExtentNorth), &c2, &r1);
        // Widened before the subtraction and product: zoom 18 has 262144 x 262144 = 68719476736
        // tiles, far beyond 32 bits.
        return (static_cast<std::int64_t>(r2) - r1 + 1) * (static_cast<std::int64_t>(c2) - c1 + 1);
    }
};

TEST_F(MeshShapeExportTest, AGridTooLargeForAShapeSetIsRefusedWithItsFullCount)
{
    // The box is answered with OK, so a save dialog that stays away shows a refusal and not a
    // cancelled question.
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    COSMVector osm(15); // zoom 18
    const std::int64_t count = TileCount(osm);
    ASSERT_GT(count, 68000000000LL);
    SaveDialogAnswer save(Output("never.shp"));
    osm.WriteAllMeshShape();
    EXPECT_FALSE(save.Opened());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("作成メッシュ数は%1 個。").arg(count)))
        << boxes.Texts().front().toStdString();
    EXPECT_TRUE(boxes.Texts().front().contains("2GB"));
    EXPECT_FALSE(QFileInfo::exists(Output("never.shp")));

    // A whole world of zoom 11 fits a set, one of zoom 12 does not.
    EXPECT_GT(CWebTileLayer::MaxShapeRecords(), 4194304);
    // Zoom 11 has 2048 x 2048 = 4194304 tiles and zoom 12 has 4096 x 4096 = 16777216, so the
    // record limit has to lie between the two.
    EXPECT_LT(CWebTileLayer::MaxShapeRecords(), 16777216);
}

TEST_F(MeshShapeExportTest, WholeGridBelowTheLimitIsWrittenWithoutAQuestion)
{
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    COSMVector osm(5); // zoom 8: 256 x 256 tiles
    SaveDialogAnswer save(Output("grid.shp"));
    osm.WriteAllMeshShape();
    ASSERT_TRUE(save.Opened());
    EXPECT_EQ(save.Offered(), "OSMV8.shp");
    // The completion notice is the sole box: 65536 records are still written without asking, while
    // the 262144 of the next zoom are not.
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});
    EXPECT_TRUE(OgrInfo(Output("grid.shp")).contains("Feature Count: 65536"));
    // Its ring starts at the corner of the world and goes east first, which makes it clockwise. A
    // tile is 40075016.68 / 256 = 156543.03 m wide, so the second point has x = -20037508.34 +
    // 156543.03 = -19880965.31.
    const QString first = OgrInfo(Output("grid.shp"), 0);
    EXPECT_TRUE(first.contains("MeshCode (String) = 0_0")) << first.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(MeshNo \(Integer\w*\) = 0\n)").match(first).hasMatch()) << first.toStdString();
    // 257 = 1 * 256 + 1, so this record must be tile 1_1. The pattern accepts any integer type
    // name of ogrinfo, and its line break keeps a longer number such as 2570 from matching.
    const QString later = OgrInfo(Output("grid.shp"), 257);
    EXPECT_TRUE(later.contains("MeshCode (String) = 1_1")) << later.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(MeshNo \(Integer\w*\) = 257\n)").match(later).hasMatch()) << later.toStdString();
    // The ring of tile 0_0 at zoom 8 from the north-west corner of the world.
    EXPECT_TRUE(QRegularExpression(R"(POLYGON \(\(-20037508\.34\d* 20037508\.34\d*,-19880965\.3)").match(first).hasMatch())
        << first.toStdString();
}

TEST_F(MeshShapeExportTest, LargeGridsAskFirstAndCancelWritesNothing)
{
    platform::testing::ScriptedMessageBoxes boxes({IDCANCEL});
    COSMVector osm(6); // zoom 9
    SaveDialogAnswer save(Output("asked.shp"));
    // Zoom 9 has 512 x 512 = 262144 tiles. The question comes before the save dialog, so
    // cancelling it leaves the armed answer unused.
    osm.WriteAllMeshShape();
    EXPECT_FALSE(save.Opened());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls().front().caption, "メッシュファイル作成");
    EXPECT_EQ(boxes.Calls().front().type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_TRUE(boxes.Texts().front().startsWith("作成メッシュ数は262144 個。"));
    EXPECT_FALSE(QFileInfo::exists(Output("asked.shp")));
}

TEST_F(MeshShapeExportTest, ViewGridAcrossTheAntimeridianNamesTheTilesThatAreThere)
{
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    COSMVector osm(1);
    ShowTiles(osm, 15.5, -0.5, 16.5, 0.5); // columns 15..16, rows -1..0
    SaveDialogAnswer save(Output("view.shp"));
    osm.WriteViewMeshShape();
    ASSERT_TRUE(save.Opened());
    EXPECT_TRUE(OgrInfo(Output("view.shp")).contains("Feature Count: 4"));
    // Zoom 4 has 16 columns, so column 16 is named 0. Row -1 takes the name of row 0, so each code
    // occurs twice and the feature number is what tells the records apart.
    static const struct {
        int fid;
        const char* code;
    } cases[] = {{0, "15_0"}, {1, "0_0"}, {2, "15_0"}, {3, "0_0"}};
    for (const auto& c : cases) {
        const QString feature = OgrInfo(Output("view.shp"), c.fid);
        EXPECT_TRUE(feature.contains(QStringLiteral("MeshCode (String) = %1").arg(c.code))) << feature.toStdString();
    }
    // Tile 16 stays east of 180 degrees where the view shows it.
    EXPECT_TRUE(OgrInfo(Output("view.shp"), 3).contains("POLYGON ((20037508.34")) << "ring of tile 16_0";

    // The GSI map writes its own grid over its extent.
    CGSIMap gsi(1);
    // An answer serves one dialog: the first object stopped polling once it had answered, so the
    // second export needs its own.
    SaveDialogAnswer gsiSave(Output("gsi.shp"));
    gsi.WriteAllMeshShape();
    ASSERT_TRUE(gsiSave.Opened());
    EXPECT_EQ(gsiSave.Offered(), "GsiMapV5.shp");
    EXPECT_TRUE(OgrInfo(Output("gsi.shp")).contains(QStringLiteral("Feature Count: %1").arg(TileCount(gsi))));
}

// Tiles numbered from the origin have negative columns and rows; the
// records still count from 0 in the order they are written.
TEST_F(MeshShapeExportTest, BaiduWholeLevelIsNumberedInWritingOrder)
{
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    // 16 columns by 8 rows make the 128 records expected below.
    CBaiduVector baidu(1); // columns -8..7, rows -2..5
    SaveDialogAnswer save(Output("baidu.shp"));
    baidu.WriteAllMeshShape();
    ASSERT_TRUE(save.Opened());
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});

    QProcess dbfdump;
    dbfdump.start("dbfdump", {Output("baidu.dbf")});
    ASSERT_TRUE(dbfdump.waitForFinished(30000)) << "dbfdump (shapelib) is needed";
    QList<QByteArray> lines = dbfdump.readAllStandardOutput().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst(); // the field names
    ASSERT_EQ(lines.size(), 128);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The code holds no blank, so a row has exactly two fields, and the second must equal the
        // row's position in the file.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
        EXPECT_EQ(fields[1].toInt(), i) << lines[i].toStdString();
    }
    // Writing starts at the south-west tile, since these rows grow northward, and ends at the
    // north-east one.
    EXPECT_EQ(lines.front().simplified(), "-8_-2 0");
    EXPECT_EQ(lines.back().simplified(), "7_5 127");
}

// The land tiles are named without "-img", numbered in writing order from
// the south-west tile.
TEST_F(MeshShapeExportTest, LandTilesOfTheViewAreNamedByTheirCorners)
{
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    CEclTile ecl(1);
    double left = 0, top = 0, right = 0, bottom = 0;
    ecl.GetMeshBounds("50304000-12768000-img", &left, &top, &right, &bottom);
    const double s = right - left;
    // The view starts inside the named tile and ends half a tile beyond its east and north edges,
    // so it touches four tiles: this one and its east, north and north-east neighbours.
    ShowDegrees(ecl, left + 0.2 * s, top + 0.5 * s, right + 0.5 * s, bottom + 0.2 * s);
    SaveDialogAnswer save(Output("ecl.shp"));
    ecl.WriteViewMeshShape();
    ASSERT_TRUE(save.Opened());
    EXPECT_EQ(save.Offered(), "EclTile960.shp");
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});
    // East comes before north in the order. Neighbouring keys differ by 96000, and 50304000 /
    // 360000 = 139.7333 is the longitude in degrees at which the first ring starts.
    EXPECT_EQ(DbfRows(Output("ecl.dbf")), (QList<QByteArray> {"50304000-12768000 0", "50400000-12768000 1",
                                                               "50304000-12864000 2", "50400000-12864000 3"}));
    EXPECT_TRUE(OgrInfo(Output("ecl.shp"), 0).contains("POLYGON ((139.733333")) << "ring of the first tile";
}

TEST_F(MeshShapeExportTest, LandTilesBeyondWhatAShapeSetHoldsAreRefusedAndManyAreAskedFor)
{
    {
        // At 240 tiles per degree the view holds 7680 x 6240 = 47923200 tiles. OK is scripted here
        // too, so the absent dialog means a refusal.
        platform::testing::ScriptedMessageBoxes boxes({IDOK});
        CEclTile ecl(4); // 15" tiles over the whole extent: about 48 million
        ShowDegrees(ecl, 122, 46, 154, 20);
        SaveDialogAnswer save(Output("all.shp"));
        ecl.WriteViewMeshShape();
        EXPECT_FALSE(save.Opened());
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("上限"))) << boxes.Texts()[0].toStdString();
    }
    {
        // The first block has ended, so its scripted boxes and its unanswered save poll are gone
        // before this run. 720 x 720 = 518400 tiles are below the limit but enough for the
        // question.
        platform::testing::ScriptedMessageBoxes boxes({IDCANCEL});
        CEclTile ecl(4); // 3 x 3 degrees: 518400 tiles
        ShowDegrees(ecl, 138, 37, 141, 34);
        SaveDialogAnswer save(Output("many.shp"));
        ecl.WriteViewMeshShape();
        EXPECT_FALSE(save.Opened());
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("続いて作成しますか"))) << boxes.Texts()[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(Output("many.shp")));
    }
}

// The map layer's keys carry the server zoom after the row; the export
// reads the column and row before it.
TEST_F(MeshShapeExportTest, YahooVectorViewGridIsWrittenFromItsZoomedKeys)
{
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    CYahooVector vector(10);
    // The view keeps a margin of a fifth of the tile on each side, so the export must hold a
    // single record.
    ShowInsideTile(vector, 7275, 869);
    SaveDialogAnswer save(Output("yahoo.shp"));
    vector.WriteViewMeshShape();
    ASSERT_TRUE(save.Opened());
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});
    EXPECT_EQ(DbfRows(Output("yahoo.dbf")), QList<QByteArray> {"7275_869 0"});
}

} // namespace
