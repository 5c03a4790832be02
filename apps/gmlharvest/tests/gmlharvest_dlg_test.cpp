/*
 * Drives the Gmlharvest dialog as a user would and checks what it leaves on disk and what it tells
 * the user. The helpers at the top build archives in temporary folders and list folder contents in
 * sorted order, so results can be compared whole. DialogRun bundles source, output and work
 * folders with a dialog; a test fills its source folder, calls ScanAndChooseAll and then PressOk,
 * in that order. Message boxes are answered by ScriptedMessageBoxes, which must exist before the
 * click that opens them. The last tests cover the progress dialog alone and the start of the whole
 * program.
 */
#include "apps/gmlharvest/gmlharvest_dlg.h"

#include "apps/gmlharvest/gml_progress_dlg.h"
#include "apps/gmlharvest/gmlharvest_templates.h"
#include "platform/desktop/single_instance.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "tools/common/tests/shape_fixtures.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/tool_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using gmlharvest::CGmlharvestDlg;
using shapefixture::ToolOutput;

namespace {

// A dialog that is already set up on construction, so tests can use its controls without running
// it modally. OnInitDialog is protected in the base, hence the subclass; as no override exists
// here, the call in the constructor reaches the one in CGmlharvestDlg.
class Dialog : public CGmlharvestDlg {
public:
    Dialog() { OnInitDialog(); }
};

QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

void Touch(const fs::path& path)
{
    // Names such as "sub/FG-GML-523945-ALL-20190101.zip" need their folder first, as an ofstream
    // does not create one.
    fs::create_directories(path.parent_path());
    // One letter is enough where only the file's name matters; tests that run the conversion use
    // ZipFixtures instead.
    std::ofstream(path) << "x";
}

QString Fixture(const QString& word)
{
    return QStringLiteral(GML_FIXTURE_DIR "/") + word + ".xml";
}

// An archive of the mesh holding the named fixtures as agency-named GML files.
void ZipFixtures(const fs::path& zip, const QString& mesh, const QStringList& words)
{
    fs::create_directories(zip.parent_path());
    std::vector<std::pair<QString, QString>> entries;
    for (const QString& word : words)
        entries.push_back({"FG-GML-" + mesh + "-" + word + "-20190101-0001.xml", Fixture(word)});
    shapefixture::ZipEntries(QString::fromStdString(zip.string()), entries);
}

// Lists everything below root whose relative path ends with `ending`, with regard to case. An
// empty ending matches every entry, folders included, so an empty result then proves that nothing
// at all is left.
std::vector<std::string> Tree(const fs::path& root, const std::string& ending)
{
    std::vector<std::string> found;
    // The iterator would throw on a missing folder; a folder that was never made counts as empty.
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(path);
    }
    // Directory iteration has no fixed order, so the paths are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
}

// Lists files and folders directly in `folder` without descending, so a leftover subfolder shows
// up as one extra name.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CGmlharvestDlg, StartsOnTheDocumentsFoldersWithTheSecondLevelMesh)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("基盤地図情報の変換（GMLからShapeへ変換）"));
    EXPECT_EQ(dlg.MeshLevel(), 2);
    EXPECT_TRUE(dlg.RadioButton(gmlharvest::IDC_MESH_LEVEL2)->isChecked());
    // With level 1 disabled, level 2 stays the only choice.
    EXPECT_FALSE(dlg.RadioButton(gmlharvest::IDC_MESH_LEVEL1)->isEnabled());
    const QString documents = platform::DocumentsFolder();
    EXPECT_EQ(dlg.GetDlgItemText(gmlharvest::IDC_SOURCE_FOLDER), documents + "/基盤地図GML_Zip圧縮フォルダー");
    EXPECT_EQ(dlg.GetDlgItemText(gmlharvest::IDC_OUTPUT_FOLDER), documents + "/zqMapData/JapanM2");
    EXPECT_EQ(dlg.GetDlgItemText(gmlharvest::IDC_UNZIP_FOLDER), documents + "/Chartwise/TempUnZip");
}

TEST(CGmlharvestDlg, ScanListsOnlyGmlArchivesDepthFirst)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // Three of the five names qualify: the .xml fails on its ending, readme.zip on its beginning,
    // and the lower-case name with .ZIP must pass because case does not count.
    for (const char* name : {"FG-GML-533945-ALL-20190101.zip", "fg-gml-533946-all-20190101.ZIP",
                             "FG-GML-533945-ALL-20190101.xml", "readme.zip", "sub/FG-GML-523945-ALL-20190101.zip"})
        Touch(root / name);
    Dialog dlg;
    dlg.FileLists().Clear();
    dlg.ScanSourceFolder(root.string(), "zip");
    dlg.FileLists().ShowScanResult();
    QStringList top = Lines(dlg.ListBox(gmlharvest::IDC_CANDIDATES));
    ASSERT_EQ(top.size(), 3);
    // The archive from the subfolder is taken out first, so that the comparison covers the two
    // found at the top; sorting makes their order irrelevant.
    top.removeOne("FG-GML-523945-ALL-20190101.zip");
    top.sort();
    EXPECT_EQ(top, (QStringList{"FG-GML-533945-ALL-20190101.zip", "fg-gml-533946-all-20190101.ZIP"}));
    // The list shows bare names, so each entry must itself remember the folder it was found in;
    // later unpacking depends on it.
    for (const toolcommon::GsiCode& code : dlg.FileLists().Codes()) {
        const bool inSub = code.name == "FG-GML-523945-ALL-20190101.zip";
        EXPECT_EQ(code.folder, inSub ? (root / "sub").string() : root.string()) << code.name;
    }
}

// A typed source folder is listed as a picked one, on Enter (which does not
// start the job) or on leaving the field, and OK runs what was chosen there.
TEST(CGmlharvestDlg, ATypedSourceFolderIsListedAsAPickedOne)
{
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "leaving the field");
        QTemporaryDir tmp;
        const fs::path root = tmp.path().toStdString();
        Touch(root / "typed/FG-GML-533945-ALL-20190101.zip");
        Touch(root / "typed/readme.zip");
        Dialog dlg;
        dlg.SetDlgItemText(gmlharvest::IDC_OUTPUT_FOLDER, tmp.filePath("D"));
        dlg.SetDlgItemText(gmlharvest::IDC_UNZIP_FOLDER, tmp.filePath("work"));
        dlg.show();
        // Keyboard focus needs an active window, and the second pass works by moving the focus
        // away from the field.
        QApplication::setActiveWindow(&dlg);
        QLineEdit* edit = dlg.Edit(gmlharvest::IDC_SOURCE_FOLDER);
        edit->setFocus();
        // Selecting the preset path lets the typed one replace it instead of being added to it.
        edit->selectAll();
        {
            // An empty script suits this block, since neither Enter nor leaving the field may open
            // a message box. The block ends the recorder's life before the next one is set up for
            // OK.
            platform::testing::ScriptedMessageBoxes boxes;
            QTest::keyClicks(edit, tmp.filePath("typed"));
            if (enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                dlg.Edit(gmlharvest::IDC_OUTPUT_FOLDER)->setFocus();
            EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
        }
        EXPECT_EQ(Lines(dlg.ListBox(gmlharvest::IDC_CANDIDATES)), QStringList{"FG-GML-533945-ALL-20190101.zip"});
        dlg.Button(gmlharvest::IDC_ADD_ALL)->click();
        // Cancel at the question stops before the conversion, which could not read the one-letter
        // archive; the name list is written by then and can be checked.
        platform::testing::ScriptedMessageBoxes boxes({IDCANCEL});
        dlg.Button(IDOK)->click();
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith("選択したファイル数:1個")) << boxes.Texts()[0].toStdString();
        // The test never created folder D, so finding the list there also shows that OK makes a
        // missing output folder.
        std::ifstream list(root / "D/meshucode.txt");
        std::string first;
        std::getline(list, first);
        EXPECT_NE(first.find("FG-GML-533945-ALL-20190101"), std::string::npos) << first;
    }
}

// A source folder and an output folder, driven through the dialog.
class DialogRun {
public:
    DialogRun()
    {
        for (const char* folder : {"src", "D", "work"})
            QDir(dir_.path()).mkpath(folder);
        // A file that was in the work folder before the run; later checks expect it to be the only
        // thing left there.
        std::ofstream(Work() / "keep.txt") << "mine";
        dlg_.SetDlgItemText(gmlharvest::IDC_OUTPUT_FOLDER, dir_.filePath("D"));
        dlg_.SetDlgItemText(gmlharvest::IDC_UNZIP_FOLDER, dir_.filePath("work"));
    }
    fs::path Src() const { return dir_.filePath("src").toStdString(); }
    fs::path D() const { return dir_.filePath("D").toStdString(); }
    fs::path Work() const { return dir_.filePath("work").toStdString(); }
    Dialog& Dlg() { return dlg_; }
    // Fills the lists from the source folder and moves everything to the chosen side. The edit
    // field is set too, because OK refuses an empty source field even when archives are chosen.
    // Clear comes before the scan, as scanning appends to what the lists hold.
    void ScanAndChooseAll()
    {
        dlg_.SetDlgItemText(gmlharvest::IDC_SOURCE_FOLDER, dir_.filePath("src"));
        dlg_.FileLists().Clear();
        dlg_.ScanSourceFolder(Src().string(), "zip");
        dlg_.FileLists().ShowScanResult();
        dlg_.Button(gmlharvest::IDC_ADD_ALL)->click();
    }
    // Presses OK with the given answers ready for the message boxes, in order, and returns the
    // texts shown. The click returns only when the whole run is over, so callers can look at the
    // disk straight away.
    QStringList PressOk(std::initializer_list<int> answers = {})
    {
        platform::testing::ScriptedMessageBoxes boxes(answers);
        dlg_.Button(IDOK)->click();
        return boxes.Texts();
    }

private:
    // Declared before the dialog, so it is destroyed after it and the folders outlive the dialog
    // that uses them.
    QTemporaryDir dir_;
    Dialog dlg_;
};

TEST(CGmlharvestDlg, RefusalsLeaveTheDialogOpen)
{
    static const struct {
        const char* name;
        int emptied; // edit left empty; 0: none chosen
        const char* text;
    } cases[] = {
        {"no_unzip_folder", gmlharvest::IDC_UNZIP_FOLDER, "解凍作業フォルターを設定ください"},
        {"no_source", gmlharvest::IDC_SOURCE_FOLDER, "変換元データパスを設定ください"},
        {"no_output", gmlharvest::IDC_OUTPUT_FOLDER, "データ出力パスを設定ください"},
        {"nothing_chosen", 0, "変換データを選択ください"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh, complete set-up and then spoils a single setting, so the
        // message can only stem from that one.
        DialogRun run;
        Touch(run.Src() / "FG-GML-533945-ALL-20190101.zip");
        run.ScanAndChooseAll();
        if (c.emptied)
            run.Dlg().SetDlgItemText(c.emptied, QString());
        else
            run.Dlg().Button(gmlharvest::IDC_REMOVE_ALL)->click();
        // Without being shown the dialog could not count as visible, and the check that it stays
        // open would mean nothing.
        run.Dlg().show();
        EXPECT_EQ(run.PressOk(), QStringList{QString::fromUtf8(c.text)}) << c.name;
        // A refusal must come before the name list is written.
        EXPECT_FALSE(fs::exists(run.D() / "meshucode.txt")) << c.name;
        EXPECT_TRUE(run.Dlg().isVisible()) << c.name;
    }
}

TEST(CGmlharvestDlg, RepeatedNamesCountOnceAndTheListIsWrittenBeforeTheQuestion)
{
    DialogRun run;
    Touch(run.Src() / "a/FG-GML-533946-ALL-20190101.zip");
    Touch(run.Src() / "b/FG-GML-533946-ALL-20190101.zip");
    run.ScanAndChooseAll();
    const QStringList texts = run.PressOk({IDCANCEL});
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("選択したファイル数:2個、その中に重複ファイル:1個、実際変換ファイル数:1個。\n")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString((run.D() / "meshucode.txt").string()))) << texts[0].toStdString();
    // od shows the exact bytes, line ending included. The name has 30 characters, and with \r\n
    // that makes 32 bytes, which od prints as octal 40 in its last offset.
    const QByteArray od = ToolOutput("od", {"-c", QString::fromStdString((run.D() / "meshucode.txt").string())});
    EXPECT_EQ(od.simplified(),
              QByteArray("0000000 F G - G M L - 5 3 3 9 4 6 - A L 0000020 L - 2 0 1 9 0 1 0 1 . z i p \\r \\n 0000040"));
    EXPECT_EQ(Names(run.D()), std::vector<std::string>{"meshucode.txt"}) << "Cancel at the question starts nothing";
}

TEST(CGmlharvestDlg, OkRunsTheArchivesInNameOrderAndEndsTheProgram)
{
    DialogRun run;
    // Found 533946 first; run and listed in name order.
    ZipFixtures(run.Src() / "a/FG-GML-533946-ALL-20190101.zip", "533946", {"AdmArea"});
    // AdmArea occurs in both archives and RdCompt only here, so three shapefiles are expected,
    // each in a folder named after the feature and the first four digits of the mesh: 533945 goes
    // to 5339.
    ZipFixtures(run.Src() / "b/FG-GML-533945-ALL-20190101.zip", "533945", {"AdmArea", "RdCompt"});
    run.ScanAndChooseAll();
    run.Dlg().show();
    const QStringList texts = run.PressOk({IDOK, IDOK});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("変換が終了しました。"));
    QFile list(QString::fromStdString((run.D() / "meshucode.txt").string()));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("FG-GML-533945-ALL-20190101.zip\r\nFG-GML-533946-ALL-20190101.zip\r\n"));
    EXPECT_EQ(Tree(run.D(), ".shp"), (std::vector<std::string>{"AdmArea/5339/533945.shp", "AdmArea/5339/533946.shp",
                                                               "RdCompt/5339/533945.shp"}));
    EXPECT_EQ(Names(run.Work()), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(run.Dlg().isVisible()) << "one run per start";
}

TEST(CGmlharvestDlg, FailingConverterEndsWithTheFileNamed)
{
    DialogRun run;
    fs::create_directories(run.D() / "AdmArea/5339");
    // A polygon shapefile already stands where this run's output would go. The conversion is
    // expected to fail on it.
    shapefixture::MakePoints((run.D() / "AdmArea/5339/533945.shp").string(), 1, 0.0, {}, SHPT_POLYGON);
    ZipFixtures(run.Src() / "FG-GML-533945-AdmArea-20190101.zip", "533945", {"AdmArea"});
    run.ScanAndChooseAll();
    const QStringList texts = run.PressOk({IDOK, IDOK});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_NE(texts[1], QStringLiteral("変換が終了しました。"));
    // The message must name the GML file inside the archive, not just the archive.
    EXPECT_TRUE(texts[1].contains("FG-GML-533945-AdmArea-20190101-0001.xml")) << texts[1].toStdString();
    EXPECT_EQ(Names(run.Work()), std::vector<std::string>{"keep.txt"});
}

// A GML file of many contour lines, so that converting it takes a while.
void WriteLongContourFile(const fs::path& path)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n";
    // Each feature gets its own ids and a three-point curve; the heights run from 0 to 499 and
    // start again, so 60000 features give each height 120 times.
    for (int i = 0; i < 60000; ++i) {
        out << "<Cntr gml:id=\"C" << i << "\">\n<fid>f" << i << "</fid>\n<type>一般等高線</type>\n<alti>" << i % 500
            << "</alti>\n<loc>\n<gml:Curve gml:id=\"c" << i << "\">\n<gml:segments>\n<gml:LineStringSegment>\n"
            << "<gml:posList>\n35.0 139.0\n35.1 139.1\n35.2 139.0\n</gml:posList>\n</gml:LineStringSegment>\n"
            << "</gml:segments>\n</gml:Curve>\n</loc>\n</Cntr>\n";
    }
    out << "</Dataset>\n";
}

// Cancels a run of three archives during the first. That one holds the long contour file, to keep
// the converter busy while the timer below finds the progress dialog and presses its button.
TEST(CGmlharvestDlg, CancelEndsTheProgressDialogWithCancel)
{
    DialogRun run;
    const fs::path big = run.Work().parent_path() / "big.xml";
    WriteLongContourFile(big);
    // With -c, Python puts "-c" in sys.argv[0], so the archive path is argv[1] and the GML file
    // argv[2].
    ToolOutput("python3", {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                        "z.write(sys.argv[2], 'FG-GML-533945-Cntr-20190101-0001.xml')\n"
                        "z.close()\n",
                        QString::fromStdString((run.Src() / "FG-GML-533945-ALL-20190101.zip").string()),
                        QString::fromStdString(big.string())});
    ZipFixtures(run.Src() / "FG-GML-533946-ALL-20190101.zip", "533946", {"AdmArea"});
    ZipFixtures(run.Src() / "FG-GML-533947-ALL-20190101.zip", "533947", {"AdmArea"});
    run.ScanAndChooseAll();

    // Cancel as soon as the progress dialog shows; Enter first, which must not close it.
    bool enterKeptItOpen = false;
    // PressOk does not return until the run has ended, so the cancelling has to happen from a
    // timer that fires inside the modal event loops.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The active modal widget may be absent or another window; the cast then gives null and
        // the next tick tries again.
        auto* progress = qobject_cast<gmlharvest::GmlProgressDlg*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible())
            return;
        // Stopped first, so that the steps below are carried out once.
        poll.stop();
        progress->accept();
        enterKeptItOpen = progress->isVisible();
        progress->Button(IDCANCEL)->click();
    });
    poll.start(0);
    const QStringList texts = run.PressOk({IDOK, IDOK});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("ユーザーがキャンセルしました。"));
    EXPECT_TRUE(enterKeptItOpen);
    // The first archive's contour outputs remain after the cancel, while the two AdmArea archives
    // behind it have left nothing.
    EXPECT_EQ(Tree(run.D(), ".shp"), (std::vector<std::string>{"Cntr/5339/533945.shp", "Cntr100/5339/533945.shp"}))
        << "no later archive is read";
    EXPECT_EQ(Names(run.Work()), (std::vector<std::string>{"keep.txt"}));
}

// Runs the progress dialog on a job without archives. The timer id must be 0 both before and
// after, which means that no keep-awake timer is active outside the run.
TEST(GmlProgressDlg, KeepsAwakeOnlyWhileTheJobRunsAndEmptyRunsEndWithOk)
{
    gmlharvest::GmlProgressDlg dlg(gmlharvest::GmlHarvestJob{});
    EXPECT_EQ(dlg.KeepAwakeTimerId(), 0);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("作業状況"));
    EXPECT_EQ(dlg.Outcome().result, gmlharvest::GmlHarvestResult::Complete);
    EXPECT_EQ(dlg.KeepAwakeTimerId(), 0);
}

TEST(GmlharvestProgram, RunsFromItsDefaultsToTheResult)
{
    // The installation's defaults: archives in Documents, output below it.
    const fs::path documents = platform::DocumentsFolder().toStdString();
    ZipFixtures(documents / "基盤地図GML_Zip圧縮フォルダー/FG-GML-533945-ALL-20190101.zip", "533945", {"RdEdg"});
    platform::testing::ScriptedMessageBoxes boxes({IDOK, IDOK});
    toolcommon::CToolApp app("Gmlharvest", [] { return std::make_unique<CGmlharvestDlg>(); });
    // InitInstance blocks in the modal dialog, so the clicks are queued beforehand and delivered
    // by its event loop.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CGmlharvestDlg*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test.
        ASSERT_NE(dlg, nullptr);
        dlg->Button(gmlharvest::IDC_ADD_ALL)->click();
        dlg->Button(IDOK)->click();
    });
    // FALSE is also the result of a good run: the work is finished when the dialog closes, and no
    // main loop is to follow.
    EXPECT_EQ(app.InitInstance(), FALSE);
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("変換が終了しました。"));
    EXPECT_EQ(Tree(documents / "zqMapData/JapanM2", ".shp"),
              (std::vector<std::string>{"RdEdg/5339/533945.shp", "RdEdgB/5339/533945.shp"}));
    EXPECT_TRUE(Tree(documents / "Chartwise/TempUnZip", "").empty()) << "no private folder is left";
    app.ExitInstance();
    fs::remove_all(documents / "基盤地図GML_Zip圧縮フォルダー");
    fs::remove_all(documents / "zqMapData");
}

TEST(GmlharvestProgram, SecondStartShowsTheMessage)
{
    QTemporaryDir runtime;
    // A runtime folder is expected to belong to its user alone, hence owner-only permissions.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // A private runtime folder keeps the instance lock apart from that of a Gmlharvest really
    // running for this user.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        platform::SingleInstance first(QStringLiteral("Gmlharvest_Instance"));
        ASSERT_TRUE(first.TryAcquire());
        platform::testing::ScriptedMessageBoxes boxes;
        int dialogs = 0;
        // The factory counts its calls instead of building a dialog, which proves that a second
        // start stops before it gets that far.
        toolcommon::CToolApp app("Gmlharvest", [&dialogs] {
            ++dialogs;
            return std::unique_ptr<platform::TemplateDialog>();
        });
        EXPECT_EQ(app.InitInstance(), FALSE);
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(boxes.Texts(), QStringList{"既に実行しています。"});
    }
    // The block above has ended, so the held instance was released while its own runtime folder
    // was still set.
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
