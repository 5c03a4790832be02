/*
 * Drives the query dialog the way a user does, by filling fields and clicking, and checks the
 * message boxes and the shape files that come out. Make writes input shapes, PressOk runs the
 * dialog with scripted answers, and Ids reads the ids of the result. Files live in a temporary
 * folder of the test, so runs don't disturb each other. The last test starts the built program
 * instead of the class.
 */
#include "apps/geofilter/geofilter_dlg.h"

#include "apps/geofilter/geofilter_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/ui/tool_app.h"
#include "tools/geometry/tests/overlay_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using geofilter::CGeofilterDlg;
using namespace overlayfixture;

namespace {

// No DoModal runs here, so the constructor calls the protected OnInitDialog itself. The virtual
// call reaches CGeofilterDlg's version, since Dialog doesn't override it.
class Dialog : public CGeofilterDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Returns the texts of the boxes in the order they appeared, refusals and closing messages alike.
// The job's progress dialog is modal and runs inside click(), so the run is over when this
// returns.
QStringList PressOk(Dialog& dlg, const QString& area, const QString& search, const QString& result,
                    std::initializer_list<int> answers = {})
{
    dlg.SetDlgItemText(geofilter::IDC_AREA, area);
    dlg.SetDlgItemText(geofilter::IDC_SEARCH, search);
    dlg.SetDlgItemText(geofilter::IDC_RESULT, result);
    // Must exist before the click, or a real box would wait for a user. The answers are used up in
    // order, one per box.
    platform::testing::ScriptedMessageBoxes boxes(answers);
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

// The ring runs clockwise and closes on its first corner: Box(0, 0, 1, 2) gives POLYGON ((0 0,0
// 2,1 2,1 0,0 0)). The quotes keep its commas inside one CSV field; callers append the id, as in
// ",1".
QString Box(double x0, double y0, double x1, double y1)
{
    return QString("\"POLYGON ((%1 %2,%1 %4,%3 %4,%3 %2,%1 %2))\"").arg(x0).arg(y0).arg(x1).arg(y1);
}

// Rows follow the header WKT,id, so id becomes the attribute that Ids reads back. The CSV of the
// same name is removed, and the path of the .shp is returned.
std::string Make(const QDir& dir, const QString& name, const QStringList& rows)
{
    const std::string shp = MakeShape(dir, name, "WKT,id", rows);
    QFile::remove(dir.filePath(name + ".csv"));
    return shp;
}

using platform::testing::TypeInto;

// Collects the first column of the table. Shapelib replaces the extension, so the .shp path opens
// the .dbf beside it. A table that can't be opened fails the test and gives an empty set; the set
// also hides repeated ids and their order.
std::set<int> Ids(const std::string& shp)
{
    std::set<int> ids;
    DBFHandle table = DBFOpen(shp.c_str(), "rb");
    EXPECT_TRUE(table) << shp;
    for (int r = 0; table && r < DBFGetRecordCount(table); ++r)
        ids.insert(DBFReadIntegerAttribute(table, r, 0));
    if (table)
        DBFClose(table);
    return ids;
}

TEST(CGeofilterDlg, StartsWithTouchesAndTheSampleNames)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shapeファイル空間検索"));
    EXPECT_TRUE(dlg.CheckBox(geofilter::IDC_TOUCHES)->isChecked());
    for (const int id : {geofilter::IDC_OVERLAPS, geofilter::IDC_CONTAINS, geofilter::IDC_WITHIN, geofilter::IDC_INTERSECTS})
        EXPECT_FALSE(dlg.CheckBox(id)->isChecked()) << id;
    // The closing slash matters, since the file names are appended directly.
    const QString sample = QDir(platform::DocumentsFolder()).filePath("Geofilter/Sample1/");
    EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_AREA), QDir::toNativeSeparators(sample + "OrgFile.shp"));
    EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_SEARCH), QDir::toNativeSeparators(sample + "DesFile.shp"));
    EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), QDir::toNativeSeparators(sample + "Touches.shp"));
}

// A new dialog for each case keeps earlier ticks and proposals out of the next one.
TEST(CGeofilterDlg, TickingARelationProposesItsName)
{
    const struct {
        int id;
        const char* name;
    } cases[] = {{geofilter::IDC_WITHIN, "Withines.shp"},
                 {geofilter::IDC_INTERSECTS, "Intersectes.shp"},
                 {geofilter::IDC_OVERLAPS, "Overlaps.shp"}};
    for (const auto& c : cases) {
        Dialog dlg;
        dlg.SetDlgItemText(geofilter::IDC_AREA, "/data/work/town.shp");
        dlg.CheckBox(c.id)->click();
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), QString("/data/work/") + c.name);
        // A name that no relation proposes, so any change made by the unticking would show.
        dlg.SetDlgItemText(geofilter::IDC_RESULT, "/keep.shp");
        dlg.CheckBox(c.id)->click(); // unticking leaves the result alone
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), QString("/keep.shp"));
    }
}

// A result the user typed stays where it is; an emptied one, or one the
// dialog proposed, follows the ticked method.
TEST(CGeofilterDlg, TickingARelationKeepsATypedResult)
{
    const struct {
        const char* name;
        const char* before; // nullptr: as the dialog proposed it
        const char* after;
    } cases[] = {
        {"typed", "/elsewhere/mine.shp", "/elsewhere/mine.shp"},
        {"emptied", "", "/data/work/Contains.shp"},
        {"proposed", nullptr, "/data/work/Contains.shp"},
    };
    // The dialog starts with its own Touches.shp proposal, which the "proposed" case leaves in
    // place by skipping the SetDlgItemText below.
    for (const auto& c : cases) {
        Dialog dlg;
        dlg.SetDlgItemText(geofilter::IDC_AREA, "/data/work/town.shp");
        if (c.before)
            dlg.SetDlgItemText(geofilter::IDC_RESULT, c.before);
        dlg.CheckBox(geofilter::IDC_CONTAINS)->click();
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), QString(c.after)) << c.name;
        // Once proposed, the next method replaces it again.
        if (!c.before || !*c.before) {
            // The tick before may have filled an emptied field; that text must count as the
            // dialog's own, or this second tick would leave it there.
            dlg.CheckBox(geofilter::IDC_WITHIN)->click();
            EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), QString("/data/work/Withines.shp")) << c.name;
        }
    }
}

// An area file typed and left (or Entered) proposes the result as a picked
// one does; neither replaces a result the user set.
TEST(CGeofilterDlg, ATypedAreaCountsAsAPickedOneAndKeepsTheUsersResult)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString town = QString::fromStdString(Make(dir, "town", {Box(0, 0, 1, 1) + ",1"}));
    const QString mine = dir.filePath("mine.shp");
    // How the area gets into its field: through the browse button, or typed and then confirmed
    // with Enter or by moving the focus away.
    enum class Arrives { Picked, TypedEnter, TypedLeft };
    // What the result field holds beforehand; a path typed by the user is the one that must
    // survive.
    enum class Before { Proposed, Emptied, Users };
    const struct {
        const char* name;
        Arrives arrives;
        Before before;
    } cases[] = {
        {"picked over the proposed result", Arrives::Picked, Before::Proposed},
        {"picked over the user's result", Arrives::Picked, Before::Users},
        {"typed, Enter, over the proposed result", Arrives::TypedEnter, Before::Proposed},
        {"typed, left, over an emptied result", Arrives::TypedLeft, Before::Emptied},
        {"typed, left, over the user's result", Arrives::TypedLeft, Before::Users},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dlg;
        // Leaving a field is a focus change, and Qt gives focus to widgets of the active window,
        // so the dialog has to be shown and activated.
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        if (c.before == Before::Emptied)
            dlg.SetDlgItemText(geofilter::IDC_RESULT, "");
        else if (c.before == Before::Users)
            TypeInto(dlg.Edit(geofilter::IDC_RESULT), mine);
        // Records any box from here on. An Enter that also pressed OK would bring one up, and the
        // empty list below rules that out.
        platform::testing::ScriptedMessageBoxes boxes;
        QLineEdit* area = dlg.Edit(geofilter::IDC_AREA);
        if (c.arrives == Arrives::Picked) {
            // The hook answers the file request with town instead of opening a picker. The
            // previous hook goes back right after the click, so later cases and tests aren't
            // affected.
            const auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return town; });
            dlg.Button(geofilter::IDC_BROWSE_AREA)->click();
            platform::SetFileDialogHook(previous);
        } else {
            TypeInto(area, town);
            if (c.arrives == Arrives::TypedEnter)
                QTest::keyClick(area, Qt::Key_Return);
            else
                dlg.Edit(geofilter::IDC_SEARCH)->setFocus();
        }
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_AREA), town);
        const bool users = c.before == Before::Users;
        // The proposal for town.shp is town1.shp beside it, so the area's own name is not offered
        // as the result.
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), users ? mine : dir.filePath("town1.shp"));
        // The proposal stays the dialog's: a method's name replaces it.
        dlg.CheckBox(geofilter::IDC_WITHIN)->click();
        EXPECT_EQ(dlg.GetDlgItemText(geofilter::IDC_RESULT), users ? mine : dir.filePath("Withines.shp"));
    }
}

// One dialog goes through all refusals, which also shows that a refused OK leaves it usable.
// Comparing whole lists proves that one box appeared and no other followed.
TEST(CGeofilterDlg, RefusesBadInputsBeforeAnythingIsWritten)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    dir.mkpath("B");
    dir.mkpath("A");
    const std::string a = Make(dir, "a", {Box(0, 0, 1, 1) + ",1"});
    const std::string b = Make(dir, "b", {Box(0, 0, 2, 2) + ",1"});
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    Dialog dlg;
    // A file against a B folder: the worker says so, no closing message follows.
    EXPECT_EQ(PressOk(dlg, qa, dir.filePath("B"), dir.filePath("r.shp")), QStringList{"元1にはパス設定ください"});
    // An empty path counts as missing, like the name of a file that doesn't exist in the next
    // check.
    EXPECT_EQ(PressOk(dlg, "", qb, dir.filePath("r.shp")), QStringList{"元ファイルが設定されません!"});
    EXPECT_EQ(PressOk(dlg, qa, dir.filePath("none.shp"), dir.filePath("r.shp")), QStringList{"オーバーレイファイルが設定されません!"});
    EXPECT_EQ(PressOk(dlg, qa, qb, ""), QStringList{"保存先パス/ファイルが設定されません。"});
    // The area is a file, so a result without the shape extension is refused, and no folder of
    // that name may appear.
    EXPECT_EQ(PressOk(dlg, qa, qb, dir.filePath("out")), QStringList{"保存先ファイルにはShapeタイプを指定が必要。"});
    EXPECT_FALSE(fs::exists(dir.filePath("out").toStdString()));
    // A result that is A itself would be deleted with the old result.
    const QString copy = dir.filePath("a_copy.shp");
    QFile::copy(qa, copy);
    // The name differs from the area file only in the case of its extension and must still be
    // refused. The comparison with the copy then shows that the area file kept its bytes.
    const QStringList refused = PressOk(dlg, qa, qb, dir.filePath("a.SHP"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("結果ファイルに領域対象ファイル")));
    EXPECT_TRUE(ToolOutput("cmp", {qa, copy}).isEmpty());
    // A result folder inside the area folder: one box, and A/R must not have been created on the
    // way to it.
    EXPECT_EQ(PressOk(dlg, dir.filePath("A"), qb, dir.filePath("A/R")).size(), 1);
    EXPECT_FALSE(fs::exists(dir.filePath("A/R").toStdString()));
}

TEST(CGeofilterDlg, OkWritesTheSelectionAndAsksBeforeReplacingIt)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    dir.mkpath("in");
    const QDir in(dir.filePath("in"));
    // Against the square from 0 to 10, box 1 lies inside, box 2 shares only the edge at x = 10 and
    // box 3 sticks out past the corner. Within must pick id 1 alone.
    const std::string a = Make(in, "a", {Box(2, 2, 4, 4) + ",1", Box(10, 0, 12, 2) + ",2", Box(8, 8, 12, 12) + ",3"});
    const std::string b = Make(in, "b", {Box(0, 0, 10, 10) + ",1"});
    const QString result = dir.filePath("r.shp");
    Dialog dlg;
    // Touches starts ticked and the relations add up, so leaving it on could bring in box 2 as
    // well.
    dlg.CheckBox(geofilter::IDC_TOUCHES)->click(); // off
    dlg.CheckBox(geofilter::IDC_WITHIN)->click();
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), result), QStringList{"変換が成功しました"});
    std::set<int> expected;
    // The expected ids come from an SQL query over the same inputs, independent of the dialog.
    for (const auto& row : Query(in.path().toStdString(), "SELECT DISTINCT a.id AS id FROM a, b WHERE ST_Within(a.geometry, b.geometry)"))
        expected.insert(row.at("id").toInt());
    EXPECT_EQ(Ids(result.toStdString()), expected);
    // Pins the query's own answer, so that two empty sets can't pass as a match.
    EXPECT_EQ(expected, std::set<int>{1});

    // Cancel at the question leaves the old result as it was.
    const QString copy = dir.filePath("keep.shp");
    QFile::copy(result, copy);
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), result, {IDCANCEL}),
              QStringList{"既存ファイルがあります。削除しますか。"});
    EXPECT_TRUE(ToolOutput("cmp", {result, copy}).isEmpty());
    // The table must survive too, since a result consists of several files and the deletion covers
    // the set.
    EXPECT_TRUE(fs::exists(dir.filePath("r.dbf").toStdString()));

    // IDOK answers the question about the old file; the new run then ends with the success
    // message.
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), result, {IDOK}),
              (QStringList{"既存ファイルがあります。削除しますか。", "変換が成功しました"}));
    EXPECT_EQ(Ids(result.toStdString()), expected);
}

// Ten polygons with a table cut to seven leave 10 - 7 = 3 unreadable records. The job names them
// in a box of its own, and the dialog closes with the warning for outcome 2 instead of the success
// text.
TEST(CGeofilterDlg, ACutAreaFileEndsWithItsRecordsNamedNotWithSuccess)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string a = dir.filePath("a.shp").toStdString();
    shapefixture::MakePoints(a, 10, 0.0, {}, SHPT_POLYGON);
    shapefixture::CutTable(a, 7);
    const std::string b = Make(dir, "b", {Box(-1, -1, 11, 11) + ",1"});
    Dialog dlg;
    dlg.CheckBox(geofilter::IDC_INTERSECTS)->click();
    const QStringList texts = PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), dir.filePath("r.shp"));
    // Joined because the job's own boxes come before the closing one; the last text is checked
    // separately below.
    const QString all = texts.join('|');
    EXPECT_TRUE(all.contains(QString::fromStdString(a) + "」の読めないレコード 3 件")) << all.toStdString();
    EXPECT_FALSE(all.contains("変換が成功しました")) << all.toStdString();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), "変換を終えましたが、元ファイルの読めないレコードを書き出していません。");
    // The large box in b meets all seven readable records, so each of them must be in the result.
    EXPECT_EQ(Ids(dir.filePath("r.shp").toStdString()).size(), 7u);
}

// Folders are matched by relative path: A/east/roads meets B/east/roads and the result goes to
// R/east/roads.shp. R doesn't exist beforehand, and no question about old files appears.
TEST(CGeofilterDlg, FolderAreaCreatesTheResultFolderAndRunsTheBatch)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    dir.mkpath("A/east");
    dir.mkpath("B/east");
    // Box 1 lies inside B's square and box 2 far outside it, so only id 1 may come out.
    Make(QDir(dir.filePath("A/east")), "roads", {Box(1, 1, 2, 2) + ",1", Box(30, 30, 31, 31) + ",2"});
    Make(QDir(dir.filePath("B/east")), "roads", {Box(0, 0, 5, 5) + ",1"});
    Dialog dlg;
    // Touches stays ticked as well. Box 1 intersects without touching, so it is selected only if
    // one matching relation is enough.
    dlg.CheckBox(geofilter::IDC_INTERSECTS)->click();
    const QStringList texts = PressOk(dlg, dir.filePath("A"), dir.filePath("B"), dir.filePath("R"));
    // The job's own end text comes first, then the dialog's. The assertion stops the test before
    // the indexing below could run past the list.
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("処理がおわりました。")));
    EXPECT_EQ(texts[1], QStringLiteral("変換が成功しました"));
    EXPECT_EQ(Ids(dir.filePath("R/east/roads.shp").toStdString()), std::set<int>{1});
}

TEST(GeofilterProgram, StartsWithoutAGuardAndRunsTwice)
{
    // Declared before the processes, so the folder is removed after both are gone. A lock file put
    // in this private runtime folder can't be confused with one from another program.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // Lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first, second;
    for (QProcess* process : {&first, &second}) {
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools/Geofilter"), {});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    // Both stay up behind their dialogs, and neither took an instance name.
    EXPECT_FALSE(first.waitForFinished(1500)) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_TRUE(QDir(runtime.path()).entryList({"*.lock"}, QDir::Files).isEmpty());
    // The dialogs would wait for a user for good, so both are killed and then waited for.
    first.kill();
    second.kill();
    first.waitForFinished(10000);
    second.waitForFinished(10000);
}

} // namespace
