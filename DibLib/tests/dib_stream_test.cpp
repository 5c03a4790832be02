/*
 * Checks how DibStream lays out, copies, owns and draws its picture. The layout tests cover row
 * padding, the default colour tables and pixel addresses in both row orders, where a negative
 * height means the top row is stored first. The copying tests write 10 * y + x into the pixels, so
 * that a value read back tells where it came from. The rest cover which release goes with which
 * allocation kind, and the Qt side, where pictures are painted or turned into a QImage.
 */
#include "DibLib/dib_stream.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Rows are rounded up to whole groups of 32 bits: 33 pixels at 1 bit need two groups, so 8 bytes,
// and three pixels at 24 bits need 9 bytes, padded to 12.
TEST(DibStreamTest, RowBytesArePaddedToFourBytes)
{
    static const struct {
        const char* name;
        LONG width;
        int bits;
        LONG rowBytes;
    } cases[] = {
        {"one_pixel_one_bit", 1, 1, 4},      {"33_pixels_one_bit", 33, 1, 8},
        {"three_pixels_four_bits", 3, 4, 4}, {"nine_pixels_four_bits", 9, 4, 8},
        {"five_pixels_eight_bits", 5, 8, 8}, {"three_pixels_16_bits", 3, 16, 8},
        {"three_pixels_24_bits", 3, 24, 12}, {"one_pixel_24_bits", 1, 24, 4},
        {"three_pixels_32_bits", 3, 32, 12},
    };
    for (const auto& c : cases) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(c.width, 2, c.bits)) << c.name;
        EXPECT_EQ(dib.GetRowBytes(), c.rowBytes) << c.name;
        EXPECT_EQ(dib.GetHeader()->biSizeImage, static_cast<DWORD>(2 * c.rowBytes)) << c.name;
    }
}

TEST(DibStreamTest, CreateRefusesBadSizesAndDepths)
{
    static const struct {
        const char* name;
        LONG width;
        LONG height;
        int bits;
    } cases[] = {
        {"two_bits", 4, 4, 2},
        {"zero_width", 0, 4, 8},
        {"zero_height", 4, 0, 8},
        {"negative_width", -4, 4, 8},
        {"image_bytes_overflow", 0x7FFFFFFF, 0x7FFFFFFF, 32},
        {"row_bytes_overflow", 0x7FFFFFFF, 1, 32},
    };
    for (const auto& c : cases) {
        DibStream dib;
        // A valid picture comes first, so that the refused call has something to drop: after a
        // failure the object is empty and does not keep its old picture.
        ASSERT_TRUE(dib.Create(2, 2, 8));
        EXPECT_FALSE(dib.Create(c.width, c.height, c.bits)) << c.name;
        EXPECT_EQ(dib.GetInfo(), nullptr) << c.name;
        EXPECT_EQ(dib.GetBits(), nullptr) << c.name;
    }
}

// Up to 8 bits a new picture starts with a grey ramp from black to white, so entry 77 of 256 is
// grey 77. At 24 bits there is no table, and the palette made from it is empty.
TEST(DibStreamTest, DefaultHeaderAndColourTables)
{
    DibStream one;
    ASSERT_TRUE(one.Create(3, 3, 1));
    EXPECT_EQ(one.GetHeader()->biSize, 40u);
    EXPECT_EQ(one.GetHeader()->biPlanes, 1);
    EXPECT_EQ(one.GetHeader()->biClrUsed, 2u);
    EXPECT_EQ(one.GetColors()[0].rgbRed, 0);
    EXPECT_EQ(one.GetColors()[1].rgbGreen, 255);

    DibStream eight;
    ASSERT_TRUE(eight.Create(3, 3, 8));
    EXPECT_EQ(eight.GetColorCount(), 256);
    EXPECT_EQ(eight.GetColors()[77].rgbBlue, 77);

    DibStream deep;
    ASSERT_TRUE(deep.Create(3, 3, 24));
    EXPECT_EQ(deep.GetHeader()->biClrUsed, 0u);
    EXPECT_EQ(deep.GetColorCount(), 0);
    EXPECT_TRUE(deep.CreatePalette().isEmpty());
}

TEST(DibStreamTest, PixelAddressFollowsTheRowOrder)
{
    static const struct {
        const char* name;
        int bits;
        LONG x;
        // At 1 and 4 bits several pixels share a byte, so the offset rounds down: x = 9 at 1 bit
        // is in byte 9 / 8 = 1, and x = 5 at 4 bits in byte 5 / 2 = 2.
        std::ptrdiff_t offsetInRow;
    } cases[] = {
        {"one_bit", 1, 9, 1}, {"four_bits", 4, 5, 2}, {"eight_bits", 8, 5, 5},
        {"16_bits", 16, 5, 10}, {"24_bits", 24, 5, 15}, {"32_bits", 32, 5, 20},
    };
    for (const auto& c : cases) {
        DibStream bottomUp;
        DibStream topDown;
        ASSERT_TRUE(bottomUp.Create(16, 10, c.bits));
        ASSERT_TRUE(topDown.Create(16, -10, c.bits));
        const LONG rowBytes = bottomUp.GetRowBytes();
        // y = 0 is the top row: the last stored row bottom-up, the first top-down.
        EXPECT_EQ(bottomUp.GetPixelAddress(c.x, 0), bottomUp.GetBits() + 9 * rowBytes + c.offsetInRow)
            << c.name;
        EXPECT_EQ(topDown.GetPixelAddress(c.x, 0), topDown.GetBits() + c.offsetInRow) << c.name;
        EXPECT_EQ(bottomUp.GetPixelAddress(c.x, 9), bottomUp.GetBits() + c.offsetInRow) << c.name;
        EXPECT_EQ(topDown.GetPixelAddress(c.x, 9), topDown.GetBits() + 9 * rowBytes + c.offsetInRow)
            << c.name;
    }
}

TEST(DibStreamTest, CopyRectBounds)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(6, 4, 8));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x)
            *dib.GetPixelAddress(x, y) = static_cast<BYTE>(10 * y + x);
    static const struct {
        const char* name;
        LONG x, y, w, h;
        bool ok;
    } cases[] = {
        {"whole_picture", 0, 0, 6, 4, true},  {"one_wider", 0, 0, 7, 4, false},
        {"one_taller", 0, 0, 6, 5, false},    {"shifted_past_right", 1, 0, 6, 4, false},
        {"inner", 2, 1, 3, 2, true},          {"zero_width", 0, 0, 0, 2, false},
        {"negative_height", 0, 0, 2, -1, false}, {"negative_x", -1, 0, 2, 2, false},
    };
    for (const auto& c : cases) {
        // A refused rectangle gives null; otherwise the caller owns the new picture.
        std::unique_ptr<DibStream> part(dib.CopyRect(c.x, c.y, c.w, c.h));
        EXPECT_EQ(part != nullptr, c.ok) << c.name;
        if (part && c.ok) {
            EXPECT_GT(part->GetHeight(), 0) << c.name << ": copies are bottom row first";
            EXPECT_EQ(*part->GetPixelAddress(0, 0), 10 * c.y + c.x) << c.name;
            // For the inner case the last pixel is x = 2 + 3 - 1 = 4, y = 1 + 2 - 1 = 2, so its
            // value is 24.
            EXPECT_EQ(*part->GetPixelAddress(c.w - 1, c.h - 1), 10 * (c.y + c.h - 1) + c.x + c.w - 1)
                << c.name;
        }
    }
}

// Column 3 does not start on a byte boundary at either depth, so the copy has to shift bits
// between bytes and cannot move whole ones.
TEST(DibStreamTest, CopyRectOfOddColumnsAtOneAndFourBits)
{
    for (int bits : {1, 4}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(13, -3, bits));
        std::memset(dib.GetBits(), 0, dib.GetImageBytes());
        // A diagonal of set pixels: (x, y) with x == y + 3.
        for (LONG y = 0; y < 3; ++y) {
            BYTE* p = dib.GetPixelAddress(y + 3, y);
            if (bits == 1)
                *p |= static_cast<BYTE>(0x80 >> ((y + 3) % 8));
            else
                *p |= static_cast<BYTE>(((y + 3) & 1) ? 0x0F : 0xF0);
        }
        std::unique_ptr<DibStream> part(dib.CopyRect(3, 0, 5, 3));
        ASSERT_TRUE(part);
        // The cut starts at column 3, which moves the diagonal from x == y + 3 to x == y. Any
        // non-zero index counts as set, so one check serves both depths.
        const QImage image = part->ToQImage();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.pixelIndex(x, y) != 0, x == y) << bits << " bits at " << x << "," << y;
    }
}

TEST(DibStreamTest, CropReplacesThePictureBottomRowFirst)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(4, -4, 24));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x)
            dib.GetPixelAddress(x, y)[0] = static_cast<BYTE>(10 * y + x);
    // Columns 3 and 4 are asked for, but the last one is 3. The refusal must leave the picture
    // whole, because the next crop works on it.
    EXPECT_FALSE(dib.Crop(3, 3, 2, 1));
    ASSERT_TRUE(dib.Crop(1, 2, 3, 2));
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetHeight(), 2);
    EXPECT_EQ(dib.GetHeader()->biSizeImage, 2u * 12);
    // The new origin is the old x = 1, y = 2, hence 21, and the far corner is the old (3, 3),
    // hence 33.
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[0], 21);
    EXPECT_EQ(dib.GetPixelAddress(2, 1)[0], 33);
}

TEST(DibStreamTest, ReleaseFollowsTheAllocationKind)
{
    // A moveable block that the library did not hand out has no handle:
    // nothing is released, but the pointer is cleared.
    auto* foreign = static_cast<BYTE*>(std::malloc(16));
    // 40 bytes hold just the header, which is enough because a 24-bit picture has no colour table.
    // Its 2 × 2 pixels take two rows of 8 bytes, the 16 allocated above.
    auto* header = static_cast<BITMAPINFO*>(AllocDibMemory(DibAllocKind::GlobalFixed, 40));
    ASSERT_TRUE(InitBitmapInfoHeader(&header->bmiHeader, 2, 2, 24));
    {
        DibStream dib;
        ASSERT_TRUE(dib.Attach(header, DibAllocKind::GlobalFixed, foreign, DibAllocKind::LocalMoveable));
        // The header and the bits carry separate kinds, so the header is released here while the
        // foreign block is left alone. The destructor then finds both pointers cleared.
        dib.Free();
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.GetInfo(), nullptr);
    }
    foreign[0] = 1; // still ours: the release above did not free it
    std::free(foreign);

    for (DibAllocKind kind : {DibAllocKind::Heap, DibAllocKind::LocalMoveable,
                              DibAllocKind::GlobalMoveable, DibAllocKind::LocalFixed,
                              DibAllocKind::GlobalFixed}) {
        void* block = AllocDibMemory(kind, 64);
        ASSERT_NE(block, nullptr);
        DibStream dib;
        dib.Create(2, 2, 8);
        // The attached block replaces the bits made by Create, and the picture owns it from here
        // on. Its 64 bytes are more than the two rows of 4 that are needed.
        EXPECT_TRUE(dib.AttachBits(static_cast<BYTE*>(block), kind));
        EXPECT_EQ(dib.GetBitsKind(), kind);
    } // each released by its own kind (a leak or a bad free would show under ASan)
    EXPECT_EQ(AllocDibMemory(static_cast<DibAllocKind>(6), 8), nullptr);
    EXPECT_EQ(AllocDibMemory(DibAllocKind::None, 8), nullptr);

    DibStream dib;
    EXPECT_FALSE(dib.Attach(nullptr, DibAllocKind::GlobalFixed, nullptr, DibAllocKind::GlobalFixed));
}

TEST(DibStreamTest, AssignAndCloneMakeIndependentCopies)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(3, 2, 4));
    // RGBQUAD lists blue first, so the red of this entry is 3.
    dib.GetColors()[5] = RGBQUAD{1, 2, 3, 0};
    std::memset(dib.GetBits(), 0x5A, dib.GetImageBytes());

    std::unique_ptr<DibStream> clone(dib.Clone());
    ASSERT_TRUE(clone);
    DibStream assigned;
    ASSERT_TRUE(assigned.Assign(dib.GetInfo(), dib.GetBits()));
    for (const DibStream* copy : {clone.get(), &assigned}) {
        EXPECT_NE(copy->GetBits(), dib.GetBits());
        EXPECT_EQ(copy->GetBitsKind(), DibAllocKind::GlobalFixed);
        EXPECT_EQ(copy->GetColors()[5].rgbRed, 3);
        EXPECT_EQ(std::memcmp(copy->GetBits(), dib.GetBits(), dib.GetImageBytes()), 0);
    }
    DibStream empty;
    // Cloning an empty picture succeeds and gives another empty one, not null.
    std::unique_ptr<DibStream> emptyClone(empty.Clone());
    ASSERT_TRUE(emptyClone);
    EXPECT_EQ(emptyClone->GetBits(), nullptr);
}

TEST(DibStreamTest, DrawsNearestNeighbourIntoTheDestination)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(2, 2, 8));
    dib.GetColors()[1] = RGBQUAD{0, 0, 255, 0};
    dib.GetColors()[2] = RGBQUAD{255, 0, 0, 0};
    *dib.GetPixelAddress(0, 0) = 1;
    *dib.GetPixelAddress(1, 0) = 2;
    *dib.GetPixelAddress(0, 1) = 2;
    *dib.GetPixelAddress(1, 1) = 1;
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // the pixels are read or filled again.
        QPainter painter(&target);
        // Each source pixel covers 2 × 2 target pixels starting at (2, 2), so (4, 2) is the second
        // pixel of the top row, which is blue.
        EXPECT_NE(dib.StretchDraw(&painter, 2, 2, 4, 4), 0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 0, 0)); // no smoothing between pixels
    EXPECT_EQ(target.pixel(4, 2), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 0, 0));

    // A part whose source y counts from the top.
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        // Source (1, 1) is red. Counted from the bottom, y = 1 would be the top row and paint
        // blue.
        dib.StretchDrawPart(&painter, 0, 0, 2, 2, 1, 1, 1, 1);
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));

    DibStream empty;
    QPainter painter(&target);
    EXPECT_EQ(empty.StretchDraw(&painter, 0, 0, 4, 4), 0);
}

TEST(DibStreamTest, QImageCopySharesNothing)
{
    DibStream dib;
    ASSERT_TRUE(dib.Create(2, 1, 16));
    platform::PutLE16(dib.GetPixelAddress(0, 0), (31 << 10));  // red
    platform::PutLE16(dib.GetPixelAddress(1, 0), 31);          // blue
    QImage image = dib.ToQImage();
    // The picture is freed before the image is read, so an image that still pointed into it would
    // be caught here.
    dib.Free();
    // Five bits widen by 8, so the full value 31 becomes 248 and not 255.
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 248));
}

} // namespace
