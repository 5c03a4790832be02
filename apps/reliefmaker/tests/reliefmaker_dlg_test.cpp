/*
 * Drives the main dialog as a user would, by clicking its buttons and filling its edits, and
 * checks the message texts, the files written and the dialog's state. DialogRun gives each test a
 * temporary folder with its own program folder, source and output. A typical test writes sources,
 * calls Choose to scan them, adds the candidates and calls PressOk with scripted answers. Most
 * runs go through the real conversion job, so they also cover the way from the settings to the
 * finished raster.
 */
#include "apps/reliefmaker/reliefmaker_dlg.h"

#include "apps/reliefmaker/reliefmaker_templates.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/tool_files.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/raster/colours/gradient_bar.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

using reliefmaker::CReliefmakerDlg;
namespace rm = reliefmaker;

namespace {

// Runs the protected OnInitDialog from the constructor, so a test gets a dialog in its starting
// state without a modal loop.
class Dialog : public CReliefmakerDlg {
public:
    Dialog() { OnInitDialog(); }
};

void WriteFile(const QString& path, const std::string& text)
{
    // The stream creates no folders, so the parents are made first. Binary mode keeps the line
    // ends exactly as given.
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A 10 x 10 DEM XML of mesh 533946 rising to the east.
std::string DemXml()
{
    std::string xml = "<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                      "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\">\n<mesh>533946</mesh>\n<gml:lowerCorner>35.25 139.75</gml:lowerCorner>\n"
                      "<gml:upperCorner>35.26 139.7625</gml:upperCorner>\n<gml:low>0 0</gml:low>\n"
                      "<gml:high>9 9</gml:high>\n<gml:tupleList>\n";
    // The height depends on the column only: k = 13 is column 3 of the second row and gives 30, so
    // each row runs from 0 to 90.
    for (int k = 0; k < 100; ++k)
        xml += "地表面," + std::to_string(10 * (k % 10)) + "\n";
    return xml + "</gml:tupleList>\n<gml:startPoint>0 0</gml:startPoint>\n</Dataset>\n";
}

// Needs python3 to run. The entry inside has a fixed name whatever the archive is called, and mode
// w replaces an archive that already exists. WriteFile puts the XML beside the archive first,
// which also creates the folder for it.
void MakeZip(const QString& zip, const std::string& xml)
{
    const QString source = zip + ".xml";
    WriteFile(source, xml);
    conversion_test::ToolOutput("python3", {"-c",
                                         "import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'FG-GML-5339-46-DEM10B.xml')",
                                         zip, source});
    QFile::remove(source);
}

// A source folder with archives, an output folder and a scale.txt beside the program.
class DialogRun {
public:
    // The override and scale.txt must be in place before the dialog exists, because OnInitDialog
    // reads the file.
    DialogRun()
    {
        platform::SetProgramFolderOverride(dir_.filePath("program"));
        WriteFile(dir_.filePath("program/scale.txt"), "500,200,100,50\r\n0,0,120,0\r\n");
    }
    // The override is global to the process, so it is taken back for the tests that follow.
    ~DialogRun() { platform::SetProgramFolderOverride(QString()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // The dialog is made on first use, which lets a test change or remove files in the program
    // folder beforehand.
    Dialog& Dlg()
    {
        if (!dlg_)
            dlg_ = std::make_unique<Dialog>();
        return *dlg_;
    }
    // Scans the source folder as after a pick and keeps the texts of the boxes shown, so a test
    // can check them later.
    void Choose(std::initializer_list<int> answers = {})
    {
        platform::testing::ScriptedMessageBoxes boxes(answers);
        Dlg().ChooseSourceFolder(Path("src"));
        chooseTexts = boxes.Texts();
    }
    QStringList PressOk(std::initializer_list<int> answers = {IDOK})
    {
        // Set on every press, because choosing a source radio puts the default output folder back.
        // A test that needs another output text has to click OK itself.
        Dlg().SetDlgItemText(rm::IDC_OUTPUT_FOLDER, Path("out"));
        platform::testing::ScriptedMessageBoxes boxes(answers);
        Dlg().Button(IDOK)->click();
        return boxes.Texts();
    }
    QStringList chooseTexts;

private:
    // Declared before the dialog, so the dialog is destroyed while the folder still exists.
    QTemporaryDir dir_;
    std::unique_ptr<Dialog> dlg_;
};

TEST(CReliefmakerDlg, StartsWithTheDemSourceAndTheClassesOfScaleTxt)
{
    DialogRun run;
    Dialog& dlg = run.Dlg();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("彩色陰影起伏図作成"));
    EXPECT_TRUE(dlg.RadioButton(rm::IDC_SOURCE_GSI_DEM)->isChecked());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(rm::IDC_WEB_MERCATOR));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(rm::IDC_ECW_OUTPUT));
    EXPECT_FALSE(dlg.CheckBox(rm::IDC_ECW_OUTPUT)->isEnabled());
    EXPECT_FALSE(dlg.Edit(rm::IDC_DEM_FOLDER)->isEnabled());
    EXPECT_EQ(dlg.GetDlgItemText(rm::IDC_SUN_AZIMUTH), "315.0");
    EXPECT_EQ(dlg.GetDlgItemText(rm::IDC_Z_FACTOR), "30");
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(rm::IDC_OUTPUT_FOLDER)),
              platform::DocumentsFolder() + "/zqMapData/GSI10M3857ECW");
    ASSERT_EQ(dlg.Classes().size(), 2u);
    // scale.txt lists 500 and then 0, so the last class gives the minimum, the first the maximum,
    // and two classes make one band.
    EXPECT_EQ(dlg.ColorBar()->Minimum(), 0);
    EXPECT_EQ(dlg.ColorBar()->Maximum(), 500);
    EXPECT_EQ(dlg.ColorBar()->Ranges().size(), 1u);

    // The starting source comes last, so each click really changes the selection.
    struct Radio {
        int id;
        int kind;
        const char* output;
    } radios[] = {{rm::IDC_SOURCE_SRTM, 2, "SRTM90M3857ECW"}, {rm::IDC_SOURCE_ALOS, 6, "Alos30M3857ECW"},
                  {rm::IDC_SOURCE_GSI_DEM, 1, "GSI10M3857ECW"}};
    for (const Radio& radio : radios) {
        // Cleared before the click, so that finding it ticked afterwards proves the handler did
        // it.
        dlg.CheckDlgButton(rm::IDC_WEB_MERCATOR, 0);
        dlg.RadioButton(radio.id)->click();
        EXPECT_EQ(dlg.SourceKind(), radio.kind);
        EXPECT_TRUE(dlg.IsDlgButtonChecked(rm::IDC_WEB_MERCATOR));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(rm::IDC_ECW_OUTPUT));
        EXPECT_TRUE(dlg.GetDlgItemText(rm::IDC_OUTPUT_FOLDER).endsWith(radio.output));
    }

    dlg.CheckBox(rm::IDC_SAVE_DEM)->click();
    EXPECT_TRUE(dlg.Edit(rm::IDC_DEM_FOLDER)->isEnabled());
    EXPECT_TRUE(dlg.Button(rm::IDC_BROWSE_DEM)->isEnabled());
}

TEST(CReliefmakerDlg, SettingsAreCheckedInOrderWithTheirLimits)
{
    DialogRun run;
    // The file is listed as a candidate but never added to the chosen ones. OK therefore always
    // ends before a job, and the no-file message shows that the settings before it were accepted.
    WriteFile(run.Path("src/a.zip"), "x");
    run.Choose();
    Dialog& dlg = run.Dlg();
    const QString noFile = QStringLiteral("変換データを選択ください");
    struct Case {
        int edit;
        const char* text;
        QString expected; // the first box of OK
    } cases[] = {
        {rm::IDC_SUN_AZIMUTH, "360", noFile},
        {rm::IDC_SUN_AZIMUTH, "360.1", QStringLiteral("太陽方位の範囲は0.0-360.0に設定ください")},
        {rm::IDC_SUN_AZIMUTH, "abc", noFile}, // reads as 0
        {rm::IDC_SUN_ALTITUDE, "90", noFile},
        {rm::IDC_SUN_ALTITUDE, "0", noFile},
        {rm::IDC_SUN_ALTITUDE, "90.5", QStringLiteral("太陽高度の範囲は0.0-90.0に設定ください")},
        {rm::IDC_SUN_ALTITUDE, "-1", QStringLiteral("太陽高度の範囲は0.0-90.0に設定ください")},
        {rm::IDC_Z_FACTOR, "0", QStringLiteral("高さ強調係数の範囲は>0.0に設定ください")},
        {rm::IDC_Z_FACTOR, "abc", QStringLiteral("高さ強調係数の範囲は>0.0に設定ください")},
        {rm::IDC_Z_FACTOR, "0.1", noFile},
    };
    for (const Case& c : cases) {
        // All three values are put back each time, so only the edit under test can cause the
        // message.
        dlg.SetDlgItemText(rm::IDC_SUN_AZIMUTH, "315.0");
        dlg.SetDlgItemText(rm::IDC_SUN_ALTITUDE, "45.0");
        dlg.SetDlgItemText(rm::IDC_Z_FACTOR, "30");
        dlg.SetDlgItemText(c.edit, c.text);
        EXPECT_EQ(run.PressOk(), QStringList{c.expected}) << c.text;
    }
    // The last case stored its factor before OK stopped at the missing files. The value went
    // through float, so it is compared as one.
    EXPECT_FLOAT_EQ(static_cast<float>(dlg.ZFactor()), 0.1f);

    // The source folder is the first thing OK checks, so its message comes although no file has
    // been chosen either.
    dlg.SetDlgItemText(rm::IDC_SOURCE_FOLDER, "");
    EXPECT_EQ(run.PressOk(), QStringList{QStringLiteral("変換元データパスを設定ください")});
    dlg.SetDlgItemText(rm::IDC_SOURCE_FOLDER, run.Path("src"));
    dlg.SetDlgItemText(rm::IDC_OUTPUT_FOLDER, "");
    platform::testing::ScriptedMessageBoxes boxes;
    // Clicked directly, since PressOk would fill in the output folder that has to be blank here.
    // The save box is off, so no DEM folder counts in its place.
    dlg.Button(IDOK)->click();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("標高ファイル保存先/彩色陰影起伏図ファイル保存先を設定ください")});
}

TEST(CReliefmakerDlg, DamagedArchivesAreListedAndDuplicatesCounted)
{
    DialogRun run;
    // The same file name in two folders makes the pair that OK counts as one duplicate.
    MakeZip(run.Path("src/one/FG-GML-5339-46-DEM10B.zip"), DemXml());
    MakeZip(run.Path("src/two/FG-GML-5339-46-DEM10B.zip"), DemXml());
    // The text begins with the zip signature, so a check of the first four bytes alone would take
    // it for an archive.
    WriteFile(run.Path("src/bad.zip"), "PK\x03\x04 broken");
    run.Choose();
    ASSERT_EQ(run.chooseTexts.size(), 1);
    EXPECT_TRUE(run.chooseTexts[0].startsWith(QStringLiteral("リストの中に、破損zipファイル:1個。\n")));
    EXPECT_EQ(ReadFile(run.Path("src/ErrorCode.txt")), "bad.zip 破損！\r\n");

    run.Dlg().Button(rm::IDC_ADD_ALL)->click();
    // Cancel answers the confirmation, so there is only one box, yet the list file has been
    // written by then.
    const QStringList texts = run.PressOk({IDCANCEL});
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral(
        "選択したファイル数:3個、その中に重複ファイル:1個、変換ファイル数:2個。\n"
        "変換ファイルのなかに、破損zipファイル:1個、正常zipファイル数:1個。\n")))
        << texts[0].toStdString();
    // The duplicate appears once. Names are compared by character code, so the capital F comes
    // before the small b.
    EXPECT_EQ(ReadFile(run.Path("out/meshucode.txt")), "FG-GML-5339-46-DEM10B.zip\r\nbad.zip 破損！\r\n");
    EXPECT_TRUE(run.Dlg().JobFiles().empty()) << "cancel keeps the previous job files";

    // A list file that cannot be made ends OK with its message.
    QFile::remove(run.Path("out/meshucode.txt"));
    // A folder with the name of the list file makes opening it for writing fail.
    QDir().mkpath(run.Path("out/meshucode.txt"));
    EXPECT_EQ(run.PressOk(), QStringList{QStringLiteral("変換先ディレクトリを作成できません。/変換先ディレクトリ書き込み禁止。")});
}

TEST(CReliefmakerDlg, ATypedFolderIsListedAndCheckedAsAPickedOne)
{
    DialogRun run;
    MakeZip(run.Path("src/FG-GML-5339-46-DEM10B.zip"), DemXml());
    WriteFile(run.Path("src/bad.zip"), "PK\x03\x04 broken");
    run.Dlg().show();
    QLineEdit* edit = run.Dlg().Edit(rm::IDC_SOURCE_FOLDER);
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::TypeInto(edit, run.Path("src"));
    // Return could also press the default OK button. Exactly one box, the one about the damaged
    // archive, shows that it only started the scan.
    QTest::keyClick(edit, Qt::Key_Return);
    QListWidget* candidates = run.Dlg().ListBox(rm::IDC_CANDIDATES);
    QStringList lines;
    for (int i = 0; i < candidates->count(); ++i)
        lines << candidates->item(i)->text();
    // Sorted so that the test does not rest on the order in which the scan finds files.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"FG-GML-5339-46-DEM10B.zip", "bad.zip"}));
    ASSERT_EQ(boxes.Texts().size(), 1) << "the damaged archive is told, and the job does not start";
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("リストの中に、破損zipファイル:1個。\n")));
}

TEST(CReliefmakerDlg, RunConvertsTheArchivesAndReportsTheEnd)
{
    DialogRun run;
    MakeZip(run.Path("src/FG-GML-5339-46-DEM10B.zip"), DemXml());
    run.Choose();
    EXPECT_TRUE(run.chooseTexts.isEmpty());
    // The check creates this file at first and removes it again when no archive is damaged.
    EXPECT_FALSE(QFile::exists(run.Path("src/ErrorCode.txt")));
    run.Dlg().Button(rm::IDC_ADD_ALL)->click();
    const QStringList texts = run.PressOk({IDOK});
    // One box asks before the run and one reports its end.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("変換が終了しました。"));
    // Mesh 533946 is written to a subfolder named after its first four digits. The web Mercator
    // box is ticked by default, hence EPSG 3857 in the result.
    const QJsonObject info = conversion_test::GdalInfo(run.Path("out/5339/533946.tif").toStdString());
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("\"EPSG\",3857]]"));
    EXPECT_EQ(run.Dlg().JobFiles().size(), 1u);
    // The folders used for unpacking must be gone once the run has ended.
    EXPECT_TRUE(QDir(QString::fromStdString(toolcommon::GetUserDataFolder()))
                    .entryList({"TempUnZip*"}, QDir::Dirs)
                    .isEmpty());

    // A file that cannot be read is named, and a run that converted nothing
    // ends with the failure text, naming it again.
    MakeZip(run.Path("src/FG-GML-5339-46-DEM10B.zip"), "<gml:low>0 0</gml:low>\n");
    // The chosen list still names the same path, so replacing the archive is enough and no new
    // scan is needed. The texts are joined because the test fixes what is said, not in which box.
    const QString end = run.PressOk({IDOK, IDOK, IDOK}).join('\n');
    EXPECT_TRUE(end.contains(QStringLiteral("処理エラー、継続処理ができません。"))) << end.toStdString();
    EXPECT_TRUE(end.contains(QStringLiteral("DEMのXMLとして読めない"))) << end.toStdString();
}

TEST(CReliefmakerDlg, ElevationCdSourceFindsTheFormAndRuns)
{
    DialogRun run;
    std::vector<std::string> fields(21, "0");
    // The values agree with the standard mesh numbering: 53 / 1.5 = 35.3333 and 39 + 100 = 139
    // give the lower corner, and the cell is 2/3 degree high and 1 degree wide, up to 36 and 140.
    fields[0] = "5339";
    fields[4] = "35.3333";
    fields[5] = "139";
    fields[19] = "36";
    fields[20] = "140";
    std::string index;
    for (const std::string& field : fields)
        index += (index.empty() ? "" : ",") + field;
    WriteFile(run.Path("program/ZumeiM1.csv"), index + "\r\n");
    std::string tem = "5339\r\n";
    for (int r = 1; r <= 80; ++r) {
        char head[16];
        // The row number is padded to three places, so row 1 starts with nine characters. The 80
        // values of five characters each bring every line to 409 before its line end.
        std::snprintf(head, sizeof head, "533900%3d", r);
        tem += head;
        for (int c = 0; c < 80; ++c)
            tem += "  100";
        tem += "\r\n";
    }
    WriteFile(run.Path("src/5339.TEM"), tem);
    // A file with another ending, to show that the scan lists only the TEM file.
    WriteFile(run.Path("src/notes.txt"), "x");
    Dialog& dlg = run.Dlg();
    dlg.RadioButton(rm::IDC_SOURCE_CD)->click();
    // The dialog is never shown here, so the test asks whether the box would be visible along with
    // it.
    EXPECT_FALSE(dlg.CheckBox(rm::IDC_WEB_MERCATOR)->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(rm::IDC_WEB_MERCATOR));
    EXPECT_TRUE(dlg.GetDlgItemText(rm::IDC_DEM_FOLDER).isEmpty());
    run.Choose();
    // The scans for MEM and SEM find nothing, so the third form is chosen and its kind replaces
    // the provisional 3.
    EXPECT_EQ(dlg.SourceKind(), 5);
    EXPECT_TRUE(run.chooseTexts.isEmpty()) << "no archive check for CD files";
    ASSERT_EQ(dlg.ListBox(rm::IDC_CANDIDATES)->count(), 1);
    dlg.Button(rm::IDC_ADD_ALL)->click();
    const QStringList texts = run.PressOk({IDOK});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("変換が終了しました。"));
    EXPECT_TRUE(QFile::exists(run.Path("out/5339.tif")));
}

TEST(CReliefmakerDlg, WithoutScaleTxtTheColourStageFailsTheRun)
{
    DialogRun run;
    // Must come before the first call of Dlg(), which creates the dialog and reads the file.
    QFile::remove(run.Path("program/scale.txt"));
    MakeZip(run.Path("src/FG-GML-5339-46-DEM10B.zip"), DemXml());
    run.Choose();
    EXPECT_TRUE(run.Dlg().Classes().empty());
    EXPECT_TRUE(run.Dlg().ColorBar()->Ranges().empty());
    run.Dlg().Button(rm::IDC_ADD_ALL)->click();
    const QStringList texts = run.PressOk({IDOK});
    ASSERT_FALSE(texts.isEmpty());
    // Only the last box is fixed; others may come before it.
    EXPECT_EQ(texts.back(), QStringLiteral("処理エラー、継続処理ができません。"));
}

// The program folder the build lays out holds the default scale: both tools
// that read it start with classes from the highest value down.
TEST(CReliefmakerDlg, TheInstalledScaleGivesClassesFromTheHighestDown)
{
    // The macro has to be a string literal from the build, since it is joined to the subfolder
    // name at compile time.
    platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools"));
    {
        // The inner scope destroys the dialog before the override is taken back.
        Dialog dlg;
        ASSERT_GE(dlg.Classes().size(), 2u);
        // Strictly falling values are what UpdateColorBar relies on when it takes the first class
        // as maximum and the last as minimum.
        for (std::size_t i = 1; i < dlg.Classes().size(); ++i)
            EXPECT_GT(dlg.Classes()[i - 1]->value, dlg.Classes()[i]->value) << i;
        // Parts from 0 to 255 pass unchanged through the mask that UpdateColorBar applies.
        for (const auto& c : dlg.Classes())
            for (int part : {c->red, c->green, c->blue})
                EXPECT_TRUE(part >= 0 && part <= 255) << c->value;
        EXPECT_EQ(dlg.ColorBar()->Ranges().size(), dlg.Classes().size() - 1);
    }
    platform::SetProgramFolderOverride(QString());
}

} // namespace
