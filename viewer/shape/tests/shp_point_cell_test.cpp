/*
 * Checks how 16 by 16 symbol cells are cut out of a stored bitmap strip and how single colours are
 * replaced in packed bitmaps. The first test reads the same strip through Qt and compares each
 * cell pixel by pixel, so the expected colours come from an independent reader. The second builds
 * small bitmaps in memory and looks at raw bytes after a replacement. Both rely on the packed
 * layout: a 40-byte header, then the colour table if there is one, then rows padded to four bytes
 * and stored bottom row first.
 */
#include "viewer/shape/shp_point.h"

#include "DibLib/bitmap_info.h"
#include "platform/testing/test_hooks.h"
#include "viewer/shape/tests/shp_point_fixtures.h"

using namespace pointtest;

namespace {

// The stored strip as Qt's own bitmap reader sees it.
QImage StoredStrip()
{
    QImage strip(QStringLiteral(CHARTWISE_PROGRAM_DIR "/resources/bitmap165.bmp"));
    return strip.convertToFormat(QImage::Format_RGB32);
}

// Pixel (x, y) of a bottom-up 24-bit packed bitmap, y counted from the top.
COLORREF CellPixel(const PackedDib& dib, int x, int y)
{
    const int height = static_cast<LONG>(platform::GetLE32(dib.data() + 8));
    const int stride = ((24 * 16 + 31) / 32) * 4;
    // The top row is stored last: with 16 rows of 48 bytes, y = 0 starts at 40 + 15 * 48 = 760. No
    // colour table is skipped, so this fits 24-bit cells only.
    const BYTE* p = dib.data() + 40 + (height - 1 - y) * stride + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// A bottom-up bitmap of the depth with the colour table given.
PackedDib MakeDib(int bitCount, int width, int height, const std::vector<COLORREF>& palette)
{
    const std::size_t stride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    // The zero fill makes each pixel black, or palette index 0, and leaves the unset header fields
    // at 0. Four pixels at 8 bits give a stride of 4 bytes.
    PackedDib dib(40 + 4 * palette.size() + stride * height, 0);
    platform::PutLE32(dib.data(), 40);
    platform::PutLE32(dib.data() + 4, width);
    platform::PutLE32(dib.data() + 8, height);
    platform::PutLE16(dib.data() + 12, 1);
    platform::PutLE16(dib.data() + 14, static_cast<WORD>(bitCount));
    platform::PutLE32(dib.data() + 32, static_cast<DWORD>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        dib[40 + 4 * i] = GetBValue(palette[i]);
        dib[41 + 4 * i] = GetGValue(palette[i]);
        dib[42 + 4 * i] = GetRValue(palette[i]);
    }
    return dib;
}

} // namespace

TEST(CShpPointCell, CellsTakeTheirColoursFromTheStoredPixelsInOnePass)
{
    const QImage strip = StoredStrip();
    ASSERT_EQ(strip.size(), QSize(1440, 16));
    // The colours are COLORREF values, with red in the low byte, so 0xFF0000 is blue here.
    static const struct {
        const char* name;
        int cell;
        COLORREF black;
        COLORREF white;
    } cases[] = {
        {"as stored", 0, 0x000000, 0xFFFFFF},
        {"colours swapped", 33, 0xFFFFFF, 0x000000},
        // Replacing black and then white would leave this cell all blue.
        {"white symbol on blue", 89, 0xFFFFFF, 0xFF0000},
        {"both coloured", 45, RGB(200, 10, 10), RGB(10, 200, 10)},
    };
    for (const auto& c : cases) {
        const PackedDib cell = CShpPoint::LoadSymbolCell(c.cell, c.black, c.white);
        ASSERT_EQ(cell.size(), 40u + 48u * 16u) << c.name;
        EXPECT_EQ(platform::GetLE32(cell.data() + 4), 16u) << c.name;
        EXPECT_EQ(platform::GetLE32(cell.data() + 8), 16u) << c.name;
        EXPECT_EQ(platform::GetLE16(cell.data() + 14), 24) << c.name;
        EXPECT_EQ(platform::GetLE32(cell.data() + 20), 48u * 16u) << c.name;
        int blacks = 0;
        int whites = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The mask drops the opaque alpha byte that Format_RGB32 reports, so black
                // compares equal to 0.
                const QRgb stored = strip.pixel(16 * c.cell + x, y) & 0xFFFFFF;
                const COLORREF storedRef = RGB(qRed(stored), qGreen(stored), qBlue(stored));
                const COLORREF expected = storedRef == 0 ? c.black : storedRef == 0xFFFFFF ? c.white : storedRef;
                blacks += storedRef == 0;
                whites += storedRef == 0xFFFFFF;
                ASSERT_EQ(CellPixel(cell, x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
        // Without both counts, a cell lacking black or white would pass without testing that
        // replacement.
        EXPECT_GT(blacks, 0) << c.name << ": a symbol has black";
        EXPECT_GT(whites, 0) << c.name << ": and white";
    }
    // 1440 / 16 gives 90 cells, numbered 0 to 89, so -1 and 90 are the nearest numbers outside.
    for (int outside : {-1, 90, 1000})
        EXPECT_TRUE(CShpPoint::LoadSymbolCell(outside, 0, 0xFFFFFF).empty()) << outside;
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CShpPointCell, ReplacingAColourByDepth)
{
    // Palette bitmaps change the first matching entry only; 16-bit ones are left alone.
    PackedDib paletted = MakeDib(8, 4, 1, {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
    CShpPoint::ReplaceDibColor(paletted, RGB(255, 0, 0), RGB(0, 255, 0));
    // Table entries are stored blue, green, red, unused: entry 0 starts at byte 40 and its equal
    // neighbour at 44.
    EXPECT_EQ(RGB(paletted[42], paletted[41], paletted[40]), RGB(0, 255, 0));
    EXPECT_EQ(RGB(paletted[46], paletted[45], paletted[44]), RGB(255, 0, 0));

    for (int depth : {24, 32}) {
        PackedDib dib = MakeDib(depth, 3, 2, {});
        const int bytes = depth / 8;
        dib[40 + bytes] = 0x7F; // one pixel blue-ish, the others black
        CShpPoint::ReplaceDibColor(dib, RGB(0, 0, 0), RGB(1, 2, 3));
        EXPECT_EQ(RGB(dib[42], dib[41], dib[40]), RGB(1, 2, 3)) << depth;
        EXPECT_EQ(RGB(dib[42 + bytes], dib[41 + bytes], dib[40 + bytes]), RGB(0, 0, 0x7F)) << depth;
    }

    PackedDib wide = MakeDib(16, 2, 2, {});
    const PackedDib before = wide;
    CShpPoint::ReplaceDibColor(wide, RGB(0, 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(wide, before);

    // A header that promises more rows than the block holds is not touched.
    PackedDib cut = MakeDib(24, 16, 16, {});
    // The full bitmap takes 40 + 16 * 48 = 808 bytes. The header still says 16 rows, but the 60
    // bytes left after it hold just one whole row.
    cut.resize(100);
    const PackedDib cutBefore = cut;
    CShpPoint::ReplaceDibColor(cut, RGB(0, 0, 0), RGB(9, 9, 9));
    RecolorDib(cut, RGB(9, 9, 9), RGB(9, 9, 9));
    EXPECT_EQ(cut, cutBefore);
    EXPECT_TRUE(DibToImage(cut, kSymbolKeyColor).isNull());
}
