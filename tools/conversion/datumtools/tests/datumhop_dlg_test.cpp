/*
 * Drives the datum dialogs through their real widgets: a test creates the dialog, clicks buttons
 * or types into edits, then compares list lines, message box texts, dialog state or files written
 * on disk. The program folder override and the file dialog hook are global settings that the two
 * helper classes set when constructed and clear when destroyed. A ProgramFolder has to exist
 * before Create, because that call already looks for the grid file and reports a missing one.
 * Input files are built with GDAL tools, and results are read back with them, so the conversion is
 * checked from outside the dialog code.
 */
#include "tools/conversion/datumtools/datumhop_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/tab_control.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/conversion/datumtools/datum_templates.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/conversion/tests/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <filesystem>

namespace {

using datumtools::CDatumhopDlg;
using platform::testing::ScriptedMessageBoxes;

// A program folder holding the grid file of a program, restored afterwards.
class ProgramFolder {
public:
    // With withGrid false the folder stays empty but is still set as the program folder, which
    // gives the missing grid case.
    explicit ProgramFolder(const char* gridName, bool withGrid = true)
    {
        if (withGrid)
            conversion_test::WriteBytes(dir.filePath(gridName).toStdString(),
                                        conversion_test::GridFileText(1, conversion_test::ConstantBlock()));
        platform::SetProgramFolderOverride(dir.path());
    }
    ~ProgramFolder() { platform::SetProgramFolderOverride({}); }
    // Public so that tests can place further files in it and name its path. As a member it is
    // deleted after the destructor body, so the override is gone before the folder is.
    QTemporaryDir dir;
};

// Answers the pickers in order.
class ScriptedPicker {
public:
    explicit ScriptedPicker(std::deque<QString> answers) : answers_(std::move(answers))
    {
        // The hook keeps a pointer to this object, so the destructor has to clear it before
        // answers_ goes away.
        platform::SetFileDialogHook([this](const platform::FileDialogRequest&) -> std::optional<QString> {
            // Once the answers are used up a picker gets no file; calling front() on an empty
            // deque would be undefined.
            if (answers_.empty())
                return std::nullopt;
            QString answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    ~ScriptedPicker() { platform::SetFileDialogHook({}); }

private:
    std::deque<QString> answers_;
};

TEST(CDatumhopDlg, DefaultPointListsFourCoordinateLines)
{
    ProgramFolder folder("TKY2JGD.par");
    CDatumhopDlg dlg;
    {
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOKYOからJGD2000へ　測地系/投影系　変換"));
    EXPECT_EQ(dlg.PointPage()->GetDlgItemText(datumtools::IDC_POINT_GRID_NAME), "TKY2JGD.par");
    EXPECT_EQ(dlg.FilePage()->ComboBox(datumtools::IDC_FILE_ZONE)->currentText(), "10系 400000. 1405000.");
    dlg.Button(IDOK)->click();
    const QListWidget* results = dlg.PointPage()->ListBox(datumtools::IDC_RESULTS);
    QStringList lines;
    for (int i = 0; i < results->count(); ++i)
        lines << results->item(i)->text();
    // An assertion that ends the test, since the lines below index up to 9 and a shorter list
    // would be read past its end.
    ASSERT_EQ(lines.size(), 10) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[3], "TOKYOからJGD2000へ補間計算");
    // Both forms show one angle: 36 + 6/60 + 13.58925/3600 = 36.10377479.
    EXPECT_EQ(lines[5], QStringLiteral("緯度: 36度6分13.58925秒  36.10377479度"));
    EXPECT_EQ(lines[6], QStringLiteral("経度: 140度5分16.27815秒  140.08785504度"));
    EXPECT_EQ(lines[7], "先緯度経度：");
    // The constant grid moves the point by +12" and -12".
    EXPECT_EQ(lines[8], QStringLiteral("緯度: 36度6分25.58925秒  36.10710813度"));
    // 16.27815 - 12 gives 4.27815 seconds, and 12/3600 = 0.00333333 degrees takes 140.08785504
    // down to 140.08452171.
    EXPECT_EQ(lines[9], QStringLiteral("経度: 140度5分4.27815秒  140.08452171度"));

    // Decimal degrees read from the same edits.
    dlg.PointPage()->RadioButton(datumtools::IDC_DECIMAL_DEGREES)->click();
    dlg.PointPage()->SetDlgItemText(datumtools::IDC_LATITUDE, "36.10377479");
    dlg.PointPage()->SetDlgItemText(datumtools::IDC_LONGITUDE, "140.08785504");
    dlg.Button(IDOK)->click();
    // The last digit is 4 where the first run had 5, because the typed degrees carry only eight
    // decimals: 0.00377479 * 3600 = 13.589244. Finding the new text at the same index also shows
    // that a second calculation replaces the earlier lines.
    EXPECT_EQ(results->item(5)->text(), QStringLiteral("緯度: 36度6分13.58924秒  36.10377479度"));
}

TEST(CDatumhopDlg, WithoutGridFileTheListStopsAfterTheTargetHeading)
{
    ProgramFolder folder("TKY2JGD.par", false);
    CDatumhopDlg dlg;
    ScriptedMessageBoxes boxes;
    dlg.Create(nullptr);
    // The text, then the file and the folder where it was looked for.
    EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(conversion::kGridParameterFileError)
                                         + QStringLiteral("\nファイル：TKY2JGD.par\nフォルダー：") + folder.dir.path()});
    // Calculating without a grid still fills the list, but no coordinates follow the target
    // heading.
    dlg.Button(IDOK)->click();
    const QListWidget* results = dlg.PointPage()->ListBox(datumtools::IDC_RESULTS);
    // Keeps count() - 1 from becoming -1, for which item() returns null.
    ASSERT_GT(results->count(), 0);
    EXPECT_EQ(results->item(results->count() - 1)->text(), "先緯度経度：");
}

TEST(CDatumhopDlg, GridPickerReplacesTheTableOnBothPages)
{
    // Starts without a grid, so the table found at the end can only come from the picked file. The
    // box this raises in Create is taken by the script below.
    ProgramFolder folder("TKY2JGD.par", false);
    const std::string other = folder.dir.filePath("other.par").toStdString();
    // A shift of one second each way, unlike the 12 seconds of the default block, so the two
    // tables can be told apart.
    conversion_test::WriteBytes(other, conversion_test::GridFileText(2, conversion_test::ConstantBlock(1, 1)));
    CDatumhopDlg dlg;
    ScriptedMessageBoxes boxes;
    dlg.Create(nullptr);
    ScriptedPicker picker({QString::fromStdString(other)});
    // Browsing on the file page has to update the grid name on the point page too.
    dlg.FilePage()->Button(datumtools::IDC_FILE_GRID_BROWSE)->click();
    EXPECT_EQ(dlg.PointPage()->GetDlgItemText(datumtools::IDC_POINT_GRID_NAME), "other.par");
    EXPECT_EQ(dlg.FilePage()->GetDlgItemText(datumtools::IDC_FILE_GRID_NAME), "other.par");
    double lat = 0, lon = 0;
    // Called without the dialog, so this reads the table that the picker loaded for the whole
    // process. One second is 0.00027778 degrees, where the default block would add 0.00333333.
    EXPECT_TRUE(conversion::ShiftDatumForward(36.10377479, 140.08785504, lat, lon));
    EXPECT_NEAR(lat, 36.10377479 + 1.0 / 3600, 1e-9);
}

TEST(CDatumhopDlg, FileJobRunsWithTheZoneChosenAtCalculate)
{
    ProgramFolder folder("TKY2JGD.par");
    QTemporaryDir data;
    const std::string ppm = data.filePath("src.ppm").toStdString();
    conversion_test::WritePpm(ppm, 30, 20, conversion_test::SmoothColour);
    const QString source = data.filePath("plane.tif");
    // The corners span 300 by 200 units over 30 by 20 pixels, so a pixel is 10 units wide and
    // high. No coordinate system is assigned here; the zone has to come from the dialog.
    conversion_test::ToolOutput("gdal_translate", {"-q", "-a_ullr", "-30000", "12000", "-29700", "11800",
                                                QString::fromStdString(ppm), source});
    CDatumhopDlg dlg;
    {
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
    }
    dlg.Tab(datumtools::IDC_TAB)->Bar()->setCurrentIndex(1);
    EXPECT_EQ(dlg.CurrentPage(), 1);
    EXPECT_TRUE(dlg.FilePage()->isVisible());
    ScriptedPicker picker({source});
    dlg.FilePage()->Button(datumtools::IDC_SOURCE_BROWSE)->click();
    // The proposed target is the source name with 1 added before the ending.
    EXPECT_EQ(dlg.FilePage()->GetDlgItemText(datumtools::IDC_TARGET), data.filePath("plane1.tif"));
    dlg.FilePage()->RadioButton(datumtools::IDC_MODE_PLANE)->click();
    dlg.FilePage()->ComboBox(datumtools::IDC_FILE_ZONE)->setCurrentIndex(8); // zone 9 at "計算"

    ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"変換が終了しました。"});
    const QString wkt = conversion_test::GdalInfo(data.filePath("plane1.tif").toStdString())["coordinateSystem"]
                            .toObject()["wkt"]
                            .toString();
    // JGD2000 plane zones are numbered from EPSG 2443 for zone 1, so zone 9 is 2451. Had the job
    // kept the zone 10 that the box starts with, this would be 2452.
    EXPECT_TRUE(wkt.contains("ID[\"EPSG\",2451]")) << wkt.toStdString();
}

TEST(CDatumhopDlg, FailedJobEndsWithTheProcessingErrorAndNoSourceAsksForOne)
{
    ProgramFolder folder("touhokutaiheiyouoki2011.par");
    QTemporaryDir data;
    datumtools::CQuakeshiftDlg dlg;
    {
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("JGD2000からJGD2011へ　測地系/投影系　変換"));
    dlg.Tab(datumtools::IDC_TAB)->Bar()->setCurrentIndex(1);
    {
        ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        // With neither file chosen the job does not start, and the request for files is the only
        // box.
        EXPECT_EQ(boxes.Texts(), QStringList{"変換元と変換先のファイルを選んでください。"});
    }
    const QString target = data.filePath("old1.tif");
    conversion_test::WriteBytes(target.toStdString(), "old");
    // Answers go out in click order, source first. missing.tif is never created, which is what
    // makes the job fail.
    ScriptedPicker picker({data.filePath("missing.tif"), target});
    dlg.FilePage()->Button(datumtools::IDC_SOURCE_BROWSE)->click();
    dlg.FilePage()->Button(datumtools::IDC_TARGET_BROWSE)->click();
    ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    // The error stands alone: no overwrite question comes up here, although old1.tif exists.
    EXPECT_EQ(boxes.Texts(), QStringList{"処理エラー、継続処理ができません。"});
    // A failed job must leave the bytes of an existing target as they were.
    EXPECT_EQ(conversion_test::ReadBytes(target.toStdString()), "old");
}

using platform::testing::TypeInto;

// A typed source and target count as picked ones: Enter reads them without
// starting the job, and the job writes the typed target, asking first when
// a set of that name is there.
TEST(CDatumhopDlg, TypedPathsAreTheJobsAndAnExistingTargetIsAskedAbout)
{
    ProgramFolder folder("TKY2JGD.par");
    QTemporaryDir data;
    const std::string json = data.filePath("roads.geojson").toStdString();
    conversion_test::WriteBytes(json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"ID":1},"geometry":{"type":"LineString","coordinates":[[140.090,36.102],[140.095,36.104]]}}]})");
    const QString source = data.filePath("roads.shp");
    conversion_test::ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", source, QString::fromStdString(json)});
    // The set the proposal names, which the typed target must leave alone.
    const QString proposed = data.filePath("roads1.shp");
    // Plain marker bytes instead of a real shapefile, so any write to one of the three files shows
    // up in a comparison.
    for (const char* ending : {"shp", "shx", "dbf"})
        conversion_test::WriteBytes(data.filePath(QStringLiteral("roads1.%1").arg(ending)).toStdString(), "old");

    CDatumhopDlg dlg;
    {
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
    }
    dlg.show();
    dlg.Tab(datumtools::IDC_TAB)->Bar()->setCurrentIndex(1);
    QLineEdit* sourceEdit = dlg.FilePage()->Edit(datumtools::IDC_SOURCE);
    QLineEdit* targetEdit = dlg.FilePage()->Edit(datumtools::IDC_TARGET);
    {
        ScriptedMessageBoxes boxes;
        TypeInto(sourceEdit, source);
        QTest::keyClick(sourceEdit, Qt::Key_Return);
        // An empty list means no job ran, because a job ends in a message box whether it succeeds
        // or fails.
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    }
    // The proposal is made even though a set of that name already exists; the question about it
    // waits until the job is started.
    EXPECT_EQ(dlg.FilePage()->GetDlgItemText(datumtools::IDC_TARGET), proposed);
    EXPECT_EQ(dlg.State().kind, datumtools::JobKind::Shape);

    const QString typed = data.filePath("shifted.shp");
    TypeInto(targetEdit, typed);
    {
        ScriptedMessageBoxes boxes;
        QTest::keyClick(targetEdit, Qt::Key_Return);
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    EXPECT_EQ(dlg.State().target, typed.toStdString());
    // Picking the source again leaves the target the user typed.
    {
        ScriptedPicker picker({source});
        dlg.FilePage()->Button(datumtools::IDC_SOURCE_BROWSE)->click();
    }
    EXPECT_EQ(dlg.FilePage()->GetDlgItemText(datumtools::IDC_TARGET), typed);
    {
        ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        // shifted.shp is new, so only the closing message appears and no overwrite question.
        EXPECT_EQ(boxes.Texts(), QStringList{"変換が終了しました。"});
    }
    const QString info = QString::fromUtf8(conversion_test::ToolOutput("ogrinfo", {"-ro", "-al", typed}));
    EXPECT_TRUE(info.contains("Feature Count: 1")) << info.toStdString();
    EXPECT_EQ(conversion_test::ReadBytes(proposed.toStdString()), "old");

    // Typed over the old set, and read before the job without Enter.
    TypeInto(targetEdit, proposed);
    {
        // The single answer declines the overwrite. The question is then the only box, so the job
        // never reached its closing message.
        ScriptedMessageBoxes boxes({IDNO});
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"既存ファイルがあります、上書きしますか。"});
    }
    // All three files of the set are compared, since a partial overwrite would leave a mixed
    // shapefile.
    for (const char* ending : {"shp", "shx", "dbf"})
        EXPECT_EQ(conversion_test::ReadBytes(data.filePath(QStringLiteral("roads1.%1").arg(ending)).toStdString()),
                  "old")
            << ending;
    {
        // One answer serves two boxes: it accepts the overwrite, and the closing message follows.
        ScriptedMessageBoxes boxes({IDYES});
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), (QStringList{"既存ファイルがあります、上書きしますか。", "変換が終了しました。"}));
    }
    // ogrinfo can only count a feature if the marker bytes gave way to a real shapefile.
    const QString replaced = QString::fromUtf8(conversion_test::ToolOutput("ogrinfo", {"-ro", "-al", proposed}));
    EXPECT_TRUE(replaced.contains("Feature Count: 1")) << replaced.toStdString();
}

TEST(CDatumhopDlg, PointAndFileTabsPaintDifferentPictures)
{
    ProgramFolder folder("TKY2JGD.par");
    CDatumhopDlg dlg;
    {
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
    }
    // Fills the result list first, so the point picture shows computed lines.
    dlg.Button(IDOK)->click();
    const QImage point = dlg.grab().toImage();
    dlg.Tab(datumtools::IDC_TAB)->Bar()->setCurrentIndex(1);
    const QImage file = dlg.grab().toImage();
    // Checked separately, because a null image would also differ from the file picture and let the
    // next check pass.
    EXPECT_FALSE(point.isNull());
    EXPECT_NE(point, file);
    // Saves the pictures only when the variable names a folder. The folder must exist already,
    // since save() does not create it and its result is not checked.
    if (const char* shots = std::getenv("DATUMHOP_SHOTS")) {
        point.save(QString(shots) + "/point.png");
        file.save(QString(shots) + "/file.png");
    }
}

} // namespace
