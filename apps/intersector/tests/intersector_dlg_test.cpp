/*
 * Drives the overlay dialog through its own widgets, with scripted message boxes and a file dialog
 * hook in place of a user, then checks field texts, box texts, files and geometry. Most cases
 * write small shapes into a temporary folder, fill the three path fields and press OK through
 * PressOk, which returns the texts of the boxes shown. Results that need outside proof are read
 * back with GDAL tools or set beside a result made by them. Boxes must be scripted before the
 * click that raises them, and a replaced file dialog hook is put back before its captured path
 * goes away.
 */
#include "apps/intersector/intersector_dlg.h"

#include "apps/intersector/intersector_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/single_instance.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/tests/encoding_fixtures.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/common/ui/tool_app.h"
#include "tools/geometry/tests/overlay_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using intersector::CConvert;
using namespace overlayfixture;

namespace {

// Runs the dialog's start-up step in the constructor, so a test gets controls in their opening
// state without running the dialog modally.
class Dialog : public CConvert {
public:
    Dialog() { OnInitDialog(); }
};

// Fills the three paths and clicks OK as a user would, then returns the box texts in the order
// they appeared. The click is synchronous: it comes back after OK's handling, job included, so
// callers can look at the result files straight away. The answers are for boxes that ask
// something, such as whether an old result may be deleted.
QStringList PressOk(Dialog& dlg, const QString& target, const QString& overlay, const QString& result,
                    std::initializer_list<int> answers = {})
{
    dlg.SetDlgItemText(intersector::IDC_TARGET, target);
    dlg.SetDlgItemText(intersector::IDC_OVERLAY, overlay);
    dlg.SetDlgItemText(intersector::IDC_RESULT, result);
    // Set up before the click, because the boxes open while click() is still running and nobody is
    // there to answer them.
    platform::testing::ScriptedMessageBoxes boxes(answers);
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

// Lists files and subfolders by their path relative to the folder. Directory iteration has no
// fixed order, so the names are sorted to make two listings comparable. Only names are recorded,
// so a changed file content does not show here; SameBytes covers that.
std::vector<std::string> Tree(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// cmp prints nothing for equal files, so empty output counts as equality.
bool SameBytes(const fs::path& a, const fs::path& b)
{
    return shapefixture::ToolOutput("cmp", {QString::fromStdString(a.string()), QString::fromStdString(b.string())}).isEmpty();
}

using platform::testing::TypeInto;

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Builds one quoted CSV cell, since the WKT itself contains commas; callers append the other
// columns after it. The ring runs up the left side first, which is clockwise, the order Shape
// files use for outer rings, and repeats its first point to close. Box(0, 0, 1, 1) gives POLYGON
// ((0 0,0 1,1 1,1 0,0 0)).
QString Box(double x0, double y0, double x1, double y1)
{
    return QString("\"POLYGON ((%1 %2,%1 %4,%3 %4,%3 %2,%1 %2))\"").arg(x0).arg(y0).arg(x1).arg(y1);
}

// Method 3, intersect, is already checked at the start, yet the field controls stay disabled until
// a radio button is clicked. Clicking the one that is already checked is enough to enable them.
TEST(CConvert, StartsOnIntersectWithTheFieldOptionsDisabled)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shapeファイルのオーバーレイ計算"));
    EXPECT_EQ(dlg.OverlayMethod(), 3);
    EXPECT_TRUE(dlg.RadioButton(intersector::IDC_METHOD_INTERSECT)->isChecked());
    EXPECT_FALSE(dlg.ComboBox(intersector::IDC_FIELDS)->isEnabled());
    EXPECT_FALSE(dlg.CheckBox(intersector::IDC_USE_FIELD)->isEnabled());
    dlg.RadioButton(intersector::IDC_METHOD_INTERSECT)->click();
    EXPECT_TRUE(dlg.ComboBox(intersector::IDC_FIELDS)->isEnabled());
    EXPECT_TRUE(dlg.CheckBox(intersector::IDC_USE_FIELD)->isEnabled());
}

// Browsing to a .shp in either letter case proposes the same folder and base name with 1 added, so
// roads.SHP gives roads1.shp. A .dbf loses its ending and gets neither the digit nor .shp. A
// method click afterwards replaces the whole file name but keeps the folder. The picked files do
// not exist, so the proposal rests on the path alone.
TEST(CConvert, ProposesResultNames)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/";
    const struct {
        const char* chosen;
        int radio; // 0: none clicked
        const char* proposal;
        bool fieldsEnabled;
    } cases[] = {
        {"roads.shp", 0, "roads1.shp", false},
        {"roads.SHP", 0, "roads1.shp", false},
        {"roads.dbf", 0, "roads", false},
        {"roads.shp", intersector::IDC_METHOD_ERASE, "Erase.shp", false},
        {"roads.shp", intersector::IDC_METHOD_DISSOLVE, "Dissolve.shp", true},
        {"roads.shp", intersector::IDC_METHOD_SIMPLIFY, "Simplify.shp", false},
    };
    // A new dialog for each row keeps an earlier method click or proposal from leaking into the
    // next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposal);
        Dialog dlg;
        const QString chosen = folder + c.chosen;
        // The hook captures chosen by reference, so the previous hook has to be restored before
        // this iteration ends.
        const auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return chosen; });
        dlg.Button(intersector::IDC_BROWSE_TARGET)->click();
        platform::SetFileDialogHook(previous);
        EXPECT_EQ(dlg.GetDlgItemText(intersector::IDC_TARGET), chosen);
        if (c.radio)
            dlg.RadioButton(c.radio)->click();
        EXPECT_EQ(dlg.GetDlgItemText(intersector::IDC_RESULT), folder + c.proposal);
        EXPECT_EQ(dlg.ComboBox(intersector::IDC_FIELDS)->isEnabled(), c.fieldsEnabled);
    }
}

// A target typed and left (or Entered) proposes the result and offers its
// fields as a picked one does; neither replaces a result the user set.
TEST(CConvert, ATypedTargetCountsAsAPickedOneAndKeepsTheUsersResult)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString roads = QString::fromStdString(MakeShape(dir, "roads", "WKT,NAME,CODE", {Box(0, 0, 1, 1) + ",a,1"}));
    const QString other = QString::fromStdString(MakeShape(dir, "other", "WKT,ID", {Box(0, 0, 1, 1) + ",1"}));
    const QString mine = dir.filePath("mine.shp");
    // Arrives is the way the target gets into its field; Before is what the result field holds at
    // that moment.
    enum class Arrives { Picked, TypedEnter, TypedLeft };
    enum class Before { Empty, Proposed, Users };
    const struct {
        const char* name;
        Arrives arrives;
        Before before;
    } cases[] = {
        {"picked over an empty result", Arrives::Picked, Before::Empty},
        {"picked over the user's result", Arrives::Picked, Before::Users},
        {"typed, Enter, over an empty result", Arrives::TypedEnter, Before::Empty},
        {"typed, Enter, over a proposed result", Arrives::TypedEnter, Before::Proposed},
        {"typed, left, over a proposed result", Arrives::TypedLeft, Before::Proposed},
        {"typed, left, over the user's result", Arrives::TypedLeft, Before::Users},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dlg;
        // Focus moves only inside an active window, and the row where the user leaves the field
        // depends on a real focus change.
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        // The proposal has to come from a real pick of another target, so that the dialog itself
        // wrote other1.shp. Text put in by the test would not show that the dialog can tell its
        // own proposal from a user's entry.
        if (c.before == Before::Proposed) {
            const auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return other; });
            dlg.Button(intersector::IDC_BROWSE_TARGET)->click();
            platform::SetFileDialogHook(previous);
            ASSERT_EQ(dlg.GetDlgItemText(intersector::IDC_RESULT), dir.filePath("other1.shp"));
        } else if (c.before == Before::Users) {
            // Typed, not set through SetDlgItemText, so that it counts as the user's own result.
            TypeInto(dlg.Edit(intersector::IDC_RESULT), mine);
        }
        // Collects boxes from here on; the check below expects none, so neither picking nor typing
        // a target may raise a message.
        platform::testing::ScriptedMessageBoxes boxes;
        QLineEdit* target = dlg.Edit(intersector::IDC_TARGET);
        if (c.arrives == Arrives::Picked) {
            const auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return roads; });
            dlg.Button(intersector::IDC_BROWSE_TARGET)->click();
            platform::SetFileDialogHook(previous);
        } else {
            TypeInto(target, roads);
            // Return is sent to the field itself, while the other typed case moves focus to the
            // overlay field. Both must have the same effect as picking the file.
            if (c.arrives == Arrives::TypedEnter)
                QTest::keyClick(target, Qt::Key_Return);
            else
                dlg.Edit(intersector::IDC_OVERLAY)->setFocus();
        }
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
        EXPECT_EQ(dlg.GetDlgItemText(intersector::IDC_TARGET), roads);
        const bool users = c.before == Before::Users;
        EXPECT_EQ(dlg.GetDlgItemText(intersector::IDC_RESULT), users ? mine : dir.filePath("roads1.shp"));
        // The WKT column becomes the geometry, so only NAME and CODE are fields. The other target
        // has just ID, which shows that the list was filled again for the new target.
        EXPECT_EQ(Items(dlg.ComboBox(intersector::IDC_FIELDS)), (QStringList{"NAME", "CODE"}));
        EXPECT_EQ(dlg.FieldName(), "NAME");
        // A method's name replaces only a result the dialog proposed.
        dlg.RadioButton(intersector::IDC_METHOD_ERASE)->click();
        EXPECT_EQ(dlg.GetDlgItemText(intersector::IDC_RESULT), users ? mine : dir.filePath("Erase.shp"));
    }
}

// Dissolve takes its fields from the target, intersect from the overlay. With no target, checking
// the option under dissolve raises a message, while an empty overlay under intersect leaves the
// list empty without one.
TEST(CConvert, FieldOptionFillsTheListFromTheRightFile)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string shp = MakeShape(dir, "t", "WKT,NAME,CODE", {Box(0, 0, 1, 1) + ",a,1"});
    Dialog dlg;
    dlg.RadioButton(intersector::IDC_METHOD_DISSOLVE)->click();
    {
        // Scoped to this block, so that the texts gathered here stay apart from those of the
        // second collector below.
        platform::testing::ScriptedMessageBoxes boxes;
        dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"元ファイルが設定されません!"});
        // Unchecks the option again, so that the next click checks it and reads the fields anew.
        dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
    }
    // A folder target offers the fields of its first Shape file.
    dlg.SetDlgItemText(intersector::IDC_TARGET, tmp.path());
    dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
    EXPECT_EQ(dlg.ComboBox(intersector::IDC_FIELDS)->count(), 2);
    EXPECT_EQ(dlg.FieldName(), "NAME");
    // Unchecked before the method changes, so that the click under intersect is again one that
    // turns the option on.
    dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
    dlg.RadioButton(intersector::IDC_METHOD_INTERSECT)->click();
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "intersect with an empty overlay does nothing";
    // The two names read for dissolve must be gone, or the user could choose a field that does not
    // belong to the overlay.
    EXPECT_EQ(dlg.ComboBox(intersector::IDC_FIELDS)->count(), 0);
}

// Checks of OK that stop before anything runs or is deleted.
TEST(CConvert, OkRefusesBadInputsAndKeepsEveryFile)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    fs::create_directories(fs::path(tmp.path().toStdString()) / "in");
    const std::string target = MakeShape(QDir(tmp.filePath("in")), "roads", "WKT,NAME", {Box(0, 0, 2, 2) + ",a"});
    const std::string overlay = MakeShape(dir, "mask", "WKT,NAME", {Box(1, 1, 3, 3) + ",m"});
    const std::string old = MakeShape(dir, "old", "WKT,NAME", {Box(1, 1, 3, 3) + ",m"});
    const fs::path root = tmp.path().toStdString();
    // The copy has two uses: it keeps the original bytes for the comparison at the end, and it is
    // the target folder of the last row, where the result lies inside the overlay folder.
    fs::create_directories(root / "copy");
    for (const auto& entry : fs::directory_iterator(root / "in"))
        fs::copy_file(entry.path(), root / "copy" / entry.path().filename());
    fs::create_hard_link(root / "mask.shp", root / "linked.shp"); // the overlay under another name
    // Taken after the last fixture is written, so that any later difference comes from pressing
    // OK.
    const auto before = Tree(root);

    const QString t = QString::fromStdString(target);
    const QString v = QString::fromStdString(overlay);
    // Each row is stopped by one check. Adding x to a path names a file that does not exist, which
    // is reported like an empty field. roads.SHP differs from the target only in letter case and
    // linked.shp is the overlay under a second name, so comparing the path text alone would miss
    // both. For folders, in/./ is the target itself, and in/sub/deeper lies inside the overlay
    // folder although it does not exist yet.
    const struct {
        int radio;
        QString target, overlay, result;
        std::initializer_list<int> answers;
        QString text;
    } cases[] = {
        {intersector::IDC_METHOD_ERASE, t, "", tmp.filePath("r.shp"), {}, "オーバーレイファイルが設定されません!"},
        {intersector::IDC_METHOD_ERASE, "", v, tmp.filePath("r.shp"), {}, "元ファイルが設定されません!"},
        {intersector::IDC_METHOD_ERASE, t + "x", v, tmp.filePath("r.shp"), {}, "元ファイルが設定されません!"},
        {intersector::IDC_METHOD_ERASE, t, v + "x", tmp.filePath("r.shp"), {}, "オーバーレイファイルが設定されません!"},
        {intersector::IDC_METHOD_ERASE, t, v, "", {}, "オーバーレイ先ファイルがありせん！"},
        {intersector::IDC_METHOD_ERASE, t, v, tmp.filePath("result.txt"), {}, "保存先ファイルにはShapeタイプを指定が必要！"},
        {intersector::IDC_METHOD_ERASE, t, v, QString::fromStdString(old), {IDCANCEL}, "既存ファイルがあります。削除しますか。"},
        {intersector::IDC_METHOD_ERASE, t, v, tmp.filePath("in/roads.SHP"), {},
         "結果ファイルに対象ファイルまたはオーバーレイファイルが指定されています。別のファイルを指定してください。"},
        {intersector::IDC_METHOD_ERASE, t, v, tmp.filePath("mask.shp"), {},
         "結果ファイルに対象ファイルまたはオーバーレイファイルが指定されています。別のファイルを指定してください。"},
        {intersector::IDC_METHOD_ERASE, t, v, tmp.filePath("linked.shp"), {},
         "結果ファイルに対象ファイルまたはオーバーレイファイルが指定されています。別のファイルを指定してください。"},
        {intersector::IDC_METHOD_SIMPLIFY, tmp.filePath("in"), "", tmp.filePath("in/out"), {},
         "結果フォルダーが対象フォルダーまたはオーバーレイフォルダーと同じか、その中にあります。別のフォルダーを指定してください。"},
        {intersector::IDC_METHOD_SIMPLIFY, tmp.filePath("in"), "", tmp.filePath("in/./"), {},
         "結果フォルダーが対象フォルダーまたはオーバーレイフォルダーと同じか、その中にあります。別のフォルダーを指定してください。"},
        {intersector::IDC_METHOD_ERASE, tmp.filePath("copy"), tmp.filePath("in"), tmp.filePath("in/sub/deeper"), {},
         "結果フォルダーが対象フォルダーまたはオーバーレイフォルダーと同じか、その中にあります。別のフォルダーを指定してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.result.toStdString());
        Dialog dlg;
        dlg.RadioButton(c.radio)->click();
        // Exactly one text is expected: the first failed check, or Cancel on the delete question,
        // ends OK with no further box.
        EXPECT_EQ(PressOk(dlg, c.target, c.overlay, c.result, c.answers), QStringList{c.text});
        // An unchanged tree also shows that a refused result folder, such as in/out, was not
        // created on the way.
        EXPECT_EQ(Tree(root), before);
    }
    // Tree sees names only, so the three parts of the target are compared byte by byte with the
    // copy made before the runs.
    for (const char* ext : {"shp", "shx", "dbf"})
        EXPECT_TRUE(SameBytes(root / "in" / (std::string("roads.") + ext), root / "copy" / (std::string("roads.") + ext)));
}

// Both levels of out/new are missing and must be created. The source folder is empty, yet the run
// still ends normally, with a summary box first and the closing message second.
TEST(CConvert, FolderTargetCreatesTheResultFolder)
{
    QTemporaryDir tmp;
    fs::create_directories(fs::path(tmp.path().toStdString()) / "in");
    Dialog dlg;
    dlg.RadioButton(intersector::IDC_METHOD_SIMPLIFY)->click();
    const QStringList texts = PressOk(dlg, tmp.filePath("in"), "", tmp.filePath("out/new"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("処理がおわりました。")) << texts[0].toStdString();
    EXPECT_EQ(texts[1], "変換が終わりました");
    EXPECT_TRUE(fs::is_directory(tmp.filePath("out/new").toStdString()));
    EXPECT_EQ(dlg.LastJob().targetIsFolder, 1);
}

// Covers three endings in one dialog: a first run, a run over its own old result, and a method
// that does not suit the shape types. The overlay box from 1 to 6 meets the squares 0 to 2 and 5
// to 7 in one unit square each, so the common area is 2.
TEST(CConvert, OkRunsTheOverlayAndNamesHowItEnded)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string a = MakeShape(dir, "a", "WKT,NAME", {Box(0, 0, 2, 2) + ",a1", Box(5, 5, 7, 7) + ",a2"});
    const std::string b = MakeShape(dir, "b", "WKT,CODE", {Box(1, 1, 6, 6) + ",3"});
    const std::string points = MakeShape(dir, "p", "WKT,NAME", {"\"POINT (1 1)\",x"});
    const QString gdal = dir.filePath("gdal.shp");
    // GDAL's own intersection of the same two files serves as an independent reference for area
    // and record count.
    ToolOutput("ogr_layer_algebra.py", {"Intersection", "-input_ds", QString::fromStdString(a), "-method_ds",
                                     QString::fromStdString(b), "-output_ds", gdal, "-q"});
    Dialog dlg;
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), dir.filePath("r.shp")),
              QStringList{"変換が終わりました"});
    const AreaAndCount ours = Measure(dir.filePath("r.shp").toStdString());
    const AreaAndCount theirs = Measure(gdal.toStdString());
    // The tolerance is relative: for an area of 2 it allows a difference of 2e-9, enough for
    // rounding but not for a lost sliver of visible size.
    EXPECT_NEAR(ours.area, theirs.area, 1e-9 * theirs.area);
    EXPECT_EQ(ours.count, theirs.count);

    // A second run over the old result asks first; then it runs again.
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), dir.filePath("r.shp"), {IDOK}),
              (QStringList{"既存ファイルがあります。削除しますか。", "変換が終わりました"}));
    // The count must match again; records added to the old file instead of replacing it would
    // raise it.
    EXPECT_EQ(Measure(dir.filePath("r.shp").toStdString()).count, theirs.count);

    // Points cannot be merged with polygons here, so the run has to fail with its own text and
    // leave no m.shp behind.
    dlg.RadioButton(intersector::IDC_METHOD_MERGE)->click();
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(points), QString::fromStdString(b), dir.filePath("m.shp")),
              QStringList{"変換できませんでした。対象とオーバーレイのShapeタイプがこの計算方法に合いません。"});
    EXPECT_FALSE(fs::exists(dir.filePath("m.shp").toStdString()));
}

// Ten polygon records are written and the file is cut so that six stay readable. The closing text
// must then name the file and the four records that could not be read, and the six good ones must
// still reach the result.
TEST(CConvert, ACutTargetEndsWithItsRecordsNamedNotWithSuccess)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string a = dir.filePath("a.shp").toStdString();
    shapefixture::MakePoints(a, 10, 0.0, {}, SHPT_POLYGON);
    shapefixture::CutShapes(a, 6);
    const std::string b = MakeShape(dir, "b", "WKT,CODE", {Box(-1, -1, 11, 11) + ",3"});
    Dialog dlg;
    const QStringList texts = PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), dir.filePath("r.shp"));
    // Stops here if no box came up, because last() on an empty list is not allowed.
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith("変換を終えましたが")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.last().contains(QString::fromStdString(a) + "」の読めないレコード 4 件")) << texts.last().toStdString();
    EXPECT_FALSE(texts.join('|').contains("変換が終わりました")) << texts.join('|').toStdString();
    EXPECT_EQ(Measure(dir.filePath("r.shp").toStdString()).count, 6);
}

// Cancels from inside the running job and checks that a partly written result remains readable.
// The grid has 150 x 150 = 22500 unit cells, and each overlay square starts 0.25 in from its
// cell's corner with side 0.5, so every cell needs a real cut.
TEST(CConvert, CancelInALongEraseKeepsWhatWasWritten)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    std::vector<std::vector<Ring>> cells, holes;
    for (int i = 0; i < 150; ++i) {
        for (int j = 0; j < 150; ++j) {
            cells.push_back({Square(i, j, 1)});
            holes.push_back({Square(i + 0.25, j + 0.25, 0.5)});
        }
    }
    const std::string a = WritePolygons(dir, "grid", cells, {});
    const std::string b = WritePolygons(dir, "holes", holes, {});
    Dialog dlg;
    dlg.RadioButton(intersector::IDC_METHOD_ERASE)->click();
    QTimer timer;
    int presses = 0;
    // PressOk does not return until the job ends, so the button is pressed from a timer that fires
    // in the progress window's event loop. That window is created inside OK, which is why it is
    // searched for among the top level widgets at each tick.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = dynamic_cast<toolcommon::ProgressDlg*>(widget);
            // Waiting for the bar to leave 0 puts the press after some work has been done;
            // cancelling earlier could leave nothing written to check.
            if (progress && progress->isVisible() && progress->Progress(1002)->value() > 0 && presses < 2) {
                ++presses; // a second press changes nothing more
                progress->Button(IDCANCEL)->click();
            }
        }
    });
    timer.start(5);
    EXPECT_EQ(PressOk(dlg, QString::fromStdString(a), QString::fromStdString(b), dir.filePath("e.shp")),
              QStringList{"ユーザーキャンセルしました"});
    // Without a press the run would have finished by itself and the count below would say nothing
    // about cancelling.
    EXPECT_GE(presses, 1);
    // The record count is read with ogrinfo, so the cancelled file must also open in another
    // program, with a header that fits its contents.
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", dir.filePath("e.shp")}));
    const QRegularExpression count("Feature Count: (\\d+)");
    const auto match = count.match(info);
    ASSERT_TRUE(match.hasMatch()) << info.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    // Fewer than 22500 records shows that the job really stopped early; more than 0 shows that its
    // work was kept.
    EXPECT_LT(match.captured(1).toInt(), 150 * 150);
}

// One instance is held while an application of the same program name starts. InitInstance must
// then return FALSE and show its message before the factory is called, so no dialog is ever built.
// XDG_RUNTIME_DIR points to a temporary folder meanwhile.
TEST(IntersectorStart, SecondStartShowsTheMessage)
{
    QTemporaryDir runtime;
    // The XDG rules ask for a runtime folder that only its owner can access.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        // Held until the inner block ends, so it is released while the variable still points to
        // the temporary folder.
        platform::SingleInstance first(QStringLiteral("Intersector_Instance"));
        ASSERT_TRUE(first.TryAcquire());
        platform::testing::ScriptedMessageBoxes boxes;
        int dialogs = 0;
        // The factory only counts its calls; its null dialog is of no concern, because the count
        // has to stay 0.
        toolcommon::CToolApp app("Intersector", [&dialogs] {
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

// Runs the path from field list to result for a Japanese field name and value stored as CP932 and
// as UTF-8. The name must read correctly in the list, be found again by the job and come out
// unchanged in the result.
TEST(CConvert, DissolveByAJapaneseFieldChosenFromTheListRunsToItsEnd)
{
    for (const auto encoding : {encodingfixture::Encoding::Cp932, encodingfixture::Encoding::Utf8}) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        // Two squares share the same name and code, so dissolving by name has to join them into
        // one record.
        const std::string shp = encodingfixture::WriteSquares(dir, "t", encoding, {{"名称"}, {"CODE", FTInteger, 5}},
                                                              {{"秋田県", "5"}, {"秋田県", "5"}}, 1.0, 1.0);
        Dialog dlg;
        dlg.RadioButton(intersector::IDC_METHOD_DISSOLVE)->click();
        dlg.SetDlgItemText(intersector::IDC_TARGET, QString::fromStdString(shp));
        dlg.CheckBox(intersector::IDC_USE_FIELD)->click();
        QComboBox* fields = dlg.ComboBox(intersector::IDC_FIELDS);
        ASSERT_EQ(fields->count(), 2);
        EXPECT_EQ(fields->itemText(0), QString::fromUtf8("名称"));
        fields->setCurrentIndex(0);
        EXPECT_EQ(PressOk(dlg, QString::fromStdString(shp), {}, dir.filePath("d.shp")),
                  QStringList{"変換が終わりました"});
        const auto rows = encodingfixture::OgrRows(dir.filePath("d.shp").toStdString());
        // Stops the test if the squares were not joined into one row, since the next line reads
        // rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("名称"), "秋田県");
    }
}
