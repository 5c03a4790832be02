/*
 * Drives the Mergeling dialog through its own widgets and checks lists, messages and the files on
 * disk. File dialogs and message boxes are replaced by hooks, so a case runs without a user and
 * can compare the exact texts shown. Small helpers make files and give sorted listings, while
 * DialogRun bundles a temporary source folder, an output folder and a dialog for the cases that
 * press OK. The last case leaves the dialog aside and checks that a second start is turned away.
 */
#include "apps/mergeling/mergeling_dlg.h"

#include "apps/mergeling/mergeling_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/single_instance.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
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
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using mergeling::CMergelingDlg;

namespace {

// Runs the dialog's initialisation from the constructor, so the controls can be used at once
// without a modal loop.
class Dialog : public CMergelingDlg {
public:
    Dialog() { InitOnce(); }
    void InitOnce() { OnInitDialog(); }
};

// Sorted, so that a comparison does not depend on the order in which the scan filled the list.
QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    lines.sort();
    return lines;
}

// Writes a single byte and creates the parent folders first. The size of 1 matters later: it tells
// a file left alone from one the merge has written.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Directory iteration has no fixed order, hence the sort. Subfolders are listed by name too, but
// not entered.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CMergelingDlg, StartsWithTheArchiveNameChoice)
{
    Dialog dlg;
    EXPECT_EQ(dlg.FileNameMode(), mergeling::FileNameMode::ZipName);
    EXPECT_TRUE(dlg.RadioButton(mergeling::IDC_NAME_FROM_ZIP)->isChecked());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shapeファイルの合成"));
    // A click on another radio button must both change the mode and clear the earlier choice.
    dlg.RadioButton(mergeling::IDC_NAME_NONE)->click();
    EXPECT_EQ(dlg.FileNameMode(), mergeling::FileNameMode::None);
    EXPECT_FALSE(dlg.RadioButton(mergeling::IDC_NAME_FROM_ZIP)->isChecked());
}

TEST(CMergelingDlg, ResultPickerAsksForAShapeFileToSave)
{
    Dialog dlg;
    platform::FileDialogRequest asked;
    // The hook stands in for the file dialog: it keeps a copy of the request for the checks below
    // and answers with a fixed path.
    platform::SetFileDialogHook([&](const platform::FileDialogRequest& request) -> std::optional<QString> {
        asked = request;
        return QStringLiteral("/data/out.shp");
    });
    dlg.Button(mergeling::IDC_BROWSE_OUTPUT)->click();
    // An empty hook takes the replacement away again; the lambda refers to a local variable and
    // must not outlive this case.
    platform::SetFileDialogHook({});
    EXPECT_FALSE(asked.open);
    // The picker does not ask about overwriting, because the dialog puts its own question when OK
    // is pressed.
    EXPECT_FALSE(asked.promptOverwrite);
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("shp"));
    EXPECT_EQ(dlg.GetDlgItemText(mergeling::IDC_DESTINATION), QDir::toNativeSeparators("/data/out.shp"));
}

TEST(CMergelingDlg, TypedFolderIsScannedForShapeFilesAndArchives)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // Three of the six names count. Case is ignored (x.SHP, y.Zip), subfolders are entered, and
    // the last letters decide even without a dot (zshp). x.shp.xml and x.dbf end differently, and
    // abc.shp is a folder, whose inner.txt does not match either.
    for (const char* name : {"x.SHP", "d/y.Zip", "x.shp.xml", "abc.shp/inner.txt", "x.dbf", "d/e/zshp"})
        Touch(root / name);
    Dialog dlg;
    dlg.Edit(mergeling::IDC_SOURCE_FOLDER)->setText(tmp.path());
    EXPECT_EQ(Lines(dlg.ListBox(mergeling::IDC_CANDIDATES)), (QStringList{"x.SHP", "y.Zip", "zshp"}));
    EXPECT_EQ(dlg.ListBox(mergeling::IDC_CHOSEN)->count(), 0);

    // Two characters change nothing; a third rescans.
    dlg.Edit(mergeling::IDC_SOURCE_FOLDER)->setText("ab");
    EXPECT_EQ(dlg.ListBox(mergeling::IDC_CANDIDATES)->count(), 3);
    // A folder that does not exist empties the list instead of keeping the earlier result.
    dlg.Edit(mergeling::IDC_SOURCE_FOLDER)->setText("/no/such/folder");
    EXPECT_EQ(dlg.ListBox(mergeling::IDC_CANDIDATES)->count(), 0);
}

// A typed folder of one or two characters, which is not scanned while it is
// typed, is scanned as a picked one once the user presses Enter (which does
// not start the merge) or leaves the field.
TEST(CMergelingDlg, ATypedShortFolderIsScannedOnEnterOrLeaving)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    Touch(root / "t/a.shp");
    Touch(root / "t/sub/b.zip");
    // The typed folder "t" is relative, so it is looked up from the current directory. That
    // setting belongs to the whole process and is put back at the end.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "leaving the field");
        Dialog dlg;
        dlg.show();
        // Key presses and focus changes reach the field as they would for a user only when its
        // window is active.
        QApplication::setActiveWindow(&dlg);
        QLineEdit* edit = dlg.Edit(mergeling::IDC_SOURCE_FOLDER);
        edit->setFocus();
        // No answers are scripted, since no box is expected; an Enter that also pressed OK would
        // show up here as a message.
        platform::testing::ScriptedMessageBoxes boxes;
        QTest::keyClicks(edit, "t");
        EXPECT_EQ(dlg.ListBox(mergeling::IDC_CANDIDATES)->count(), 0) << "not while it is typed";
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            dlg.Edit(mergeling::IDC_DESTINATION)->setFocus();
        // Both ways of finishing must give the full scan, including the archive in the subfolder.
        EXPECT_EQ(Lines(dlg.ListBox(mergeling::IDC_CANDIDATES)), (QStringList{"a.shp", "b.zip"}));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    }
    QDir::setCurrent(before);
}

TEST(CMergelingDlg, FilesOfOneNameMoveTogether)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    for (const char* name : {"one/a.shp", "two/a.shp", "b.shp"})
        Touch(root / name);
    Dialog dlg;
    dlg.Edit(mergeling::IDC_SOURCE_FOLDER)->setText(tmp.path());
    QListWidget* candidates = dlg.ListBox(mergeling::IDC_CANDIDATES);
    ASSERT_EQ(Lines(candidates), (QStringList{"a.shp", "a.shp", "b.shp"}));
    // Selects just the first of the two equal names; the break matters, since selecting both would
    // prove nothing about moving them together.
    for (int i = 0; i < candidates->count(); ++i) {
        if (candidates->item(i)->text() == "a.shp") {
            candidates->item(i)->setSelected(true);
            break;
        }
    }
    dlg.Button(mergeling::IDC_ADD_SELECTED)->click();
    // One selected line brings both files of that name over, and b.shp stays behind.
    EXPECT_EQ(Lines(dlg.ListBox(mergeling::IDC_CHOSEN)), (QStringList{"a.shp", "a.shp"}));
    EXPECT_EQ(Lines(candidates), QStringList{"b.shp"});
}

// A source folder of point files and a destination folder, driven through the dialog.
class DialogRun {
public:
    // The source folder is entered while still empty, so files made afterwards are not in the list
    // until Rescan is called.
    DialogRun()
    {
        QDir(dir_.path()).mkpath("src");
        QDir(dir_.path()).mkpath("out");
        dlg_.Edit(mergeling::IDC_SOURCE_FOLDER)->setText(dir_.filePath("src"));
    }
    fs::path Src() const { return dir_.filePath("src").toStdString(); }
    fs::path Out() const { return dir_.filePath("out").toStdString(); }
    Dialog& Dlg() { return dlg_; }
    // QLineEdit reports a change only when the text differs, so a slash is added to name the same
    // folder in another way. A second call would set the same text again and change nothing; make
    // all the files first, then call it once.
    void Rescan() { dlg_.Edit(mergeling::IDC_SOURCE_FOLDER)->setText(dir_.filePath("src") + "/"); }
    // Sets the destination, presses OK and returns the texts of the boxes shown, in order. The
    // answers are used up in the same order, so one is needed for each question expected. The
    // scripted boxes live for this one press.
    QStringList PressOk(const std::string& destination, std::initializer_list<int> answers = {})
    {
        dlg_.SetDlgItemText(mergeling::IDC_DESTINATION, QString::fromStdString(destination));
        platform::testing::ScriptedMessageBoxes boxes(answers);
        dlg_.Button(IDOK)->click();
        return boxes.Texts();
    }

private:
    // Declared before the dialog, so that the dialog is destroyed first and the folder is removed
    // after it.
    QTemporaryDir dir_;
    Dialog dlg_;
};

TEST(CMergelingDlg, OkRunsTheMergeAndShowsTheCompletionText)
{
    DialogRun run;
    shapefixture::MakePoints((run.Src() / "p1.shp").string(), 10);
    shapefixture::MakePoints((run.Src() / "p2.shp").string(), 20, 50);
    run.Rescan();
    run.Dlg().Button(mergeling::IDC_ADD_ALL)->click();
    // The folder "new" does not exist yet, so this also checks that the merge creates it.
    const std::string destination = (run.Out() / "new/m.shp").string();
    EXPECT_EQ(run.PressOk(destination), QStringList{"変換が終了しました。"});
    EXPECT_EQ(Names(run.Out() / "new"), (std::vector<std::string>{"m.dbf", "m.qix", "m.shp", "m.shx"}));
    // The index must cover the points of both sources: 10 + 20 makes 30. The second number is the
    // depth of its tree.
    EXPECT_EQ(shapefixture::QixCountAndDepth(QString::fromStdString((run.Out() / "new/m.qix").string())),
              (std::vector<long long>{30, 3}));
    // No unpacking folder may be left behind in the user data folder after a run.
    EXPECT_TRUE(QDir(QString::fromStdString(toolcommon::GetUserDataFolder())).entryList({"TempUnZip*"}, QDir::Dirs).isEmpty());
    EXPECT_TRUE(run.Dlg().ListBox(mergeling::IDC_CHOSEN)->count() == 2) << "the lists stay for another run";
}

TEST(CMergelingDlg, OverwriteDeletesOnlyTheShapeSetAfterEveryCheck)
{
    DialogRun run;
    shapefixture::MakePoints((run.Src() / "p1.shp").string(), 3);
    run.Rescan();
    const std::string destination = (run.Out() / "m.shp").string();
    // m.backup.zip and m.old.txt start like the shape set but do not belong to it; they are there
    // to catch a deletion by the pattern "m.*".
    const std::vector<std::string> before = {"m.backup.zip", "m.dbf", "m.old.txt", "m.qix", "m.shp", "m.shx"};
    for (const std::string& name : before)
        Touch(run.Out() / name);

    // With nothing chosen the run stops before the overwrite question, so a mistake here cannot
    // cost any files.
    EXPECT_EQ(run.PressOk(destination), QStringList{"変換データを選択ください"});
    EXPECT_EQ(Names(run.Out()), before) << "no chosen file: nothing is deleted, nothing asked";

    run.Dlg().Button(mergeling::IDC_ADD_ALL)->click();
    EXPECT_EQ(run.PressOk(destination, {IDCANCEL}), QStringList{"同名ファイルが既存します。削除しますか？"});
    EXPECT_EQ(Names(run.Out()), before) << "cancelling the question leaves every file";

    // The same names come back, because the shape set is deleted and written anew. The sizes below
    // tell the two groups apart.
    EXPECT_EQ(run.PressOk(destination, {IDOK}),
              (QStringList{"同名ファイルが既存します。削除しますか？", "変換が終了しました。"}));
    EXPECT_EQ(Names(run.Out()),
              (std::vector<std::string>{"m.backup.zip", "m.dbf", "m.old.txt", "m.qix", "m.shp", "m.shx"}));
    // Still the one byte from Touch, so this file was neither deleted nor rewritten.
    EXPECT_EQ(fs::file_size(run.Out() / "m.old.txt"), 1u);
    EXPECT_GT(fs::file_size(run.Out() / "m.shp"), 1u) << "the merge wrote the new set";
}

TEST(CMergelingDlg, RefusesADestinationThatIsAChosenSource)
{
    DialogRun run;
    shapefixture::MakePoints((run.Src() / "p1.shp").string(), 3);
    run.Rescan();
    run.Dlg().Button(mergeling::IDC_ADD_ALL)->click();
    // The same set under another spelling, and under another name in another folder.
    fs::create_directories(run.Out() / "linked");
    // Hard links give the same files a second name, so comparing paths as text would not notice
    // that q.shp is p1.shp. The whole set is linked, not just the main file.
    for (const char* ending : {"shp", "shx", "dbf"})
        fs::create_hard_link(run.Src() / (std::string("p1.") + ending), run.Out() / "linked" / (std::string("q.") + ending));
    // P1.shp differs from the source in case alone and is refused as well, also where the file
    // system tells the two names apart.
    for (const fs::path& destination : {run.Src() / "P1.shp", run.Out() / "linked/q.shp"}) {
        const QStringList texts = run.PressOk(destination.string());
        // Exactly one box: the refusal, which names the source, comes without an overwrite
        // question before it.
        ASSERT_EQ(texts.size(), 1) << destination;
        EXPECT_TRUE(texts.front().contains("p1.shp")) << texts.front().toStdString();
        // The source set must be complete after the refusal, since deleting the old destination
        // would have deleted the input.
        EXPECT_EQ(Names(run.Src()), (std::vector<std::string>{"p1.dbf", "p1.shp", "p1.shx"}));
        EXPECT_EQ(fs::file_size(run.Src() / "p1.shp"), fs::file_size(run.Out() / "linked/q.shp"));
    }
}

TEST(CMergelingDlg, AReadOnlyDestinationFolderIsNamedAndNeverEndsAsDone)
{
    DialogRun run;
    shapefixture::MakePoints((run.Src() / "p1.shp").string(), 3);
    run.Rescan();
    run.Dlg().Button(mergeling::IDC_ADD_ALL)->click();
    fs::create_directories(run.Out() / "ro");
    platform::testing::UnwritablePath readOnly(QString::fromStdString((run.Out() / "ro").string()));
    // Taking away the right to write can itself fail, and the case would then prove nothing.
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    const std::string destination = (run.Out() / "ro/m.shp").string();
    const QStringList texts = run.PressOk(destination);
    ASSERT_FALSE(texts.isEmpty());
    // The wording of the error is left open; what counts is that completion is not reported, that
    // the full destination path is named and that no partial file remains.
    EXPECT_FALSE(texts.contains("変換が終了しました。")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('\n').contains(QString::fromStdString(destination))) << texts.join('|').toStdString();
    EXPECT_TRUE(Names(run.Out() / "ro").empty());
}

TEST(MergelingStart, SecondStartShowsTheMessage)
{
    QTemporaryDir runtime;
    // A runtime directory is expected to be open to its owner alone. Using a temporary one keeps
    // this case apart from a Mergeling that is really running.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        // Plays the first program. The name has to be the one CToolApp looks for when it is given
        // "Mergeling", or the second start would not notice it.
        platform::SingleInstance first(QStringLiteral("Mergeling_Instance"));
        ASSERT_TRUE(first.TryAcquire());
        ASSERT_TRUE(first.IsFirst());
        platform::testing::ScriptedMessageBoxes boxes;
        int dialogs = 0;
        // The factory counts its calls and returns no dialog; the count must stay 0, as the second
        // start has to stop before a dialog is made.
        toolcommon::CToolApp app("Mergeling", [&dialogs] {
            ++dialogs;
            return std::unique_ptr<platform::TemplateDialog>();
        });
        EXPECT_EQ(app.InitInstance(), FALSE);
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(boxes.Texts(), QStringList{"既に実行しています。"});
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
