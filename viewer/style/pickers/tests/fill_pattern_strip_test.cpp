/*
 * Checks the pattern strip at three levels: the pixels of the strip itself, single cells
 * recoloured with a layer's brush and background, and the fill picker's drawing when the strip is
 * absent. The last test swaps the shared strip for a null image and scripts the message boxes, so
 * it has to restore both the strip and the report memory at its end.
 */
#include "viewer/style/pickers/fill_pattern_strip.h"

#include "image_probe.h"
#include "platform/testing/test_hooks.h"
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/style_draw_report.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using image_probe::At;

TEST(FillPatternStrip, HoldsThirtySevenCellsOfEightByEight)
{
    const QImage& strip = FillPatternStrip();
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(strip.size(), QSize(296, 8));
    EXPECT_EQ(strip.depth(), 24);
    // Fill style 17 (cell 9) is a vertical line in the fifth column.
    for (int y = 0; y < 8; ++y) {
        // Cell 9 starts at x = 72, so the line is at x = 76 and its left neighbour, 75, stays
        // white.
        EXPECT_EQ(At(strip, 9 * 8 + 4, y), 0x000000u) << y;
        EXPECT_EQ(At(strip, 9 * 8 + 3, y), 0xFFFFFFu) << y;
    }
    // Fill style 13 (cell 5) marks its dot with near-black pixels.
    EXPECT_EQ(At(strip, 5 * 8 + 3, 3), 0x080808u);
    EXPECT_EQ(At(strip, 5 * 8 + 3, 4), 0x000000u);
    // Valid cells are 0 to 36; the first index past either end must give a null image.
    EXPECT_TRUE(ExtractPatternCell(strip, 37).isNull());
    EXPECT_TRUE(ExtractPatternCell(strip, -1).isNull());
}

TEST(FillPatternStrip, CellsTakeTheLayerColours)
{
    // Cell 5: black at (3, 4), near-black at (3, 3) and (4, 3), (4, 4), white elsewhere.
    static const struct {
        const char* name;
        COLORREF brush;
        COLORREF background;
        int mode;
        QRgb black;
        QRgb white;
    } cases[] = {
        {"transparent_keeps_white", RGB(255, 0, 0), RGB(0, 0, 255), 1, 0xFF0000, 0xFFFFFF},
        {"opaque_takes_the_background", RGB(255, 0, 0), RGB(0, 0, 255), 2, 0xFF0000, 0x0000FF},
        {"black_brush_keeps_black", RGB(0, 0, 0), RGB(0, 0, 255), 2, 0x000000, 0x0000FF},
        {"white_background_stays_white", RGB(0, 128, 0), RGB(255, 255, 255), 2, 0x008000, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        const QImage cell = FillPatternCell(5, c.brush, c.background, c.mode);
        ASSERT_EQ(cell.size(), QSize(8, 8)) << c.name;
        EXPECT_EQ(At(cell, 3, 4), c.black) << c.name;
        EXPECT_EQ(At(cell, 0, 0), c.white) << c.name;
        EXPECT_EQ(At(cell, 3, 3), 0x080808u) << c.name << ": near-black is kept";
    }
    // A brush that turns black into white is then taken for background.
    const QImage cell = FillPatternCell(5, RGB(255, 255, 255), RGB(0, 0, 255), 2);
    // The black pixel turns white through the brush and then blue through the background, which
    // shows that the brush is applied first.
    EXPECT_EQ(At(cell, 3, 4), 0x0000FFu);
}

TEST(FillPatternStrip, MissingStripIsReportedOnceAfterPainting)
{
    platform::testing::ScriptedMessageBoxes boxes;
    // Forgets earlier reports, since a text already seen would not be queued again.
    ResetStyleDrawFailureReports();
    const QImage saved = ReplaceFillPatternStrip(QImage());
    const QImage drawn = image_probe::Draw(20, 20, [](QPainter& p) {
        p.setBrush(QColor(0, 255, 0));
        CPickerFillStyle::DrawFill(&p, 0, 0, 20, 20, 8);
        // Two failing draws in one paint, to show that they lead to a single box.
        CPickerFillStyle::DrawFill(&p, 0, 0, 20, 20, 30);
    });
    EXPECT_TRUE(boxes.Calls().empty()) << "no box while painting";
    EXPECT_EQ(At(drawn, 10, 10), 0x00FF00u) << "drawn with the brush the painter held";
    // Runs the queued report; until here it only waits in the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, QStringLiteral("描画用の図柄を読めません。"));
    EXPECT_EQ(boxes.Calls()[0].caption, QStringLiteral("エラーメセージ"));

    // Another style fails after the first box was shown, and the count must stay at one.
    image_probe::Draw(20, 20, [](QPainter& p) { CPickerFillStyle::DrawFill(&p, 0, 0, 20, 20, 9); });
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Calls().size(), 1u) << "reported once";
    ReplaceFillPatternStrip(saved);
    ResetStyleDrawFailureReports();
}

} // namespace
