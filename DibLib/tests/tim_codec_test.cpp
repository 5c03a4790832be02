/*
 * Builds TIM files byte by byte and checks that the reader decodes them as ImageMagick does, fails
 * on shortened copies and refuses modes and sizes it cannot handle. The last test gives the
 * writer's output both to ImageMagick and back to the reader. Pixels are compared at five bits per
 * channel, the precision a TIM colour has.
 */
#include "DibLib/tim_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

using namespace diblib_test;

namespace {

BOOL ReadTim(const char* path, DibStream* dib)
{
    return ReadTimDib(path, dib, nullptr, 0);
}

// Stores the low byte first: Le(0x0102, 2) gives 02 01. Bytes of v beyond the requested count are
// dropped.
QByteArray Le(quint32 v, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// A colour table adds 8 to the flags and a block before the image. Both block lengths include
// their own 12 bytes, so 16 colours give 12 + 32 = 44. units counts 16-bit words per row, not
// pixels. rows is appended without a check against units and height, so a test can declare more
// than it supplies.
QByteArray Tim(int mode, const std::vector<quint16>& clut, int units, int height, const QByteArray& rows)
{
    QByteArray out = Le(0x10, 4) + Le(static_cast<quint32>(mode | (clut.empty() ? 0 : 8)), 4);
    if (!clut.empty()) {
        out += Le(static_cast<quint32>(12 + 2 * clut.size()), 4) + Le(0, 2) + Le(0, 2)
            + Le(static_cast<quint32>(clut.size()), 2) + Le(1, 2);
        for (quint16 c : clut)
            out += Le(c, 2);
    }
    return out + Le(static_cast<quint32>(12 + rows.size()), 4) + Le(0, 2) + Le(0, 2)
        + Le(static_cast<quint32>(units), 2) + Le(static_cast<quint32>(height), 2) + rows;
}

QByteArray Ramp(int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>((i * 37 + 5) & 0xFF);
    return b;
}

// The mask keeps the top bit of each colour clear; entry 12 is the first to wrap, from 12 * 2731 +
// 17 = 32789 to 21.
std::vector<quint16> Clut(int entries)
{
    std::vector<quint16> clut(entries);
    for (int i = 0; i < entries; ++i)
        clut[i] = static_cast<quint16>((i * 2731 + 17) & 0x7FFF);
    return clut;
}

class TimCodecTest : public ::testing::Test {
protected:
    // A 16-bit unit holds 4, 2 or 1 pixels in modes 0, 1 and 2, so the returned pictures are 20, 6
    // and 4 pixels wide.
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        WriteBytes(dir.Path("mode0.tim"), Tim(0, Clut(16), 5, 3, Ramp(5 * 2 * 3)));
        WriteBytes(dir.Path("mode1.tim"), Tim(1, Clut(256), 3, 4, Ramp(3 * 2 * 4)));
        WriteBytes(dir.Path("mode2.tim"), Tim(2, {}, 4, 3, Ramp(4 * 2 * 3)));
        // 16 colours per table, two tables: the first table is used.
        WriteBytes(dir.Path("two_tables.tim"), Tim(0, Clut(32), 2, 2, Ramp(8)));
        return {{"mode0.tim", 4}, {"mode1.tim", 8}, {"mode2.tim", 16}};
    }

    TempDir dir;
};

TEST_F(TimCodecTest, ReadsLikeImageMagick)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadTim(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        EXPECT_EQ(FiveBit(FromDib(dib), true), FiveBit(DecodeWithImageMagick(path, {"-alpha", "off"}), false))
            << file;
    }
    DibStream dib;
    ASSERT_TRUE(ReadTim(dir.Path("mode0.tim").c_str(), &dib));
    EXPECT_EQ(dib.GetWidth(), 20) << "5 units of 4 pixels";
    EXPECT_GT(dib.GetHeight(), 0);
}

TEST_F(TimCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        ExpectTruncatedCopiesFail(data, data.size(), file, dir, ReadTim);
    }
}

TEST_F(TimCodecTest, RefusesOtherModesAndIds)
{
    // The files of modes 3 and 4 carry exactly the 3 * 2 bytes they declare, so only the mode can
    // be the reason to refuse them. The wrong id needs its explicit length 8, as the zero bytes
    // would end the string early.
    static const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"mode_3_24_bits", Tim(3, {}, 3, 1, Ramp(6))},
        {"mode_4_mixed", Tim(4, {}, 3, 1, Ramp(6))},
        {"wrong_id", QByteArray("\x11\0\0\0\x02\0\0\0", 8) + Ramp(16)},
        {"clut_longer_than_file", Le(0x10, 4) + Le(8, 4) + Le(12, 4) + Le(0, 4) + Le(0xFFFF, 2) + Le(0xFFFF, 2)},
        {"image_larger_than_file", Tim(2, {}, 0xFFFF, 0xFFFF, Ramp(4))},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("bad.tim");
        WriteBytes(path, c.data);
        DibStream dib;
        EXPECT_FALSE(ReadTim(path.c_str(), &dib)) << c.name;
    }
}

TEST_F(TimCodecTest, WrittenFilesReadBackByImageMagick)
{
    for (int bits : {4, 8, 16, 24}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(7, -3, 24));
        const std::vector<std::uint8_t> rgb = Pattern(7, 3, 10);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 3; ++c)
                    dib.GetPixelAddress(x, y)[c] = rgb[(y * 7 + x) * 3 + 2 - c];
        if (bits != 24) {
            ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 16 ? 0 : 2));
        }
        const std::string path = dir.Path("out" + std::to_string(bits) + ".tim");
        ASSERT_TRUE(WriteTimDib(path.c_str(), &dib, nullptr, 0)) << bits;
        const QByteArray file = ReadBytes(path);
        // Mode plus table flag: 0 + 8 for 4 bits and 1 + 8 for 8 bits. Pictures of 16 and 24 bits
        // both become mode 2 without a table.
        EXPECT_EQ(static_cast<int>(file[4]), bits == 4 ? 8 : bits == 8 ? 9 : 2) << bits;

        // ImageMagick shows a TIM at its stored width (whole 16-bit units).
        RgbImage expected = FiveBit(FromDib(dib), true);
        const RgbImage tool = FiveBit(DecodeWithImageMagick(path, {"-alpha", "off"}), false);
        // Seven pixels of 4 bits fill two units and are shown 8 wide, so each row is cut back to
        // 7. A narrower picture would make that copy run past its rows.
        ASSERT_GE(tool.width, expected.width);
        RgbImage cropped = tool;
        cropped.width = expected.width;
        cropped.rgb.clear();
        for (int y = 0; y < tool.height; ++y)
            cropped.rgb.insert(cropped.rgb.end(), tool.rgb.begin() + y * tool.width * 3,
                               tool.rgb.begin() + (y * tool.width + expected.width) * 3);
        EXPECT_EQ(cropped, expected) << bits;

        DibStream back;
        ASSERT_TRUE(ReadTim(path.c_str(), &back));
        EXPECT_EQ(back.GetBitCount(), bits == 24 ? 16 : bits);
    }
}

} // namespace
