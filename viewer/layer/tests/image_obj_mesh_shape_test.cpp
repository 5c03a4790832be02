/*
 * Runs the three shapefile exports of a layer (whole level, current view, 10 km cells) and reads
 * the results back with ogrinfo and ogr2ogr. TileGridLayer supplies tiles whose corners can be
 * worked out by hand. The exports block in a modal save dialog, so a SaveDialogAnswer has to exist
 * before the export is called; its timer fires inside the dialog's own event loop.
 * ScriptedMessageBoxes, also set up first, answers and records the messages. The tests then
 * compare messages, offered file name, records and the exact list of files left in the folder.
 */
#include "viewer/layer/image_obj.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/tests/independent_tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The empty OnDraw makes the canvas usable without painting anything. The view export needs it for
// its size and world rectangle.
class TestCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// Tiles of 10 x 10 world units: column c from x = 10c, row r from y = 100 - 10r downwards.
class TileGridLayer : public CImageObj {
public:
    TileGridLayer()
    {
        Name = "grid";
        Index = 30;
        // The last folder name and the zoom level make up the file name the save dialog offers,
        // here gsi5.shp.
        SavePath = "/cache/gsi/";
        ZoomLevel = 5;
        DatumName = "WGS84";
    }
    // Turns a key into the extent fields: "3_1" gives left 30, right 40, top 90 and bottom 80. A
    // key that does not hold two numbers returns FALSE and leaves the fields as they were.
    BOOL SelectMesh(const std::string& key) override
    {
        int column = 0, row = 0;
        if (std::sscanf(key.c_str(), "%d_%d", &column, &row) != 2)
            return FALSE;
        MeshLeft = column * 10.0;
        MeshRight = MeshLeft + 10.0;
        MeshTop = 100.0 - row * 10.0;
        MeshBottom = MeshTop - 10.0;
        return TRUE;
    }
    // The inverse of SelectMesh: (2545, 65) gives "254_3". floor, unlike a plain cast, puts x =
    // -0.5 into column -1. A point on a shared edge belongs to the tile to the right or below, so
    // x = 10 is column 1 and y = 90 is row 1.
    std::string GetMeshKeyAt(double x, double y) override
    {
        return std::to_string(static_cast<int>(std::floor(x / 10.0))) + "_"
            + std::to_string(static_cast<int>(std::floor((100.0 - y) / 10.0)));
    }
};

// Answers the save dialog as a user would, once it is up: with a path, or
// by cancelling when the path is empty. Records what the dialog offered.
class SaveDialogAnswer {
public:
    // Construction already starts the polling, so the object is created just before the export
    // that will open the dialog.
    explicit SaveDialogAnswer(QString path)
        : m_state(std::make_shared<State>())
    {
        m_state->path = std::move(path);
        Arm(m_state);
    }
    // A timer callback may still be queued at this point. It holds its own reference to the state,
    // so it can run after this object is gone, sees the flag and does not arm itself again.
    ~SaveDialogAnswer() { m_state->stopped = true; }

    bool Opened() const { return m_state->opened; }
    QString Offered() const { return m_state->offered; }

private:
    // Shared between the object and the pending callback, so neither depends on the other's
    // lifetime.
    struct State {
        QString path;
        bool opened = false;
        bool stopped = false;
        QString offered;
    };
    // Polls by re-arming a zero timer on each turn of the event loop until the dialog is up.
    // Control returns to the loop between tries, which is what lets the dialog appear at all.
    static void Arm(std::shared_ptr<State> state)
    {
        QTimer::singleShot(0, [state] {
            if (state->stopped || state->opened)
                return;
            // The cast gives null both when nothing modal is active and when another kind of
            // window is, so only a file dialog gets answered.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                Arm(state);
                return;
            }
            state->opened = true;
            // value(0) gives an empty string when nothing is selected, where plain indexing would
            // be out of range. It is read before selectFile replaces the offered name.
            state->offered = dialog->selectedFiles().value(0);
            if (state->path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(state->path);
            // QFileDialog declares accept() as protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    std::shared_ptr<State> m_state;
};

// Each test gets its own folder and canvas. The folder starts with only Chartwise.ini in it, which
// the listings at the end of the tests count on.
class MeshShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        // The dialog is expected to offer a file in this folder, which need not exist on a machine
        // that only runs tests.
        QDir().mkpath(platform::DocumentsFolder());
        canvas_.resize(100, 100);
        ASSERT_TRUE(canvas_.CreateBackBuffer(canvas_.GetBackBufferDC(), RECT {0, 0, 100, 100}));
    }
    void TearDown() override { platform::DeleteProfileEntry("Settings", "MapIniFile"); }

    QString Path(const char* name) const { return dir_.filePath(name); }

    // A failing tool is recorded without stopping the test. Its output is returned all the same,
    // and the comparison that follows then shows what was missing.
    std::string Tool(const char* program, const QStringList& args)
    {
        bool ok = false;
        QString error;
        const QByteArray out = testtools::RunCapture(program, args, &ok, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return out.toStdString();
    }
    // Ring and attributes of every record as GDAL reads the set, quotes dropped.
    std::vector<std::string> Records(const QString& shp)
    {
        // /vsistdout/ sends the CSV to standard output, so no extra file lands in the folder whose
        // contents are checked later.
        const QString csv = QString::fromStdString(
            Tool("ogr2ogr", {"-f", "CSV", "/vsistdout/", shp, "-lco", "GEOMETRY=AS_WKT"}));
        std::vector<std::string> lines;
        for (const QString& line : csv.split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.trimmed().remove('"').toStdString());
        // The first line holds the column names. The check is needed because erasing from an empty
        // vector is undefined.
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }

    QTemporaryDir dir_;
    TestCanvas canvas_;
};

TEST_F(MeshShapeTest, EveryMeshOfTheLevelInRowOrder)
{
    TileGridLayer layer;
    layer.MinCol = 0;
    layer.MaxCol = 3;
    layer.MinRow = 0;
    layer.MaxRow = 1;
    const QString shp = Path("roads.shp");
    // An index left from an earlier roads.shp would describe the old records, so the export has to
    // remove it along with replacing the set.
    QFile stale(Path("roads.qix"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale index");
    stale.close();

    platform::testing::ScriptedMessageBoxes boxes;
    SaveDialogAnswer answer(shp);
    // Returns only after the dialog has been answered and the files have been written, so the
    // checks below need no waiting.
    layer.WriteAllMeshShape();
    ASSERT_TRUE(answer.Opened());
    EXPECT_EQ(answer.Offered(), platform::DocumentsFolder() + "/gsi5.shp");
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].text, "作成が完了しました");
    EXPECT_EQ(boxes.Calls()[0].caption, "作成状況");
    EXPECT_FALSE(QFile::exists(Path("roads.qix")));

    const QString summary = QString::fromStdString(Tool("ogrinfo", {"-al", "-so", shp}));
    // Four columns by two rows make 8 tiles. They reach from x 0 to 40 and from y 100 down to 100
    // - 2 * 10 = 80.
    EXPECT_TRUE(summary.contains("Geometry: Polygon")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Feature Count: 8")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Extent: (0.000000, 80.000000) - (40.000000, 100.000000)"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("MeshCode: String (255.0)")) << summary.toStdString();
    // GDAL reads a 10-digit integer field as a 64-bit one.
    EXPECT_TRUE(summary.contains("MeshNo: Integer64 (10.0)")) << summary.toStdString();
    EXPECT_LT(summary.indexOf("MeshCode:"), summary.indexOf("MeshNo:"));

    // Columns run fastest, and MeshNo counts from 0 in that order: 2_1 is 1 * 4 + 2 = 6. Rings
    // start at the top left corner, run clockwise and end on their first point.
    EXPECT_EQ(Records(shp), (std::vector<std::string> {
                                "POLYGON ((0 100,10 100,10 90,0 90,0 100)),0_0,0",
                                "POLYGON ((10 100,20 100,20 90,10 90,10 100)),1_0,1",
                                "POLYGON ((20 100,30 100,30 90,20 90,20 100)),2_0,2",
                                "POLYGON ((30 100,40 100,40 90,30 90,30 100)),3_0,3",
                                "POLYGON ((0 90,10 90,10 80,0 80,0 90)),0_1,4",
                                "POLYGON ((10 90,20 90,20 80,10 80,10 90)),1_1,5",
                                "POLYGON ((20 90,30 90,30 80,20 80,20 90)),2_1,6",
                                "POLYGON ((30 90,40 90,40 80,30 80,30 90)),3_1,7",
                            }));
    // The full listing, hidden files included, shows that the set consists of three files and that
    // no temporary file stays behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList {"Chartwise.ini", "roads.dbf", "roads.shp", "roads.shx"}));
}

TEST_F(MeshShapeTest, AViewAcrossTheDateLineNamesTheRealTiles)
{
    TileGridLayer layer;
    layer.MinCol = 0;
    // The level is 256 columns wide, so column 256 is column 0 again and 257 is column 1.
    layer.MaxCol = 255;
    layer.MinRow = 0;
    layer.MaxRow = 9;
    layer.AttachedView = &canvas_;
    // Columns 254 to 257, row 3.
    canvas_.SetWorldRect(2540.5, 69, 2579.5, 61);
    const QString shp = Path("view.shp");
    platform::testing::ScriptedMessageBoxes boxes;
    SaveDialogAnswer answer(shp);
    layer.WriteViewMeshShape();
    ASSERT_TRUE(answer.Opened());
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});
    // The rings stay where the view lies, at 2560 and beyond, while the codes name tiles that
    // exist: 257 - 256 = 1 gives 1_3. The numbering runs on across the seam.
    EXPECT_EQ(Records(shp), (std::vector<std::string> {
                                "POLYGON ((2540 70,2550 70,2550 60,2540 60,2540 70)),254_3,0",
                                "POLYGON ((2550 70,2560 70,2560 60,2550 60,2550 70)),255_3,1",
                                "POLYGON ((2560 70,2570 70,2570 60,2560 60,2560 70)),0_3,2",
                                "POLYGON ((2570 70,2580 70,2580 60,2570 60,2570 70)),1_3,3",
                            }));
}

TEST_F(MeshShapeTest, TenKilometreGridOverJapan)
{
    TileGridLayer layer;
    layer.SavePath = "/cache/plane/";
    // Kilometres about (138E, 33N): the corners fall into cells -1 and 0.
    layer.Proj4 = "+proj=tmerc +lat_0=33 +lon_0=138 +k=1 +x_0=0 +y_0=0 +ellps=GRS80 +to_meter=1000 +no_defs";
    const QString shp = Path("grid10.shp");
    platform::testing::ScriptedMessageBoxes boxes;
    SaveDialogAnswer answer(shp);
    // In kilometres the projected coordinates stay below 10000 in size, so two columns by two rows
    // of 10000-wide cells cover the area.
    layer.WriteMesh10kmShape();
    ASSERT_TRUE(answer.Opened());
    EXPECT_EQ(answer.Offered(), platform::DocumentsFolder() + "/plane10km.shp");
    EXPECT_EQ(boxes.Texts(), QStringList {"作成が完了しました"});
    // Here the rows run from the bottom up and MeshID counts from 1, unlike MeshNo in the tile
    // exports. The id field also comes before the code.
    EXPECT_EQ(Records(shp), (std::vector<std::string> {
                                "POLYGON ((-10000 0,0 0,0 -10000,-10000 -10000,-10000 0)),1,m0001m0001",
                                "POLYGON ((0 0,10000 0,10000 -10000,0 -10000,0 0)),2,p0000m0001",
                                "POLYGON ((-10000 10000,0 10000,0 0,-10000 0,-10000 10000)),3,m0001p0000",
                                "POLYGON ((0 10000,10000 10000,10000 0,0 0,0 10000)),4,p0000p0000",
                            }));
    const QString summary = QString::fromStdString(Tool("ogrinfo", {"-al", "-so", shp}));
    EXPECT_LT(summary.indexOf("MeshID: Integer64 (10.0)"), summary.indexOf("MeshCode: String (255.0)"));
}

TEST_F(MeshShapeTest, TenKilometreKeys)
{
    // An index is the coordinate divided by 10000 and rounded down, with p or m for its sign. So
    // -25000 gives -3, written m0003, with its left edge at -30000. A value on an edge belongs to
    // the cell that starts there: -10000 gives m0001.
    static const struct {
        const char* name;
        double x, y;
        const char* key;
        double left, bottom;
    } cases[] = {
        {"positive", 123456, 7, "p0012p0000", 120000, 0},
        {"negative", -25000, -10000, "m0003m0001", -30000, -10000},
        {"just_below_zero", -0.5, 9999.9, "m0001p0000", -10000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CImageObj::FormatMesh10kmKey(c.x, c.y), c.key);
        double left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(CImageObj::ParseMesh10kmKey(c.key, &left, &top, &right, &bottom));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.left + 10000);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(top, c.bottom + 10000);
    }
    double v = 0;
    // Refused are an empty key, too few digits, an unknown sign letter, trailing text and a key
    // with only one half. v takes all four outputs because only the return value counts here.
    for (const char* wrong : {"", "p12", "q0001p0001", "p0001p0001x", "p0001"})
        EXPECT_FALSE(CImageObj::ParseMesh10kmKey(wrong, &v, &v, &v, &v)) << wrong;
}

// Refusals come before the file dialog; a cancelled dialog writes nothing
// and says nothing.
TEST_F(MeshShapeTest, RefusalsAndCancel)
{
    enum class Export { All, View, TenKm };
    static const struct {
        const char* name;
        Export operation;
        // Changes just what the case is about, on a layer that otherwise has the settings from the
        // TileGridLayer constructor.
        std::function<void(TileGridLayer&)> setup;
        const char* message; // null: none
        // Whether the save dialog is expected to open. The next field is the button the scripted
        // message box presses.
        bool dialog;
        int answer;
    } cases[] = {
        {"japanese_datum", Export::All, [](TileGridLayer& l) { l.DatumName = "JGD2011"; },
         "付属MeshuFileディレクトリ参照ください", false, IDOK},
        {"japanese_datum_10km", Export::TenKm, [](TileGridLayer& l) { l.DatumName = "Tokyo"; },
         "付属MeshuFileディレクトリ参照ください", false, IDOK},
        {"image_file_layer", Export::All, [](TileGridLayer& l) { l.Index = 212; },
         "ユーザー定義の画像ファイルは対応しません。", false, IDOK},
        {"image_file_layer_view", Export::View, [](TileGridLayer& l) { l.Index = 211; },
         "ユーザー定義の画像ファイルは対応しません。", false, IDOK},
        {"too_many_meshes", Export::All,
         [](TileGridLayer& l) {
             // Counted from 0, these are 1001 columns by 102 rows, or 102102 meshes, just over the
             // 100000 named in the message.
             l.MaxCol = 1000;
             l.MaxRow = 101;
         },
         "メッシュ数が10万個より多く、Shapeファイルへ格納できません、表示範囲メッシュの作成を薦めます。", false, IDOK},
        {"many_10km_cells_declined", Export::TenKm,
         [](TileGridLayer& l) { l.Proj4 = "+proj=utm +zone=54 +datum=WGS84 +to_meter=0.5 +no_defs"; },
         nullptr, false, IDCANCEL},
        {"cancelled_dialog", Export::All, [](TileGridLayer& l) { l.MaxCol = 3; }, nullptr, true, IDOK},
        {"cancelled_dialog_view", Export::View, [](TileGridLayer&) {}, nullptr, true, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TileGridLayer layer;
        layer.AttachedView = &canvas_;
        // Covers three by three tiles, so the cancelled view export has something to write and
        // gets as far as the dialog.
        canvas_.SetWorldRect(0, 100, 30, 70);
        c.setup(layer);
        platform::testing::ScriptedMessageBoxes boxes {c.answer};
        // The empty path cancels. It is armed for the refusals too, so a dialog that opens against
        // expectation is closed and caught by Opened() rather than blocking the run.
        SaveDialogAnswer answer(QString {});
        if (c.operation == Export::All)
            layer.WriteAllMeshShape();
        else if (c.operation == Export::View)
            layer.WriteViewMeshShape();
        else
            layer.WriteMesh10kmShape();
        EXPECT_EQ(answer.Opened(), c.dialog);
        if (c.message) {
            EXPECT_EQ(boxes.Texts(), QStringList {c.message});
        } else if (c.answer == IDCANCEL) {
            // A projection unit of half a metre doubles the coordinates and so raises the number
            // of cells. The export then asks first, and Cancel ends it before the save dialog.
            ASSERT_EQ(boxes.Calls().size(), 1);
            EXPECT_TRUE(boxes.Calls()[0].text.startsWith("作成メッシュ数は"));
            EXPECT_EQ(boxes.Calls()[0].caption, "メッシュファイル作成");
            // The mask strips the icon and default-button bits, leaving only the set of buttons.
            EXPECT_EQ(boxes.Calls()[0].type & MB_TYPEMASK, MB_OKCANCEL);
        } else {
            EXPECT_TRUE(boxes.Texts().isEmpty());
        }
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList {"Chartwise.ini"});
    }
}

TEST_F(MeshShapeTest, AFailedWriteLeavesNoSetAndNoCompletion)
{
    static const struct {
        const char* name;
        const char* target;
        const char* blocker; // a folder where a file of the set must go, or a file where its folder must be
        bool blockerIsFolder;
    } cases[] = {
        {"attribute_file_name_taken_by_a_folder", "grid.shp", "grid.dbf", true},
        {"folder_is_a_file", "plain/grid.shp", "plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate folder, because dir_ already holds Chartwise.ini and the listing below must
        // show the blocker alone.
        QTemporaryDir folder;
        if (c.blockerIsFolder) {
            ASSERT_TRUE(QDir(folder.path()).mkdir(c.blocker));
        } else {
            QFile file(folder.filePath(c.blocker));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        TileGridLayer layer;
        layer.MaxCol = 3;
        layer.MaxRow = 1;
        const QString target = folder.filePath(c.target);
        platform::testing::ScriptedMessageBoxes boxes;
        SaveDialogAnswer answer(target);
        layer.WriteAllMeshShape();
        ASSERT_TRUE(answer.Opened());
        // The failure message takes the place of the completion message and names the path as it
        // was chosen.
        EXPECT_EQ(boxes.Texts(), QStringList {"「" + target + "」を作成できませんでした。"});
        // Parts of the set written before the failure, such as a grid.shp beside the blocked
        // grid.dbf, must be gone again, while the blocker itself stays.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList {c.blocker});
    }
}

} // namespace
