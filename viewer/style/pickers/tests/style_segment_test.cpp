/*
 * These tests draw single segments with DrawStyleSegment and check the marks of each style by
 * their pixels. Segment fixes the usual geometry and colours, and each table entry pairs a drawing
 * with its checks, varying the option, widths, pen style or end point. Most probes lie a few
 * pixels above or below y 20, so that marks on the two sides can be told apart from the line. The
 * last test draws upwards to show that the sides turn with the direction.
 */
#include "viewer/style/pickers/style_segment.h"

#include "image_probe.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace image_probe;

// COLORREF has its bytes in the opposite order to the values read back by At: this yellow and red
// go in through RGB(), while the checks spell yellow as 0xFFFF00.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// A segment from (10, 20) to (110, 20) on a 120 x 40 white image.
QImage Segment(int style, int option = 0, int width = 1, int penStyle = 0, int fillWidth = 4, int x2 = 110,
               int y2 = 20)
{
    // The default segment leaves a margin of 10 at both ends and about 20 above and below, so
    // marks that overshoot still land on the image.
    return Draw(120, 40, [&](QPainter& p) {
        DrawStyleSegment(&p, style, 10, 20, x2, y2, penStyle, width, RGB(0, 0, 0), fillWidth, kYellow, option);
    });
}

TEST(DrawStyleSegment, DrawsEachStyle)
{
    static const struct {
        const char* name;
        std::function<QImage()> draw;
        std::function<void(const QImage&)> check;
    } cases[] = {
        {"ticks_12_on_100_pixels_first_at_start", [] { return Segment(6); },
         [](const QImage& i) {
             const auto runs = DarkRuns(i, 17);
             // ASSERT leaves this lambda on a wrong count, so front() is not called on an empty
             // result. 100 pixels at 8 a tick give 12, with 4 left over.
             ASSERT_EQ(runs.size(), 12u);
             EXPECT_EQ(runs.front(), 10);
             EXPECT_EQ(DarkRuns(i, 23).size(), 12u) << "across the line";
         }},
        {"cliff_option_0_ticks_up", [] { return Segment(10, 0); },
         [](const QImage& i) {
             // Rows 15 and 25 are both 5 away from the line, so the same probe on either side
             // shows which way the ticks point.
             EXPECT_EQ(DarkRuns(i, 15).size(), 12u);
             EXPECT_EQ(DarkRuns(i, 25).size(), 0u);
         }},
        {"cliff_option_1_ticks_down", [] { return Segment(10, 1); },
         [](const QImage& i) {
             EXPECT_EQ(DarkRuns(i, 15).size(), 0u);
             EXPECT_EQ(DarkRuns(i, 25).size(), 12u);
         }},
        {"cliff_other_option_no_ticks", [] { return Segment(10, 2); },
         [](const QImage& i) { EXPECT_EQ(InkIn(i, QRect(0, 0, 120, 18)) + InkIn(i, QRect(0, 22, 120, 18)), 0); }},
        {"breakwater_option_0_upper_discs", [] { return Segment(11, 0); },
         [](const QImage& i) {
             // Rows 16 to 18 and 22 to 24 are searched, leaving out 19 to 21, where the line
             // itself would count as ink.
             EXPECT_GT(InkIn(i, QRect(0, 16, 120, 3)), 10);
             EXPECT_EQ(InkIn(i, QRect(0, 22, 120, 3)), 0);
         }},
        {"breakwater_option_1_lower_discs", [] { return Segment(11, 1); },
         [](const QImage& i) {
             EXPECT_EQ(InkIn(i, QRect(0, 16, 120, 3)), 0);
             EXPECT_GT(InkIn(i, QRect(0, 22, 120, 3)), 10);
         }},
        {"station_band_of_the_fill_width", [] { return Segment(7, 0, 1, 0, 4); },
         [](const QImage& i) {
             EXPECT_EQ(At(i, 60, 20), 0xFFFF00u);
             // A fill width of 4 puts the edges at 20 - 4 = 16 and 20 + 4 = 24, and y 14 is
             // already outside.
             EXPECT_TRUE(IsDark(i, 60, 16));
             EXPECT_TRUE(IsDark(i, 60, 24));
             EXPECT_EQ(At(i, 60, 14), 0xFFFFFFu);
         }},
        {"boundary_band_and_centre_line", [] { return Segment(12, 0, 1, 1, 4); },
         [](const QImage& i) {
             EXPECT_EQ(At(i, 60, 17), 0xFFFF00u);
             // The station band is black at this same row, so the outline colour is what sets the
             // two bands apart.
             EXPECT_EQ(At(i, 60, 16), 0xFFFF00u) << "outlined in the fill colour";
             EXPECT_GT(DarkRuns(i, 20, 10, 110).size(), 3u) << "dashed centre line";
         }},
        {"railway_white_dashes", [] { return Segment(5, 0, 2); },
         [](const QImage& i) {
             EXPECT_TRUE(IsDark(i, 60, 18));
             // Several dark runs along the centre mean that white dashes interrupt the black,
             // while y 18 is still on the dark edge.
             EXPECT_GT(DarkRuns(i, 20, 10, 109).size(), 3u);
         }},
        {"road_filled", [] { return Segment(9, 0, 3); },
         [](const QImage& i) {
             EXPECT_EQ(At(i, 60, 20), 0xFFFF00u);
             EXPECT_TRUE(IsDark(i, 60, 18));
         }},
        {"arrows_both_ends_point_away", [] { return Segment(13, 2); },
         [](const QImage& i) {
             EXPECT_TRUE(IsDark(i, 20, 17)) << "head at the start";
             EXPECT_TRUE(IsDark(i, 100, 17)) << "head at the end";
             EXPECT_FALSE(IsDark(i, 60, 17));
             EXPECT_FALSE(IsDark(i, 9, 20)) << "tips at the ends";
             EXPECT_FALSE(IsDark(i, 112, 20));
         }},
        {"arrow_right_end_only", [] { return Segment(13, 1); },
         [](const QImage& i) {
             EXPECT_FALSE(IsDark(i, 20, 17));
             EXPECT_TRUE(IsDark(i, 100, 17));
         }},
        {"arrow_in_the_middle", [] { return Segment(13, 4); },
         [](const QImage& i) {
             // The middle head is looked for in x 52 to 67 above the line, and the first 30 pixels
             // of the segment must have none.
             EXPECT_GT(InkIn(i, QRect(52, 14, 16, 5)), 3);
             EXPECT_EQ(InkIn(i, QRect(10, 14, 30, 5)), 0);
         }},
        {"waves_without_a_line", [] { return Segment(14); },
         [](const QImage& i) {
             EXPECT_GT(InkIn(i, QRect(0, 0, 120, 20)), 10) << "crests";
             EXPECT_GT(InkIn(i, QRect(0, 21, 120, 19)), 10) << "troughs";
             // A straight line would fill all 100 pixels of row 20, whereas waves just cross it.
             EXPECT_LT(InkIn(i, QRect(10, 20, 100, 1)), 60) << "no straight line";
         }},
        {"waves_start_equals_end", [] { return Segment(14, 0, 1, 0, 4, 10, 20); },
         [](const QImage& i) { EXPECT_EQ(InkIn(i, i.rect()), 0); }},
        {"waves_on_7_pixels", [] { return Segment(14, 0, 1, 0, 4, 17, 20); },
         [](const QImage& i) { EXPECT_EQ(InkIn(i, i.rect()), 0); }},
        {"style_above_14", [] { return Segment(15); }, [](const QImage& i) { EXPECT_EQ(InkIn(i, i.rect()), 0); }},
    };
    // The trace adds the case name to failures reported from inside the lambdas, which do not know
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(c.draw());
    }
}

TEST(DrawStyleSegment, TicksTurnWithTheSegment)
{
    // Drawn upwards, "above" (option 0) lies to the left of the line.
    const QImage image = Draw(60, 120, [](QPainter& p) {
        DrawStyleSegment(&p, 10, 30, 110, 30, 10, 0, 1, RGB(0, 0, 0), 0, kRed, 0);
    });
    // The ticks belong to the left-hand side of the direction of travel. That is above a segment
    // drawn left to right, and x 20 to 27 for this one, drawn from y 110 up to y 10.
    EXPECT_GT(InkIn(image, QRect(20, 10, 8, 100)), 20);
    EXPECT_EQ(InkIn(image, QRect(32, 10, 8, 100)), 0);
}

} // namespace
