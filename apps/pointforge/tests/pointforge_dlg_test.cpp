/*
 * Drives the converter dialog through its own controls and judges it by the shapefiles it writes
 * and the messages it shows. A typical test selects a tab, fills that page, presses the convert
 * button, waits for the worker and then has ogrinfo count the features. Message boxes and file
 * pickers are replaced by hooks, which have to be in place before the action that would open them.
 * Results on disk are read after WaitForRun, because the conversion runs on another thread. Some
 * tests also need the GDAL tools, ImageMagick or exiftool to build their sources.
 */
#include "apps/pointforge/pointforge_dlg.h"

#include "apps/pointforge/pointforge_pages.h"
#include "apps/pointforge/pointforge_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/tab_control.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/ui/tool_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <fstream>
#include <mutex>

namespace {

// Runs the dialog's initialisation from the constructor, so a test can use the pages at once
// without entering a modal loop.
class Dialog : public pointforge::CPointforgeDlg {
public:
    Dialog() { DoInit(); }
    void DoInit() { OnInitDialog(); }
    // Goes through the real button, so the click handler and its check for a run in progress are
    // tested too.
    void Convert() { Button(IDOK)->click(); }
    void Close() { OnCancel(); }
};

// Binary mode keeps line ends and the byte order mark exactly as given. The temporary stream
// closes at the end of the statement, so the file is complete for the next reader, and an existing
// file is replaced.
void WriteFile(const QString& path, const std::string& bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Asks ogrinfo for a summary and cuts the number out of it. Returns -1 when the tool does not
// start, does not finish within 60 seconds or prints no count, so a missing shapefile cannot pass
// for an empty one.
int FeatureCount(const QString& shp)
{
    QProcess ogr;
    ogr.start("ogrinfo", {"-so", "-al", shp});
    if (!ogr.waitForStarted() || !ogr.waitForFinished(60000))
        return -1;
    const QString out = QString::fromUtf8(ogr.readAllStandardOutput());
    const int at = out.indexOf("Feature Count: ");
    // The label is 15 characters long, so from "Feature Count: 18" the text after it up to the
    // line end gives 18.
    return at < 0 ? -1 : out.mid(at + 15).section('\n', 0, 0).toInt();
}

using platform::testing::TypeInto;

// Finds the tab by its caption, so the order of tabs on the bar does not matter here. The
// assertion ends this helper alone; the calling test goes on after a failure.
void ChooseTab(Dialog& dlg, pointforge::PageKind kind)
{
    // Indexed by the value of PageKind, so the captions have to stand in the order of that enum
    // and a new kind needs its entry at the same place.
    const QStringList texts{"DBF", "CSV", "NMEA", "GPX", "Mesh", "DMesh", "JPG"};
    QTabBar* bar = dlg.Tabs()->Bar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == texts[static_cast<int>(kind)])
            bar->setCurrentIndex(i);
    ASSERT_EQ(dlg.CurrentPage(), kind);
}

} // namespace

// Takes four pages in turn through one dialog, which also shows that a finished run leaves the
// dialog ready for the next one.
TEST(CPointforgeDlg, EachPageConvertsItsSourceThroughConvert)
{
    QTemporaryDir dir;
    // DBF: a table made by GDAL.
    WriteFile(dir.filePath("t.csv"), "lon,lat\n139.5,35.5\n140,36\n");
    QProcess ogr;
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", dir.filePath("table.dbf"), dir.filePath("t.csv")});
    ASSERT_TRUE(ogr.waitForFinished(60000) && ogr.exitCode() == 0) << "ogr2ogr (gdal-bin) is needed";
    WriteFile(dir.filePath("pts.csv"), "name,x,y\na,139.1,35.1\nb,139.2,35.2\nc,139.3,35.3\n");
    // Two codes of different lengths, four and six digits, in one list. Each becomes one feature,
    // hence the count of 2 for the mesh page.
    WriteFile(dir.filePath("codes.txt"), "5339\n533945\n");

    Dialog dlg;
    ASSERT_EQ(dlg.Tabs()->Bar()->count(), 7);
    EXPECT_EQ(dlg.windowTitle(), "外部データよりShapeファイルへ変換");
    // Takes the place of the message boxes for the rest of the test and records their texts.
    // Without it the completion message would wait for a user.
    platform::testing::ScriptedMessageBoxes boxes;

    ChooseTab(dlg, pointforge::PageKind::Dbf);
    dlg.DbfPage().PickInput(dir.filePath("table.dbf").toStdString());
    // The list has one entry for each column of the table, here lon and lat.
    EXPECT_EQ(dlg.DbfPage().ComboBox(pointforge::IDC_DBF_X)->count(), 2);
    // Index 1 is lat, the second column. X is left as the page loaded it.
    dlg.DbfPage().ComboBox(pointforge::IDC_DBF_Y)->setCurrentIndex(1);
    // The values are plain degrees such as 139.5, not degrees, minutes and seconds.
    dlg.DbfPage().RadioButton(pointforge::IDC_DBF_DECIMAL)->setChecked(true);
    dlg.Convert();
    // The shapefile may be read only after this, since the worker could still be writing it.
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("table.shp")), 2);

    ChooseTab(dlg, pointforge::PageKind::Csv);
    pointforge::CCsvToShapeDlg& csv = dlg.CsvPage();
    csv.PickInput(dir.filePath("pts.csv").toStdString());
    // Picking a source proposes an output beside it with the same base name and the extension shp.
    EXPECT_EQ(csv.GetDlgItemText(pointforge::IDC_CSV_OUTPUT), dir.filePath("pts.shp"));
    csv.ComboBox(pointforge::IDC_CSV_X)->setCurrentIndex(1);
    csv.ComboBox(pointforge::IDC_CSV_Y)->setCurrentIndex(2);
    csv.RadioButton(pointforge::IDC_CSV_DECIMAL)->setChecked(true);
    // The grid as its dialog shows it: the coordinate rows unchecked.
    pointforge::CFieldSetupDlg& fields = csv.FieldSetup();
    ASSERT_TRUE(fields.PrepareCells());
    CGridCtrl* grid = fields.Grid();
    // One heading row plus one row for each of the three CSV columns, so grid row n describes
    // column n - 1.
    ASSERT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(grid->GetItemText(0, 1), "フィールド名");
    EXPECT_EQ(grid->GetItemText(1, 1), "name");
    EXPECT_EQ(grid->GetCellType(2, 2), GridCellType::Combo);
    // Rows 2 and 3 are x and y, which already give the geometry and are not wanted as attributes
    // as well.
    grid->SetCheck(2, 1, false);
    grid->SetCheck(3, 1, false);
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("pts.shp")), 3);
    // Rows leaves out the heading, so rows[1] is grid row 2, the unchecked x column.
    std::vector<pointforge::CsvFieldRow> rows = fields.Rows();
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[1].checked);

    ChooseTab(dlg, pointforge::PageKind::Mesh);
    dlg.MeshPage().PickInput(dir.filePath("codes.txt").toStdString());
    EXPECT_EQ(dlg.MeshPage().GetDlgItemText(pointforge::IDC_MESH_OUTPUT), dir.filePath("codes.shp"));
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("codes.shp")), 2);

    ChooseTab(dlg, pointforge::PageKind::DegreeMesh);
    pointforge::DMesuToShapeDlg& degree = dlg.DegreeMeshPage();
    // The preset button sets the cell size to 60 degrees, giving 360/60 = 6 columns by 180/60 = 3
    // rows, the 18 features expected below.
    degree.Button(1006)->click(); // "60度メッシュ"
    degree.SetDlgItemText(pointforge::IDC_DMESH_OUTPUT, dir.filePath("grid.shp"));
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("grid.shp")), 18);

    // One completion message for each of the four runs, and nothing else: no overwrite question
    // and no error.
    EXPECT_EQ(boxes.Texts(), QStringList(4, "Shapeファイルが作成しました。"));
    EXPECT_EQ(dlg.Progress(pointforge::IDC_PROGRESS)->value(), 100);
    dlg.Close();
}

// The GPS and photo pages: their pickers fill the paths, and "変換" runs
// their converters on the worker.
TEST(CPointforgeDlg, GpsAndPhotoPagesConvertThroughConvert)
{
    QTemporaryDir dir;
    // GGA positions are written as degrees and minutes run together: 3540.8742 N is 35 degrees
    // 40.8742 minutes. Each of the two sentences gives one point.
    WriteFile(dir.filePath("track.log"),
              "$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n"
              "$GPGGA,143001.00,3540.8800,N,13946.0400,E,1,08,0.9,1234.56,M,39.4,M,,*6C\r\n");
    // One track with two segments of two points each. Converted as polylines it gives one feature
    // per segment, so 2 and not the four points.
    WriteFile(dir.filePath("track.gpx"),
              "<gpx><trk><trkseg><trkpt lat=\"35\" lon=\"139\"/><trkpt lat=\"36\" lon=\"140\"/></trkseg>"
              "<trkseg><trkpt lat=\"37\" lon=\"141\"/><trkpt lat=\"38\" lon=\"142\"/></trkseg></trk></gpx>");
    QDir().mkpath(dir.filePath("photos"));
    QProcess make;
    make.start("convert", {"-size", "64x48", "xc:gray", dir.filePath("photos/p.jpg")});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << "ImageMagick's convert is needed";
    QProcess tag;
    // The photo has to exist before it can be tagged. Overwriting the original keeps exiftool from
    // leaving a backup copy, so the folder holds just the one picture.
    tag.start("exiftool", {"-q", "-overwrite_original", "-GPSLatitude=35 40 0", "-GPSLatitudeRef=N",
                           "-GPSLongitude=139 46 0", "-GPSLongitudeRef=E", dir.filePath("photos/p.jpg")});
    ASSERT_TRUE(tag.waitForFinished(60000) && tag.exitCode() == 0) << "exiftool is needed";

    Dialog dlg;
    platform::testing::ScriptedMessageBoxes boxes;
    std::vector<platform::FileDialogRequest> pickers;
    QString answer;
    // Answers each picker with whatever path is in answer at that moment and records the request.
    // The test sets answer before each click. The hook refers to local variables, so the previous
    // one is put back before they go out of scope.
    const platform::FileDialogHook previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest& r) {
        pickers.push_back(r);
        return std::optional<QString>(answer);
    });

    ChooseTab(dlg, pointforge::PageKind::Nmea);
    pointforge::CGenToShapeDlg& nmea = dlg.NmeaPage();
    // The page starts with points selected, and its polygon choice cannot be used.
    EXPECT_TRUE(nmea.IsDlgButtonChecked(pointforge::IDC_NMEA_POINT));
    EXPECT_FALSE(nmea.GetDlgItem(pointforge::IDC_NMEA_POLYGON)->isEnabled());
    answer = dir.filePath("track.log");
    nmea.Button(pointforge::IDC_NMEA_BROWSE)->click();
    EXPECT_EQ(nmea.GetDlgItemText(pointforge::IDC_NMEA_OUTPUT), dir.filePath("track.shp"));
    // Moves the output away from the proposed track.shp. The GPX page proposes that same name for
    // track.gpx, and a file already there would bring up the overwrite question.
    answer = dir.filePath("nmea.shp");
    nmea.Button(pointforge::IDC_NMEA_OUTPUT_BROWSE)->click();
    EXPECT_EQ(nmea.GetDlgItemText(pointforge::IDC_NMEA_OUTPUT), dir.filePath("nmea.shp"));
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("nmea.shp")), 2);

    ChooseTab(dlg, pointforge::PageKind::Gpx);
    pointforge::CGpxToShapeDlg& gpx = dlg.GpxPage();
    answer = dir.filePath("track.gpx");
    gpx.Button(pointforge::IDC_GPX_BROWSE)->click();
    EXPECT_EQ(gpx.GetDlgItemText(pointforge::IDC_GPX_OUTPUT), dir.filePath("track.shp"));
    gpx.RadioButton(pointforge::IDC_GPX_POLYLINE)->setChecked(true);
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("track.shp")), 2);

    ChooseTab(dlg, pointforge::PageKind::Jpeg);
    pointforge::CJpgToShapeDlg& jpg = dlg.JpegPage();
    EXPECT_TRUE(jpg.IsDlgButtonChecked(pointforge::IDC_JPG_POINT));
    EXPECT_FALSE(jpg.IsDlgButtonChecked(pointforge::IDC_JPG_THUMBNAILS));
    // Sets the folder directly and not through a picker, which is why four requests are recorded
    // in all and the photo output is the fourth.
    jpg.PickFolder(dir.filePath("photos").toStdString());
    answer = dir.filePath("photos.shp");
    jpg.Button(pointforge::IDC_JPG_OUTPUT_BROWSE)->click();
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("photos.shp")), 1);
    platform::SetFileDialogHook(previous);

    // Stops the test here if a picker did not open, because the lines below index the list. The
    // order is NMEA input, NMEA output, GPX input, photo output.
    ASSERT_EQ(pickers.size(), 4u);
    // Filters are pairs of description and pattern separated by bars, closed by a double bar.
    EXPECT_EQ(pickers[0].filter, "Logファイル (*.log)|*.log|全てのファイル(*.*)|*.*||");
    EXPECT_EQ(pickers[0].defaultExtension, "log");
    EXPECT_EQ(pickers[2].filter, "Gpxファイル (*.gpx)|*.gpx|全てのファイル(*.*)|*.*||");
    EXPECT_EQ(pickers[3].defaultExtension, "shp");
    // The photo page puts the output path before its completion text; the other two pages show the
    // text alone.
    EXPECT_EQ(boxes.Texts(), (QStringList{"Shapeファイルが作成しました。", "Shapeファイルが作成しました。",
                                          dir.filePath("photos.shp") + " Shapeファイルが作成しました。"}));
}

// Switching tabs hides a page but does not reset it, and a page's values can be collected while
// another tab is in front.
TEST(CPointforgeDlg, PagesKeepTypedValuesAcrossTabs)
{
    Dialog dlg;
    ChooseTab(dlg, pointforge::PageKind::Csv);
    dlg.CsvPage().SetDlgItemText(pointforge::IDC_CSV_INPUT, "typed.csv");
    dlg.CsvPage().RadioButton(pointforge::IDC_CSV_POLYGON)->setChecked(true);
    ChooseTab(dlg, pointforge::PageKind::DegreeMesh);
    EXPECT_EQ(dlg.DegreeMeshPage().GetDlgItemText(pointforge::IDC_DMESH_WEST[0]), "-180");
    // Index 1 is the minutes edit; the degrees edit keeps its initial 5.
    dlg.DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_WIDTH[1], "30");
    dlg.DegreeMeshPage().CheckDlgButton(pointforge::IDC_DMESH_MERCATOR, 1);
    ChooseTab(dlg, pointforge::PageKind::Dbf);
    // The dialog is never shown in this test, so isVisible would be false for every page.
    // isVisibleTo asks whether the page would appear if the dialog did.
    EXPECT_FALSE(dlg.CsvPage().isVisibleTo(&dlg));
    ChooseTab(dlg, pointforge::PageKind::Csv);
    EXPECT_TRUE(dlg.CsvPage().isVisibleTo(&dlg));
    EXPECT_EQ(dlg.CsvPage().GetDlgItemText(pointforge::IDC_CSV_INPUT), "typed.csv");
    EXPECT_TRUE(dlg.CsvPage().IsDlgButtonChecked(pointforge::IDC_CSV_POLYGON));
    // The group separators are usable here because the polygon choice made earlier has survived
    // the tab changes.
    EXPECT_TRUE(dlg.CsvPage().GetDlgItem(pointforge::IDC_CSV_GROUP_SEPARATORS)->isEnabled());
    const pointforge::DegreeMeshRequest request = dlg.DegreeMeshPage().Collect();
    // 5 degrees and 30 minutes are 5 + 30/60 = 5.5.
    EXPECT_DOUBLE_EQ(request.width, 5.5);
    EXPECT_TRUE(request.mercator);
}

// Holds one run open at its completion message, presses convert twice more and checks that neither
// press starts or queues a run.
TEST(CPointforgeDlg, ASecondConvertDuringARunDoesNothing)
{
    QTemporaryDir dir;
    Dialog dlg;
    ChooseTab(dlg, pointforge::PageKind::DegreeMesh);
    dlg.DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_OUTPUT, dir.filePath("grid.shp"));

    // The completion box holds the worker until the test lets it go.
    std::mutex mutex;
    std::condition_variable released;
    // Read and written under the mutex, and tested by the waiting hook as its wake-up condition.
    bool release = false;
    // Atomic because the hook counts on the worker's thread while the test polls from its own.
    std::atomic<int> boxes{0};
    const platform::MessageBoxHook previous = platform::SetMessageBoxHook([&](const platform::MessageBoxCall&) {
        ++boxes;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return IDOK;
    });
    dlg.Convert();
    // Once a box has been counted the worker is known to be inside the hook, so the run is in
    // progress for certain when the next presses come.
    while (boxes.load() == 0)
        QThread::msleep(5);
    EXPECT_TRUE(dlg.IsRunning());
    dlg.Convert();
    dlg.Convert();
    {
        // Setting the flag under the lock keeps the hook from missing the change between testing
        // it and going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    dlg.WaitForRun();
    // A single box means the two extra presses were dropped and not carried out later.
    EXPECT_EQ(boxes.load(), 1);
    EXPECT_FALSE(dlg.IsRunning());
    // After the end a press starts a new run: it asks about the file now there.
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    // The hook refers to this test's local variables, so it is removed before the scripted boxes
    // are installed for the second part.
    platform::SetMessageBoxHook(previous);
    // The first run left grid.shp behind, so this run begins with the overwrite question.
    // Answering no ends it without another message.
    platform::testing::ScriptedMessageBoxes answers({IDNO});
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(answers.Texts(), QStringList{"Shapeファイルがあります、削除しますか"});
}

TEST(CPointforgeDlg, NoAtTheOverwriteQuestionWritesNothing)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("codes.txt"), "5339\n");
    // Three bytes that are no shapefile. Any write to the file would show as a changed size.
    WriteFile(dir.filePath("codes.shp"), "old");
    Dialog dlg;
    ChooseTab(dlg, pointforge::PageKind::Mesh);
    // The proposed output is codes.shp, the file that already exists, so the run has to ask before
    // it writes.
    dlg.MeshPage().PickInput(dir.filePath("codes.txt").toStdString());
    platform::testing::ScriptedMessageBoxes boxes({IDNO});
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(boxes.Texts(), QStringList{"Shapeファイルがあります、削除しますか"});
    EXPECT_EQ(boxes.Calls().at(0).caption, "既存ファイル削除メセージ");
    EXPECT_EQ(QFileInfo(dir.filePath("codes.shp")).size(), 3);
    // A shapefile has companion files, and refusing must not leave one of those behind either.
    EXPECT_FALSE(QFile::exists(dir.filePath("codes.dbf")));
}

// The dialog is held by pointer so that the test can destroy it before looking at the recorded
// messages.
TEST(CPointforgeDlg, ClosingDuringARunStopsTheWorker)
{
    QTemporaryDir dir;
    auto dlg = std::make_unique<Dialog>();
    ChooseTab(*dlg, pointforge::PageKind::DegreeMesh);
    // A fine grid: far more cells than the run gets to.
    dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_WIDTH[0], "0");
    // 36 seconds are 0.01 degree. Over 360 by 180 degrees that makes 36,000 by 18,000 cells, or
    // 648 million.
    dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_WIDTH[2], "36");
    dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_HEIGHT[0], "0");
    dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_HEIGHT[2], "36");
    dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_OUTPUT, dir.filePath("fine.shp"));
    platform::testing::ScriptedMessageBoxes boxes;
    dlg->Convert();
    EXPECT_TRUE(dlg->IsRunning());
    dlg->Close();
    // Nothing waits between closing and this check, so closing itself has to stop the worker and
    // see it finish before returning.
    EXPECT_FALSE(dlg->IsRunning());
    dlg.reset();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "a stopped run shows no completion message";
}

// The program's own path: the application object runs the dialog modally,
// a conversion is made through it, and "閉じる" ends the program.
TEST(PointforgeProgram, RunsAConversionAndEndsWhenClosed)
{
    QTemporaryDir dir;
    const QString shp = dir.filePath("globe.shp");
    const QString log = dir.filePath("gps.log");
    WriteFile(log, "$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n");
    bool converted = false;
    // Receives a function that makes the dialog, so creation and initialisation are left to the
    // application object. That is why the plain dialog class is used here and not the test's
    // subclass.
    toolcommon::CToolApp app("Pointforge", [] { return std::make_unique<pointforge::CPointforgeDlg>(); });
    platform::testing::ScriptedMessageBoxes boxes;
    // Queued before InitInstance is called, which blocks while the dialog is open. The function
    // runs once the modal loop handles events, and the dialog is then the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<pointforge::CPointforgeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Tabs are chosen by position, as ChooseTab takes the test subclass. Index 5 is the degree
        // grid page and index 2 the NMEA page.
        dlg->Tabs()->Bar()->setCurrentIndex(5);
        dlg->DegreeMeshPage().SetDlgItemText(pointforge::IDC_DMESH_OUTPUT, shp);
        dlg->Button(IDOK)->click();
        dlg->WaitForRun();
        // And a GPS log through the NMEA tab.
        dlg->Tabs()->Bar()->setCurrentIndex(2);
        dlg->NmeaPage().PickInput(log.toStdString());
        dlg->Button(IDOK)->click();
        dlg->WaitForRun();
        // Noted before the dialog is closed. The flag stays false if the queued function never
        // gets this far, so the test cannot pass on an unused dialog.
        converted = QFile::exists(shp) && QFile::exists(dir.filePath("gps.shp"));
        dlg->Button(IDCANCEL)->click();
    });
    // False tells the framework that the program is done and needs no main message loop after the
    // dialog.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(converted);
    // The page's initial values cover the globe in 5 degree cells: 360/5 = 72 columns by 180/5 =
    // 36 rows make 2592.
    EXPECT_EQ(FeatureCount(shp), 2592);
    EXPECT_EQ(FeatureCount(dir.filePath("gps.shp")), 1);
    EXPECT_EQ(boxes.Texts(), QStringList(2, "Shapeファイルが作成しました。"));
}

TEST(CPointforgeDlg, ATypedCsvSourceIsReadAsAPickedOneWithItsHeaderDecoded)
{
    QTemporaryDir dir;
    // The file starts with the UTF-8 byte order mark. It must be dropped on reading, or the first
    // column's name would carry an extra character and differ from the expected text below.
    WriteFile(dir.filePath("jp.csv"), "\xEF\xBB\xBF名前,lon,lat\n点1,139.7,35.6\n");
    Dialog dlg;
    ChooseTab(dlg, pointforge::PageKind::Csv);
    pointforge::CCsvToShapeDlg& csv = dlg.CsvPage();
    QLineEdit* input = csv.Edit(pointforge::IDC_CSV_INPUT);
    TypeInto(input, dir.filePath("jp.csv"));
    // Return commits the typed path, which is what makes the page read the header.
    QTest::keyClick(input, Qt::Key_Return);
    QComboBox* x = csv.ComboBox(pointforge::IDC_CSV_X);
    ASSERT_EQ(x->count(), 3);
    EXPECT_EQ(x->itemText(0), QString::fromUtf8("名前"));
    EXPECT_EQ(x->itemText(1), "lon");
    EXPECT_EQ(csv.GetDlgItemText(pointforge::IDC_CSV_OUTPUT), dir.filePath("jp.shp"));
    ASSERT_TRUE(csv.FieldSetup().PrepareCells());
    EXPECT_EQ(csv.FieldSetup().Grid()->GetItemText(1, 1), "名前");
    // The combo is wide enough for the header's names.
    x->setCurrentIndex(1);
    // The extra 20 pixels are room beyond the text itself, so a combo exactly as wide as the name
    // would fail.
    EXPECT_GE(x->width(), x->fontMetrics().horizontalAdvance("lon") + 20);
    // Saves a picture of the page when the environment variable names a file; otherwise nothing is
    // written.
    if (const QByteArray shot = qgetenv("POINTFORGE_CSV_SHOT"); !shot.isEmpty())
        csv.grab().save(QString::fromLocal8Bit(shot));
    dlg.Close();
}

// A typed source counts as a picked one on every page: Enter or leaving the
// field proposes its output (Enter starting no job), a still-proposed output
// follows the next source, and an output the user typed stays, whether the
// next source is typed or picked.
TEST(CPointforgeDlg, ATypedSourceProposesItsOutputAndKeepsOneTheUserChose)
{
    QTemporaryDir dir;
    for (const char* name : {"a.csv", "b.csv"})
        WriteFile(dir.filePath(name), "name,x,y\np,139.1,35.1\n");
    Dialog dlg;
    // The dialog is shown and made active so that moving the focus works as it does for a user;
    // leaving a field is one of the ways to commit it.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    using pointforge::PageKind;
    const struct {
        const char* name;
        PageKind kind;
        // A function and not a reference, so each page is fetched when its case runs, after its
        // tab has been chosen.
        std::function<platform::TemplateDialog&()> page;
        int input;
        int output;
        int browse;
    } cases[] = {
        {"csv", PageKind::Csv, [&]() -> platform::TemplateDialog& { return dlg.CsvPage(); }, pointforge::IDC_CSV_INPUT,
         pointforge::IDC_CSV_OUTPUT, pointforge::IDC_CSV_BROWSE},
        {"nmea", PageKind::Nmea, [&]() -> platform::TemplateDialog& { return dlg.NmeaPage(); },
         pointforge::IDC_NMEA_INPUT, pointforge::IDC_NMEA_OUTPUT, pointforge::IDC_NMEA_BROWSE},
        {"gpx", PageKind::Gpx, [&]() -> platform::TemplateDialog& { return dlg.GpxPage(); }, pointforge::IDC_GPX_INPUT,
         pointforge::IDC_GPX_OUTPUT, pointforge::IDC_GPX_BROWSE},
        {"mesh", PageKind::Mesh, [&]() -> platform::TemplateDialog& { return dlg.MeshPage(); },
         pointforge::IDC_MESH_INPUT, pointforge::IDC_MESH_OUTPUT, pointforge::IDC_MESH_BROWSE},
    };
    // Each browse button answers b.csv, whatever the page. The extension does not matter here,
    // since the paths are proposed but nothing is converted.
    const platform::FileDialogHook previous = platform::SetFileDialogHook(
        [&](const platform::FileDialogRequest&) { return std::optional<QString>(dir.filePath("b.csv")); });
    platform::testing::ScriptedMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseTab(dlg, c.kind);
        platform::TemplateDialog& page = c.page();
        QLineEdit* input = page.Edit(c.input);
        TypeInto(input, dir.filePath("a.csv"));
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(page.GetDlgItemText(c.output), dir.filePath("a.shp"));
        TypeInto(input, dir.filePath("b.csv"));
        // Moving to the output field leaves the input, which commits it without Enter. The output
        // was still the proposed a.shp, so it follows to b.shp.
        page.Edit(c.output)->setFocus();
        EXPECT_EQ(page.GetDlgItemText(c.output), dir.filePath("b.shp"));
        // From here the output is the user's own, and neither a typed nor a picked source may
        // replace it.
        TypeInto(page.Edit(c.output), dir.filePath("mine.shp"));
        TypeInto(input, dir.filePath("a.csv"));
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(page.GetDlgItemText(c.output), dir.filePath("mine.shp"));
        page.Button(c.browse)->click();
        EXPECT_EQ(page.GetDlgItemText(c.input), dir.filePath("b.csv"));
        EXPECT_EQ(page.GetDlgItemText(c.output), dir.filePath("mine.shp"));
    }
    platform::SetFileDialogHook(previous);
    // Had Enter set off a job by mistake, this lets it end, so that its message or its output
    // shows up in the checks that follow.
    dlg.WaitForRun();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("mine.shp")));
    dlg.Close();
}

// The table typed into the DBF page is the one converted: Enter fills its
// fields, and one typed without leaving the field is read before the job.
TEST(CPointforgeDlg, ATypedTableIsTheOneConverted)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("t.csv"), "lon,lat\n139.5,35.5\n140,36\n");
    // Both tables hold the same rows, so it is the name of the output that tells which one was
    // converted.
    for (const char* table : {"first.dbf", "second.dbf"}) {
        QProcess ogr;
        ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", dir.filePath(table), dir.filePath("t.csv")});
        ASSERT_TRUE(ogr.waitForFinished(60000) && ogr.exitCode() == 0) << "ogr2ogr (gdal-bin) is needed";
    }
    Dialog dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ChooseTab(dlg, pointforge::PageKind::Dbf);
    pointforge::CDbfToShapeDlg& dbf = dlg.DbfPage();
    platform::testing::ScriptedMessageBoxes boxes;
    QLineEdit* input = dbf.Edit(pointforge::IDC_DBF_INPUT);
    TypeInto(input, dir.filePath("first.dbf"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(dbf.ComboBox(pointforge::IDC_DBF_X)->count(), 2);
    EXPECT_EQ(dbf.GetDlgItemText(pointforge::IDC_DBF_OUTPUT), dir.filePath("first.shp"));
    dbf.ComboBox(pointforge::IDC_DBF_Y)->setCurrentIndex(1);
    dbf.RadioButton(pointforge::IDC_DBF_DECIMAL)->setChecked(true);
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("first.shp")), 2);

    // No Enter and no change of focus: a click made from code does not move the focus, so the
    // convert action itself has to take up the typed path.
    TypeInto(input, dir.filePath("second.dbf"));
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(FeatureCount(dir.filePath("second.shp")), 2);
    EXPECT_EQ(dbf.GetDlgItemText(pointforge::IDC_DBF_OUTPUT), dir.filePath("second.shp"));

    // A typed table that is not there is refused; the one before is not converted again.
    for (const char* ending : {"shp", "shx", "dbf"})
        QFile::remove(dir.filePath(QStringLiteral("second.%1").arg(ending)));
    // The second output was removed just above. If the page fell back on the table read before,
    // second.shp would reappear.
    TypeInto(input, dir.filePath("none.dbf"));
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_FALSE(QFile::exists(dir.filePath("second.shp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.shp")));
    // Two completed runs, then the request to set an input file name in place of a third
    // conversion.
    EXPECT_EQ(boxes.Texts(), (QStringList{"Shapeファイルが作成しました。", "Shapeファイルが作成しました。",
                                          "入力ファイル名設定ください"}));
    dlg.Close();
}

// The X and Y lists take a typed column as a chosen one: an item of the
// list, or a column number; a text that names no column leaves the choice.
TEST(CPointforgeDlg, TypedColumnsAreTheOnesConverted)
{
    QTemporaryDir dir;
    // The columns are out of the usual order, with lat first and lon last, so the initial choice
    // of X is wrong and the typed text has to correct it.
    WriteFile(dir.filePath("pts.csv"), "lat,name,lon\n35.1,a,139.1\n35.3,b,139.3\n");
    Dialog dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ChooseTab(dlg, pointforge::PageKind::Csv);
    pointforge::CCsvToShapeDlg& csv = dlg.CsvPage();
    csv.PickInput(dir.filePath("pts.csv").toStdString());
    csv.RadioButton(pointforge::IDC_CSV_DECIMAL)->setChecked(true);
    QLineEdit* x = csv.ComboBox(pointforge::IDC_CSV_X)->lineEdit();
    QLineEdit* y = csv.ComboBox(pointforge::IDC_CSV_Y)->lineEdit();
    QLineEdit* output = csv.Edit(pointforge::IDC_CSV_OUTPUT);
    // No column has this name, so leaving the list puts back the earlier choice, lat.
    TypeInto(x, "zz");
    output->setFocus();
    EXPECT_EQ(x->text(), "lat");
    // Typed column numbers count from 1, so 3 means the third column, lon.
    TypeInto(x, "3");
    output->setFocus();
    EXPECT_EQ(x->text(), "lon");
    TypeInto(y, "lat"); // read by the job without leaving the list
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.Convert();
    dlg.WaitForRun();
    EXPECT_EQ(boxes.Texts(), QStringList{"Shapeファイルが作成しました。"});
    QProcess ogr;
    ogr.start("ogrinfo", {"-so", "-al", dir.filePath("pts.shp")});
    ASSERT_TRUE(ogr.waitForFinished(60000) && ogr.exitCode() == 0) << "ogrinfo (gdal-bin) is needed";
    const QString info = QString::fromUtf8(ogr.readAllStandardOutput());
    // The extent shows which column went where: 139.1 to 139.3 along X comes from lon and 35.1 to
    // 35.3 along Y from lat. A feature count would not reveal swapped columns.
    EXPECT_TRUE(info.contains("Extent: (139.100000, 35.100000) - (139.300000, 35.300000)")) << info.toStdString();
    dlg.Close();
}

// A source typed again is read again, as picking it again is: a header
// changed since is the one the lists and the grid show.
TEST(CPointforgeDlg, ASourceTypedAgainIsReadAgain)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.csv"), "name,x,y\np,139.1,35.1\n");
    Dialog dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ChooseTab(dlg, pointforge::PageKind::Csv);
    pointforge::CCsvToShapeDlg& csv = dlg.CsvPage();
    QLineEdit* input = csv.Edit(pointforge::IDC_CSV_INPUT);
    TypeInto(input, dir.filePath("a.csv"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(csv.ComboBox(pointforge::IDC_CSV_X)->count(), 3);
    // Replaces the file under the same path with one that has a new first column, so the count
    // goes from 3 to 4.
    WriteFile(dir.filePath("a.csv"), "id,name,x,y\n1,p,139.1,35.1\n");
    // The path is the same text as before. Comparing it with the last source and skipping the read
    // would leave the old columns in the lists.
    TypeInto(input, dir.filePath("a.csv"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(csv.ComboBox(pointforge::IDC_CSV_X)->count(), 4);
    // The grid has to be rebuilt from the new header too: its first row under the heading is now
    // id and no longer name.
    ASSERT_TRUE(csv.FieldSetup().PrepareCells());
    EXPECT_EQ(csv.FieldSetup().Grid()->GetItemText(1, 1), "id");
    dlg.Close();
}
