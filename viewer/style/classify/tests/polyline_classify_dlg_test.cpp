/*
 * Checks how the line classification dialog gives new classes their style, widths and colours, and
 * how its fill controls follow the style of the selected row. The first test sets the pen members
 * and Fix flags, chooses a field and reads cells of the resulting list. The second changes one row
 * through cells, edit box and picker, ends the dialog with OK and checks the ClassItems handed
 * back. Cells are found through the dialog's column methods, so the tests do not depend on the
 * column order.
 */
#include "viewer/style/classify/polyline_classify_dlg.h"

#include "viewer/style/classify/picker_gradient.h"
#include "viewer/style/classify/polygon_classify_dlg.h"
#include "viewer/style/classify/tests/classify_dlg_test_support.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_line_style.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using classifytest::Choose;
using classifytest::MakeTable;
using classifytest::RunDialog;
using classifytest::Sequence;

TEST(CPolylineClassifyDlg, NewClassesCycleStylesAndWidths)
{
    // Free rows take the style row % 14 and, in the rows checked here, the width row % 2: row 19
    // gets style 5 and width 1. The fixed row takes PenStyle 9 and PenWidth 3 instead.
    static const struct {
        const char* name;
        int fixes; // 1: style, width, colour and fill colour fixed
        int row;
        QString style;
        QString width;
        QString fillColour;
    } cases[] = {
        {"row 0", 0, 0, "0", "0", "0xffffff"},
        {"row 13", 0, 13, "13", "1", "0xffffff"},
        {"row 14 starts the styles again", 0, 14, "0", "0", "0xffffff"},
        {"row 19", 0, 19, "5", "1", "0xffffff"},
        {"fixed row 7", 1, 7, "9", "3", "0x00ff00"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        CPolylineClassifyDlg dialog;
        dialog.FileName = MakeTable(dir, Sequence(20));
        dialog.FieldName = "n";
        // One number sets these four flags together; LineBWidthFix, for the fill width, is not
        // among them.
        dialog.LineStyleFix = c.fixes;
        dialog.LineWidthFix = c.fixes;
        dialog.LineColorFix = c.fixes;
        dialog.LineBColorFix = c.fixes;
        dialog.PenStyle = 9;
        dialog.PenWidth = 3;
        dialog.PenColor = RGB(1, 2, 3);
        dialog.PenBWidth = 6;
        // Shows up in the fixed case alone: a free fill colour is white, not PenBColor.
        dialog.PenBColor = RGB(0, 255, 0);
        RunDialog(dialog, [&] {
            Choose(dialog.ComboBox(IDC_PLCF_FIELD), 1);
            ASSERT_EQ(dialog.ClassList()->topLevelItemCount(), 20) << c.name;
            EXPECT_EQ(dialog.CellText(c.row, dialog.StyleColumn()), c.style) << c.name;
            EXPECT_EQ(dialog.CellText(c.row, dialog.WidthColumn()), c.width) << c.name;
            // The fill width is PenBWidth in the free and the fixed cases alike.
            EXPECT_EQ(dialog.CellText(c.row, dialog.BackWidthColumn()), "6") << c.name;
            EXPECT_EQ(dialog.CellText(c.row, dialog.BackColourColumn()), c.fillColour) << c.name;
            // A free line colour depends on the row's place in the ramp and is checked separately
            // after the loop.
            if (c.fixes) {
                EXPECT_EQ(dialog.CellText(c.row, dialog.ColourColumn()), ClassColourText(RGB(1, 2, 3))) << c.name;
            }
        });
    }
    // The free line colours run along the default ramp.
    QTemporaryDir dir;
    CPolylineClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, Sequence(20));
    dialog.FieldName = "n";
    dialog.LineColorFix = 0;
    RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_PLCF_FIELD), 1);
        EXPECT_EQ(dialog.CellText(0, dialog.ColourColumn()), ClassColourText(RGB(255, 0, 0)));
        // Row 19 is the last of 20 and so gets the end of the ramp.
        EXPECT_EQ(dialog.CellText(19, dialog.ColourColumn()), ClassColourText(RGB(0, 0, 255)));
    });
}

TEST(CPolylineClassifyDlg, TheFillControlsFollowTheRowsStyle)
{
    QTemporaryDir dir;
    CPolylineClassifyDlg dialog;
    dialog.FileName = MakeTable(dir, {1, 2, 3});
    dialog.FieldName = "s";
    dialog.LineStyleFix = 0;
    const int result = RunDialog(dialog, [&] {
        Choose(dialog.ComboBox(IDC_PLCF_FIELD), 0);
        ASSERT_EQ(dialog.ClassList()->topLevelItemCount(), 3);
        // The two flags say whether the fill width and the fill colour can be edited while row 1
        // has the given style.
        static const struct {
            const char* name;
            const char* style;
            bool width;
            bool colour;
        } cases[] = {
            {"style 8: fill colour only", "8", false, true},
            {"style 3: neither", "3", false, false},
            {"style 12: both", "12", true, true},
            {"style 9: fill colour only", "9", false, true},
        };
        for (const auto& c : cases) {
            // The style is written straight into the cell, and selecting the row then has to bring
            // the controls in step. From the second case on, row 1 is selected already, and the
            // controls must follow all the same.
            dialog.ClassList()->topLevelItem(1)->setText(dialog.StyleColumn(), c.style);
            dialog.SelectClassRow(1);
            EXPECT_EQ(dialog.GetDlgItem(IDC_PLCF_BACK_WIDTH)->isEnabled(), c.width) << c.name;
            EXPECT_EQ(dialog.GetDlgItem(IDC_PLCF_BACK_COLOR)->isEnabled(), c.colour) << c.name;
        }
        // Fill widths of 0 or below change nothing; 4 goes into the current row.
        for (const char* text : {"0", "-2"}) {
            dialog.Edit(IDC_PLCF_BACK_WIDTH)->setText(text);
            dialog.OnBackWidthEdited();
            EXPECT_EQ(dialog.CellText(1, dialog.BackWidthColumn()), "0") << text;
        }
        // Style 9 from the last case keeps the width box disabled, but the handler, called
        // directly, still takes the text.
        dialog.Edit(IDC_PLCF_BACK_WIDTH)->setText("4");
        dialog.OnBackWidthEdited();
        EXPECT_EQ(dialog.CellText(1, dialog.BackWidthColumn()), "4");
        EXPECT_EQ(dialog.CellText(0, dialog.BackWidthColumn()), "0");
        EXPECT_EQ(dialog.PenBWidth, 4);

        // A new line style goes into the current row only while the style is not fixed.
        dialog.LineStylePicker()->SetLineStyle(11);
        dialog.OnPickerChosen();
        EXPECT_EQ(dialog.CellText(1, dialog.StyleColumn()), "11");
        EXPECT_EQ(dialog.CellText(0, dialog.StyleColumn()), "0");
        dialog.Button(IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(dialog.ClassItems.size(), 3u);
    // The class holds the picker's choice, not the style 9 written into the cell before it.
    EXPECT_EQ(dialog.ClassItems[1].Style, 11);
    EXPECT_EQ(dialog.ClassItems[1].Width2, 4);
    // The test does not touch the fill colour, so it is the white that new classes get.
    EXPECT_EQ(dialog.ClassItems[1].Color2, RGB(255, 255, 255));
    EXPECT_EQ(dialog.LineBWidthFix, 0) << "handed back as it came";
}
