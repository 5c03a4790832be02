/*
 * Drives the real frame, view and dialogs with mouse, keys and commands, and checks both the grids
 * and the files written. Tables are made and dumped by the separate dbf tools, so the program's
 * reading and writing are not checked against themselves. Message boxes get scripted answers and
 * file dialogs a hook, so nothing waits for a user. A modal dialog is driven by a zero timer set
 * before the command that opens it: the timer fires inside the dialog's own loop and must end the
 * dialog so that the command returns.
 */
#include "apps/tablewright/tablewright_app.h"
#include "apps/tablewright/tablewright_frame.h"
#include "apps/tablewright/tablewright_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/single_instance.h"
#include "platform/formats/dbf_code_page.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"
#include "platform/testing/unwritable_path.h"
#include "tools/tablewright/tablewright_add_data_dlg.h"
#include "tools/tablewright/tablewright_field_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QRegularExpression>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using platform::testing::ScriptedMessageBoxes;
using tablewright::CMainFrame;

using platform::testing::ToolText;

// A file that cannot be opened gives an empty array, so a comparison with earlier, non-empty bytes
// fails.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// NAME C(10), NUM N(6,0), RATE N(10,2), four records. The tools write
// their arguments' UTF-8 bytes, so a table with Japanese text says UTF-8 in
// its .cpg.
QString MakeTable(const QTemporaryDir& dir, const QString& name = "t.dbf", bool japanese = false)
{
    const QString path = dir.filePath(name);
    ToolText("dbfcreate", {path, "-s", "NAME", "10", "-n", "NUM", "6", "0", "-n", "RATE", "10", "2"});
    ToolText("dbfadd", {path, "ab", "3", "1.5"});
    ToolText("dbfadd", {path, "cd", "10", "2"});
    // The blanks around x are there for the Trim case.
    ToolText("dbfadd", {path, "  x  ", "5", "0.25"});
    // The empty NUM is stored as a null, which the grid shows as an empty cell.
    ToolText("dbfadd", {path, japanese ? "東京都" : "tokyo", "", "7"});
    if (japanese) {
        // completeBaseName drops the last suffix, so t.dbf gets t.cpg beside it. The file closes
        // at the end of this block, before a test opens the table.
        QFile cpg(QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() + ".cpg");
        EXPECT_TRUE(cpg.open(QIODevice::WriteOnly));
        cpg.write("UTF-8");
    }
    return path;
}

// Grid rows and columns count the fixed headers and the model's do not: with one fixed row, grid
// row 2 is model row 1. The point is in viewport coordinates, so the cell must be in view.
QPoint CellCentre(CGridCtrl& grid, int row, int col)
{
    const QModelIndex index = grid.model()->index(row - grid.GetFixedRowCount(), col - grid.GetFixedColumnCount());
    return grid.visualRect(index).center();
}

void Click(CGridCtrl& grid, int row, int col)
{
    // Scrolls first, because a cell outside the viewport cannot be hit. The event goes to the
    // viewport, which is where an item view takes its mouse input.
    grid.scrollTo(grid.model()->index(row - grid.GetFixedRowCount(), col - grid.GetFixedColumnCount()));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row, col));
}

// A mouse selection dragged from one cell to another.
void Select(CGridCtrl& grid, int row1, int col1, int row2, int col2)
{
    // The press sets where the selection starts and the release where it ends; the same cell twice
    // selects just that one. Unlike Click this does not scroll, so both cells must be visible
    // already.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row1, col1));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row2, col2));
}

// Types `text` into the focus cell through the cell's own editor.
void TypeIntoFocusCell(CGridCtrl& grid, const QString& text)
{
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits through a queued call
    // processEvents may leave objects passed to deleteLater alive. This removes the closed editor,
    // so the next edit does not find the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown frame with short names for its two grids. Each test builds its own, so no table or
// selection carries over.
struct Frame {
    // The fixed screen size makes the default placement independent of the machine, and the resize
    // overrides any stored placement. The window must be shown for clicks to reach its cells.
    Frame() : frame(QSize(1200, 900))
    {
        frame.show();
        frame.resize(800, 600);
    }
    CMainFrame frame;
    CGridCtrl& Data() { return frame.View().DataGrid(); }
    CGridCtrl& Fields() { return frame.View().FieldGrid(); }
    // The texts of one column from row 1 on, as row 0 is the header.
    std::vector<std::string> Column(int col)
    {
        std::vector<std::string> texts;
        for (int r = 1; r < Data().GetRowCount(); ++r)
            texts.push_back(Data().GetItemText(r, col));
        return texts;
    }
};

TEST(TablewrightView, OpensATableIntoBothGrids)
{
    QTemporaryDir dir;
    // The upper-case suffix shows that the name's case does not matter.
    const QString path = MakeTable(dir, "X.DBF");
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    EXPECT_EQ(f.frame.windowTitle(), path);
    // Four records and the header row make 5; FID and three fields make 4 columns.
    EXPECT_EQ(f.Data().GetRowCount(), 5);
    EXPECT_EQ(f.Data().GetColumnCount(), 4);
    EXPECT_EQ(f.Data().GetItemText(0, 0), "FID");
    EXPECT_EQ(f.Data().GetItemText(0, 3), "RATE");
    // The value 1.5 is shown with the field's two decimals.
    EXPECT_EQ(f.Data().GetItemText(1, 3), "1.50");
    EXPECT_EQ(f.Data().GetItemText(4, 0), "4");
    EXPECT_EQ(f.Fields().GetItemText(0, 4), "小数桁");
    // Field row 3 is RATE. The type must be spelled exactly as the grid shows it.
    EXPECT_EQ(f.Fields().GetItemText(3, 2), "Numberic");
    EXPECT_FALSE(f.frame.View().IsModified());

    // A failed open keeps the table shown.
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(f.frame.OpenDbfFile(dir.filePath("missing.dbf")));
    EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8(tablewright::kOpenFailed) + "\n" + dir.filePath("missing.dbf")});
    EXPECT_EQ(f.Data().GetItemText(1, 3), "1.50");
}

TEST(TablewrightView, EditsPasteAndOpeningAnotherTableAskFirst)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    const QString other = MakeTable(dir, "other.dbf");
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    Click(f.Data(), 2, 1);
    TypeIntoFocusCell(f.Data(), "new");
    EXPECT_TRUE(f.frame.View().IsModified());
    EXPECT_EQ(f.Data().GetItemText(2, 1), "new");
    EXPECT_TRUE(f.frame.StatusText().startsWith(QString::fromUtf8("編集終了 行：2, 列：1")))
        << f.frame.StatusText().toStdString();

    // Cleared so that the paste alone must set it again.
    f.frame.View().SetModified(false);
    QApplication::clipboard()->setText("pasted");
    // The paste goes into the focus cell left by the click on row 2.
    EXPECT_TRUE(f.frame.Commands().Execute(ID_EDIT_PASTE));
    EXPECT_TRUE(f.frame.View().IsModified());

    {
        // The first OK answers the save question, the second serves a message from the save
        // itself. Hence only the first text and a lower bound on the count are checked.
        ScriptedMessageBoxes boxes {IDOK, IDOK};
        ASSERT_TRUE(f.frame.OpenDbfFile(other));
        ASSERT_GE(boxes.Texts().size(), 1);
        EXPECT_EQ(boxes.Texts().front(), tablewright::kSaveQuestion);
    }
    EXPECT_TRUE(ToolText("dbfdump", {path}).contains("pasted")) << "OK saved the edits before the other table came";
}

TEST(TablewrightView, SaveAsWritesTheGridsAndKeepsTheTitle)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    const QString copy = dir.filePath("copy.dbf");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(copy).open(QIODevice::WriteOnly); // replaced without a question
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    // The hook answers the save dialog with this path. The earlier hook is put back before the
    // checks, so a failure cannot leave this one, with its reference to a local, in place.
    auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return std::optional(copy); });
    ScriptedMessageBoxes boxes;
    f.frame.Commands().Execute(tablewright::ID_FILE_SAVE_AS);
    platform::SetFileDialogHook(previous);
    // Exactly one message, so no question about replacing the file was asked.
    EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kSavedAs});
    EXPECT_EQ(ToolText("dbfdump", {copy}), ToolText("dbfdump", {path}));
    // Saving a copy leaves the opened table's path in the title, while the copy goes to the top of
    // the recent files.
    EXPECT_EQ(f.frame.windowTitle(), path);
    EXPECT_EQ(f.frame.RecentFiles().File(0), copy);
}

TEST(TablewrightView, SaveAsIntoAFolderThatTakesNoFileNamesTheFileAndTheCause)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString copy = dir.filePath("ro/copy.dbf");
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    // Declared after dir, so it is destroyed first and the temporary folder is removed after it.
    const platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return std::optional(copy); });
    ScriptedMessageBoxes boxes;
    f.frame.Commands().Execute(tablewright::ID_FILE_SAVE_AS);
    platform::SetFileDialogHook(previous);
    ASSERT_EQ(boxes.Texts().size(), 1);
    // The cause depends on the system, so only the fixed part of the message is compared.
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(tablewright::kWriteFailed) + "\n" + copy + "\n原因:"))
        << boxes.Texts()[0].toStdString();
    // A failed save must not leave a partial file behind.
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(TablewrightView, OverwriteSaveReportsABlockedBackup)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    const QByteArray before = Bytes(path);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    f.Data().SetItemText(1, 1, "zz");
    // A folder with the backup's name stands in the way, so t.old cannot be made.
    ASSERT_TRUE(QDir(dir.path()).mkdir("t.old"));
    {
        ScriptedMessageBoxes boxes;
        f.frame.Commands().Execute(tablewright::ID_FILE_SAVE);
        // One message only: the save stops at the failed backup, and the bytes compared below show
        // that the table was not touched.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Calls()[0].text.startsWith(QString::fromUtf8(tablewright::kBackupFailed) + "\n" + path + "\n原因:"))
            << boxes.Calls()[0].text.toStdString();
        EXPECT_EQ(boxes.Calls()[0].caption, tablewright::kErrorCaption);
    }
    EXPECT_EQ(Bytes(path), before);
    // With the folder gone the same save succeeds, which shows that the failure left the edit in
    // the grid.
    ASSERT_TRUE(QDir(dir.path()).rmdir("t.old"));
    ScriptedMessageBoxes boxes;
    f.frame.Commands().Execute(tablewright::ID_FILE_SAVE);
    EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kSaved});
    // The backup holds the table as it was before the edit, byte for byte.
    EXPECT_EQ(Bytes(dir.filePath("t.old")), before);
    EXPECT_TRUE(ToolText("dbfdump", {path}).contains("zz"));
}

TEST(TablewrightView, ASaveThatFillsTheDiskSaysSoAndKeepsTheTable)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    const QByteArray before = Bytes(path);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    f.Data().SetRowCount(f.Data().GetRowCount() + 1); // one record more than fits
    ScriptedMessageBoxes boxes;
    // A record takes 1 + 10 + 6 + 10 = 27 bytes, the first being the deletion flag. The limit
    // leaves 2 bytes above the old size, so the added record cannot fit.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(static_cast<std::uint64_t>(before.size()) + 2,
                                                     [&] { f.frame.Commands().Execute(tablewright::ID_FILE_SAVE); }));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(tablewright::kWriteFailed) + "\n" + path + "\n原因:"))
        << boxes.Texts()[0].toStdString();
    // The write failed part way, yet the table on disk is still the old one.
    EXPECT_EQ(Bytes(path), before);
}

TEST(TablewrightView, SaveAsWritesBlankNullNumbersAndTheLanguageByteBackAsRead)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    QByteArray bytes = Bytes(path);
    // The header length is stored low byte first: 0x81 0x00 means 129. Without the casts a signed
    // char of 0x81 would turn negative.
    const int header = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
    // Turns the null's asterisks into blanks, the other form of a null number. The header is left
    // alone and the length stays the same, so all offsets still hold.
    bytes.replace(header, bytes.size() - header, bytes.mid(header).replace('*', ' '));
    // Byte 29 is the language id; 0x13 is 19, the id that LDID/19 sets in the Japanese field name
    // test.
    bytes[29] = 0x13;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString copy = dir.filePath("copy.dbf");
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) { return std::optional(copy); });
    ScriptedMessageBoxes boxes;
    f.frame.Commands().Execute(tablewright::ID_FILE_SAVE_AS);
    platform::SetFileDialogHook(previous);
    EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kSavedAs});
    const QByteArray saved = Bytes(copy);
    EXPECT_EQ(static_cast<unsigned char>(saved[29]), 0x13);
    EXPECT_EQ(ToolText("dbfdump", {copy}), ToolText("dbfdump", {path}));
    // NUM of the fourth record (after the deletion flag and NAME) as stored: blanks, not asterisks.
    const int recordLength = static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8);
    // With 27-byte records the field begins 3 * 27 + 11 = 92 bytes after the header and is 6 bytes
    // long.
    EXPECT_EQ(saved.mid(header + 3 * recordLength + 11, 6), QByteArray(6, ' '));
    EXPECT_FALSE(saved.mid(header).contains('*'));
}

TEST(TablewrightFieldDialog, InsertDeleteMoveRenameAndDecimalsKeepRowsAndColumnsTogether)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    tablewright::CFieldSetupDlg& dialog = f.frame.View().FieldDialog();
    // Runs once the dialog's loop has started, which happens in the ID_FIELD_EDIT command below.
    // The lambda uses locals by reference, which is sound because that command returns only after
    // the dialog ends.
    QTimer::singleShot(0, &dialog, [&] {
        CGridCtrl& grid = f.Fields();
        ScriptedMessageBoxes boxes {IDOK};
        dialog.OnInsertRow(); // nothing clicked yet
        EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kChooseRow});

        // Insert before field 1: a new first field, an empty first column.
        Click(grid, 1, 1);
        dialog.OnInsertRow();
        EXPECT_EQ(grid.GetItemText(1, 1), "New Item");
        // The rows below are renumbered: NAME, once field 1, is now 2.
        EXPECT_EQ(grid.GetItemText(2, 0), "2");
        EXPECT_EQ(grid.GetItemText(2, 1), "NAME");
        // The new data column has no header text until a name is typed for the field.
        EXPECT_EQ(f.Data().GetItemText(0, 1), "");
        EXPECT_EQ(f.Data().GetItemText(0, 2), "NAME");
        EXPECT_EQ(f.Data().GetItemText(1, 2), "ab");

        // Rename it: 12 bytes keep 10; a two-byte character is never split.
        static const struct {
            const char* name;
            const char* typed;
            // In CP932 the letter takes 1 byte and each kanji 2, so the second name has 11 bytes.
            // A cut at 10 would split the last kanji, so 9 bytes stay.
            const char* kept;
        } names[] = {{"single-byte", "ABCDEFGHIJKL", "ABCDEFGHIJ"}, {"two-byte at the cut", "a東京都庁舎", "a東京都庁"}};
        for (const auto& c : names) {
            Click(grid, 1, 1);
            TypeIntoFocusCell(grid, QString::fromUtf8(c.typed));
            EXPECT_EQ(grid.GetItemText(1, 1), c.kept) << c.name;
            EXPECT_EQ(f.Data().GetItemText(0, 1), c.kept) << c.name;
        }

        // An edit started by keyboard on another row than the one clicked.
        Click(grid, 1, 1);
        QTest::keyClick(&grid, Qt::Key_Down);
        TypeIntoFocusCell(grid, "NAME2");
        // The clicked row keeps its name. The new one goes to the row being edited, 2, and to the
        // header of data column 2.
        EXPECT_EQ(grid.GetItemText(1, 1), "a東京都庁");
        EXPECT_EQ(f.Data().GetItemText(0, 1), "a東京都庁");
        EXPECT_EQ(f.Data().GetItemText(0, 2), "NAME2");

        // Decimals of NUM (row 3) from 0 to 2, then back.
        Click(grid, 3, 4);
        // The inserted field moved NUM to field row 3 and data column 3. Column 4 of the field
        // grid holds the decimals.
        TypeIntoFocusCell(grid, "2");
        // The numbers are written again with two decimals, while the empty null stays empty and
        // does not become 0.00.
        EXPECT_EQ(f.Column(3), (std::vector<std::string> {"3.00", "10.00", "5.00", ""}));
        Click(grid, 3, 4);
        TypeIntoFocusCell(grid, "0");
        EXPECT_EQ(f.Column(3), (std::vector<std::string> {"3", "10", "5", ""}));

        // Moves: the first cannot go up, the last cannot go down.
        Click(grid, 1, 1);
        dialog.OnMoveRowUp();
        // The move up from row 1 changed nothing, so the one move down that follows puts the field
        // in row 2.
        EXPECT_EQ(grid.GetItemText(1, 1), "a東京都庁");
        dialog.OnMoveRowDown();
        EXPECT_EQ(grid.GetItemText(2, 1), "a東京都庁");
        EXPECT_EQ(grid.GetItemText(1, 1), "NAME2");
        EXPECT_EQ(f.Data().GetItemText(0, 1), "NAME2");
        // The values moved with their header: column 1 now holds the old NAME texts.
        EXPECT_EQ(f.Data().GetItemText(1, 1), "ab");
        // The selection follows the moved field, so repeated moves act on the same one.
        EXPECT_EQ(dialog.SelRow(), 2);
        // Row 4 is the last of the four fields and cannot move further down.
        EXPECT_FALSE(dialog.MoveRow(4, 1));

        // Delete NUM (row 3) after the question.
        Click(grid, 3, 1);
        // A new script, because the single answer of the first was used for the row message.
        ScriptedMessageBoxes deletion {IDOK};
        dialog.OnDeleteRow();
        EXPECT_EQ(deletion.Texts(), QStringList {tablewright::kDeleteQuestion});
        // Three fields and the header row are left, and RATE is renumbered from 4 to 3.
        EXPECT_EQ(grid.GetRowCount(), 4);
        EXPECT_EQ(grid.GetItemText(3, 1), "RATE");
        EXPECT_EQ(grid.GetItemText(3, 0), "3");
        EXPECT_EQ(f.Data().GetItemText(0, 3), "RATE");
        // Ends the modal loop; without it the command below would never return.
        dialog.EndDialog(IDCANCEL);
    });
    f.frame.Commands().Execute(tablewright::ID_FIELD_EDIT);
    EXPECT_TRUE(f.frame.View().IsModified());

    ScriptedMessageBoxes boxes;
    f.frame.Commands().Execute(tablewright::ID_FILE_SAVE);
    const QString info = ToolText("dbfinfo", {path});
    const int name2 = info.indexOf("NAME2");
    const int renamed = info.indexOf(QString::fromUtf8("a東京都庁"));
    // The tool's output is searched for the UTF-8 form of the renamed field. It must not be found,
    // as the name is stored in CP932, while the plain ASCII name is found either way.
    EXPECT_TRUE(name2 >= 0 && renamed < 0) << "names are CP932 on disk: " << info.toStdString();
    EXPECT_LT(name2, info.indexOf("RATE")) << info.toStdString();
    EXPECT_EQ(info.indexOf("NUM "), -1) << info.toStdString();
    const QString dump = ToolText("dbfdump", {path});
    // The pattern cannot cross a line end, so both values must belong to one record. The next
    // check makes sure that the deleted NUM value, 3, is gone from it.
    EXPECT_TRUE(dump.contains(QRegularExpression("\\bab\\b[^\\n]*1\\.50"))) << dump.toStdString();
    EXPECT_FALSE(dump.contains(QRegularExpression("\\bab\\b[^\\n]*\\b3\\b"))) << dump.toStdString();
}

TEST(TablewrightSeries, FillsTheColumnWhereTheSelectionBegan)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir, "t.dbf", true);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    tablewright::CTablewrightView& view = f.frame.View();
    {
        ScriptedMessageBoxes boxes;
        // Nothing has been selected yet, so there is no target column: the call gives a message
        // and returns false.
        EXPECT_FALSE(tablewright::ApplySeries(view, {}));
        EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kNoTargetColumn});
    }
    // Eight records: rows 3 to 6 can be selected.
    for (const char* extra : {"e", "f", "g", "h"})
        ToolText("dbfadd", {path, extra, "1", "1"});
    // Opened again to bring in the records that the tool added to the file.
    ASSERT_TRUE(f.frame.OpenDbfFile(path));

    using tablewright::SeriesKind;
    using tablewright::SeriesRequest;
    static const struct {
        const char* name;
        // Rows as the mouse drags them, from start to end. A start below the end is the upward
        // drag, which leaves every cell as it was.
        int startRow, endRow, col;
        const char* startText; // put into the first selected cell before
        // A sum is made for some values only. NUM in row 3 is 5, so the value 3 gives 8, but -3
        // and 0 are joined as text to 5-3 and 50. RATE goes through floating point and 1.50 plus 2
        // prints as 3.500000. Left and Right count characters, not bytes: Left 2 of 東京都 is 東京. A
        // count longer than the text returns the whole text.
        SeriesRequest request;
        // NUM starts as 3, 10, 5, empty, 1, 1, 1, 1. With 10 put into row 3 and step 5, rows 3 to
        // 6 become 10, 15, 20, 25 and the others stay. An empty first cell counts as 1, giving 1,
        // 6, 11, 16. For the whole column the start value still comes from the first selected
        // cell, here 100 in row 4, but the filling begins at row 1.
        std::vector<std::string> expected; // the target column, all rows
    } cases[] = {
        {"increment from 10", 3, 6, 2, "10", {false, SeriesKind::Increment, false, "5", "", "", "", ""},
         {"3", "10", "10", "15", "20", "25", "1", "1"}},
        {"increment from empty", 3, 6, 2, "", {false, SeriesKind::Increment, false, "5", "", "", "", ""},
         {"3", "10", "1", "6", "11", "16", "1", "1"}},
        {"whole column from the selection's start", 4, 4, 2, "100", {true, SeriesKind::Increment, false, "1", "", "", "", ""},
         {"100", "101", "102", "103", "104", "105", "106", "107"}},
        {"dragged upwards writes nothing", 6, 3, 2, "9", {false, SeriesKind::Fixed, false, "x", "", "", "", ""},
         {"3", "10", "5", "", "1", "9", "1", "1"}},
        {"integer plus value", 3, 3, 1, "x", {false, SeriesKind::ColumnPlusValue, false, "", "3", "NUM", "", ""},
         {"ab", "cd", "8", "東京都", "e", "f", "g", "h"}},
        {"integer plus negative joins", 3, 3, 1, "x", {false, SeriesKind::ColumnPlusValue, false, "", "-3", "NUM", "", ""},
         {"ab", "cd", "5-3", "東京都", "e", "f", "g", "h"}},
        {"integer plus 0 joins", 3, 3, 1, "x", {false, SeriesKind::ColumnPlusValue, false, "", "0", "NUM", "", ""},
         {"ab", "cd", "50", "東京都", "e", "f", "g", "h"}},
        {"double plus value", 1, 1, 1, "ab", {false, SeriesKind::ColumnPlusValue, false, "", "2", "RATE", "", ""},
         {"3.500000", "cd", "x", "東京都", "e", "f", "g", "h"}},
        {"two text columns", 1, 2, 1, "ab", {false, SeriesKind::ColumnPlusColumn, false, "", "", "NAME", "NAME", ""},
         {"abab", "cdcd", "x", "東京都", "e", "f", "g", "h"}},
        {"Left 2", 4, 4, 1, "東京都", {false, SeriesKind::Function, false, "", "2", "NAME", "", "Left"},
         {"ab", "cd", "x", "東京", "e", "f", "g", "h"}},
        {"Right 1", 4, 4, 1, "東京都", {false, SeriesKind::Function, false, "", "1", "NAME", "", "Right"},
         {"ab", "cd", "x", "都", "e", "f", "g", "h"}},
        {"Left 5 of a short text", 1, 1, 1, "ab", {false, SeriesKind::Function, false, "", "5", "NAME", "", "Left"},
         {"ab", "cd", "x", "東京都", "e", "f", "g", "h"}},
        {"Trim", 3, 3, 1, "  x  ", {false, SeriesKind::Function, false, "", "", "NAME", "", "Trim"},
         {"ab", "cd", "x", "東京都", "e", "f", "g", "h"}},
    };
    for (const auto& c : cases) {
        // An unmodified view opens the next table without the save question, for which this loop
        // has no scripted answer.
        view.SetModified(false);
        ASSERT_TRUE(f.frame.OpenDbfFile(path)) << c.name;
        f.Data().SetItemText(c.startRow, c.col, c.startText);
        Select(f.Data(), c.startRow, c.col, c.endRow, c.col);
        // The target is the column where the drag began, so a wrong start would make the
        // comparison below meaningless.
        ASSERT_EQ(view.SelStartCol(), c.col) << c.name;
        // Cleared after the cell was set up, so that the last check sees only what ApplySeries
        // did.
        view.SetModified(false);
        EXPECT_TRUE(tablewright::ApplySeries(view, c.request)) << c.name;
        EXPECT_EQ(f.Column(c.col), c.expected) << c.name;
        // Holds for the upward drag too: it writes nothing, but it returns true and marks the
        // table as modified.
        EXPECT_TRUE(view.IsModified()) << c.name;
    }

    // Joins of text columns, in both orders, and a name that names no field.
    view.SetModified(false);
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    f.Data().SetItemText(1, 3, "cd");
    // Field row 3 is RATE. Changing its type to text makes the series join it instead of adding
    // it.
    f.Fields().SetItemText(3, 2, "Character");
    Select(f.Data(), 1, 1, 1, 1);
    SeriesRequest join {false, SeriesKind::ColumnPlusColumn, false, "", "", "NAME", "RATE", ""};
    ASSERT_TRUE(tablewright::ApplySeries(view, join));
    EXPECT_EQ(f.Data().GetItemText(1, 1), "abcd");
    // NAME is both an operand and the target, so the first join overwrote it. It is put back
    // before the swapped join.
    f.Data().SetItemText(1, 1, "ab");
    join.swapOperands = true;
    ASSERT_TRUE(tablewright::ApplySeries(view, join));
    EXPECT_EQ(f.Data().GetItemText(1, 1), "cdab");
    ScriptedMessageBoxes boxes;
    // An unknown field name gives a message and false, and the target cell keeps its text.
    join.secondColumn = "NOPE";
    EXPECT_FALSE(tablewright::ApplySeries(view, join));
    EXPECT_EQ(boxes.Texts(), QStringList {tablewright::kFieldMismatch});
    EXPECT_EQ(f.Data().GetItemText(1, 1), "cdab");
}

TEST(TablewrightSeries, TheDialogCollectsItsControlsAndStaysOpen)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    Select(f.Data(), 1, 2, 4, 2);
    // Both runs below use this same dialog object, so the second can show what is left over from
    // the first.
    tablewright::CAddDataDlg& dialog = f.frame.View().AddDataDialog();
    bool stayedOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The state at the first start: whole column, step 1, and the column lists disabled.
        EXPECT_TRUE(dialog.IsDlgButtonChecked(tablewright::IDC_WHOLE_COLUMN));
        EXPECT_EQ(dialog.GetDlgItemText(tablewright::IDC_STEP), "1");
        EXPECT_FALSE(dialog.GetDlgItem(tablewright::IDC_FIRST_COLUMN)->isEnabled());
        dialog.SetDlgItemText(tablewright::IDC_STEP, "-1");
        // OK applies the series but does not close the dialog. Its visibility is noted here and
        // checked after the command returns.
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK)), Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(tablewright::IDC_KIND_FUNCTION)),
                          Qt::LeftButton);
        EXPECT_TRUE(dialog.GetDlgItem(tablewright::IDC_FUNCTION)->isEnabled());
        // For a function the value field is shown in place of the second column list.
        EXPECT_TRUE(dialog.GetDlgItem(tablewright::IDC_VALUE)->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.GetDlgItem(tablewright::IDC_SECOND_COLUMN)->isVisibleTo(&dialog));
        // Without a choice by the user the lists stand on the first and second field.
        EXPECT_EQ(dialog.Collect().firstColumn, "NAME");
        EXPECT_EQ(dialog.Collect().secondColumn, "NUM");
        dialog.EndDialog(IDCANCEL);
    });
    f.frame.Commands().Execute(tablewright::ID_SERIES_DATA);
    EXPECT_TRUE(stayedOpen);
    // NUM began with 3, and a step of -1 counts down through all four rows, over the empty one as
    // well.
    EXPECT_EQ(f.Column(2), (std::vector<std::string> {"3", "2", "1", "0"}));
    // The kind used last is not marked at the next start.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.IsDlgButtonChecked(tablewright::IDC_KIND_INCREMENT));
        EXPECT_FALSE(dialog.IsDlgButtonChecked(tablewright::IDC_KIND_FUNCTION));
        dialog.EndDialog(IDCANCEL);
    });
    // The second run works only because the timer above was set first.
    f.frame.Commands().Execute(tablewright::ID_SERIES_DATA);
}

// A CP932 table's Japanese field names show decoded in the dialog's column
// lists, and the one chosen there is found when the series is applied.
TEST(TablewrightSeries, TheDialogListsAndFindsJapaneseFieldNames)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("jp.dbf").toStdString();
    // The language id in the header marks the table as CP932, so no .cpg is needed.
    DBFHandle dbf = DBFCreateEx(path.c_str(), "LDID/19");
    ASSERT_NE(dbf, nullptr);
    // The library stores the bytes it is given, so names and texts are converted to CP932 here.
    DBFAddField(dbf, platform::Utf8ToCp932Lenient("名称").c_str(), FTString, 10, 0);
    DBFAddField(dbf, platform::Utf8ToCp932Lenient("人口").c_str(), FTInteger, 6, 0);
    for (int r = 0; r < 2; ++r) {
        DBFWriteStringAttribute(dbf, r, 0, platform::Utf8ToCp932Lenient(r ? "大阪" : "東京").c_str());
        // The two records get 5 and 7.
        DBFWriteIntegerAttribute(dbf, r, 1, 5 + 2 * r);
    }
    // Closing writes the table out, so it must come before the frame opens the file.
    DBFClose(dbf);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(QString::fromStdString(path)));
    // Data column 2 is 人口, which is thus both the target and the column chosen in the dialog.
    Select(f.Data(), 1, 2, 2, 2);
    tablewright::CAddDataDlg& dialog = f.frame.View().AddDataDialog();
    QStringList listed;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(tablewright::IDC_KIND_COLUMN_VALUE)),
                          Qt::LeftButton);
        auto* first = qobject_cast<QComboBox*>(dialog.GetDlgItem(tablewright::IDC_FIRST_COLUMN));
        ASSERT_TRUE(first);
        for (int i = 0; i < first->count(); ++i)
            listed << first->itemText(i);
        // Chosen by its decoded name, which the series must match to the CP932 field.
        first->setCurrentText(QString::fromUtf8("人口"));
        dialog.SetDlgItemText(tablewright::IDC_VALUE, "1");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK)), Qt::LeftButton);
        dialog.EndDialog(IDCANCEL);
    });
    f.frame.Commands().Execute(tablewright::ID_SERIES_DATA);
    EXPECT_EQ(listed, (QStringList {QString::fromUtf8("名称"), QString::fromUtf8("人口")}));
    // 5 + 1 and 7 + 1; finding the wrong field would give other values.
    EXPECT_EQ(f.Column(2), (std::vector<std::string> {"6", "8"}));
    EXPECT_EQ(f.Column(1), (std::vector<std::string> {"東京", "大阪"}));
}

TEST(TablewrightFrame, PlacementFromTheProfile)
{
    static const struct {
        const char* name;
        int winType, left, top, width, height;
        // The defaults are thirds of 1200 by 900. A WinType other than 0 ignores the stored
        // rectangle.
        QRect expected;
    } cases[] = {
        {"stored normal", 0, 10, 20, 500, 400, QRect(10, 20, 500, 400)},
        {"maximized opens at the defaults", 1, 10, 20, 500, 400, QRect(400, 300, 400, 300)},
        {"minimized: negative and small", 0, -32000, -32000, 50, 20, QRect(0, 0, 100, 100)},
        {"WinType 2", 2, 10, 20, 500, 400, QRect(400, 300, 400, 300)},
        {"WinType negative", -1, 10, 20, 500, 400, QRect(400, 300, 400, 300)},
    };
    // Selects the profile that the following reads and writes use, so it has to come first.
    platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Tablewright");
    for (const auto& c : cases) {
        platform::WriteProfileInt("Settings", "WinType", c.winType);
        platform::WriteProfileInt("Settings", "WinLeft", c.left);
        platform::WriteProfileInt("Settings", "WinTop", c.top);
        platform::WriteProfileInt("Settings", "WinWidth", c.width);
        platform::WriteProfileInt("Settings", "WinHeight", c.height);
        const tablewright::WindowPlacement placement = tablewright::ReadWindowPlacement(QSize(1200, 900));
        EXPECT_EQ(placement.rect, c.expected) << c.name;
        // A stored 1, 2 or -1 is not taken over; the frame starts tracking from 0.
        EXPECT_EQ(placement.winType, 0) << c.name;
    }
    // With the section gone every key is missing, as on a first start.
    platform::DeleteProfileSection("Settings");
    EXPECT_EQ(tablewright::ReadWindowPlacement(QSize(1200, 900)).rect, QRect(400, 300, 400, 300)) << "first start";
    EXPECT_TRUE(platform::ProfileFilePath().contains("ZQ Soft"));
}

TEST(TablewrightFrame, ClosingWithEditsAsksAndCancelKeepsTheFile)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir);
    const QByteArray before = Bytes(path);
    Frame f;
    ASSERT_TRUE(f.frame.OpenDbfFile(path));
    Click(f.Data(), 1, 1);
    TypeIntoFocusCell(f.Data(), "edited");
    // Cancel turns down the save, not the close.
    ScriptedMessageBoxes boxes {IDCANCEL};
    f.frame.close();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, tablewright::kSaveQuestion);
    EXPECT_EQ(boxes.Calls()[0].caption, tablewright::kSaveCaption);
    EXPECT_EQ(Bytes(path), before);
    // No backup exists either, so no save was begun.
    EXPECT_FALSE(QFile::exists(dir.filePath("t.old")));
}

TEST(TablewrightProgram, StartsWithItsCommandLineAndRefusesASecondCopy)
{
    QTemporaryDir dir;
    const QString path = MakeTable(dir, "X.DBF");
    const QString csv = dir.filePath("points.csv");
    QFile(csv).open(QIODevice::WriteOnly);
    {
        // The block ends this first program and releases its instance guard, so that the last part
        // can start another.
        tablewright::CTablewrightApp app;
        ASSERT_TRUE(app.InitInstance({"Tablewright", path}));
        EXPECT_EQ(app.MainFrame()->windowTitle(), path);
        EXPECT_EQ(app.MainFrame()->View().DataGrid().GetItemText(1, 3), "1.50");

        // The second start while the first runs.
        ScriptedMessageBoxes boxes;
        tablewright::CTablewrightApp second;
        EXPECT_FALSE(second.InitInstance({"Tablewright"}));
        EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8("既に起動しています")});
        // The refusal comes before the frame is built.
        EXPECT_EQ(second.MainFrame(), nullptr);

        // The message loop runs until the window closes.
        QTimer::singleShot(50, app.MainFrame(), [&] { app.MainFrame()->close(); });
        // If the window never closes, this ends the loop after 10 seconds with code 1, and the
        // test fails instead of hanging.
        QTimer::singleShot(10000, qApp, [] { QApplication::exit(1); });
        // Closing hides the window, and that ends the loop with 0, the code the test expects.
        QObject::connect(app.MainFrame()->windowHandle(), &QWindow::visibleChanged, qApp, [](bool visible) {
            if (!visible)
                QApplication::exit(0);
        });
        EXPECT_EQ(QApplication::exec(), 0);
    }
    tablewright::CTablewrightApp app;
    ASSERT_TRUE(app.InitInstance({"Tablewright", csv}));
    // The csv path is ignored, so the title stays the program name and the grid has no rows, not
    // even a header.
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Tablewright");
    EXPECT_EQ(app.MainFrame()->View().DataGrid().GetRowCount(), 0);
}

} // namespace
