/*
 * Drives the Measurer's main dialog through its real controls, with scripted answers in place of
 * message boxes, and checks the texts shown and the files left on disk. Helpers write small Shape
 * sets, fill the chosen list and read results back. The first tests cover scanning, refusals and
 * declining; the last two carry a measure job through, one from program start and one cancelled
 * midway. Two tests use the real start folders and remove them afterwards, while the others work
 * in temporary folders.
 */
#include "apps/measurer/measurer_dlg.h"

#include "apps/measurer/measure_progress_dlg.h"
#include "apps/measurer/measurer_templates.h"
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/ui/tool_app.h"
#include "geodata/elevation_settings.h"

#include <QApplication>
#include <QFocusEvent>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using measurer::CMeasurerDlg;

namespace {

// Runs the protected OnInitDialog on construction, so a test gets a filled dialog without opening
// it modally. Files that the start scan should find must therefore exist before the object is
// made.
class Dialog : public CMeasurerDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Every Shape file below root/src chosen, to be measured into root/out.
void ChooseAll(Dialog& dlg, const fs::path& root)
{
    dlg.SetDlgItemText(measurer::IDC_OUTPUT_FOLDER, QString::fromStdString((root / "out").string()));
    // Drops whatever the scan of the start folder found, since ScanSourceFolder appends to the
    // entries already there.
    dlg.FileLists().Clear();
    dlg.ScanSourceFolder((root / "src").string(), "shp");
    // The scan only collects entries; they must be shown in the list box before the button can
    // move them.
    dlg.FileLists().ShowScanResult();
    dlg.Button(measurer::IDC_ADD_ALL)->click();
}

QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Writes a Shape set with a single record whose ID is 7. The function returns void because
// ASSERT_TRUE needs that, and a failed assertion leaves only this helper, not the calling test.
void WriteShape(const fs::path& path, int type, const std::vector<std::pair<double, double>>& vertices)
{
    fs::create_directories(path.parent_path());
    SHPHandle shp = SHPCreate(path.c_str(), type);
    DBFHandle dbf = DBFCreate(path.c_str());
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    std::vector<double> xs;
    std::vector<double> ys;
    for (const auto& [x, y] : vertices) {
        xs.push_back(x);
        ys.push_back(y);
    }
    SHPObject* object = SHPCreateSimpleObject(type, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
    // Index -1 appends the shape as a new record, here record 0, which matches the attribute row
    // written below.
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
    DBFWriteIntegerAttribute(dbf, 0, 0, 7);
    SHPClose(shp);
    DBFClose(dbf);
}

// A closed ring in clockwise order, as Shape files expect of an outer ring: the fifth vertex
// repeats the first.
const std::vector<std::pair<double, double>> kSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Returns -1 when the table cannot be opened, so a missing file differs from a table without
// fields.
int FieldCount(const fs::path& shape)
{
    DBFHandle dbf = DBFOpen(shape.c_str(), "rb");
    if (!dbf)
        return -1;
    const int count = DBFGetFieldCount(dbf);
    DBFClose(dbf);
    return count;
}

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the "\r\n" line ends that the tests compare. A missing file reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The source tree of the end-to-end runs: a.shp in two sub-folders and a
// multipoint b.shp.
void MakeTree(const fs::path& root)
{
    WriteShape(root / "one/a.shp", SHPT_POLYGON, kSquare);
    WriteShape(root / "two/a.shp", SHPT_POLYGON, kSquare);
    WriteShape(root / "b.shp", SHPT_MULTIPOINT, {{1, 1}, {2, 2}});
}

TEST(CMeasurerDlg, StartsOnTheDocumentsFoldersAndScansShapeNames)
{
    const fs::path start = QDir::fromNativeSeparators(CMeasurerDlg::StartSourceFolder()).toStdString();
    EXPECT_EQ(start.parent_path(), fs::path(platform::DocumentsFolder().toStdString()));
    // Matching looks at the end of the name, in any case and without needing a dot: "roadshp" and
    // both "x.SHP" files are found, "x.shp.xml" and "x.dbf" are not. The same name in two folders
    // gives two entries.
    for (const char* name : {"x.SHP", "d/roadshp", "x.shp.xml", "x.dbf", "d/e/x.SHP"}) {
        fs::create_directories((start / name).parent_path());
        std::ofstream(start / name) << "x";
    }
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shapeファイルの計算"));
    EXPECT_EQ(dlg.GetDlgItemText(measurer::IDC_SOURCE_FOLDER), CMeasurerDlg::StartSourceFolder());
    EXPECT_TRUE(dlg.GetDlgItemText(measurer::IDC_OUTPUT_FOLDER).endsWith("temp1"));
    QStringList lines = Lines(dlg.ListBox(measurer::IDC_CANDIDATES));
    // Directory walks promise no order, so the lines are sorted before they are compared.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"roadshp", "x.SHP", "x.SHP"}));
    EXPECT_EQ(dlg.ListBox(measurer::IDC_CHOSEN)->count(), 0);
    fs::remove_all(start);
}

TEST(CMeasurerDlg, ATypedFolderIsReadAsAPickedOne)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    MakeTree(root);
    static const struct {
        const char* name;
        bool enter; // what ends the typing: Enter, or the focus leaving the field
    } cases[] = {{"Enter", true}, {"leaving the field", false}};
    for (const auto& c : cases) {
        // Each case gets a new dialog, so the entries found by the first cannot satisfy the
        // second.
        Dialog dlg;
        dlg.show();
        QLineEdit* edit = dlg.Edit(measurer::IDC_SOURCE_FOLDER);
        edit->setFocus();
        edit->clear();
        // No answers are scripted because no box is expected; a refusal from OnOK would show up in
        // Texts().
        platform::testing::ScriptedMessageBoxes boxes;
        QTest::keyClicks(edit, tmp.path());
        if (c.enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else {
            // The event is sent straight to the field, so the case does not depend on the window
            // system really moving the focus.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &out);
        }
        QStringList lines = Lines(dlg.ListBox(measurer::IDC_CANDIDATES));
        lines.sort();
        EXPECT_EQ(lines, (QStringList{"a.shp", "a.shp", "b.shp"})) << c.name;
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.name << ": " << boxes.Texts().join("\n").toStdString();
        // Enter could also press the default button, which starts the job. An open dialog and no
        // message show that it only ended the typing.
        EXPECT_TRUE(dlg.isVisible()) << c.name << ": the job did not start";
    }
}

TEST(CMeasurerDlg, RefusalsLeaveTheDialogAsItWas)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    std::ofstream(root / "blocker") << "a file where a folder should be";
    Dialog dlg;
    // The cases follow the order of the checks, each getting past the one before: no source, no
    // output, an output folder that cannot be made because "blocker" is a file, and finally a
    // usable folder with nothing chosen.
    static const struct {
        const char* source;
        std::string output;
        const char* text;
    } cases[] = {
        {"", "x", "変換元データパスを設定ください"},
        {"s", "", "データ出力パスを設定ください"},
        {"s", (root / "blocker/sub").string(), "保存ディレクトリを作成できません。"},
        {"s", (root / "new/deep/").string(), "変換データを選択ください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dlg.SetDlgItemText(measurer::IDC_SOURCE_FOLDER, c.source);
        dlg.SetDlgItemText(measurer::IDC_OUTPUT_FOLDER, QString::fromStdString(c.output));
        platform::testing::ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{c.text});
        // The result is still 0 because no refusal closes the dialog, so the same dialog can serve
        // the next case.
        EXPECT_EQ(dlg.result(), 0);
    }
    EXPECT_TRUE(fs::is_directory(root / "new/deep")) << "the nested output folder is made whole";
    EXPECT_FALSE(fs::exists(root / "new/deep/meshucode.txt")) << "nothing chosen, nothing written";
}

TEST(CMeasurerDlg, DecliningKeepsTheListFileAndTheLists)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    MakeTree(root / "src");
    Dialog dlg;
    dlg.SetDlgItemText(measurer::IDC_OUTPUT_FOLDER, QString::fromStdString((root / "out").string()));
    dlg.FileLists().Clear();
    dlg.ScanSourceFolder((root / "src").string(), "shp");
    dlg.FileLists().ShowScanResult();
    QListWidget* candidates = dlg.ListBox(measurer::IDC_CANDIDATES);
    // Selects both a.shp entries and leaves b.shp out, so two files are chosen under one name: 2
    // chosen, 1 duplicate, 1 to be measured.
    for (int i = 0; i < candidates->count(); ++i)
        candidates->item(i)->setSelected(candidates->item(i)->text() == "a.shp");
    dlg.Button(measurer::IDC_ADD_SELECTED)->click();
    EXPECT_EQ(Lines(dlg.ListBox(measurer::IDC_CHOSEN)), (QStringList{"a.shp", "a.shp"}));

    // The scripted answer declines the question about overwriting.
    platform::testing::ScriptedMessageBoxes boxes({IDCANCEL});
    dlg.Button(IDOK)->click();
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("選択したファイル数:2個、その中に重複ファイル:1個、実際変換ファイル数:1個。\n"));
    // The list is written before the question is asked, so it remains after a refusal. The shared
    // name appears in it once.
    EXPECT_EQ(ReadAll(root / "out/meshucode.txt"), "a.shp\r\n");
    EXPECT_FALSE(fs::exists(root / "out/a.shp"));
    EXPECT_EQ(Lines(dlg.ListBox(measurer::IDC_CHOSEN)).size(), 2);
    EXPECT_EQ(dlg.result(), 0) << "the dialog stays open";
}

// A folder that takes no list is named with the cause, and nothing runs.
TEST(CMeasurerDlg, AnOutputFolderThatTakesNoListIsNamedWithTheCause)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    MakeTree(root / "src");
    // The folder is made first and locked only after the choice, so the failure comes from writing
    // meshucode.txt and not from creating the folder.
    fs::create_directories(root / "out");
    Dialog dlg;
    ChooseAll(dlg, root);
    const platform::testing::UnwritablePath readOnly(QString::fromStdString((root / "out").string()));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString shown = boxes.Texts()[0];
    EXPECT_TRUE(shown.contains(QString::fromStdString((root / "out/meshucode.txt").string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("原因:")) << shown.toStdString();
    EXPECT_FALSE(fs::exists(root / "out/a.shp"));
    EXPECT_EQ(dlg.result(), 0) << "the dialog stays open";
}

// The program as a user starts it: the start folder holds the tree, the
// user moves everything over and runs.
TEST(MeasurerProgram, RunsEndToEnd)
{
    const fs::path start = QDir::fromNativeSeparators(CMeasurerDlg::StartSourceFolder()).toStdString();
    const fs::path out = QDir::fromNativeSeparators(CMeasurerDlg::StartOutputFolder()).toStdString();
    // The tree must be in place before the program starts, because the dialog scans the start
    // folder while it opens.
    MakeTree(start);
    // The one scripted answer accepts the overwrite question; the second box only reports the
    // outcome.
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    // InitInstance blocks while the dialog is open. The timer is queued beforehand and fires in
    // the dialog's event loop, where the dialog can be found among the top-level widgets.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CMeasurerDlg*>(widget)) {
                dlg->Button(measurer::IDC_ADD_ALL)->click();
                dlg->Button(IDOK)->click();
            }
        }
    });
    toolcommon::CToolApp app("Measurer", [] { return std::make_unique<CMeasurerDlg>(); });
    EXPECT_EQ(app.InitInstance(), FALSE);

    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 2);
    const QString list = QDir::toNativeSeparators(QString::fromStdString((out / "meshucode.txt").string()));
    // The tree holds one/a.shp, two/a.shp and b.shp: three chosen, one repeated name, so two files
    // go to the job.
    EXPECT_EQ(texts[0], "選択したファイル数:3個、その中に重複ファイル:1個、実際変換ファイル数:2個。\n"
                        "変換ファイル名一覧:" + list + "へ出力しました。\n"
                        "出力パスの既存データを上書され、よろしいでしょうか。\n");
    // The multipoint set is named, with why it was not measured.
    EXPECT_TRUE(texts[1].startsWith("計算エラー。\n「")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("b.shp」は点・線・面のShapeファイルではない")) << texts[1].toStdString();
    EXPECT_EQ(boxes.Calls()[1].caption, "変換結果メセージ");
    EXPECT_EQ(ReadAll(out / "meshucode.txt"), "a.shp\r\nb.shp\r\n");
    // Ten is the source's ID column plus the nine polygon columns listed in the main dialog's
    // text.
    EXPECT_EQ(FieldCount(out / "a.shp"), 10);
    EXPECT_EQ(FieldCount(out / "b.shp"), -1) << "refused before it is copied";
    fs::remove_all(start);
    fs::remove_all(out);
}

// Cancel while the last file's elevations are being asked for: the file is
// finished and the run reports the cancel.
TEST(MeasurerProgram, CancelDuringTheLastFile)
{
    namespace keys = elevation_settings;
    QTemporaryDir served;
    platform::testing::HttpTestServer server(served.path());
    ASSERT_EQ(server.Error(), "");
    // The one-second delay holds the elevation lookup open long enough for Cancel to arrive while
    // it is running.
    server.SetRoute("/slow", QJsonObject{{"status", 200}, {"delay", 1.0}, {"type", "application/json"},
                                         {"body", R"({"elevation":3.5,"hsrc":"5m"})"}});
    // The key is set before the profile writes because it decides where they go. The settings then
    // send the lookup to the local server.
    platform::SetRegistryKey(platform::kDefaultCompanyKey, "Measurer");
    platform::WriteProfileInt(keys::kSection, keys::kInterpolation, 0);
    platform::WriteProfileInt(keys::kSection, keys::kJapanSource, 1);
    platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress,
                                 QString::fromStdString(server.Url("/slow?")));

    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    WriteShape(root / "src/a.shp", SHPT_POLYGON, kSquare);
    // The point file is the one that needs an elevation, and it is expected to run after a.shp,
    // which makes it the last file.
    WriteShape(root / "src/p.shp", SHPT_POINT, {{139.7, 35.6}});
    Dialog dlg;
    ChooseAll(dlg, root);

    // Cancel once the point file's lookup has reached the server.
    QTimer poll;
    // This runs inside the progress dialog's event loop while the click on OK below is still
    // blocked. Polling stops before Cancel is pressed, so the click happens once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.Requests().isEmpty())
            return;
        poll.stop();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<measurer::MeasureProgressDlg*>(widget)) {
                EXPECT_EQ(progress->windowTitle(), "計算状況");
                progress->Button(IDCANCEL)->click();
            }
        }
    });
    // A tick each 50 ms gives about twenty chances within the server's delay of 1 s.
    poll.start(50);
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    dlg.Button(IDOK)->click();
    // The key is reset before the assertions, since a failing ASSERT returns at once and would
    // leave later tests on this key.
    platform::SetRegistryKey({});
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(boxes.Texts()[1], "ユーザーがキャンセルしました。");
    EXPECT_EQ(dlg.result(), IDOK) << "the program ends after its one run";
    DBFHandle dbf = DBFOpen((root / "out/p.dbf").c_str(), "rb");
    ASSERT_TRUE(dbf);
    // 3.5 is the elevation in the server's reply, so the value proves that the lookup ended and
    // was stored after Cancel was pressed.
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 0, DBFGetFieldIndex(dbf, "gsEle")), 3.5) << "the last file was finished";
    DBFClose(dbf);
}

} // namespace
