/*
 * Drives the point classification dialog as a user would, against a small dBASE table and, where
 * needed, a folder of generated icons, and checks the list it shows and the members it hands back.
 * A test first sets the dialog's public members, which are its input, then passes a lambda to
 * RunDialog, which opens the dialog modally and runs the lambda inside its event loop. Checks in
 * the lambda see the open dialog; checks after RunDialog see what closing left in the members.
 * Tables and icons live in a QTemporaryDir that must outlive the run, and making icons needs
 * ImageMagick.
 */
#include "viewer/style/classify/point_classify_dlg.h"

#include "platform/testing/test_hooks.h"
#include "viewer/style/classify/point_classify_template.h"
#include "viewer/style/symbols/picker_icon_style.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <functional>

namespace {

// n icon files of 16 x 16 made by ImageMagick, named i00.ico, i01.ico, ...
void MakeIcons(const QString& folder, int n)
{
    for (int i = 0; i < n; ++i) {
        // The two-digit padding makes name order equal number order, so i02 sorts before i10.
        const QString path = QStringLiteral("%1/i%2.ico").arg(folder).arg(i, 2, 10, QChar('0'));
        // Each icon gets its own shade of red, 20 apart; the shade stays within 255 up to i = 12,
        // which gives 240.
        const int code = QProcess::execute("convert", {"-size", "16x16", QStringLiteral("xc:rgb(%1,0,0)").arg(i * 20), path});
        // ASSERT returns from MakeIcons alone; the calling test is marked as failed but goes on.
        ASSERT_EQ(code, 0) << "ImageMagick's convert is needed";
    }
}

// A table "t.dbf" with a text field "s" and an integer field "n" whose
// values are given (and "s" = "v<n>"), or with the text field only.
std::string MakeTable(const QTemporaryDir& dir, const std::vector<int>& values, bool numeric = true)
{
    const std::string base = dir.filePath("t").toStdString();
    DBFHandle dbf = DBFCreate((base + ".dbf").c_str());
    // EXPECT, since gtest's ASSERT returns without a value and so does not compile in a function
    // that has a result.
    EXPECT_NE(dbf, nullptr);
    DBFAddField(dbf, "s", FTString, 10, 0);
    if (numeric)
        DBFAddField(dbf, "n", FTInteger, 6, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The field numbers 0 and 1 follow from the order of the DBFAddField calls above.
        DBFWriteStringAttribute(dbf, static_cast<int>(i), 0, ("v" + std::to_string(values[i])).c_str());
        if (numeric)
            DBFWriteIntegerAttribute(dbf, static_cast<int>(i), 1, values[i]);
    }
    // Closing writes the pending record and the header out, so it has to come before the dialog
    // reads the table.
    DBFClose(dbf);
    return base + ".shp";
}

// Runs the dialog and `act` inside it; the answer of DoModal.
int RunDialog(CPointClassifyDlg& dialog, std::function<void()> act)
{
    // Queued before DoModal, the timer fires once the dialog's event loop runs. An ASSERT that
    // fails in act leaves act alone, so the Escape below still ends the loop. If act has already
    // closed the dialog, no key is sent and DoModal returns act's result.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        act();
        if (dialog.isVisible())
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    return dialog.DoModal();
}

// setCurrentIndex alone is not enough: Qt emits activated just for a user's choice, so it is
// emitted by hand, also when the index stays the same.
void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The end of a choice in the picker's popup.
void ChooseIcon(CPickerIconStyle* picker, int icon)
{
    ASSERT_NE(picker, nullptr);
    // The cells are counted in rows of eight: icon 7 is cell (0, 7) and icon 10 would be (1, 2).
    picker->OnPopupSelEndOk(MakePickerCell(icon / 8, icon % 8));
}

int Rows(const CPointClassifyDlg& dialog)
{
    return dialog.ClassList()->topLevelItemCount();
}

// The offsets are derived from the class number, as no and -no, so they tell which class a row or
// a control shows.
ClassifyItem Range(int no, double low, double high, int icon)
{
    ClassifyItem item;
    item.No = no;
    item.Text = "%0.0f";
    item.Low = low;
    item.High = high;
    item.Style = icon;
    item.Size = 0;
    item.OffsetX = no;
    item.OffsetY = -no;
    return item;
}

} // namespace

TEST(CPointClassifyDlg, StoredClassesShowInTheirOrderAndTheControlsShowRowZero)
{
    QTemporaryDir dir;
    MakeIcons(dir.filePath(""), 3);
    CPointClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, {1, 2, 3, 4, 5, 6, 7});
    dialog.DrawType = 1;
    dialog.FieldName = "n";
    dialog.FieldType = kClassifyInteger;
    dialog.IconPath = dir.path().toStdString();
    // Stored out of order. Class 1 must land in row 0, so the controls show its offsets 1 and -1
    // and its icon 1 % 3 = 1.
    for (int no : {3, 1, 7, 2, 5, 4, 6})
        dialog.ClassItems.push_back(Range(no, no, no + 1, no % 3));
    RunDialog(dialog, [&] {
        ASSERT_EQ(Rows(dialog), 7);
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(dialog.CellText(row, 0), QString::number(row + 1));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_CLASSIFY_COUNT), "7");
        EXPECT_TRUE(dialog.GetDlgItem(IDC_CLASSIFY_COUNT)->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_ICON_OFFSET_X), "1");
        EXPECT_EQ(dialog.GetDlgItemText(IDC_ICON_OFFSET_Y), "-1");
        EXPECT_EQ(dialog.IconStyle, 1);
        EXPECT_EQ(dialog.FolderIconCount, 3);
        EXPECT_EQ(dialog.GetDlgItemText(IDC_ICON_PATH), QFileInfo(dir.path()).fileName());
        // Pressing Down on the last row keeps it current.
        QTreeWidget* list = dialog.ClassList();
        list->setCurrentItem(list->topLevelItem(6));
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(dialog.CurrentRow, 6);
        // Showing a row does not write its offsets into the row shown before.
        EXPECT_EQ(dialog.CellText(0, 6), "1");
    });
}

TEST(CPointClassifyDlg, ModesFieldsAndClassCounts)
{
    QTemporaryDir dir;
    std::vector<int> twelve;
    // 24 records with the values 0 to 11, twice each, so each value counts 2.
    for (int i = 0; i < 24; ++i)
        twelve.push_back(i % 12);
    CPointClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, twelve);
    RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_CLASSIFY_FIELD), 1); // "n"
        ASSERT_EQ(Rows(dialog), 12);
        EXPECT_EQ(dialog.CellText(11, 1), "11");
        // With one row per value, column 2 is the count; with ranges it is the upper bound, and
        // the count is in column 3.
        EXPECT_EQ(dialog.CellText(11, 2), "2");
        Choose(dialog.ComboBox(IDC_CLASSIFY_MODE), 1);
        EXPECT_EQ(Rows(dialog), 12) << "as many ranges as there were values";
        QLineEdit* count = dialog.Edit(IDC_CLASSIFY_COUNT);
        static const struct {
            const char* typed;
            int rows;
        } cases[] = {{"4", 4}, {"1", 4}, {"3", 3}};
        // The cases depend on their order: a typed 1 does not change the list, so the 4 rows of
        // the case before it stay, through the clear as well.
        for (const auto& c : cases) {
            count->clear();
            QTest::keyClicks(count, c.typed);
            EXPECT_EQ(Rows(dialog), c.rows) << "typed " << c.typed;
        }
        EXPECT_EQ(dialog.CellText(0, 1), "0");
        // The three ranges run from 0 to 11 + 0.5 = 11.5, each about 3.83 wide, and the end 11.5
        // is shown as 12.
        EXPECT_EQ(dialog.CellText(2, 2), "12") << "the last range ends half a unit above the maximum, rounded up";
        int total = 0;
        for (int row = 0; row < 3; ++row)
            total += dialog.CellText(row, 3).toInt();
        // A record that fell into two ranges or into none would change this sum.
        EXPECT_EQ(total, 24);
    });
}

TEST(CPointClassifyDlg, RangesNeedANumericField)
{
    QTemporaryDir dir;
    CPointClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, {1, 2}, false);
    // Has to exist before the dialog runs, since the message comes up inside RunDialog and is read
    // back afterwards.
    platform::testing::ScriptedMessageBoxes boxes;
    RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_CLASSIFY_MODE), 1);
        // The refused mode falls back to one row per value, which a text field can serve.
        EXPECT_EQ(dialog.ComboBox(IDC_CLASSIFY_MODE)->currentIndex(), 0);
        EXPECT_EQ(dialog.DrawType, 0);
        EXPECT_EQ(dialog.FieldsListed, 1);
    });
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("描画可能なフィルドがありません。")});
}

TEST(CPointClassifyDlg, IconsCycleThroughTheFolderOrFollowTheFixedChoice)
{
    QTemporaryDir dir;
    MakeIcons(dir.filePath(""), 10);
    std::vector<int> values;
    for (int i = 0; i < 12; ++i)
        values.push_back(i);
    CPointClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, values);
    dialog.FieldName = "n";
    dialog.IconPath = dir.path().toStdString();
    dialog.IconStyleFix = 0;
    dialog.IconSizeFix = 0;
    RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_CLASSIFY_FIELD), 1);
        ASSERT_EQ(Rows(dialog), 12);
        // Ten icons for twelve rows: the icon is row % 10, so rows 10 and 11 start over with 0 and
        // 1.
        const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
        for (int row = 0; row < 12; ++row)
            EXPECT_EQ(dialog.CellText(row, 3).toInt(), expected[row]) << "row " << row;
        auto* picker = qobject_cast<CPickerIconStyle*>(dialog.GetDlgItem(IDC_ICON_PICKER));
        ASSERT_NE(picker, nullptr);
        dialog.SelectClassRow(2);
        ChooseIcon(picker, 7);
        EXPECT_EQ(dialog.CellText(2, 3), "7");
        EXPECT_EQ(dialog.CellText(3, 3), "3") << "unfixed: the current row only";
        // The click switches the fix on. The next choice then goes into all rows, including row 2
        // with its own icon 7.
        dialog.CheckBox(IDC_ICON_FIX)->click();
        ChooseIcon(picker, 5);
        for (int row = 0; row < 12; ++row)
            EXPECT_EQ(dialog.CellText(row, 3), "5") << "fixed: every row";
    });
}

TEST(CPointClassifyDlg, RunAndEnterApplyTheListCloseAppliesNothing)
{
    QTemporaryDir dir;
    MakeIcons(dir.filePath(""), 4);
    // One table serves the three cases, but each gets a new dialog, so nothing applied in one
    // shows up in the next.
    const std::string table = MakeTable(dir, {0, 3, 5, 9, 9});
    static const struct {
        const char* name;
        std::function<void(CPointClassifyDlg&)> end;
        int result;
    } cases[] = {
        {"run button", [](CPointClassifyDlg& d) { d.Button(IDC_CLASSIFY_RUN)->click(); }, IDOK},
        {"Enter",
         [](CPointClassifyDlg& d) {
             d.ClassList()->setFocus();
             QTest::keyClick(d.ClassList(), Qt::Key_Return);
         },
         IDOK},
        {"close button", [](CPointClassifyDlg& d) { d.Button(IDC_CLASSIFY_CLOSE)->click(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        CPointClassifyDlg dialog;
        dialog.FileName = table;
        dialog.DrawType = 1;
        dialog.FieldName = "n";
        dialog.IconPath = dir.path().toStdString();
        dialog.IconStyleFix = 0;
        // A single class from 0 to 10, so that after closing the stored list can be told from the
        // three ranges made below.
        dialog.ClassItems.push_back(Range(1, 0, 10, 0));
        const int result = RunDialog(dialog, [&] {
            dialog.Edit(IDC_CLASSIFY_COUNT)->clear();
            // Ranges over 0 to 9.5 are about 3.17 wide and get the whole bounds 0, 3, 6 and 10.
            QTest::keyClicks(dialog.Edit(IDC_CLASSIFY_COUNT), "3");
            ASSERT_EQ(Rows(dialog), 3);
            // The first row gets icon 3, image 1 and offsets 2, -2.
            dialog.SelectClassRow(0);
            ChooseIcon(qobject_cast<CPickerIconStyle*>(dialog.GetDlgItem(IDC_ICON_PICKER)), 3);
            dialog.Edit(IDC_ICON_OFFSET_X)->clear();
            QTest::keyClicks(dialog.Edit(IDC_ICON_OFFSET_X), "2");
            dialog.Edit(IDC_ICON_OFFSET_Y)->clear();
            QTest::keyClicks(dialog.Edit(IDC_ICON_OFFSET_Y), "-2");
            // A bound edited in place recounts its row.
            QTreeWidget* list = dialog.ClassList();
            // The signal stands in for a double click on column 1, the lower bound.
            // editingFinished is emitted by hand below because QLineEdit::setText does not emit
            // it.
            emit list->itemDoubleClicked(list->topLevelItem(1), 1);
            QLineEdit* editor = dialog.Edit(IDC_CLASS_EDITOR);
            ASSERT_TRUE(editor->isVisible());
            editor->setText("5");
            emit editor->editingFinished();
            EXPECT_FALSE(editor->isVisible());
            // Row 1 ran from 3 to 6 and held 3 and 5; with the lower bound at 5, just the value 5
            // is left.
            EXPECT_EQ(dialog.CellText(1, 3), "1") << "5 <= v < 6";
            c.end(dialog);
        });
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == IDCANCEL) {
            // Cancelling keeps the stored class, although three rows were listed and edited by
            // then.
            ASSERT_EQ(dialog.ClassItems.size(), 1u) << c.name;
            EXPECT_EQ(dialog.ClassItems[0].High, 10.0);
            continue;
        }
        ASSERT_EQ(dialog.ClassItems.size(), 3u) << c.name;
        EXPECT_EQ(dialog.ClassItems[0].Low, 0.0);
        EXPECT_EQ(dialog.ClassItems[0].High, 3.0);
        // The edited bound is handed back as typed, so a gap from 3 to 5 stays between the first
        // two classes.
        EXPECT_EQ(dialog.ClassItems[1].Low, 5.0);
        EXPECT_EQ(dialog.ClassItems[1].Count, 1);
        EXPECT_EQ(dialog.ClassItems[2].High, 10.0) << "9.5 rounded up to whole numbers";
        EXPECT_EQ(dialog.ClassItems[2].Count, 2);
        EXPECT_EQ(dialog.ClassItems[0].Text, "%0.0f");
        // The dialog's own icon and offset members end with what was chosen for row 0.
        EXPECT_EQ(dialog.IconStyle, 3) << c.name;
        EXPECT_EQ(dialog.OffsetX, 2) << c.name;
        EXPECT_EQ(dialog.OffsetY, -2) << c.name;
    }
}
