/*
 * Checks how the polygon classification dialog builds its class list and how choices in its
 * controls reach the rows, the members and the finished ClassItems. The tests set members such as
 * FieldName and the Fix flags, open the dialog through RunDialog, and get a list by choosing a
 * field or a mode, or just by opening. A Fix flag decides where a row's value comes from: one
 * member shared by the rows, or the row's own position, with a special rule for the two colours.
 * The table with decimals is made by shapelib's command line tools, which must be installed.
 */
#include "viewer/style/classify/polygon_classify_dlg.h"

#include "viewer/style/classify/picker_gradient.h"
#include "viewer/style/classify/tests/classify_dlg_test_support.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/picker_line_width.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using classifytest::Choose;
using classifytest::MakeTable;
using classifytest::RunDialog;
using classifytest::Sequence;

namespace {

int Rows(const CPolygonClassifyDlg& dialog)
{
    return dialog.ClassList()->topLevelItemCount();
}

// Expected cells are built with ClassColourText, so the checks compare colours without spelling
// out the format of the text.
QString Hex(COLORREF colour)
{
    return ClassColourText(colour);
}

} // namespace

TEST(CPolygonClassifyDlg, NewClassesTakePatternsRowModulo44UnlessFixed)
{
    // The free patterns run from 0 to 43 and then repeat, so row 45 gets 45 % 44 = 1. With the
    // style fixed, BrushStyle, here 9, goes into the rows instead.
    static const struct {
        const char* name;
        int brushStyleFix;
        std::vector<std::pair<int, int>> rowPattern;
    } cases[] = {
        {"free", 0, {{0, 0}, {1, 1}, {43, 43}, {44, 0}, {45, 1}}},
        {"fixed", 1, {{0, 9}, {17, 9}, {45, 9}}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        CPolygonClassifyDlg dialog;
        // 46 values give rows 0 to 45, two past the end of the cycle.
        dialog.FileName = MakeTable(dir, Sequence(46));
        dialog.FieldName = "n";
        dialog.BrushStyle = 9;
        dialog.BrushStyleFix = c.brushStyleFix;
        RunDialog(dialog, [&] {
            Choose(dialog.ComboBox(IDC_PGCF_FIELD), 1);
            ASSERT_EQ(Rows(dialog), 46) << c.name;
            for (const auto& [row, pattern] : c.rowPattern)
                EXPECT_EQ(dialog.CellText(row, dialog.PatternColumn()), QString::number(pattern))
                    << c.name << ", row " << row;
        });
    }
}

TEST(CPolygonClassifyDlg, NewClassColoursComeFromTheRampUnlessBothColoursAreFixed)
{
    // Five even steps along the ramp from red over green to blue. Row 1 lies halfway between red
    // and green, hence 128 and 127.
    const std::vector<COLORREF> ramp = {RGB(255, 0, 0), RGB(128, 127, 0), RGB(0, 255, 0), RGB(0, 128, 127),
                                        RGB(0, 0, 255)};
    constexpr COLORREF own = RGB(1, 2, 3);
    // A single free flag is enough to put the ramp into the colour column; BrushColor is used when
    // both flags are set.
    static const struct {
        const char* name;
        int lineColorFix;
        int brushColorFix;
        bool fromRamp;
    } cases[] = {
        {"neither fixed", 0, 0, true},
        {"only the fill fixed: the outline still takes the ramp", 0, 1, true},
        {"only the line fixed", 1, 0, true},
        {"both fixed", 1, 1, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        CPolygonClassifyDlg dialog;
        // Six distinct values but five rows, since DrawType 1 lists ranges instead of values.
        dialog.FileName = MakeTable(dir, {0, 2, 4, 6, 8, 9});
        dialog.DrawType = 1;
        dialog.FieldName = "n";
        dialog.FieldType = 1;
        dialog.BrushColor = own;
        dialog.LineColorFix = c.lineColorFix;
        dialog.BrushColorFix = c.brushColorFix;
        RunDialog(dialog, [&] {
            Choose(dialog.ComboBox(IDC_PGCF_FIELD), 0);
            ASSERT_EQ(Rows(dialog), 5) << c.name;
            for (int row = 0; row < 5; ++row)
                EXPECT_EQ(dialog.CellText(row, dialog.ColourColumn()),
                          Hex(c.fromRamp ? ramp[static_cast<std::size_t>(row)] : own))
                    << c.name << ", row " << row;
        });
    }
}

TEST(CPolygonClassifyDlg, ColourChoicesAndRowSelection)
{
    // Round 0 leaves the fill colour free and round 1 fixes it by a click; the steps are otherwise
    // the same.
    for (const int fix : {0, 1}) {
        QTemporaryDir dir;
        CPolygonClassifyDlg dialog;
        dialog.FileName = MakeTable(dir, {1, 2, 3});
        dialog.FieldName = "s";
        dialog.LineColorFix = 0;
        dialog.BrushColorFix = 0;
        dialog.PenColor = RGB(9, 9, 9);
        const int result = RunDialog(dialog, [&] {
            Choose(dialog.ComboBox(IDC_PGCF_FIELD), 0);
            ASSERT_EQ(Rows(dialog), 3);
            // Selecting a row shows its colour on the line button too; PenColor waits.
            dialog.ClassList()->setCurrentItem(dialog.ClassList()->topLevelItem(2));
            EXPECT_EQ(dialog.CurrentRow, 2);
            // Row 2 is the last of three, so it has the end of the ramp, blue.
            EXPECT_EQ(dialog.LineColourButton()->GetColor(), RGB(0, 0, 255));
            EXPECT_EQ(dialog.PenColor, RGB(9, 9, 9));

            if (fix)
                dialog.CheckBox(IDC_PGCF_FORE_COLOR_FIX)->click();
            dialog.ForeColourButton()->Choose(RGB(10, 20, 30));
            EXPECT_EQ(dialog.CellText(2, dialog.ColourColumn()), Hex(RGB(10, 20, 30)));
            EXPECT_EQ(dialog.CellText(0, dialog.ColourColumn()), Hex(fix ? RGB(10, 20, 30) : RGB(255, 0, 0)))
                << "fixed: every row; free: the current row only";
            EXPECT_EQ(dialog.PenColor, RGB(0, 0, 255)) << "a colour report takes the line button's colour";

            // The box starts checked, so this click clears it.
            dialog.CheckBox(IDC_PGCF_TRANSPARENT)->click();
            dialog.Button(IDOK)->click();
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.BrushBKMode, 2) << "unchecked transparency is opaque";
        ASSERT_EQ(dialog.ClassItems.size(), 3u);
        EXPECT_EQ(dialog.ClassItems[2].Color2, RGB(10, 20, 30));
        // A free style would have given row 1 the pattern 1.
        EXPECT_EQ(dialog.ClassItems[1].Style, 0) << "the fixed fill style";
    }
}

TEST(CPolygonClassifyDlg, OnlyAChangedRampReclassifies)
{
    QTemporaryDir dir;
    CPolygonClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, {1, 2, 3});
    dialog.FieldName = "s";
    dialog.BrushColorFix = 0;
    dialog.BrushStyleFix = 0;
    RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_PGCF_FIELD), 0);
        ASSERT_EQ(Rows(dialog), 3);
        // Another fill style goes into the current row and leaves the ramp alone.
        dialog.FillStylePicker()->SetFillIndex(12);
        dialog.OnPickerChosen();
        EXPECT_EQ(dialog.CellText(0, dialog.PatternColumn()), "12");
        EXPECT_EQ(dialog.CellText(1, dialog.PatternColumn()), "1");
        EXPECT_EQ(dialog.BrushStyle, 12);

        // Another width with the same fill style and ramp: nothing is rebuilt.
        dialog.LineWidthPicker()->SetLineWidth(4);
        dialog.OnPickerChosen();
        EXPECT_EQ(dialog.PenWidth, 4);
        // A rebuild would have put pattern 0 back into row 0, so the 12 shows that the rows were
        // left alone.
        EXPECT_EQ(dialog.CellText(0, dialog.PatternColumn()), "12");

        // A new ramp classifies afresh in its colours.
        dialog.RampPicker()->SetRampIndex(21);
        dialog.OnPickerChosen();
        EXPECT_EQ(dialog.GradientStyle, 21);
        // Classifying again drops the 12 chosen by hand: the style is free, so row 0 gets pattern
        // 0 even though BrushStyle is 12.
        EXPECT_EQ(dialog.CellText(0, dialog.PatternColumn()), "0");
        EXPECT_EQ(dialog.CellText(0, dialog.ColourColumn()), Hex(RGB(255, 255, 255)));
        EXPECT_EQ(dialog.CellText(2, dialog.ColourColumn()), Hex(RGB(0, 0, 0)));
    });
}

namespace {

// "areas.dbf" written by shapelib's dbfcreate and dbfadd with one field
// AREA N(12,3); the path of the Shape file it belongs to.
std::string MakeAreaTable(const QTemporaryDir& dir, const std::vector<QString>& areas)
{
    const QString base = dir.filePath("areas");
    // The first entry is the program, the rest its arguments. Waiting for each run to end matters
    // because dbfadd appends its record to the file that the runs before it wrote.
    auto run = [](const QStringList& args) {
        QProcess tool;
        tool.start(args.first(), args.mid(1));
        // waitForFinished is also false when the tool cannot be started, and the exit code is then
        // not looked at.
        EXPECT_TRUE(tool.waitForFinished(10000) && tool.exitCode() == 0)
            << args.first().toStdString() << " (shapelib) is needed: " << tool.readAllStandardError().toStdString();
    };
    run({"dbfcreate", base, "-n", "AREA", "12", "3"});
    for (const QString& area : areas)
        run({"dbfadd", base, area});
    return (base + ".shp").toStdString();
}

} // namespace

TEST(CPolygonClassifyDlg, ANewClassificationOpensWithTheClassesOfTheShownField)
{
    QTemporaryDir dir;
    CPolygonClassifyDlg dialog;
    // No field or mode is set or chosen here, so the rows have to come from opening the dialog
    // alone. The value 3 occurs twice and sorts last, into row 2.
    dialog.FileName = MakeTable(dir, {3, 1, 3, 2});
    RunDialog(dialog, [&] {
        EXPECT_FALSE(dialog.GetDlgItemText(IDC_PGCF_FIELD).isEmpty()) << "a field is shown";
        ASSERT_EQ(Rows(dialog), 3) << "its values are listed at once";
        EXPECT_EQ(dialog.CellText(0, 1), "v1");
        EXPECT_EQ(dialog.CellText(2, 2), "2") << "two records of v3";
    });
}

TEST(CPolygonClassifyDlg, RangesOfAFieldWithDecimalsUseTheFieldsDecimals)
{
    // 86 areas from 0.042 and 14 from 0.182 up to 0.241. Five ranges from
    // the minimum to the maximum + 0.0005 (half the last decimal) are 0.0399
    // wide: 0.042, 0.082, 0.122, 0.162, 0.202 and 0.242 with the field's three
    // decimals, and every range holds some.
    std::vector<QString> areas;
    // Writing the sums with three decimals removes their floating-point noise, so the area at i =
    // 40 is exactly the text 0.082, the lower bound of the second range.
    for (int i = 0; i < 86; ++i)
        areas.push_back(QString::number(0.042 + i * 0.001, 'f', 3));
    for (int i = 0; i < 13; ++i)
        areas.push_back(QString::number(0.182 + i * 0.004, 'f', 3));
    // The steps of 0.004 end at 0.182 + 12 * 0.004 = 0.230, so the maximum is added by itself.
    areas.push_back("0.241");
    QTemporaryDir dir;
    CPolygonClassifyDlg dialog;
    dialog.FileName = MakeAreaTable(dir, areas);
    dialog.FieldName = "AREA";
    const int result = RunDialog(dialog, [&] {
        // No count is typed; five ranges are what the dialog takes by itself.
        Choose(dialog.ComboBox(IDC_PGCF_MODE), 1);
        ASSERT_EQ(Rows(dialog), 5);
        // An area equal to an upper bound belongs to the next range: 0.042 to 0.081 are 40 areas,
        // and 0.082 opens the second row. The last row holds the eight areas from 0.202 to 0.230
        // and the single 0.241.
        static const struct {
            const char* low;
            const char* high;
            int count;
        } rows[] = {{"0.042", "0.082", 40}, {"0.082", "0.122", 40}, {"0.122", "0.162", 6},
                    {"0.162", "0.202", 5},  {"0.202", "0.242", 9}};
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(dialog.CellText(row, 1), rows[row].low) << "row " << row;
            EXPECT_EQ(dialog.CellText(row, 2), rows[row].high) << "row " << row;
            EXPECT_EQ(dialog.CellText(row, 3), QString::number(rows[row].count)) << "row " << row;
        }
        dialog.Button(IDOK)->click();
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.FieldDecimal, 3) << "taken from the field";
    ASSERT_EQ(dialog.ClassItems.size(), 5u);
    EXPECT_EQ(dialog.ClassItems[0].Text, "%0.3f");
    // The class carries the rounded bound 0.082, not the exact 0.042 + 0.0399 = 0.0819.
    EXPECT_DOUBLE_EQ(dialog.ClassItems[1].Low, 0.082);
    EXPECT_EQ(dialog.ClassItems[1].Count, 40);
}
