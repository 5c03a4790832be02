/*
 * Drives the attribute query dialog through its own controls, on Shape files that ogr2ogr writes
 * into temporary folders. Dialog performs the initialisation that a modal start would do, while
 * scripted pickers and message boxes answer the windows that would otherwise wait for a user. The
 * cases follow one route: pick a source, check the fields and the proposed statement, run it, then
 * compare messages and files. ogr2ogr has to be installed, as MakeTown depends on it for its
 * input.
 */
#include "apps/attrsieve/attrsieve_dlg.h"

#include "apps/attrsieve/attrsieve_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/testing/test_hooks.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <QProgressDialog>
#include <QTimer>
#include <QtTest/QTest>
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>

namespace {

class Dialog : public attrsieve::CAttrsieveDlg {
public:
    // OnInitDialog is protected and is called here because the tests use the dialog without a
    // modal loop. Until it has run, the buttons have no handlers and there is no database.
    Dialog() { OnInitDialog(); }
    // Takes the same route as leaving the window, so the work copy and its folder are removed.
    void Exit() { OnCancel(); }
};

// Answers every file picker with the next path.
class ScriptedPickers {
public:
    // Installing the hook is the last initialisation, after the list of answers and the request
    // log it uses. The hook holds this, so the object has to stay in place until its destructor
    // puts the previous hook back.
    explicit ScriptedPickers(QStringList answers)
        : answers_(std::move(answers)),
          previous_(platform::SetFileDialogHook([this](const platform::FileDialogRequest& request) {
              requests_.push_back(request);
              // With the answers used up, a picker behaves as if the user had cancelled it.
              if (answers_.isEmpty())
                  return std::optional<QString>();
              return std::optional<QString>(answers_.takeFirst());
          }))
    {
    }
    ~ScriptedPickers() { platform::SetFileDialogHook(previous_); }
    const std::vector<platform::FileDialogRequest>& Requests() const { return requests_; }

private:
    QStringList answers_;
    std::vector<platform::FileDialogRequest> requests_;
    platform::FileDialogHook previous_;
};

// Writes three points as CSV and converts them to a Shape file, returning the path of the .shp.
// The repeated name gives grouping and text matches something to find.
QString MakeTown(const QTemporaryDir& dir)
{
    QFile csv(dir.filePath("town.csv"));
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("WKT,CODE,NAME\n");
    const char* const names[] = {"東京都", "大阪府", "東京都"};
    // Longitudes run 139, 140, 141 and codes 100, 160, 220. For i = 1 the row is "POINT (140
    // 35)",160,大阪府.
    for (int i = 0; i < 3; ++i)
        csv.write(QString("\"POINT (%1 35)\",%2,%3\n").arg(139 + i).arg(100 + 60 * i).arg(names[i]).toUtf8());
    csv.close();
    const QString shp = dir.filePath("town.shp");
    QProcess ogr;
    // AUTODETECT_TYPE makes CODE a number rather than text, so that a BETWEEN on it compares
    // values. KEEP_GEOM_COLUMNS=NO keeps the WKT column out of the table, leaving CODE and NAME.
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-oo", "KEEP_GEOM_COLUMNS=NO", "-oo",
                          "AUTODETECT_TYPE=YES", shp, csv.fileName()});
    EXPECT_TRUE(ogr.waitForFinished(60000)) << "ogr2ogr (gdal-bin) is needed";
    EXPECT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    // Leaves a source without an encoding side file, so the Japanese names have to be decoded
    // without that hint.
    QFile::remove(dir.filePath("town.cpg"));
    return shp;
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST(CAttrsieveDlg, PickingASourceShowsItsFieldsAndTheCountSumTemplate)
{
    QTemporaryDir dir;
    const QString town = MakeTown(dir);
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Shapeファイルの属性検索"));
    ScriptedPickers pickers({town});
    // The click runs the handler to its end before returning, as the hook answers the picker at
    // once; the checks below need no waiting.
    dlg.Button(attrsieve::IDC_BROWSE_SOURCE)->click();
    ASSERT_EQ(pickers.Requests().size(), 1u);
    EXPECT_TRUE(pickers.Requests()[0].open);

    EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_SOURCE), town);
    EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_RESULT), dir.filePath("townEx.shp"));
    // gsID is not in the source table, which has CODE and NAME only. It comes with the work copy
    // and is listed last.
    EXPECT_EQ(Items(dlg.ComboBox(attrsieve::IDC_FIELDS)), (QStringList {"CODE", "NAME", "gsID"}));
    EXPECT_EQ(dlg.ComboBox(attrsieve::IDC_FIELDS)->currentText(), "gsID");
    EXPECT_TRUE(dlg.RadioButton(static_cast<int>(attrsieve::SqlTemplate::CountSum))->isChecked());
    EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_SQL),
              "SELECT COUNT(\"gsID\") As Cnt, SUM(\"gsID\") As Sum FROM \"town\" ");

    // A typed statement gives way to the last template with the new field.
    dlg.SetDlgItemText(attrsieve::IDC_SQL, "SELECT 1 AS typed FROM \"town\"");
    // Index 1 is NAME. Changing the box from code emits the same signal as a user's choice, so
    // OnFieldSelected runs.
    dlg.ComboBox(attrsieve::IDC_FIELDS)->setCurrentIndex(1);
    EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_SQL),
              "SELECT COUNT(\"NAME\") As Cnt, SUM(\"NAME\") As Sum FROM \"town\" ");
    dlg.RadioButton(static_cast<int>(attrsieve::SqlTemplate::Between))->click();
    EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_SQL), "SELECT * FROM \"town\" WHERE \"NAME\" BETWEEN 100 AND 200 ");
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// Another source proposes its result only over an empty one or the one the
// dialog proposed; a result the user typed stays.
TEST(CAttrsieveDlg, AnotherSourceKeepsAResultTheUserTyped)
{
    // Both folders hold a town.shp, so the two proposals differ only in their folder and a stale
    // one cannot pass for the new one.
    QTemporaryDir first, second;
    const QString town = MakeTown(first);
    const QString other = MakeTown(second);
    const QString mine = first.filePath("mine.shp");
    const struct {
        const char* name;
        const char* before; // nullptr: as the dialog proposed it
        QString after;
    } cases[] = {
        {"proposed", nullptr, second.filePath("townEx.shp")},
        {"emptied", "", second.filePath("townEx.shp")},
        {"typed", "mine", mine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dlg;
        dlg.show();
        // Keyboard focus needs an active window, and the key presses below go to the focused
        // result field.
        QApplication::setActiveWindow(&dlg);
        dlg.PickSource(town.toStdString());
        ASSERT_EQ(dlg.GetDlgItemText(attrsieve::IDC_RESULT), first.filePath("townEx.shp"));
        // Real key presses change the field as a user would, rather than through the dialog's own
        // setter. The "emptied" row stops after the deletion; the "typed" row goes on to enter the
        // whole path of mine, its "mine" serving only as a non-empty mark.
        if (c.before) {
            QLineEdit* result = dlg.Edit(attrsieve::IDC_RESULT);
            result->setFocus();
            result->selectAll();
            QTest::keyClick(result, Qt::Key_Delete);
            if (*c.before)
                QTest::keyClicks(result, mine);
        }
        ScriptedPickers pickers({other});
        dlg.Button(attrsieve::IDC_BROWSE_SOURCE)->click();
        EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_SOURCE), other);
        EXPECT_EQ(dlg.GetDlgItemText(attrsieve::IDC_RESULT), c.after);
        dlg.Exit();
    }
}

// A source without its table is refused in one Japanese sentence that names
// it, before any database is opened (whose errors would come first).
TEST(CAttrsieveDlg, ASourceWithoutItsTableIsRefusedInOneMessage)
{
    QTemporaryDir dir;
    const QString town = MakeTown(dir);
    // The .shp stays in place, so the refusal can only come from the absent table.
    ASSERT_TRUE(QFile::remove(dir.filePath("town.dbf")));
    Dialog dlg;
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.PickSource(town.toStdString());
    // Stops here if the count is wrong, because front() below needs at least one message.
    ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join('|').toStdString();
    EXPECT_TRUE(boxes.Texts().front().contains(dir.filePath("town.dbf"))) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(boxes.Texts().front().contains("抽出できません")) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(Items(dlg.ComboBox(attrsieve::IDC_FIELDS)).isEmpty());
    // The refused source is not kept: 実行 says so in its own words, with no
    // database report and no second failure.
    EXPECT_TRUE(dlg.GetDlgItemText(attrsieve::IDC_SOURCE).isEmpty());
    // A fresh recorder separates the message of the run from the one the pick already produced.
    platform::testing::ScriptedMessageBoxes run;
    dlg.Button(IDOK)->click();
    EXPECT_EQ(run.Texts(), QStringList {"ファイルが選択されません、継続処理できません。"});
}

// The source path is only picked, never typed: its field is drawn as one
// that takes no typing, unlike the result's.
TEST(CAttrsieveDlg, TheSourceFieldLooksReadOnly)
{
    Dialog dlg;
    dlg.show();
    // Both fields are empty, so the centre pixel shows the background and not a piece of text.
    const auto middle = [](QWidget* edit) {
        const QImage shot = edit->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    EXPECT_TRUE(dlg.Edit(attrsieve::IDC_SOURCE)->isReadOnly());
    EXPECT_EQ(middle(dlg.Edit(attrsieve::IDC_SOURCE)), dlg.palette().color(QPalette::Window));
    EXPECT_EQ(middle(dlg.Edit(attrsieve::IDC_RESULT)), dlg.palette().color(QPalette::Base));
}

TEST(CAttrsieveDlg, RunsBothOutputsAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString town = MakeTown(dir);
    // Taken before the dialog exists, so a file it adds beside the source shows up in the
    // comparison at the end.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    std::string workFolder;
    {
        // The inner scope destroys the dialog before the folder is checked, so the result covers
        // both the explicit exit and the destructor's second clean-up.
        Dialog dlg;
        dlg.PickSource(town.toStdString());
        workFolder = dlg.WorkFolder();
        ASSERT_FALSE(workFolder.empty());
        EXPECT_TRUE(QDir(QString::fromStdString(workFolder)).exists());

        {
            platform::testing::ScriptedMessageBoxes boxes;
            dlg.SetDlgItemText(attrsieve::IDC_SQL, "SELECT 1 ");
            EXPECT_EQ(dlg.RunSqlExtract(), attrsieve::SqlExtractOutcome::Refused);
            EXPECT_EQ(boxes.Texts(), QStringList {"SQL文字列が正しくありません、継続処理できません。"});
        }
        {
            platform::testing::ScriptedMessageBoxes boxes;
            dlg.RadioButton(static_cast<int>(attrsieve::SqlTemplate::CountSum))->click();
            dlg.SetDlgItemText(attrsieve::IDC_RESULT, dir.filePath("sum.shp"));
            dlg.Button(IDOK)->click();
            // Three records whose gsID values add up to 3, which fits numbering from zero: 0 + 1 +
            // 2.
            EXPECT_EQ(boxes.Texts(), QStringList {"計算処理結果:\nCnt: 3\nSum: 3\n"});
            // A statement that yields figures writes a table: the result was named sum.shp and
            // sum.dbf is what appears.
            EXPECT_TRUE(QFile::exists(dir.filePath("sum.dbf")));
        }
        {
            platform::testing::ScriptedMessageBoxes boxes;
            // With CODE chosen first, the template builds "CODE" BETWEEN 100 AND 200. The bounds
            // are inclusive, so the record with exactly 100 is selected too.
            dlg.ComboBox(attrsieve::IDC_FIELDS)->setCurrentText("CODE");
            dlg.RadioButton(static_cast<int>(attrsieve::SqlTemplate::Between))->click();
            dlg.SetDlgItemText(attrsieve::IDC_RESULT, dir.filePath("townEx.shp"));
            EXPECT_EQ(dlg.RunSqlExtract(), attrsieve::SqlExtractOutcome::ShapeOutput);
            EXPECT_EQ(boxes.Texts(), QStringList {"抽出処理が終わり、ファイルへ書き込みました。"});
            // Opens the result with shapelib directly, so the count comes from the written file
            // and not from the dialog's own report.
            SHPHandle out = SHPOpen(dir.filePath("townEx.shp").toLocal8Bit().constData(), "rb");
            ASSERT_NE(out, nullptr);
            int count = 0;
            SHPGetInfo(out, &count, nullptr, nullptr, nullptr);
            SHPClose(out);
            EXPECT_EQ(count, 2) << "CODE 100 and 160, not 220";
        }
        dlg.Exit();
    }
    EXPECT_FALSE(QDir(QString::fromStdString(workFolder)).exists()) << "the private folder goes at exit";
    QStringList after = QDir(dir.path()).entryList(QDir::Files);
    // Takes out only the expected outputs, so a leftover index or work file makes the lists
    // differ. removeOne() ignores a missing name; this step finds surplus files, not absent ones.
    for (const char* made : {"sum.dbf", "sum.cpg", "townEx.shp", "townEx.shx", "townEx.dbf", "townEx.cpg"})
        after.removeOne(made);
    EXPECT_EQ(after, before) << "the source folder gets no index and no work file";
}

// An endless statement shows the progress dialog; its cancel button ends the
// run with the cancel message and no result, the dialog answering meanwhile.
TEST(CAttrsieveDlg, AnEndlessStatementIsCancelledFromItsProgressDialog)
{
    QTemporaryDir dir;
    const QString town = MakeTown(dir);
    Dialog dlg;
    dlg.PickSource(town.toStdString());
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // The recursion has no limit, so COUNT(*) never delivers its row and only a cancel can end the
    // statement.
    dlg.SetDlgItemText(attrsieve::IDC_SQL,
                       "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT COUNT(*) AS n FROM r");
    dlg.SetDlgItemText(attrsieve::IDC_RESULT, dir.filePath("never.shp"));
    bool sawProgress = false;
    QTimer cancel;
    cancel.setInterval(100);
    // The progress dialog is local to RunSqlExtract, so it has to be searched for among the
    // top-level windows. This timer can fire during that blocking call only because the progress
    // watch handles events; without that the test would hang.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress && progress->isVisible() && !sawProgress) {
                sawProgress = true;
                EXPECT_EQ(progress->labelText(), "SQL式を実行中...");
                // Cancelling a second later leaves the dialog on screen through many event pumps.
                // With the dialog as context object, the call is dropped if the dialog has already
                // been destroyed. sawProgress keeps it from being scheduled twice.
                QTimer::singleShot(1000, progress, &QProgressDialog::cancel);
            }
        }
    });
    cancel.start();
    platform::testing::ScriptedMessageBoxes boxes;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dlg.RunSqlExtract(), attrsieve::SqlExtractOutcome::Refused);
    // The expected time is about 1.6 s: 0.5 s until the dialog shows, up to 0.1 s until the timer
    // sees it and 1 s until the cancel. The bound leaves wide room for slow machines.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(boxes.Texts(), QStringList {"SQL式の実行を中止しました。結果は保存していません。"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    dlg.Exit();
}
