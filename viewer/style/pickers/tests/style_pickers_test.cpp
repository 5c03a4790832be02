/*
 * These tests cover the line style, fill style and line width pickers from two sides: how a style
 * number maps to a grid cell and back, and what each sample looks like. The mapping tests set a
 * value and read back the selection. The drawing tests call the static drawing functions, or
 * DrawCell, on a small image and probe it through image_probe. Tables of named cases hold the
 * expected pixels, so a new style needs one more entry.
 */
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

#include "image_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace image_probe;

// These constants have no alpha byte, which is the form the results of At take here.
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kYellow = 0xFFFF00;

TEST(CPickerLineStyle, RowCountAcceptsOneToFourteen)
{
    CPickerLineStyle picker;
    EXPECT_EQ(picker.GetRowCount(), 4);
    // Counts outside 1 to 14 are ignored, not clamped: 0 and 15 both leave the 4 rows that the
    // picker starts with.
    picker.SetRowCount(0);
    EXPECT_EQ(picker.GetRowCount(), 4);
    picker.SetRowCount(15);
    EXPECT_EQ(picker.GetRowCount(), 4);
    picker.SetRowCount(14);
    EXPECT_EQ(picker.GetRowCount(), 14);
    picker.SetRowCount(1);
    EXPECT_EQ(picker.GetRowCount(), 1);
}

TEST(CPickerLineStyle, FaceShowsAStyleBeyondTheRows)
{
    CPickerLineStyle picker;
    picker.resize(90, 22);
    // With 4 rows the popup offers styles 0 to 3, so 4 is the first one beyond them. It must still
    // be kept as the selection and drawn on the face.
    picker.SetLineStyle(4);
    EXPECT_EQ(picker.GetLineStyle(), 4);
    EXPECT_EQ(picker.GetCurSel(), MakePickerCell(4, 0));
    const QImage withStyle = picker.grab().toImage();
    // The face without a sample supplies the background colour for the comparison, so the test
    // does not depend on the palette.
    picker.SetLineStyle(20); // a style with no sample
    const QImage without = picker.grab().toImage();
    // The sample line runs at top + 6 of the face, inside the sunken edge.
    const QRect sampleRow(8, 2 + 6 - 1, 50, 3);
    EXPECT_GT(InkIn(withStyle, sampleRow, At(without, 30, 8)), 10) << "style 4 drawn on the face";
}

TEST(CPickerFillStyle, IndexPacksEightToARow)
{
    CPickerFillStyle picker;
    // The cell is made as (row, column) with 8 styles to a row: 20 = 2 * 8 + 4 gives row 2, column
    // 4.
    picker.SetFillIndex(20);
    EXPECT_EQ(picker.GetCurSel(), MakePickerCell(2, 4));
    EXPECT_EQ(picker.GetFillIndex(), 20);
    picker.SetFillIndex(43);
    EXPECT_EQ(picker.GetFillIndex(), 43);
    // Style 43 reads back unchanged, but a cell beyond the last style reads back as 42.
    picker.SetCurSel(MakePickerCell(5, 5)); // 45: past the last style
    EXPECT_EQ(picker.GetFillIndex(), 42);
    // IsCellValid takes the column first and the row second, the reverse of MakePickerCell. (3, 5)
    // is thus 5 * 8 + 3 = 43, the last style, and (4, 5) would be 44.
    EXPECT_TRUE(picker.IsCellValid(3, 5)) << "the sixth row holds 40-43";
    EXPECT_FALSE(picker.IsCellValid(4, 5));
    EXPECT_TRUE(picker.IsCellValid(7, 4));
}

TEST(CPickerLineWidth, WidthFollowsTheRow)
{
    CPickerLineWidth picker;
    static const struct {
        const char* name;
        int width;
        PickerCell cell;
    } cases[] = {
        {"first_row", 1, MakePickerCell(0, 0)},
        {"middle", 5, MakePickerCell(4, 0)},
        {"last_row", 10, MakePickerCell(9, 0)},
    };
    // The row counts from 0 and the width from 1, so width 5 selects row 4.
    for (const auto& c : cases) {
        picker.SetLineWidth(c.width);
        EXPECT_EQ(picker.GetCurSel(), c.cell) << c.name;
        EXPECT_EQ(picker.GetLineWidth(), c.width) << c.name;
    }
}

// Samples 100 x 14 pixels: the line runs from x 2 to 98 at y 6.
QImage LineSample(int style, int width = 100)
{
    // The line is width - 4 long, so a smaller width gives the short lines on which decorations
    // are left out.
    return Draw(width, 14, [&](QPainter& p) { CPickerLineStyle::DrawLineStyle(&p, 0, 0, width, 14, style); });
}

TEST(CPickerLineStyle, SamplesDrawTheirMarks)
{
    const auto rowRuns = [](const QImage& image, int y) { return DarkRuns(image, y, 0, image.width() - 1).size(); };
    static const struct {
        const char* name;
        int style;
        std::function<void(const QImage&)> check;
    } cases[] = {
        {"solid", 0, [](const QImage& i) { EXPECT_EQ(At(i, 50, 6), kBlack); EXPECT_EQ(At(i, 50, 2), kWhite); }},
        {"dashed", 1, [&](const QImage& i) { EXPECT_GT(rowRuns(i, 6), 3u); }},
        {"railway_white_dashes_in_black", 5,
         [](const QImage& i) {
             EXPECT_EQ(At(i, 50, 4), kBlack);
             // The scan covers 94 pixels along the centre of the line. Both limits are needed: too
             // few white pixels would mean missing dashes, too many a missing black line between
             // them.
             int white = 0;
             for (int x = 3; x < 97; ++x)
                 white += At(i, x, 6) == kWhite;
             EXPECT_GT(white, 30);
             EXPECT_LT(white, 64);
         }},
        {"cross_ticks_every_eight", 6,
         [](const QImage& i) {
             // The line is 96 long, and 96 / 8 gives 12 ticks. Row 4 lies above the line, so the
             // line itself does not join them into one run.
             EXPECT_EQ(DarkRuns(i, 4).size(), 12u);
             // DarkRuns gives the start of each run. A pen of width 2 centred on x 2 covers x 1 as
             // well.
             EXPECT_EQ(DarkRuns(i, 4).front(), 1) << "first tick at the start (pen of width 2)";
         }},
        {"station_band", 7,
         [](const QImage& i) {
             EXPECT_EQ(At(i, 50, 6), kYellow);
             EXPECT_EQ(At(i, 50, 1), kBlack);
             EXPECT_EQ(At(i, 50, 11), kBlack);
             EXPECT_EQ(At(i, 4, 6), kWhite) << "the band stops 5 short of the line's ends";
         }},
        {"motorway", 8,
         [](const QImage& i) {
             // A black centre line inside the yellow tells the motorway from the road, whose
             // centre is yellow at the same height.
             EXPECT_EQ(At(i, 50, 6), kBlack);
             EXPECT_EQ(At(i, 50, 5), kYellow);
             EXPECT_EQ(At(i, 50, 4), kBlack);
         }},
        {"road", 9, [](const QImage& i) { EXPECT_EQ(At(i, 50, 6), kYellow); EXPECT_EQ(At(i, 50, 4), kBlack); }},
        {"cliff_ticks_below", 10,
         [](const QImage& i) {
             EXPECT_EQ(DarkRuns(i, 10).size(), 12u);
             EXPECT_EQ(DarkRuns(i, 3).size(), 0u);
         }},
        {"breakwater_lower_half_discs", 11,
         [](const QImage& i) {
             EXPECT_EQ(At(i, 5, 9), kBlack) << "below the first centre at x 5";
             EXPECT_EQ(At(i, 5, 3), kWhite);
             // One half disc takes 16 pixels of the line, so 96 / 16 gives 6.
             EXPECT_EQ(DarkRuns(i, 9).size(), 6u);
         }},
        {"boundary_band_and_centre_line", 12,
         [](const QImage& i) {
             EXPECT_EQ(At(i, 50, 6), kBlack);
             EXPECT_EQ(At(i, 50, 4), kYellow);
         }},
        {"arrow_at_the_end", 13,
         [](const QImage& i) {
             // The head must show on both sides of the line at y 6, and y 9 in the middle of the
             // sample must stay empty.
             EXPECT_EQ(At(i, 88, 8), kBlack);
             EXPECT_EQ(At(i, 88, 4), kBlack);
             EXPECT_EQ(At(i, 50, 9), kWhite);
         }},
        {"waves_without_a_line", 14,
         [](const QImage& i) {
             EXPECT_GT(InkIn(i, QRect(0, 0, 100, 5)), 20) << "crests above";
             EXPECT_GT(InkIn(i, QRect(0, 8, 100, 6)), 20) << "troughs below";
         }},
        {"unknown_style", 15, [](const QImage& i) { EXPECT_EQ(InkIn(i, i.rect()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(LineSample(c.style));
    }
}

TEST(CPickerLineStyle, ShortSamplesDropTheirDecorations)
{
    static const struct {
        const char* name;
        int style;
        int width; // the line is width - 4 long
        bool lineDrawn;
        QRect emptyArea;
    } cases[] = {
        {"cross_ticks_under_8", 6, 11, true, QRect(0, 0, 11, 4)},
        {"side_ticks_under_8", 10, 11, true, QRect(0, 8, 11, 6)},
        {"half_discs_under_16", 11, 19, true, QRect(0, 8, 19, 6)},
        {"waves_under_8", 14, 11, false, QRect(0, 0, 11, 14)},
    };
    for (const auto& c : cases) {
        // A width of 11 leaves a line of 7, just under the 8 a tick or wave needs, and 19 leaves
        // 15, just under the 16 of a half disc. The line itself stays, except for waves, which
        // have none.
        const QImage image = LineSample(c.style, c.width);
        EXPECT_EQ(InkIn(image, c.emptyArea), 0) << c.name;
        EXPECT_EQ(IsDark(image, c.width / 2, 6), c.lineDrawn) << c.name;
    }
}

TEST(CPickerFillStyle, SamplesFillTheRectangle)
{
    static const struct {
        const char* name;
        int style;
        QPoint inside;
        QRgb expected;
    } cases[] = {
        {"solid_light_cyan", 0, {10, 10}, 0xD2FFFF},
        {"hollow", 1, {10, 10}, 0xFF00FF},
        {"pattern_cell_0_single_dot", 8, {11, 11}, kBlack},
        {"pattern_cell_0_white_around", 8, {10, 11}, kWhite},
        {"pattern_vertical_line", 17, {4, 13}, kBlack},
    };
    for (const auto& c : cases) {
        // The magenta background shows through where nothing is painted, which separates a hollow
        // rectangle from one filled with white, such as the ground of a pattern.
        const QImage image = Draw(
            20, 20, [&](QPainter& p) { CPickerFillStyle::DrawFill(&p, 0, 0, 20, 20, c.style); }, QColor(255, 0, 255));
        EXPECT_EQ(At(image, c.inside.x(), c.inside.y()), c.expected) << c.name;
        EXPECT_EQ(At(image, 0, 10), kBlack) << c.name << ": outlined";
        EXPECT_EQ(At(image, 19, 10), kBlack) << c.name << ": outlined";
    }
    const QImage hatch = Draw(20, 20, [](QPainter& p) { CPickerFillStyle::DrawFill(&p, 0, 0, 20, 20, 2); });
    EXPECT_GT(InkIn(hatch, QRect(2, 2, 16, 16)), 10) << "horizontal hatch";
}

TEST(CPickerLineWidth, CellShowsTheLineAndItsLabel)
{
    CPickerLineWidth picker;
    picker.resize(90, 22);
    const QImage image = Draw(90, 12, [&](QPainter& p) {
        // Row 3 stands for a width of 4, which covers y 4 to 7 in a cell 12 high.
        CellDrawInfo info{QRect(0, 0, 90, 12), &p, 3, 0};
        picker.DrawCell(info);
    });
    EXPECT_EQ(At(image, 10, 6), kBlack) << "a 4-pixel line";
    EXPECT_EQ(At(image, 10, 4), kBlack);
    EXPECT_EQ(At(image, 10, 7), kBlack);
    EXPECT_EQ(At(image, 10, 9), kWhite);
    const QImage thin = Draw(90, 12, [](QPainter& p) { CPickerLineWidth::DrawWidthLine(&p, 0, 0, 90, 12, 1); });
    // A width of 1 leaves y 4 white, where the 4-pixel line above is black.
    EXPECT_EQ(At(thin, 10, 6), kBlack);
    EXPECT_EQ(At(thin, 10, 4), kWhite);
    EXPECT_EQ(At(thin, 1, 6), kWhite) << "the line starts 2 in";
}

} // namespace
