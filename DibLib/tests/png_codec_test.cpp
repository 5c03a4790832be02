/*
 * Checks the PNG reader and writer against independent tools. The fixture class has ImageMagick
 * make PNG files of many colour types in a temporary directory, and the tests read them with
 * ReadPngDib, bring both decodes to RgbImage and compare. Cut copies of the same files must be
 * refused. For writing, a picture built in memory is converted to a bit depth, written, checked by
 * pngcheck and decoded again by ImageMagick. The tests share no state, since gtest builds a new
 * fixture object, and so a new directory, for each test.
 */
#include "DibLib/png_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace diblib_test;

namespace {

// Brings ReadPngDib to the two-argument form that ExpectTruncatedCopiesFail takes as its reader;
// no progress callback is passed.
BOOL ReadPng(const char* path, DibStream* dib)
{
    return ReadPngDib(path, dib, nullptr, 0);
}

struct PngFixture {
    std::string file;
    int bits;
    int tolerance; // 16-bit samples are reduced with rounding by the tool
};

class PngCodecTest : public ::testing::Test {
protected:
    // Writes the files into dir and returns what to expect of them: name, bit count in memory and
    // allowed difference per channel. A new file needs both a tool call and an entry in the
    // returned list, or the loops over the list pass it by.
    std::vector<PngFixture> ReadFixtures()
    {
        const std::string src = dir.Path("src.ppm");
        WriteBytes(src, MakePpm(9, 6, Pattern(9, 6)));
        const QString s = QString::fromStdString(src);
        // The coder prefix goes in front of the whole path, as in "PNG8:/tmp/x/palette8.png", and
        // makes ImageMagick write that PNG kind whatever it would choose from the pixels.
        auto make = [&](const QStringList& args, const std::string& name, const std::string& coder = "") {
            ToolOutput("convert", QStringList{s} << args << QString::fromStdString(coder + dir.Path(name)));
        };
        make({"-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"}, "grey8.png");
        make({"-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0"}, "grey16.png");
        make({"-colors", "20"}, "palette8.png", "PNG8:");
        make({}, "rgb.png", "PNG24:");
        make({"-alpha", "set", "-channel", "A", "-evaluate", "set", "30%", "+channel"}, "rgba.png", "PNG32:");
        make({"-depth", "16"}, "rgb16.png", "PNG48:");
        make({"-interlace", "PNG"}, "interlaced.png", "PNG24:");
        // Palettes of 2 and 4 bits with a transparent entry, and 4-bit grey with one.
        const QStringList dots{"-size", "8x4", "xc:red", "-fill", "blue", "-draw", "point 1,1",
                               "-fill", "green", "-draw", "point 2,2", "-fill", "yellow",
                               "-draw", "point 4,1"};
        ToolOutput("convert", QStringList(dots) << "-transparent" << "green" << "-define" << "png:bit-depth=2"
                                             << QString::fromStdString("PNG8:" + dir.Path("palette2t.png")));
        ToolOutput("convert", QStringList(dots) << "-fill" << "cyan" << "-draw" << "point 5,2" << "-fill"
                                             << "white" << "-draw" << "point 6,2" << "-transparent"
                                             << "green" << "-define" << "png:bit-depth=4"
                                             << QString::fromStdString("PNG8:" + dir.Path("palette4t.png")));
        // The grey levels must fit 4 bits exactly: 136 is 8 × 17, so black, 136 and white become
        // levels 0, 8 and 15 without rounding.
        ToolOutput("convert", {"-size", "8x4", "xc:black", "-fill", "white", "-draw", "point 1,1", "-fill",
                            "rgb(136,136,136)", "-draw", "point 2,2", "-transparent", "black", "-define",
                            "png:color-type=0", "-define", "png:bit-depth=4",
                            QString::fromStdString(dir.Path("grey4t.png"))});
        // The bit counts are those of the picture in memory, not of the file: a 2-bit palette is
        // widened to 4, plain grey and RGBA arrive as 24, and grey with a transparent level needs
        // 32 to hold its alpha.
        return {{"grey8.png", 24, 0},     {"grey16.png", 24, 1},   {"palette8.png", 8, 0},
                {"rgb.png", 24, 0},       {"rgba.png", 24, 0},     {"rgb16.png", 24, 1},
                {"interlaced.png", 24, 0}, {"palette2t.png", 4, 0}, {"palette4t.png", 4, 0},
                {"grey4t.png", 32, 0}};
    }

    TempDir dir;
};

TEST_F(PngCodecTest, ReadsLikeImageMagick)
{
    for (const PngFixture& f : ReadFixtures()) {
        const std::string path = dir.Path(f.file);
        DibStream dib;
        // ASSERT ends the test at the first unreadable file, because the checks below need a
        // picture; the EXPECT lines let the other files still run.
        ASSERT_TRUE(ReadPng(path.c_str(), &dib)) << f.file;
        EXPECT_EQ(dib.GetBitCount(), f.bits) << f.file;
        // A positive height means that the bottom row is stored first, which is how FromDib
        // interprets it.
        EXPECT_GT(dib.GetHeight(), 0) << f.file;
        // With alpha switched off the tool gives the stored colours of transparent pixels too, so
        // they can be compared with FromDib, which carries no alpha.
        const RgbImage tool = DecodeWithImageMagick(path, {"-alpha", "off"});
        EXPECT_TRUE(Near(FromDib(dib), tool, f.tolerance))
            << f.file << ": " << ::testing::PrintToString(FromDib(dib)) << " vs "
            << ::testing::PrintToString(tool);
        int width = 0, height = 0, bits = 0;
        ASSERT_TRUE(GetPngInfo(path.c_str(), &width, &height, &bits)) << f.file;
        EXPECT_EQ(width, dib.GetWidth());
        // GetPngInfo must announce the depth that reading produces, so palette2t.png counts as 4
        // bits here too.
        EXPECT_EQ(bits, f.bits) << f.file;
    }
}

TEST_F(PngCodecTest, TruncatedCopiesFail)
{
    for (const PngFixture& f : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(f.file));
        // The whole file counts as meaningful, so even the copy that lacks just the last byte,
        // part of the closing IEND chunk, must be refused.
        ExpectTruncatedCopiesFail(data, data.size(), f.file, dir, ReadPng);
    }
}

TEST_F(PngCodecTest, PaletteAndTransparencyDetails)
{
    // Called for the files it writes; the list it returns is not needed here.
    ReadFixtures();
    // 2-bit palette: 4-bit indices holding the file's values 0..3.
    DibStream two;
    ASSERT_TRUE(ReadPng(dir.Path("palette2t.png").c_str(), &two));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 8; ++x) {
            const BYTE b = *two.GetPixelAddress(x, y);
            // Two pixels share a byte: an even x sits in the high four bits, an odd x in the low
            // four. Pixels 2 and 3 are thus the two halves of one byte.
            EXPECT_LE((x & 1) ? (b & 15) : (b >> 4), 3);
        }
    // The count says how many colours the palette has; entries beyond it
    // keep the grey defaults.
    DibStream eight;
    ASSERT_TRUE(ReadPng(dir.Path("palette8.png").c_str(), &eight));
    EXPECT_GE(eight.GetColorCount(), 2);
    EXPECT_LE(eight.GetColorCount(), 20); // "-colors 20"
    // With at most 20 colours in the file, entry 255 lies beyond the palette and must still hold
    // its default, where red is 255.
    EXPECT_EQ(eight.GetColors()[255].rgbRed, 255);

    // 4-bit grey with a transparent level: alpha 0 there, 255 elsewhere.
    DibStream grey;
    ASSERT_TRUE(ReadPng(dir.Path("grey4t.png").c_str(), &grey));
    // Pixel (0, 0) is background black, the level made transparent; (1, 1) was drawn white and (2,
    // 2) grey 136, so both must stay opaque.
    EXPECT_EQ(grey.GetPixelAddress(0, 0)[3], 0);
    EXPECT_EQ(grey.GetPixelAddress(1, 1)[3], 255);
    EXPECT_EQ(grey.GetPixelAddress(2, 2)[3], 255);
}

TEST_F(PngCodecTest, WrittenFilesMatchInImageMagick)
{
    // At 11 pixels wide, 1-bit rows end inside a byte (11 bits) and 4-bit rows end on half a byte,
    // so the row ends are tested as well.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(11, -5, 24));
        // Nine colours fit the 16 entries of a 4-bit palette.
        const std::vector<std::uint8_t> rgb = Pattern(11, 5, 9);
        // The DIB holds blue, green, red and the pattern red, green, blue, hence 2 - c: for x = 1,
        // y = 0, c = 0 the index is 3 + 2 = 5, the blue of the second pixel.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 11; ++x)
                for (int c = 0; c < 3; ++c)
                    dib.GetPixelAddress(x, y)[c] = rgb[(y * 11 + x) * 3 + 2 - c];
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 4 || bits == 8 ? 2 : 0));
        // Row 2 gets an alpha ramp of 0, 20, ... 200, set after the conversion because a 24-bit
        // picture has no fourth byte.
        if (bits == 32) {
            for (LONG x = 0; x < 11; ++x)
                dib.GetPixelAddress(x, 2)[3] = static_cast<BYTE>(20 * x);
        }
        const std::string path = dir.Path("out" + std::to_string(bits) + ".png");
        ASSERT_TRUE(WritePngDib(path.c_str(), &dib, nullptr, 0)) << bits;
        ToolOutput("pngcheck", {QString::fromStdString(path)});
        // This conversion must follow the write, so that the writer is handed 16 bits. The file is
        // then compared with the colours that ConvertBitCount gives when it widens the picture to
        // 24.
        if (bits == 16) {
            ASSERT_TRUE(dib.ConvertBitCount(24, 0));
        }
        if (bits != 32) {
            // The reference comes from the converted picture, not from the pattern, so colours
            // lost in going to fewer bits do not count as differences. CompareAE gives -1 on
            // failure, which cannot pass for 0.
            EXPECT_EQ(CompareAE(path, WriteReferencePpm(dib, dir, "png" + std::to_string(bits))), 0) << bits;
        } else {
            // The fourth byte is the alpha channel; the colours are unchanged.
            EXPECT_EQ(DecodeWithImageMagick(path, {"-alpha", "off"}), FromDib(dib));
            // The alpha channel comes back as a grey picture, which ParsePnm spreads over three
            // equal bytes; hence the factor 3 in the indexes below.
            const RgbImage alpha = ParsePnm(ToolOutput(
                "convert", {QString::fromStdString(path), "-alpha", "extract", "-depth", "8", "pgm:-"}));
            ASSERT_EQ(alpha.width, 11);
            // Column 7 of row 2 was set to 20 × 7 = 140. Pixel 0 lies in a row that the ramp left
            // alone and must be opaque.
            EXPECT_EQ(alpha.rgb[(2 * 11 + 7) * 3], 140);
            EXPECT_EQ(alpha.rgb[0], 255);
        }
    }
}

} // namespace
