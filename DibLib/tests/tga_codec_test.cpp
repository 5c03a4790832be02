/*
 * Checks the Targa reader and writer with files from ppmtotga and ImageMagick and with headers
 * built by hand. The tool-made files must decode as ImageMagick decodes them and must be refused
 * when cut short. Separate tests cover what the pixel comparison does not show: storage order, the
 * alpha byte and the exact bytes of a rewritten file. The writing test takes one picture through
 * six bit depths and decodes the results with ImageMagick.
 */
#include "DibLib/tga_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

using namespace diblib_test;

namespace {

// Fits ReadTgaDib to the reader signature of ExpectTruncatedCopiesFail, without progress reports.
BOOL ReadTga(const char* path, DibStream* dib)
{
    return ReadTgaDib(path, dib, nullptr, 0);
}

// Builds the 18-byte header with everything not passed left at zero, such as the identification
// length and the origin. Width and height fill just their low bytes, so they must stay below 256.
QByteArray TgaHeader(int type, int mapType, int mapLength, int mapBits, int width, int height,
                     int depth, int descriptor)
{
    QByteArray h(18, '\0');
    h[1] = static_cast<char>(mapType);
    h[2] = static_cast<char>(type);
    // The map length is 16 bits, low byte first: 256 would be stored as 0, 1.
    h[5] = static_cast<char>(mapLength & 0xFF);
    h[6] = static_cast<char>(mapLength >> 8);
    h[7] = static_cast<char>(mapBits);
    h[12] = static_cast<char>(width);
    h[14] = static_cast<char>(height);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

class TgaCodecTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        const std::string src = dir.Path("src.ppm");
        // Nine colours, so that ppmtotga can also store the picture with a colour map.
        WriteBytes(src, MakePpm(7, 4, Pattern(7, 4, 9)));
        const QString s = QString::fromStdString(src);
        // The number in each name is the image type in header byte 2: 1 mapped, 2 true colour, 3
        // grey, and 9 and 10 the run-length forms of 1 and 2.
        RunToolToFile("ppmtotga", {"-rgb", "-norle", s}, dir.Path("type2.tga"));
        RunToolToFile("ppmtotga", {"-rgb", s}, dir.Path("type10.tga"));
        RunToolToFile("ppmtotga", {"-cmap", "-norle", s}, dir.Path("type1.tga"));
        RunToolToFile("ppmtotga", {"-cmap", s}, dir.Path("type9.tga"));
        RunToolToFile("ppmtotga", {"-mono", "-norle", s}, dir.Path("type3.tga"));
        // 32 bits with alpha, top row first (descriptor 0x28), plain and run-length.
        for (const char* compress : {"None", "RLE"}) {
            ToolOutput("convert", {s, "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%",
                                "+channel", "-orient", "TopLeft", "-compress", compress,
                                QString::fromStdString(dir.Path(std::string("alpha_") + compress + ".tga"))});
        }
        // One run packet of 9 pixels across the end of a 4-pixel row.
        QByteArray crossing = TgaHeader(10, 0, 0, 0, 4, 3, 24, 0);
        // The high bit of 0x88 marks a run and the low seven bits hold the count less one: 8 + 1 =
        // 9 pixels. They fill two rows of 4 and the first pixel of the third. The raw packet 0x02
        // adds 3 pixels of 3 bytes, which completes the 4 × 3 = 12.
        crossing += QByteArray("\x88\x10\x20\x30", 4);      // run of 9
        crossing += QByteArray("\x02\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10); // 3 raw
        WriteBytes(dir.Path("crossing.tga"), crossing);
        return {{"type2.tga", 24}, {"type10.tga", 24}, {"type1.tga", 8}, {"type9.tga", 8},
                {"type3.tga", 8}, {"alpha_None.tga", 32}, {"alpha_RLE.tga", 32},
                {"crossing.tga", 24}};
    }

    TempDir dir;
};

TEST_F(TgaCodecTest, ReadsWhatIndependentToolsWrite)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadTga(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        // FromDib drops the fourth byte, so the tool's alpha is switched off to match.
        EXPECT_EQ(FromDib(dib), DecodeWithImageMagick(path, {"-alpha", "off"})) << file;
    }
}

TEST_F(TgaCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        // Taking the full size as the end requires these files to stop with bytes the reader
        // needs; ignored bytes at the end would let the longest copy read successfully.
        ExpectTruncatedCopiesFail(data, data.size(), file, dir, ReadTga);
    }
}

TEST_F(TgaCodecTest, OriginAndAlphaBits)
{
    ReadFixtures();
    // Descriptor 0x20: top row first in storage (negative height).
    DibStream top;
    ASSERT_TRUE(ReadTga(dir.Path("alpha_None.tga").c_str(), &top));
    EXPECT_LT(top.GetHeight(), 0);
    // Alpha 40 % (102) is stored complemented.
    EXPECT_EQ(top.GetPixelAddress(0, 0)[3], 255 - 102);

    DibStream bottom;
    ASSERT_TRUE(ReadTga(dir.Path("type2.tga").c_str(), &bottom));
    EXPECT_GT(bottom.GetHeight(), 0);

    // Run-length files are stored bottom row first whatever the origin.
    DibStream rle;
    ASSERT_TRUE(ReadTga(dir.Path("alpha_RLE.tga").c_str(), &rle));
    EXPECT_GT(rle.GetHeight(), 0);
    // The two pictures are stored in opposite row orders; FromDib puts both top row first, so
    // equal results show that just the storage differs.
    EXPECT_EQ(FromDib(rle), FromDib(top));

    // Opaque 32 bits: fourth bytes 0 in memory, alpha 255 again when written.
    const std::string opaque = dir.Path("opaque.tga");
    // Descriptor 0x28 combines 0x20, top row first, with 8 alpha bits. The file's alpha of 255
    // becomes 255 - 255 = 0 in memory.
    QByteArray file = TgaHeader(2, 0, 0, 0, 2, 1, 32, 0x28);
    file += QByteArray("\x01\x02\x03\xFF\x04\x05\x06\xFF", 8);
    WriteBytes(opaque, file);
    DibStream dib;
    ASSERT_TRUE(ReadTga(opaque.c_str(), &dib));
    EXPECT_EQ(dib.GetPixelAddress(0, 0)[3], 0);
    EXPECT_EQ(dib.GetPixelAddress(1, 0)[3], 0);
    const std::string rewritten = dir.Path("rewritten.tga");
    ASSERT_TRUE(WriteTgaDib(rewritten.c_str(), &dib, nullptr, 0));
    const QByteArray out = ReadBytes(rewritten);
    // The exact size, header plus two pixels of 4 bytes, rules out anything after the pixels and
    // makes the byte indexes below valid.
    ASSERT_EQ(out.size(), 18 + 8);
    EXPECT_EQ(static_cast<unsigned char>(out[17]), 8u) << "alpha bits, bottom row first";
    // The alpha bytes follow blue, green and red: 18 + 3 = 21 for the first pixel and 25 for the
    // second.
    EXPECT_EQ(static_cast<unsigned char>(out[21]), 255u);
    EXPECT_EQ(static_cast<unsigned char>(out[25]), 255u);
}

TEST_F(TgaCodecTest, RefusesUnreadableTypes)
{
    // The first three cases carry all the pixel data their headers call for, so they must be
    // refused for their type or depth and not for missing bytes. The 16-bit map, for instance, has
    // 2 bytes for its one entry and 1 for the index.
    static const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"rle_grey_type_11", TgaHeader(11, 0, 0, 0, 1, 1, 8, 0) + QByteArray("\x80\x05", 2)},
        {"colour_map_of_16_bits", TgaHeader(1, 1, 1, 16, 1, 1, 8, 0) + QByteArray(3, '\0')},
        {"true_colour_of_8_bits", TgaHeader(2, 0, 0, 0, 1, 1, 8, 0) + QByteArray(1, '\0')},
        {"zero_width", TgaHeader(2, 0, 0, 0, 0, 1, 24, 0)},
        {"header_only", TgaHeader(2, 0, 0, 0, 200, 200, 24, 0)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("bad.tga");
        WriteBytes(path, c.data);
        DibStream dib;
        EXPECT_FALSE(ReadTga(path.c_str(), &dib)) << c.name;
    }
}

TEST_F(TgaCodecTest, WrittenFilesReadBackByImageMagick)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        DibStream dib;
        const std::string src = dir.Path("src.ppm");
        WriteBytes(src, MakePpm(5, 3, Pattern(5, 3, 7)));
        // The negative height stores the top row first, while the written file must be bottom row
        // first.
        ASSERT_TRUE(dib.Create(5, -3, 24));
        const RgbImage image = ParsePnm(ReadBytes(src));
        // Copies red, green, blue into the DIB's blue, green, red order by reading each pixel
        // backwards.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c)
                    dib.GetPixelAddress(x, y)[c] = image.rgb[(y * 5 + x) * 3 + 2 - c];
        // Seven colours fit a 4-bit palette. At 1 bit colours are lost, so the file is compared
        // with the converted picture and not with the source.
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 4 || bits == 8 ? 2 : 0));
        const std::string path = dir.Path("out" + std::to_string(bits) + ".tga");
        ASSERT_TRUE(WriteTgaDib(path.c_str(), &dib, nullptr, 0)) << bits;
        const QByteArray out = ReadBytes(path);
        EXPECT_EQ(out[17] & 0x20, 0) << bits << ": written bottom row first";
        const RgbImage tool = DecodeWithImageMagick(path, {"-alpha", "off"});
        // A 16-bit file keeps 5 bits per channel, and the two sides widen them differently: full
        // level 31 is 248 here and 255 in the tool. FiveBit takes both back to 31.
        if (bits == 16)
            EXPECT_EQ(FiveBit(tool, false), FiveBit(FromDib(dib), true));
        else
            EXPECT_EQ(tool, FromDib(dib)) << bits;
    }
}

} // namespace
