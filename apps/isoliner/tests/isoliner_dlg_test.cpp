/*
 * Drives Isoliner's main dialog as a user would, against a temporary user folder tree, and checks
 * its lists, message boxes and output files. A test first sets up UserFolders and the sample
 * files, then constructs Dialog, which fills its lists from them at once. PressOk clicks OK under
 * scripted message boxes and returns the texts shown, so most checks compare those texts. The last
 * test runs the real contour job on archives made with the zip command and reads the resulting
 * shapefile back.
 */
#include "apps/isoliner/isoliner_dlg.h"

#include "apps/isoliner/isoliner_templates.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/tool_files.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <shapefil.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace isoliner;

namespace {

// Runs OnInitDialog on construction, so the start state can be checked without a modal loop. Files
// the first scan should find must exist before this object is made.
class Dialog : public CIsolinerDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Sorted, so that a comparison does not depend on the order in which the scan found the files.
QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    lines.sort();
    return lines;
}

// Creates missing parent folders first, since an ofstream does not. Binary mode keeps line ends in
// the text as they are given.
void Touch(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The user's folders below a temporary root, with the sample source folder.
class UserFolders {
public:
    // Has to be constructed before the dialog, which takes its start folders from the user folders
    // when it initialises.
    UserFolders()
    {
        platform::SetUserFoldersOverride(root_.path());
        QDir(root_.path()).mkpath("Documents/埼玉ALL");
    }
    // The destructor body runs before root_ is destroyed, so the override is lifted before the
    // temporary folder is deleted, and later tests do not inherit it.
    ~UserFolders() { platform::SetUserFoldersOverride({}); }
    fs::path Source() const { return fs::path((root_.path() + "/Documents/埼玉ALL").toStdString()); }
    fs::path Root() const { return fs::path(root_.path().toStdString()); }

private:
    QTemporaryDir root_;
};

// The answers go to the boxes the click brings up, and the texts come back in order. click()
// returns only after the OK handler has finished, so texts from a whole job run are included.
QStringList PressOk(Dialog& dlg, std::initializer_list<int> answers = {})
{
    platform::testing::ScriptedMessageBoxes boxes(answers);
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

// The sample files differ in depth and in the case of their extension: m/a.zip shows that
// subfolders are searched, b.ZIP that case is ignored, and c.xml that other types are left out.
TEST(CIsolinerDlg, StartStateListsTheSampleFolderArchives)
{
    UserFolders user;
    Touch(user.Source() / "m/a.zip");
    Touch(user.Source() / "b.ZIP");
    Touch(user.Source() / "c.xml");
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("等高線Shape作成"));
    EXPECT_TRUE(dlg.RadioButton(IDC_KIND_FGD)->isChecked());
    EXPECT_EQ(dlg.SourceKind(), raster::kContourFgd);
    EXPECT_FALSE(dlg.CheckBox(IDC_USE_PARAMETERS)->isChecked());
    EXPECT_FALSE(dlg.Edit(IDC_INTERVAL)->isEnabled());
    EXPECT_FALSE(dlg.Edit(IDC_BASE)->isEnabled());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_INTERVAL), "10");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_BASE), "0");
    EXPECT_EQ(Lines(dlg.ListBox(IDC_CANDIDATES)), (QStringList{"a.zip", "b.ZIP"}));
    // The proposed output folder is named after the source folder, with a suffix added.
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_OUTPUT_FOLDER).endsWith("埼玉ALL_Cntr100"));
    dlg.show();
    // A picture is saved only when the environment variable names a file, so a normal run writes
    // none.
    if (const QString shot = qEnvironmentVariable("ISOLINER_SCREENSHOT"); !shot.isEmpty())
        dlg.grab().save(shot);
    EXPECT_FALSE(dlg.ProgramIcon().isNull());

    dlg.CheckBox(IDC_USE_PARAMETERS)->click();
    EXPECT_EQ(dlg.UseParameters(), 1);
    EXPECT_TRUE(dlg.Edit(IDC_INTERVAL)->isEnabled());

    // A kind switch rescans and clears the chosen list.
    dlg.Button(IDC_ADD_ALL)->click();
    ASSERT_EQ(dlg.ListBox(IDC_CHOSEN)->count(), 2);
    // Added after the first scan, so it can appear in the list only if the kind switch really
    // reads the folder again.
    Touch(user.Source() / "d.zip");
    dlg.RadioButton(IDC_KIND_SRTM)->click();
    EXPECT_EQ(dlg.SourceKind(), raster::kContourSrtm);
    EXPECT_EQ(dlg.ListBox(IDC_CHOSEN)->count(), 0);
    EXPECT_EQ(Lines(dlg.ListBox(IDC_CANDIDATES)), (QStringList{"a.zip", "b.ZIP", "d.zip"}));
}

// The first Enter after typing is used up by the scan; a second Enter with the text unchanged
// reaches the default button. With nothing chosen, that press shows itself by the message asking
// for data.
TEST(CIsolinerDlg, ATypedFolderIsListedOnEnterWithoutStartingTheJob)
{
    UserFolders user;
    const fs::path typed = user.Root() / "typed";
    Touch(typed / "e.zip");
    Touch(typed / "sub/f.zip");
    Dialog dlg;
    dlg.show();
    QLineEdit* edit = dlg.Edit(IDC_SOURCE_FOLDER);
    // In place before the typing starts, so a box raised by either Enter is captured.
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::TypeInto(edit, QString::fromStdString(typed.string()));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Lines(dlg.ListBox(IDC_CANDIDATES)), (QStringList{"e.zip", "f.zip"}));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
    // Enter again on the folder as it is runs the dialog's button as before.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(boxes.Texts(), QStringList{"変換データを選択ください"});
}

// The parameter check box stays unticked here, yet both values are still checked. The interval
// must lie in 1 to 10000, and text that is no number gets the same message as one out of range.
// The last row passes at the upper limit and so gets as far as the question.
TEST(CIsolinerDlg, IntervalAndBaseAreCheckedWhateverTheBoxSays)
{
    UserFolders user;
    Touch(user.Source() / "a.zip");
    Dialog dlg;
    dlg.SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString((user.Root() / "out").string()));
    dlg.Button(IDC_ADD_ALL)->click();
    struct Case {
        const char* interval;
        const char* base;
        QString first;
    } cases[] = {
        {"0", "0", "線間隔の範囲は1-10000"},
        {"10001", "0", "線間隔の範囲は1-10000"},
        {"abc", "0", "線間隔の範囲は1-10000"},
        {"10", "-5", "開始標高は0より大きい数値である"},
        {"10000", "0", "選択したファイル数:1個、その中に重複ファイル:0個、実際変換ファイル数:1個。"},
    };
    // One dialog serves all the rows, since the chosen list survives each refused or declined
    // press. IDCANCEL declines the question in the last row, so no job starts.
    for (const auto& c : cases) {
        dlg.SetDlgItemText(IDC_INTERVAL, c.interval);
        dlg.SetDlgItemText(IDC_BASE, c.base);
        const QStringList texts = PressOk(dlg, {IDCANCEL});
        ASSERT_EQ(texts.size(), 1) << c.interval << " " << c.base;
        EXPECT_TRUE(texts[0].startsWith(c.first)) << texts[0].toStdString();
    }
}

// Two of the three chosen files share the name a.zip, so the question counts 3 selected, 1
// duplicate and 2 to convert. The list file is there although the question is declined, which
// shows that it is written before the question.
TEST(CIsolinerDlg, OneEntryPerFileNameInTheListFile)
{
    UserFolders user;
    Touch(user.Source() / "one/a.zip");
    Touch(user.Source() / "two/a.zip");
    Touch(user.Source() / "b.zip");
    Dialog dlg;
    const fs::path out = user.Root() / "out";
    dlg.SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(out.string()));
    EXPECT_EQ(PressOk(dlg), QStringList{"変換データを選択ください"});
    dlg.Button(IDC_ADD_ALL)->click();
    const QStringList texts = PressOk(dlg, {IDCANCEL});
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("選択したファイル数:3個、その中に重複ファイル:1個、実際変換ファイル数:2個。\n"))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith("出力パスの既存データを上書され、よろしいでしょうか。\n"));
    QFile list(QString::fromStdString((out / "meshucode.txt").string()));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // One name per line with CRLF ends, the last line included.
    EXPECT_EQ(list.readAll(), QByteArray("a.zip\r\nb.zip\r\n"));
}

// The list file is the first thing to be written to the output folder, so an unwritable folder
// shows up there. A single box means that neither the question nor the job was reached.
TEST(CIsolinerDlg, AReadOnlyOutputFolderIsNamedBeforeAnythingRuns)
{
    UserFolders user;
    Touch(user.Source() / "b.zip");
    Dialog dlg;
    const fs::path out = user.Root() / "out";
    fs::create_directories(out);
    const platform::testing::UnwritablePath readOnly(QString::fromStdString(out.string()));
    // Without this the test could go on with a folder that is still writable and would prove
    // nothing.
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    dlg.SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(out.string()));
    dlg.Button(IDC_ADD_ALL)->click();
    const QStringList texts = PressOk(dlg, {IDOK});
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(QString::fromStdString((out / "meshucode.txt").string()))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("原因:")) << texts[0].toStdString();
}

// Gives -1 when the file cannot be opened, which keeps a missing shapefile apart from one with 0
// records.
int RecordCount(const std::string& shp)
{
    SHPHandle h = SHPOpen(shp.c_str(), "rb");
    if (!h)
        return -1;
    int count = 0;
    SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
    SHPClose(h);
    return count;
}

// Converts one archive holding a single contour line, then makes a second run fail in the same
// dialog. The mesh number 533945 in the file name decides the output path: a folder of its first
// four digits, 5339, and a file named by all six.
TEST(CIsolinerDlg, OkRunsTheContourJobEndToEnd)
{
    UserFolders user;
    QTemporaryDir tmp;
    const std::string gml = (tmp.path() + "/FG-GML-533945-Cntr-20161001-0001.xml").toStdString();
    Touch(gml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Cntr xmlns:gml=\"http://www.opengis.net/gml/3.2\" gml:id=\"K1\">\n<alti>100</alti>\n"
               "<gml:posList>\n35.5 139.25\n35.6 139.35\n</gml:posList>\n</Cntr>\n");
    // The -j option stores the bare file name without its folders. The test needs the zip command
    // on the path.
    QProcess zip;
    zip.start("zip", {"-q", "-j", QString::fromStdString((user.Source() / "FG-GML-533945-ALL-20161001.zip").string()),
                      QString::fromStdString(gml)});
    ASSERT_TRUE(zip.waitForFinished());
    // A raster archive that cannot be contoured.
    Touch(tmp.path().toStdString() + "/bad.tif", "not a raster");
    zip.start("zip", {"-q", "-j", QString::fromStdString((user.Source() / "bad.zip").string()),
                      tmp.path() + "/bad.tif"});
    // The archives must be complete before the dialog is constructed, because it scans the source
    // folder at that moment.
    ASSERT_TRUE(zip.waitForFinished());

    Dialog dlg;
    const fs::path out = user.Root() / "out";
    dlg.SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(out.string()));
    QListWidget* candidates = dlg.ListBox(IDC_CANDIDATES);
    // Sets every row's selection outright, so only the FG archive is moved and bad.zip stays
    // behind.
    for (int i = 0; i < candidates->count(); ++i)
        candidates->item(i)->setSelected(candidates->item(i)->text().startsWith("FG"));
    dlg.Button(IDC_ADD_SELECTED)->click();
    QStringList texts = PressOk(dlg, {IDOK});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], "変換が終了しました。");
    EXPECT_EQ(RecordCount((out / "5339/533945.shp").string()), 1);
    EXPECT_TRUE(fs::exists(out / "5339/533945.prj"));
    // The folders used for unpacking must be gone once the job has ended.
    EXPECT_TRUE(QDir(QString::fromStdString(toolcommon::GetUserDataFolder()))
                    .entryList({"TempUnZip*"}, QDir::Dirs)
                    .isEmpty());
    EXPECT_EQ(dlg.ListBox(IDC_CHOSEN)->count(), 1) << "the lists stay for another run";

    // A failed job is no longer reported as finished.
    dlg.RadioButton(IDC_KIND_SRTM)->click();
    // The kind switch has rescanned the folder, so the same list widget now holds fresh rows to
    // select from.
    for (int i = 0; i < candidates->count(); ++i)
        candidates->item(i)->setSelected(candidates->item(i)->text() == "bad.zip");
    dlg.Button(IDC_ADD_SELECTED)->click();
    texts = PressOk(dlg, {IDOK});
    // mid(1) skips the question. What remains is the job's own error and then the dialog's closing
    // message.
    EXPECT_EQ(texts.mid(1), (QStringList{"SRTMファイルの変換が失敗しました。Isoliner失敗。",
                                         "処理エラー、継続処理ができません。"}));
}

} // namespace
