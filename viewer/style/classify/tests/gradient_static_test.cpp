/*
 * Checks the colour bar without a window: the colour at a value, the handling of its interval and
 * ranges, the painted pixels, and the colours taken from it for a number of classes. Painting goes
 * into a QImage whose pixels are then read back.
 */
#include "viewer/style/classify/gradient_static.h"

#include "viewer/style/classify/classify_item.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A COLORREF keeps red in the lowest byte and blue in the third, the reverse of the usual RRGGBB
// notation.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;

// The two ranges meet at 50 with the same green, so the bar has no jump there.
CGradientStatic DefaultBar()
{
    CGradientStatic bar;
    bar.SetRange(0, 100);
    bar.AddRange(0, 50, kRed, kGreen);
    bar.AddRange(50, 100, kGreen, kBlue);
    return bar;
}

} // namespace

TEST(CGradientStatic, ColourOfAValue)
{
    CGradientStatic gaps;
    gaps.SetRange(0, 100);
    // Nothing covers the values between 10 and 20, and inside the interval such a gap gives colour
    // 0.
    gaps.AddRange(0, 10, 0x000000, 0x0A0A0A);
    gaps.AddRange(20, 30, 0x202020);
    // The change of each channel is truncated before it is added. At 25 it is 127.5, cut to 127,
    // so red falls to 255 - 127 = 128 and green rises to 127.
    static const struct {
        const char* name;
        const CGradientStatic& bar;
        double value;
        COLORREF expected;
    } cases[] = {
        {"low end", DefaultBar(), 0, kRed},
        {"quarter: half way red to green", DefaultBar(), 25, RGB(128, 127, 0)},
        {"shared bound takes the earlier range's high colour", DefaultBar(), 50, kGreen},
        {"three quarters", DefaultBar(), 75, RGB(0, 128, 127)},
        {"high end", DefaultBar(), 100, kBlue},
        {"below the interval", DefaultBar(), -0.001, 0},
        {"above the interval", DefaultBar(), 100.5, 0},
        {"inside a range, truncated per channel", gaps, 5.5, RGB(5, 5, 5)},
        {"in the gap between ranges", gaps, 15, 0},
        {"one-colour range", gaps, 25, 0x202020},
        {"no ranges", CGradientStatic(), 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bar.GetColor(c.value), c.expected) << c.name;
}

TEST(CGradientStatic, WideningDropsTheRangesAndIndexesOutsideWriteNothing)
{
    CGradientStatic bar = DefaultBar();
    bar.SetRange(0, 100);
    bar.SetRange(10, 90);
    EXPECT_EQ(bar.GetRangeCount(), 2) << "an equal or narrower interval keeps them";
    // Start values that no range holds, to show that index 2, one past the last, leaves all
    // outputs alone.
    double low = -1, high = -1;
    COLORREF a = 7, b = 7;
    bar.GetRangeAt(2, low, high, a, b);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(a, 7u);
    bar.GetRangeAt(1, low, high, a, b);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(b, kBlue);
    // The comparison is with the interval set last, 10..90, not with the ranges reaching to 100:
    // 91 already counts as wider.
    bar.SetRange(10, 91);
    EXPECT_EQ(bar.GetRangeCount(), 0);
}

TEST(CGradientStatic, PaintedStripsRunFromTheFirstColourTowardsTheSecond)
{
    QImage image(300, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        DefaultBar().DrawRanges(&painter, RECT{0, 0, 300, 10}, FALSE);
    }
    // Strips narrower than a pixel paint nothing, so the first pixel shows
    // the first strip that has a width.
    EXPECT_GE(qRed(image.pixel(0, 5)), 253) << "red at the left";
    EXPECT_LE(qGreen(image.pixel(0, 5)), 2);
    EXPECT_GE(qGreen(image.pixel(149, 5)), 253) << "green where the first range ends";
    EXPECT_GE(qBlue(image.pixel(299, 5)), 253);
    EXPECT_LE(qBlue(image.pixel(299, 5)), 254) << "the last strip stops at 254/255";

    QImage narrow(100, 4, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    {
        QPainter painter(&narrow);
        CGradientStatic::DrawRamp(&painter, RECT{0, 0, 100, 4}, 0x000000, 0xFFFFFF, FALSE);
    }
    EXPECT_LE(qRed(narrow.pixel(0, 0)), 3);
    EXPECT_GE(qRed(narrow.pixel(99, 0)), 250) << "ends near the second colour though most strips are empty";
}

TEST(CGradientStatic, ClassColoursRunFromTheFirstEndToTheLast)
{
    const CGradientStatic bar = DefaultBar();
    // Five classes lie 100 / 4 = 25 apart, at 0, 25, 50, 75 and 100.
    EXPECT_EQ(ClassRampColors(bar, 5),
              (std::vector<COLORREF>{kRed, RGB(128, 127, 0), kGreen, RGB(0, 128, 127), kBlue}));
    EXPECT_EQ(ClassRampColors(bar, 1), std::vector<COLORREF>{kRed});
    // Steps of 100 / 6 do not add up exactly. A value slightly above 100 would lie outside the
    // interval and give colour 0 instead of blue.
    const std::vector<COLORREF> many = ClassRampColors(bar, 7);
    EXPECT_EQ(many.back(), kBlue) << "the steps' round-off does not miss the end";
    EXPECT_TRUE(ClassRampColors(bar, 0).empty());
}
