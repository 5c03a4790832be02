/*
 * Checks what depth conversion, resizing and the simple pixel operations do to small pictures
 * built in memory, against values worked out by hand. Most conversion tests fill a 24-bit picture
 * with FillBgr, convert it in place and read it back through IndexAt and the colour table. The
 * second argument of ConvertBitCount picks the method, and its meaning depends on the target
 * depth: 0 is error diffusion at 1 bit but plain grey at 8. Pixel coordinates count y from the
 * top, whatever the storage order.
 */
#include "DibLib/dib_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

void FillBgr(DibStream& dib, BYTE b, BYTE g, BYTE r)
{
    for (LONG y = 0; y < dib.GetAbsHeight(); ++y)
        for (LONG x = 0; x < dib.GetWidth(); ++x) {
            BYTE* p = dib.GetPixelAddress(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
}

// Reads one palette index. GetPixelAddress reaches only the byte that holds the pixel, so its bits
// are picked out here. Depths above 8 would give just their first byte.
int IndexAt(const DibStream& dib, LONG x, LONG y)
{
    const BYTE* p = dib.GetPixelAddress(x, y);
    switch (dib.GetBitCount()) {
    // The leftmost pixel is the highest bit: x = 9 lies in the second byte of its row and is
    // shifted down by 7 - 1 = 6.
    case 1: return (*p >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? (*p & 15) : (*p >> 4);
    default: return *p;
    }
}

// Uniform white or black leaves no rounding error to pass on, so the pixels must all come out
// alike. A one-pixel picture receives no error from neighbours, which exposes the bare threshold
// between 127 and 128.
TEST(DibConvertTest, ErrorDiffusionToOneBit)
{
    static const struct {
        const char* name;
        LONG width, height;
        BYTE grey;
        int expected; // every pixel
    } cases[] = {
        {"white_picture", 9, 5, 255, 1},
        {"black_picture", 9, 5, 0, 0},
        {"single_pixel_128_is_white", 1, 1, 128, 1},
        {"single_pixel_127_is_black", 1, 1, 127, 0},
    };
    for (const auto& c : cases) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(c.width, c.height, 24));
        FillBgr(dib, c.grey, c.grey, c.grey);
        ASSERT_TRUE(dib.ConvertBitCount(1, 0)) << c.name;
        ASSERT_EQ(dib.GetBitCount(), 1);
        for (LONG y = 0; y < c.height; ++y)
            for (LONG x = 0; x < c.width; ++x)
                EXPECT_EQ(IndexAt(dib, x, y), c.expected) << c.name << " at " << x << "," << y;
    }
}

TEST(DibConvertTest, ErrorDiffusionKeepsMeanGrey)
{
    // Mid grey dithers to about half white pixels, spread over the picture.
    DibStream dib;
    ASSERT_TRUE(dib.Create(32, 32, 24));
    FillBgr(dib, 128, 128, 128);
    ASSERT_TRUE(dib.ConvertBitCount(1, 0));
    int white = 0;
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 32; ++x)
            white += IndexAt(dib, x, y);
    EXPECT_NEAR(white, 512, 20);
}

// The cube has six levels per channel, 51 apart, with index = red level + 6 × green level + 36 ×
// blue level. Red 51, green 102 and blue 153 are levels 1, 2 and 3, giving 1 + 12 + 108 = 121.
TEST(DibConvertTest, OrderedDitherIntoTheColourCube)
{
    static const struct {
        const char* name;
        BYTE r, g, b;
        int index;
    } cases[] = {
        {"exact_cube_colour", 51, 102, 153, 121},
        {"white", 255, 255, 255, 215},
        {"black", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(9, 9, 24));
        FillBgr(dib, c.b, c.g, c.r);
        ASSERT_TRUE(dib.ConvertBitCount(8, 1)) << c.name;
        for (LONG y = 0; y < 9; ++y)
            for (LONG x = 0; x < 9; ++x)
                ASSERT_EQ(IndexAt(dib, x, y), c.index) << c.name << " at " << x << "," << y;
        const RGBQUAD entry = dib.GetColors()[c.index];
        EXPECT_EQ(entry.rgbRed, c.r) << c.name;
        EXPECT_EQ(entry.rgbBlue, c.b) << c.name;
    }
    // Between two levels the threshold of each position decides: red 25 has
    // remainder 25, so positions whose threshold is below 25 round up.
    DibStream dib;
    ASSERT_TRUE(dib.Create(8, 8, 24));
    FillBgr(dib, 0, 0, 25);
    // Thresholds go by stored row, so the flip must come before the conversion. Stored bottom-up,
    // y = 0 would be row 7 of 8 and meet other thresholds.
    dib.FlipRows(TRUE); // rows then count in storage order from the top
    ASSERT_TRUE(dib.ConvertBitCount(8, 1));
    EXPECT_EQ(IndexAt(dib, 0, 0), 1);  // threshold 0
    EXPECT_EQ(IndexAt(dib, 0, 1), 0);  // threshold 38
    EXPECT_EQ(IndexAt(dib, 1, 0), 0);  // threshold 25 is not below 25
    EXPECT_EQ(IndexAt(dib, 1, 1), 1);  // threshold 12
}

TEST(DibConvertTest, MedianCutPalettes)
{
    // Two colours far apart in equal parts: two exact entries, the rest black.
    DibStream two;
    ASSERT_TRUE(two.Create(4, 2, 24));
    FillBgr(two, 10, 20, 30);
    for (LONG x = 0; x < 4; ++x) {
        BYTE* p = two.GetPixelAddress(x, 1);
        p[0] = 200;
        p[1] = 220;
        p[2] = 240;
    }
    ASSERT_TRUE(two.ConvertBitCount(8, 2));
    const RGBQUAD* table = two.GetColors();
    // Which entry each colour gets is left open, so the indices are looked up instead of assumed.
    const int top = IndexAt(two, 0, 0);
    const int bottom = IndexAt(two, 0, 1);
    EXPECT_NE(top, bottom);
    EXPECT_EQ(table[top].rgbBlue, 10);
    EXPECT_EQ(table[top].rgbRed, 30);
    EXPECT_EQ(table[bottom].rgbGreen, 220);
    EXPECT_EQ(table[bottom].rgbRed, 240);
    // Neither colour is black, so exactly 256 - 2 entries must be.
    int black = 0;
    for (int i = 0; i < 256; ++i)
        black += table[i].rgbRed == 0 && table[i].rgbGreen == 0 && table[i].rgbBlue == 0;
    EXPECT_EQ(black, 254);

    DibStream one;
    ASSERT_TRUE(one.Create(5, 5, 24));
    FillBgr(one, 7, 8, 9);
    ASSERT_TRUE(one.ConvertBitCount(8, 2));
    EXPECT_EQ(one.GetColors()[0].rgbRed, 9);
    EXPECT_EQ(one.GetColors()[1].rgbRed, 0);
    EXPECT_EQ(IndexAt(one, 4, 4), 0);
}

// The low part of the option picks the method and the part from bit 16 up limits the colours, so
// (4 << 16) | 2 is median cut to 4. A plain 2 leaves the limit to the target depth.
TEST(DibConvertTest, MedianCutToFewColoursKeepsDistinctGroups)
{
    // Four distinct colours cut to 4 (in the option's colour field) and to 16
    // at 4 bits: each colour gets an entry of its own.
    const BYTE colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int option : {(4 << 16) | 2, 2}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(4, 4, 24));
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x)
                std::memcpy(dib.GetPixelAddress(x, y), colours[(x + y) % 4], 3);
        const int bits = option == 2 ? 4 : 8;
        ASSERT_TRUE(dib.ConvertBitCount(bits, option));
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x) {
                const RGBQUAD q = dib.GetColors()[IndexAt(dib, x, y)];
                EXPECT_EQ(q.rgbBlue, colours[(x + y) % 4][0]) << bits << " bits";
                EXPECT_EQ(q.rgbRed, colours[(x + y) % 4][2]) << bits << " bits";
            }
    }
}

// One picture passes through a chain of conversions, each starting from the previous result, so
// the expected values depend on the order of the steps.
TEST(DibConvertTest, GreyAndDirectConversions)
{
    // An 8-bit colour-palette picture converted with option 0 becomes grey.
    DibStream dib;
    ASSERT_TRUE(dib.Create(2, 1, 8));
    dib.GetColors()[3] = RGBQUAD{0, 0, 255, 0}; // red
    dib.GetColors()[4] = RGBQUAD{255, 255, 255, 0};
    *dib.GetPixelAddress(0, 0) = 3;
    *dib.GetPixelAddress(1, 0) = 4;
    ASSERT_TRUE(dib.ConvertBitCount(8, 0));
    // Red weighs 73/256 in the grey value: 73 × 255 / 256 = 72.7, cut to 72.
    EXPECT_EQ(IndexAt(dib, 0, 0), 73 * 255 / 256);
    EXPECT_EQ(IndexAt(dib, 1, 0), 255);
    EXPECT_EQ(dib.GetColors()[72].rgbGreen, 72);

    ASSERT_TRUE(dib.ConvertBitCount(4, 0));
    EXPECT_EQ(IndexAt(dib, 0, 0), 72 / 16);
    EXPECT_EQ(dib.GetColors()[15].rgbRed, 255);

    ASSERT_TRUE(dib.ConvertBitCount(16, 0));
    EXPECT_EQ(platform::GetLE16(dib.GetPixelAddress(1, 0)), 0x7FFF);
    ASSERT_TRUE(dib.ConvertBitCount(32, 0));
    EXPECT_EQ(dib.GetPixelAddress(1, 0)[0], 248); // 16-bit channels × 8
    EXPECT_EQ(dib.GetPixelAddress(1, 0)[3], 255);
    ASSERT_TRUE(dib.ConvertBitCount(24, 0));
    EXPECT_EQ(dib.GetRowBytes(), 8);

    EXPECT_FALSE(dib.ConvertBitCount(2, 0));
    DibStream empty;
    EXPECT_FALSE(empty.ConvertBitCount(24, 0));
}

TEST(DibConvertTest, SixteenBitsWithCarriedError)
{
    // A channel of 4 is lost by plain truncation; carried over a row, every
    // second pixel gets 1 (4 + 4 = 8).
    DibStream dib;
    ASSERT_TRUE(dib.Create(4, 1, 24));
    FillBgr(dib, 4, 0, 0);
    // Conversion changes a picture in place, so the copy has to be taken first.
    std::unique_ptr<DibStream> plain(dib.Clone());
    ASSERT_TRUE(plain->ConvertBitCount(16, 0));
    ASSERT_TRUE(dib.ConvertBitCount(16, 1));
    for (LONG x = 0; x < 4; ++x) {
        EXPECT_EQ(platform::GetLE16(plain->GetPixelAddress(x, 0)), 0);
        // Blue fills the lowest five bits, so one step of blue reads as 1. At x = 0 the 4 gives 0
        // and is carried; at x = 1 the sum 8 is one full step with nothing left over, and the
        // pattern repeats.
        EXPECT_EQ(platform::GetLE16(dib.GetPixelAddress(x, 0)), x % 2);
    }
}

// Stretching two pixels to three puts the middle one at t = 0.5, where smoothstep, 3t² - 2t³, is
// also 0.5. The corners take the source corners unmixed.
TEST(DibConvertTest, ResizeUsesSmoothstepWeights)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(2, -2, 24));
    const BYTE values[2][2] = {{0, 100}, {200, 40}};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x)
            std::memset(dib.GetPixelAddress(x, y), values[y][x], 3);
    ASSERT_TRUE(dib.Resize(3, 3));
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetHeight(), -3); // the sign stays
    EXPECT_EQ(dib.GetHeader()->biSizeImage, 3u * 12);
    // Centre: weights 128/128 both ways.
    EXPECT_EQ(dib.GetPixelAddress(1, 1)[0], (0 + 100 + 200 + 40) / 4);
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[1], 0);
    EXPECT_EQ(dib.GetPixelAddress(2, 0)[1], 100);
    EXPECT_EQ(dib.GetPixelAddress(2, 2)[2], 40);

    // A mean of two palette indices would name an unrelated colour, so the corners must hold the
    // source's own indices.
    DibStream indexed;
    ASSERT_TRUE(indexed.Create(2, 2, 8));
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x)
            *indexed.GetPixelAddress(x, y) = static_cast<BYTE>(1 + x + 2 * y);
    ASSERT_TRUE(indexed.Resize(4, 4));
    EXPECT_GT(indexed.GetHeight(), 0);
    EXPECT_EQ(IndexAt(indexed, 0, 0), 1);
    EXPECT_EQ(IndexAt(indexed, 3, 3), 4);

    EXPECT_FALSE(indexed.Resize(1, 4));
    DibStream tiny;
    ASSERT_TRUE(tiny.Create(1, 1, 24));
    EXPECT_FALSE(tiny.Resize(4, 4));
}

TEST(DibConvertTest, SmallPixelOperations)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(3, 2, 24));
    FillBgr(dib, 100, 0, 255);
    EXPECT_FALSE(dib.AdjustBrightness(-1));
    EXPECT_TRUE(dib.AdjustBrightness(1));
    ASSERT_TRUE(dib.AdjustBrightness(2)); // v + (255 - v) / 2
    // For 100 the step is 155 / 2 = 77.5 and the sum is cut to 177; for 0 it is 127.5, cut to 127.
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[0], 177);
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[1], 127);
    ASSERT_TRUE(dib.AdjustBrightness(0.5));
    // Below 1 the factor scales the value itself: half of 177 is 88.5, which comes out as 89.
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[0], 89);

    ASSERT_TRUE(dib.Invert());
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[0], 255 - 89);

    // Roll moves right and down with wrap-around.
    DibStream roll;
    ASSERT_TRUE(roll.Create(3, 2, 8));
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 3; ++x)
            *roll.GetPixelAddress(x, y) = static_cast<BYTE>(10 * y + x);
    ASSERT_TRUE(roll.Roll(1, -1));
    // The pixel from x = 2, y = 1 wraps round both edges: 10 × 1 + 2 = 12.
    EXPECT_EQ(*roll.GetPixelAddress(0, 0), 12);
    EXPECT_EQ(*roll.GetPixelAddress(1, 1), 0);

    DibStream canvas;
    ASSERT_TRUE(canvas.Create(2, 2, 8));
    std::memset(canvas.GetBits(), 7, canvas.GetImageBytes());
    // The old picture is centred, with (4 - 2) / 2 = 1 pixel of border on each side. The border
    // takes the low byte of 0x1FF, since a pixel here has 8 bits.
    ASSERT_TRUE(canvas.ResizeCanvas(4, 4, 0x1FF));
    EXPECT_EQ(*canvas.GetPixelAddress(0, 0), 0xFF);
    EXPECT_EQ(*canvas.GetPixelAddress(1, 1), 7);
    EXPECT_EQ(*canvas.GetPixelAddress(2, 2), 7);
    EXPECT_EQ(*canvas.GetPixelAddress(3, 3), 0xFF);
    ASSERT_TRUE(canvas.ResizeCanvas(2, 2, 0));
    EXPECT_EQ(*canvas.GetPixelAddress(0, 0), 7);

    DibStream rgba;
    // The two pictures are stored in opposite row orders, so alpha has to be matched by picture
    // row and not by position in memory.
    ASSERT_TRUE(rgba.Create(2, -2, 32));
    DibStream alpha;
    ASSERT_TRUE(alpha.Create(2, 2, 8));
    *alpha.GetPixelAddress(1, 0) = 9;
    EXPECT_FALSE(alpha.SetAlpha(rgba));
    ASSERT_TRUE(rgba.SetAlpha(alpha));
    EXPECT_EQ(rgba.GetPixelAddress(1, 0)[3], 9);
    std::unique_ptr<DibStream> extracted(rgba.ExtractAlpha());
    ASSERT_TRUE(extracted);
    EXPECT_EQ(*extracted->GetPixelAddress(1, 0), 9);
    EXPECT_EQ(alpha.ExtractAlpha(), nullptr);

    DibStream top;
    ASSERT_TRUE(top.Create(1, 2, 8));
    *top.GetPixelAddress(0, 0) = 1;
    // Only the storage changes: the top row moves to the start of the bits and the height turns
    // negative, while the same coordinates still find the same pixel.
    top.FlipRows(TRUE);
    EXPECT_EQ(top.GetHeight(), -2);
    EXPECT_EQ(*top.GetPixelAddress(0, 0), 1);
    EXPECT_EQ(top.GetBits()[0], 1);
}

} // namespace
