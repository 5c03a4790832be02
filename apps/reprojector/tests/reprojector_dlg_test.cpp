/*
 * Drives Reprojector's dialog through its own controls and checks what it writes against ogr2ogr,
 * ogrinfo, GDAL and cs2cs. A test makes its input in a temporary folder, opens the dialog, fills a
 * page and starts the conversion. Scripted pickers, file dialogs and message boxes answer in place
 * of windows that would wait for a user; they work through global hooks, so each is kept in a
 * scope around the clicks it serves. The recorded message texts tell how a run ended. The last
 * test starts the built program as a process instead.
 */
#include "apps/reprojector/reprojector_dlg.h"

#include "apps/reprojector/reprojector_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/tab_control.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/conversion/tests/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using conversion_test::ToolOutput;
using conversion_test::WriteBytes;
using platform::testing::ScriptedMessageBoxes;
using reprojector::CSetup;

// The entry is the text shown in a system field, code first. kZone9 is the definition that goes
// with it, and the picker hands back the two together.
constexpr const char* kZone9Entry = "2451 JGD2000 / Japan Plane Rectangular CS IX";
constexpr const char* kZone9 =
    "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
    "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs";

// Answers the coordinate-system picker in order.
class ScriptedCrsPicker {
public:
    // The hook captures this, so the object has to stay where it was built for as long as the hook
    // is set.
    explicit ScriptedCrsPicker(std::deque<std::pair<std::string, std::string>> answers) : answers_(std::move(answers))
    {
        reprojector::SetCrsPicker([this](QWidget*, std::string& entry, std::string& definition) {
            // A used-up script reports no choice and leaves both output strings untouched.
            if (answers_.empty())
                return false;
            entry = answers_.front().first;
            definition = answers_.front().second;
            answers_.pop_front();
            return true;
        });
    }
    // Clears the hook instead of restoring an earlier one, so two of these can't be nested.
    ~ScriptedCrsPicker() { reprojector::SetCrsPicker({}); }

private:
    std::deque<std::pair<std::string, std::string>> answers_;
};

// Answers file dialogs in order, whatever the request asks for. It keeps the hook it replaced and
// puts it back at the end, so the objects must be destroyed in the reverse order of their making.
class ScriptedFiles {
public:
    explicit ScriptedFiles(std::deque<QString> answers) : answers_(std::move(answers))
    {
        previous_ = platform::SetFileDialogHook([this](const platform::FileDialogRequest&) -> std::optional<QString> {
            // No value stands for a dialog closed without a choice.
            if (answers_.empty())
                return std::nullopt;
            QString answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    ~ScriptedFiles() { platform::SetFileDialogHook(previous_); }

private:
    std::deque<QString> answers_;
    platform::FileDialogHook previous_;
};

std::string MakeShape(const QTemporaryDir& dir, const QString& name)
{
    // The GeoJSON is only a stepping stone to the shapefile and stays beside it. The name is
    // passed without an ending, since both files are built from it.
    const std::string json = dir.filePath(name + ".geojson").toStdString();
    WriteBytes(json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"NAME":"東京"},"geometry":{"type":"LineString","coordinates":[[139.70,35.60],[139.80,35.70]]}}]})");
    const std::string shp = dir.filePath(name + ".shp").toStdString();
    // With -a_srs the system is only assigned: the coordinates are stored as written, in degrees.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:4612", QString::fromStdString(shp),
                        QString::fromStdString(json)});
    return shp;
}

std::string MakeGeoTiff(const std::string& path, int width, int height)
{
    const std::string ppm = path + ".ppm";
    conversion_test::WritePpm(ppm, width, height, conversion_test::SmoothColour);
    // The corners after -a_ullr are left, top, right, bottom. An image of 40 by 30 pixels over
    // 0.04 by 0.03 degrees thus has square pixels of 0.001 degree.
    ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:4612", "-a_ullr", "139.70", "35.80", "139.74", "35.77",
                               QString::fromStdString(ppm), QString::fromStdString(path)});
    // Removed so that a folder filled by this function holds the TIFFs alone.
    fs::remove(ppm);
    return path;
}

// The dialog created with its pages and the pickers' coordinate systems on the file page.
class OpenDialog {
public:
    OpenDialog()
    {
        // Catches a message raised while the dialog is created. It ends with the constructor, so a
        // test must script its own boxes for whatever follows.
        ScriptedMessageBoxes boxes;
        dlg.Create(nullptr);
    }
    void FillFilePage(const std::string& source, const std::string& target, const char* sourceEntry = "4612 JGD2000",
                      const char* targetEntry = kZone9Entry)
    {
        // The answers are used in click order, source before target. Only the entry texts vary
        // with the arguments; the two definitions stay the same, even when a caller passes "4301
        // Tokyo" as the source.
        ScriptedCrsPicker picker({{sourceEntry, "+proj=longlat +ellps=GRS80 +no_defs"}, {targetEntry, kZone9}});
        dlg.FilePage()->Button(reprojector::IDC_PICK_SOURCE_CRS)->click();
        dlg.FilePage()->Button(reprojector::IDC_PICK_TARGET_CRS)->click();
        // The paths are set as text, without going through the file dialog, so the target is
        // exactly what the caller passed.
        dlg.FilePage()->SetDlgItemText(reprojector::IDC_SOURCE_FILE, QString::fromStdString(source));
        dlg.FilePage()->SetDlgItemText(reprojector::IDC_TARGET_FILE, QString::fromStdString(target));
    }
    CSetup dlg;
};

// The program folder of an installed tool, whose picker list lies in ../csv.
class ToolsFolder {
public:
    // The override is global. The destructor clears it, so the tests that follow don't inherit
    // this folder.
    ToolsFolder() { platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools")); }
    ~ToolsFolder() { platform::SetProgramFolderOverride({}); }
};

// The points of ogrinfo's listing, in order.
std::vector<std::pair<double, double>> ListedPoints(const QString& path)
{
    std::vector<std::pair<double, double>> points;
    // Takes plain two-number points, with exponents such as 1.5e-05 allowed; a listing with a Z or
    // M value would not match.
    static const QRegularExpression point(QStringLiteral("POINT \\(([-0-9.e+]+) ([-0-9.e+]+)\\)"));
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-ro", "-al", path}));
    for (auto it = point.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        points.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return points;
}

using platform::testing::TypeInto;

// Codes typed into the system fields are the listed systems, as "..." would
// give them; a text that names none is refused before anything is written.
TEST(CSetup, TypedCodesAreReadAsTheListedSystems)
{
    // Declared before the dialog, so the list can be found while the dialog is created and the
    // override outlasts it.
    ToolsFolder tools;
    QTemporaryDir dir;
    const std::string json = dir.filePath("pts.geojson").toStdString();
    WriteBytes(json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"ID":1},"geometry":{"type":"Point","coordinates":[139.75,35.68]}},
{"type":"Feature","properties":{"ID":2},"geometry":{"type":"Point","coordinates":[139.9,35.9]}}]})");
    const QString shape = dir.filePath("pts.shp");
    // Assigns EPSG:6668 without moving the points. The command after next, with -s_srs and -t_srs,
    // does convert them and gives the reference result.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:6668", shape, QString::fromStdString(json)});
    const QString expected = dir.filePath("expected.shp");
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-s_srs", "EPSG:6668", "-t_srs", "EPSG:6677", expected, shape});

    OpenDialog setup;
    // Shown because the typing and key presses below are meant for a visible window.
    setup.dlg.show();
    reprojector::CConvert& page = *setup.dlg.FilePage();
    page.SetDlgItemText(reprojector::IDC_SOURCE_FILE, shape);
    const QString target = dir.filePath("typed.shp");
    page.SetDlgItemText(reprojector::IDC_TARGET_FILE, target);

    // Refused while a field names no system.
    static const struct {
        const char* name;
        const char* source;
        const char* target;
        const char* message;
    } refusals[] = {
        {"unlisted_code", "6668", "999999",
         "変換先地理座標系 / 投影系「999999」は座標系の一覧にありません。EPSGコードを入力するか、「...」ボタンで選んでください。"},
        {"empty_source", "", "6677", "変換元地理座標系 / 投影系を選んでください。EPSGコードを入力するか、「...」ボタンで選びます。"},
    };
    // EXPECT lets the loop go on after a failure, and the case name tells which row it was.
    for (const auto& c : refusals) {
        // Both fields are set for each row, as the row before leaves its own text in them.
        page.SetDlgItemText(reprojector::IDC_SOURCE_CRS, c.source);
        page.SetDlgItemText(reprojector::IDC_TARGET_CRS, c.target);
        ScriptedMessageBoxes boxes;
        // Three things make a refusal: a false result, exactly one message, and no target on disk.
        EXPECT_FALSE(page.ConvertFile()) << c.name;
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_FALSE(fs::exists(target.toStdString())) << c.name;
    }

    // Enter reads a typed code into its entry without starting the job.
    QLineEdit* sourceCrs = page.Edit(reprojector::IDC_SOURCE_CRS);
    TypeInto(sourceCrs, "6668");
    {
        ScriptedMessageBoxes boxes;
        // 変換 is the dialog's default button, so a Return the field did not keep to itself could
        // start the job. The empty message list shows that it didn't.
        QTest::keyClick(sourceCrs, Qt::Key_Return);
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    EXPECT_EQ(page.GetDlgItemText(reprojector::IDC_SOURCE_CRS), "6668 JGD2011");
    // The other is read when the job is asked for.
    TypeInto(page.Edit(reprojector::IDC_TARGET_CRS), "6677");
    {
        ScriptedMessageBoxes boxes;
        // The target code is still bare here; the click has to turn it into its entry before the
        // conversion starts.
        setup.dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"変換がおわりました"});
    }
    EXPECT_EQ(page.GetDlgItemText(reprojector::IDC_TARGET_CRS), "6677 JGD2011 / Japan Plane Rectangular CS IX");
    const auto ours = ListedPoints(target);
    const auto theirs = ListedPoints(expected);
    // Asserted rather than expected, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(ours.size(), 2u);
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The target system is in metres, so this allows one millimetre.
        EXPECT_NEAR(ours[i].first, theirs[i].first, 0.001) << i;
        EXPECT_NEAR(ours[i].second, theirs[i].second, 0.001) << i;
    }
    // The .prj beside the shapefile must name the zone too; right coordinates alone would not show
    // that the system was written.
    const std::string prj = conversion_test::ReadBytes(dir.filePath("typed.prj").toStdString());
    EXPECT_NE(prj.find("Japan_Zone_9"), std::string::npos) << prj;
}

// An elevation model is refused by the engine and the run is not called
// converted.
TEST(CSetup, AnElevationModelIsRefusedAndNotCalledConverted)
{
    QTemporaryDir dir;
    // One band of 16-bit values, which is neither of the two image kinds that the expected message
    // allows.
    const std::string dem = conversion_test::MakeOneBandTiff(dir.filePath("dem.tif").toStdString(), "Int16",
                                                             {"139.70", "35.80", "139.74", "35.77"}, "EPSG:4612");
    const std::string target = dir.filePath("dem1.tif").toStdString();
    OpenDialog setup;
    setup.FillFilePage(dem, target);
    ScriptedMessageBoxes boxes;
    setup.dlg.Button(IDOK)->click();
    // Comparing the whole list fixes the order, the engine's message before the general one, and
    // also shows that no success message follows.
    EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("「%1」\n8色或いは24色画像しか対応しておりません。")
                                              .arg(QString::fromStdString(dem)),
                                          "処理エラー、継続処理ができません。"}));
    // A refused run must not leave a started target behind.
    EXPECT_FALSE(fs::exists(target));
}

// Both kinds of file go through one dialog, one after the other, so the second run also shows that
// nothing left over from the first gets in its way.
TEST(CSetup, ConvertsAShapeFileAndAGeoTiffThroughTheFilePage)
{
    QTemporaryDir dir;
    OpenDialog setup;
    CSetup& dlg = setup.dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shape/TIFFファイル投影変換"));
    // Without a choice by the user, the page starts from the working folder.
    EXPECT_EQ(dlg.FilePage()->data.startFolder, QDir::currentPath().toStdString());

    // The source picker proposes the target beside it.
    const std::string shape = MakeShape(dir, "roads");
    {
        ScriptedFiles files({QString::fromStdString(shape)});
        dlg.FilePage()->Button(reprojector::IDC_BROWSE_SOURCE_FILE)->click();
    }
    // The proposal puts a 1 before the ending: roads.shp gives roads1.shp.
    EXPECT_EQ(dlg.FilePage()->GetDlgItemText(reprojector::IDC_TARGET_FILE), dir.filePath("roads1.shp"));
    setup.FillFilePage(shape, dir.filePath("roads1.shp").toStdString());
    {
        ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"変換がおわりました"});
    }
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-ro", "-al", dir.filePath("roads1.shp")}));
    // The line starts at 139.70, which is 0.1333 degree west of the zone's meridian. At about 90.5
    // km to the degree there, that is some 12 km west, hence an easting that begins with -12.
    EXPECT_TRUE(info.contains("LINESTRING (-12")) << info.toStdString();

    const std::string image = MakeGeoTiff(dir.filePath("map.tif").toStdString(), 40, 30);
    const std::string target = dir.filePath("map1.tif").toStdString();
    setup.FillFilePage(image, target);
    {
        ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"変換がおわりました"});
    }
    const QJsonObject json = conversion_test::GdalInfo(target);
    // The code itself must be in the file, not just matching projection parameters.
    EXPECT_TRUE(json["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",2451]"));
    // Bounds: the inner box of the source corners moved by cs2cs.
    const auto corners = conversion_test::RunCs2cs(
        {"-f", "%.4f", "EPSG:4612", "EPSG:2451"},
        {"35.80 139.70", "35.80 139.74", "35.77 139.70", "35.77 139.74"});
    // The corners come back in the order given: north-west, north-east, south-west, south-east.
    // The code below indexes all four, so a short answer has to stop the test.
    ASSERT_EQ(corners.size(), 4u);
    // cs2cs answers northing, easting for this system.
    const double left = std::max(corners[0][1], corners[2][1]);
    const double right = std::min(corners[1][1], corners[3][1]);
    const double top = std::min(corners[0][0], corners[1][0]);
    const double bottom = std::max(corners[2][0], corners[3][0]);
    const std::vector<double> bounds = conversion_test::GdalBounds(json);
    // The bounds are compared as left, top, right, bottom, to one centimetre, although a source
    // pixel covers roughly 100 m.
    EXPECT_NEAR(bounds[0], left, 0.01);
    EXPECT_NEAR(bounds[1], top, 0.01);
    EXPECT_NEAR(bounds[2], right, 0.01);
    EXPECT_NEAR(bounds[3], bottom, 0.01);
}

TEST(CSetup, TheSourceSystemIsTakenFromTheChosenFile)
{
    // Set by hand because ToolsFolder would point to the Tools folder below this one. The last
    // line clears it again, and is reached after a failed check because this test uses EXPECT
    // alone.
    platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
    QTemporaryDir dir;
    const std::string json = dir.filePath("nad.geojson").toStdString();
    WriteBytes(json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"ID":1},"geometry":{"type":"Point","coordinates":[-79.0,35.5]}}]})");
    const std::string shape = dir.filePath("nad.shp").toStdString();
    // EPSG:4267 is NAD27, far from the Japanese systems used elsewhere, so a match can't come from
    // a leftover or a default.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:4267", QString::fromStdString(shape),
                        QString::fromStdString(json)});
    OpenDialog setup;
    {
        ScriptedFiles files({QString::fromStdString(shape)});
        setup.dlg.FilePage()->Button(reprojector::IDC_BROWSE_SOURCE_FILE)->click();
    }
    const QString shown = setup.dlg.FilePage()->GetDlgItemText(reprojector::IDC_SOURCE_CRS);
    // The space after the number makes this match the whole code and not a longer one with the
    // same start.
    EXPECT_TRUE(shown.startsWith("4267 ")) << shown.toStdString();
    // The definition has to follow the shown text, since both describe the source.
    EXPECT_NE(setup.dlg.FilePage()->data.sourceDefinition.find("+datum=NAD27"), std::string::npos)
        << setup.dlg.FilePage()->data.sourceDefinition;

    // A file without a system leaves what the user chose.
    setup.dlg.FilePage()->SetDlgItemText(reprojector::IDC_SOURCE_CRS, kZone9Entry);
    // A shapefile keeps its system in the .prj, so removing it leaves the same geometry with no
    // system. The field was first set to another entry; otherwise an unchanged text could not be
    // told from 4267 read again.
    fs::remove(dir.filePath("nad.prj").toStdString());
    {
        ScriptedFiles files({QString::fromStdString(shape)});
        setup.dlg.FilePage()->Button(reprojector::IDC_BROWSE_SOURCE_FILE)->click();
    }
    EXPECT_EQ(setup.dlg.FilePage()->GetDlgItemText(reprojector::IDC_SOURCE_CRS), kZone9Entry);

    // A typed source counts as a picked one: its system is taken and the
    // still-proposed target follows it; a target the user typed stays.
    setup.dlg.show();
    // Focus changes reach widgets only in an active window, and the step that leaves the source
    // field further down depends on one.
    QApplication::setActiveWindow(&setup.dlg);
    reprojector::CConvert& page = *setup.dlg.FilePage();
    const QString typed = dir.filePath("jgd.shp");
    // The same points under another system, so the file's system is what makes the difference.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:6668", typed, QString::fromStdString(json)});
    TypeInto(page.Edit(reprojector::IDC_SOURCE_FILE), typed);
    QTest::keyClick(page.Edit(reprojector::IDC_SOURCE_FILE), Qt::Key_Return);
    EXPECT_TRUE(page.GetDlgItemText(reprojector::IDC_SOURCE_CRS).startsWith("6668 "))
        << page.GetDlgItemText(reprojector::IDC_SOURCE_CRS).toStdString();
    // The target still held the proposal from the picked file, so it may be replaced by the one
    // for the typed file.
    EXPECT_EQ(page.GetDlgItemText(reprojector::IDC_TARGET_FILE).toStdString(),
              reprojection::ProposeTarget(typed.toStdString()));
    const QString chosenTarget = dir.filePath("mine.shp");
    // This differs from the proposal, so from here on the target counts as the user's and the next
    // two sources must not change it.
    page.SetDlgItemText(reprojector::IDC_TARGET_FILE, chosenTarget);
    TypeInto(page.Edit(reprojector::IDC_SOURCE_FILE), QString::fromStdString(shape));
    page.Edit(reprojector::IDC_TARGET_FILE)->setFocus(); // leaving the field reads it
    // Typing alone changed only the text; the path in data follows once the field has lost the
    // focus.
    EXPECT_EQ(page.data.source, shape);
    EXPECT_EQ(page.GetDlgItemText(reprojector::IDC_TARGET_FILE), chosenTarget);
    {
        ScriptedFiles files({typed});
        page.Button(reprojector::IDC_BROWSE_SOURCE_FILE)->click();
    }
    EXPECT_EQ(page.data.source, typed.toStdString());
    EXPECT_EQ(page.GetDlgItemText(reprojector::IDC_TARGET_FILE), chosenTarget) << "nor by a picked one";
    platform::SetProgramFolderOverride({});
}

// Calls ConvertFile directly, so the result can be checked along with the message.
TEST(CSetup, FilePageChecksBeforeAnyJob)
{
    QTemporaryDir dir;
    OpenDialog setup;
    const std::string shape = MakeShape(dir, "roads");
    const std::string plain = dir.filePath("plain.png").toStdString();
    conversion_test::WritePpm(dir.filePath("plain.ppm").toStdString(), 8, 8, conversion_test::SmoothColour);
    // PNG made this way has no position, which the georeference case needs.
    ToolOutput("convert", {dir.filePath("plain.ppm"), QString::fromStdString(plain)});
    const std::string text = dir.filePath("notes.txt").toStdString();
    WriteBytes(text, "x");
    const std::string existing = dir.filePath("old.shp").toStdString();
    // Three known bytes instead of a real shapefile: enough to exist, and easy to recognise
    // afterwards if nothing was written.
    WriteBytes(existing, "old");

    // Each row is made to trip one check. A .png source gets as far as the missing position, while
    // a .png target is refused for its ending. The row for the same file writes it as ./roads.shp,
    // so comparing the two path texts would not find it.
    static const struct {
        const char* name;
        std::string source;
        std::string target;
        const char* sourceEntry;
        const char* targetEntry;
        QString message;
    } cases[] = {
        {"missing_source", dir.filePath("none.shp").toStdString(), "x.shp", "4612 JGD2000", kZone9Entry,
         "変換元ファイルがありません!"},
        {"tokyo_to_jgd2011", shape, dir.filePath("t.shp").toStdString(), "4301 Tokyo", "6668 JGD2011",
         "直接に補間変換できません。"},
        {"no_georeference", plain, dir.filePath("t.tif").toStdString(), "4612 JGD2000", kZone9Entry,
         QStringLiteral("ファイル ") + QString::fromStdString(plain) + QStringLiteral(" 座標位置情報がありません.")},
        {"source_ending", text, dir.filePath("t.shp").toStdString(), "4612 JGD2000", kZone9Entry,
         "変換元ファイルを確認ください。Shape/TIFFのファイルが必要です。"},
        {"target_ending", shape, dir.filePath("t.png").toStdString(), "4612 JGD2000", kZone9Entry,
         "変換先ファイルを確認ください。Shape/TIFFのファイルが必要です。"},
        {"overwrite_declined", shape, existing, "4612 JGD2000", kZone9Entry,
         "変換先ファイルがあります、上書きよろしいでしょうか"},
        // Refused at once, without the question about replacing it.
        {"target_is_the_source", shape, dir.filePath("./roads.shp").toStdString(), "4612 JGD2000", kZone9Entry,
         toolcommon::OutputIsSourceMessage(dir.filePath("./roads.shp").toStdString())},
    };
    for (const auto& c : cases) {
        // Fills all four fields again, so no row depends on the one before.
        setup.FillFilePage(c.source, c.target, c.sourceEntry, c.targetEntry);
        ScriptedMessageBoxes boxes({IDNO}); // only the overwrite question takes it
        EXPECT_FALSE(setup.dlg.FilePage()->ConvertFile()) << c.name;
        // One text in the list also shows that the first failed check ends the attempt.
        EXPECT_EQ(boxes.Texts(), QStringList{c.message}) << c.name;
    }
    // Declining has to leave the old file as it was, byte for byte.
    EXPECT_EQ(conversion_test::ReadBytes(existing), "old");
    // Two of the refused rows named this file as their target.
    EXPECT_FALSE(fs::exists(dir.filePath("t.shp").toStdString()));
}

// Clicks the folder progress dialog's cancel once its first file is in work.
void CancelWhenTheFirstFileRuns()
{
    // Owned by the application because this function returns before the job begins; the timer then
    // fires from the events handled while the job runs.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        // The progress dialog is made inside the job, so no pointer to it exists here and it has
        // to be looked for by type.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<toolcommon::ProgressDlg*>(w);
            if (!progress || !progress->isVisible())
                continue;
            // The folder text counts the files, as in 1/2. Until the first one shows, the timer
            // just tries again.
            if (!progress->GetDlgItemText(reprojection::kFolderTextId).contains(QStringLiteral("1/")))
                continue;
            progress->Button(IDCANCEL)->click();
            timer->stop();
            // The timer is inside its own signal here, so it can be deleted only after the handler
            // has returned.
            timer->deleteLater();
            return;
        }
    });
    // Looks every 5 ms, so that the click comes well before a large image is finished.
    timer->start(5);
}

TEST(CSetup, FolderPageRefusesUnsafeTargetsAndCancelStopsAfterTheFileInWork)
{
    ToolsFolder tools; // the system texts set below are read through the picker's list
    QTemporaryDir dir;
    OpenDialog setup;
    CSetup& dlg = setup.dlg;
    dlg.show();
    // Index 1 is the folder page and 0 the file page; the checks below make sure that just one of
    // them shows.
    dlg.Tab(reprojector::IDC_TAB)->Bar()->setCurrentIndex(1); // as a click on the tab
    EXPECT_EQ(dlg.CurrentPage(), 1);
    EXPECT_TRUE(dlg.FolderPage()->isVisible());
    EXPECT_FALSE(dlg.FilePage()->isVisible());

    const std::string source = dir.filePath("src").toStdString();
    fs::create_directories(source);
    // A file that is no image and must outlive everything below. It would vanish if the source
    // folder were emptied in place of the target.
    WriteBytes(source + "/canary", "alive");
    // Large enough that the first image is still in work when the cancel comes.
    MakeGeoTiff(source + "/a.tif", 1500, 1200);
    MakeGeoTiff(source + "/b.tif", 1500, 1200);
    {
        ScriptedCrsPicker picker({{"4612 JGD2000", ""}, {kZone9Entry, kZone9}});
        dlg.FolderPage()->Button(reprojector::IDC_PICK_FOLDER_SOURCE_CRS)->click();
        dlg.FolderPage()->Button(reprojector::IDC_PICK_FOLDER_TARGET_CRS)->click();
    }
    dlg.FolderPage()->SetDlgItemText(reprojector::IDC_SOURCE_FOLDER, QString::fromStdString(source));
    // A run empties its target first, so these must be refused: no folder, a relative one, the
    // root, the source itself, a folder inside it, and the folder that contains it.
    for (const std::string& target : {std::string(), std::string("out"), std::string("/"), source, source + "/x",
                                      dir.path().toStdString()}) {
        dlg.FolderPage()->SetDlgItemText(reprojector::IDC_TARGET_FOLDER, QString::fromStdString(target));
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(dlg.FolderPage()->ConvertFolder()) << target;
        // Asserted because the next line reads the first call. That line compares the caption
        // only, so the wording of each refusal is left open.
        ASSERT_EQ(boxes.Calls().size(), 1u) << target;
        EXPECT_EQ(boxes.Calls()[0].caption, QStringLiteral("設定エラー")) << target;
    }
    EXPECT_EQ(conversion_test::ReadBytes(source + "/canary"), "alive");

    const std::string target = dir.filePath("out").toStdString();
    fs::create_directories(target);
    // Its presence tells whether the target has been emptied.
    WriteBytes(target + "/stale.shp", "old");
    dlg.FolderPage()->SetDlgItemText(reprojector::IDC_TARGET_FOLDER, QString::fromStdString(target));
    {
        // Answering no has to end the run before anything is deleted.
        ScriptedMessageBoxes boxes({IDNO});
        EXPECT_FALSE(dlg.FolderPage()->ConvertFolder());
        EXPECT_EQ(boxes.Texts(), QStringList{"変換先フォルターの既存ファイルが全部削除されます、よろしいでしょうか"});
        EXPECT_TRUE(fs::exists(target + "/stale.shp"));
    }
    {
        // A datum step without its grid file is refused before the target goes.
        dlg.FolderPage()->data.startFolder = dir.path().toStdString();
        // Going from Tokyo to JGD2000 needs TKY2JGD.par, which is looked for in the start folder;
        // the temporary folder set there has none.
        dlg.FolderPage()->SetDlgItemText(reprojector::IDC_FOLDER_SOURCE_CRS, "4301 Tokyo");
        dlg.FolderPage()->SetDlgItemText(reprojector::IDC_FOLDER_TARGET_CRS, "4612 JGD2000");
        // The yes is ready but unused: the question about deleting is missing from the texts, so
        // the parameter file is checked before it is asked.
        ScriptedMessageBoxes boxes({IDYES});
        EXPECT_FALSE(dlg.FolderPage()->ConvertFolder());
        EXPECT_EQ(boxes.Texts(), QStringList{"パラメーターファイルは正しくではありません\nファイル：TKY2JGD.par\nフォルダー：" +
                                             dir.path()});
        EXPECT_TRUE(fs::exists(target + "/stale.shp"));
        // Puts back a pair that needs no parameter file, or the run below would stop at the same
        // check.
        dlg.FolderPage()->SetDlgItemText(reprojector::IDC_FOLDER_SOURCE_CRS, "4612 JGD2000");
        dlg.FolderPage()->SetDlgItemText(reprojector::IDC_FOLDER_TARGET_CRS, kZone9Entry);
    }
    // Has to be set up before the click on OK, which doesn't return until the job is over.
    CancelWhenTheFirstFileRuns();
    ScriptedMessageBoxes boxes({IDYES});
    dlg.Button(IDOK)->click();
    EXPECT_EQ(boxes.Texts(), (QStringList{"変換先フォルターの既存ファイルが全部削除されます、よろしいでしょうか",
                                          "ユーザーキャンセルしました"}));
    // Gone this time, since the question was answered with yes before the cancel came.
    EXPECT_FALSE(fs::exists(target + "/stale.shp"));
    // The image in work stopped early; the next one was never started.
    int written = 0;
    for (const char* name : {"/a.tif", "/b.tif"})
        written += fs::exists(target + name) ? 1 : 0;
    // Whether the image in work leaves a file is left open; two files would mean that the second
    // image had been started after the cancel.
    EXPECT_LE(written, 1);
    EXPECT_EQ(conversion_test::ReadBytes(source + "/canary"), "alive");
}

TEST(CSetup, PaintsOffscreenAndHasAProgramIcon)
{
    OpenDialog setup;
    setup.dlg.FilePage()->SetDlgItemText(reprojector::IDC_SOURCE_CRS, "4612 JGD2000");
    setup.dlg.FilePage()->SetDlgItemText(reprojector::IDC_TARGET_CRS, kZone9Entry);
    setup.dlg.show();
    // Names a file for a picture of the dialog. When it is unset nothing is saved and the checks
    // run all the same.
    const QString out = qEnvironmentVariable("REPROJECTOR_SCREENSHOT");
    if (!out.isEmpty())
        setup.dlg.grab().save(out);
    // Grabbing renders the dialog into a pixmap, so painting is exercised without a screen.
    EXPECT_FALSE(setup.dlg.grab().isNull());
    EXPECT_FALSE(setup.dlg.ProgramIcon().isNull());
}

// The real program, copied into a folder of its own, starts into its dialog and stays up.
TEST(ReprojectorProgram, StartsAndStaysUp)
{
    // Holds the program copy and its settings, and goes away with them at the end.
    QTemporaryDir folder;
    const QString program = folder.filePath("Reprojector");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools/Reprojector"), program));
    // Adds the owner's right to run the copy and keeps the other permissions.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program run on a machine without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Keeps the user's own settings out of the test, and the test's out of theirs.
    environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Here false is the good result: after a second and a half the process is still running. If it
    // did end, its error output is printed.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    // The program would run on by itself, so it is ended and waited for before its folder is
    // removed.
    process.kill();
    process.waitForFinished(5000);
}

} // namespace
