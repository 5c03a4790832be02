/*
 * Checks GIF reading and writing against outside tools and against files built by hand. Fixtures
 * come from ImageMagick's convert, and written files are decoded again by giftopnm and
 * ImageMagick, so both tools must be installed for these tests to pass. TinyGif gives exact
 * control over single header fields and LZW codes for the refusal cases. Files go into the
 * fixture's temporary directory, and pictures are mostly compared as colours, not as palette
 * indices.
 */
#include "DibLib/gif_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/gif_lzw_coder.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace diblib_test;

namespace {

// Fixes the last two arguments of ReadGifDib, which leaves a path and a picture, the form in which
// the reader is handed to ExpectTruncatedCopiesFail.
BOOL ReadGif(const char* path, DibStream* dib)
{
    return ReadGifDib(path, dib, nullptr, 0);
}

// A GIF with a 2 × 2 screen and one image, built byte by byte.
QByteArray TinyGif(int left, int width, const QByteArray& lzw)
{
    QByteArray gif("GIF89a");
    // The lengths are given because the data contains zero bytes, at which a QByteArray made from
    // a plain string would stop.
    gif += QByteArray("\x02\x00\x02\x00\x80\x00\x00", 7); // screen, 2-entry global table
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += '\x2C';
    // Only the low bytes of left and width are variable; their high bytes are the first zero of
    // the piece that follows each, so values must stay below 256.
    gif += static_cast<char>(left);
    gif += QByteArray("\x00\x00\x00", 3);
    gif += static_cast<char>(width);
    gif += QByteArray("\x00\x02\x00\x00", 4);
    // The 2 is the minimum code size. The empty block and the file trailer are added here, so lzw
    // must come without its own end block.
    gif += '\x02' + lzw + QByteArray("\x00\x3B", 2);
    return gif;
}

class GifCodecTest : public ::testing::Test {
protected:
    QString Q(const std::string& name) const { return QString::fromStdString(dir.Path(name)); }

    // Plain, interlaced, commented and animated files of ImageMagick; the
    // meaningful bytes of each end with its first image.
    std::vector<std::pair<std::string, qsizetype>> ReadFixtures()
    {
        WriteBytes(dir.Path("a.ppm"), MakePpm(29, 17, Pattern(29, 17, 60)));
        WriteBytes(dir.Path("b.ppm"), MakePpm(29, 17, Pattern(29, 17, 7)));
        ToolOutput("convert", {Q("a.ppm"), Q("plain.gif")});
        ToolOutput("convert", {Q("a.ppm"), "-interlace", "GIF", Q("interlaced.gif")});
        ToolOutput("convert", {Q("a.ppm"), "-comment", "made for a test", Q("comment.gif")});
        ToolOutput("convert", {"-delay", "10", Q("a.ppm"), Q("b.ppm"), Q("a.ppm"), Q("animated.gif")});
        std::vector<std::pair<std::string, qsizetype>> fixtures;
        for (const char* name : {"plain.gif", "interlaced.gif", "comment.gif", "animated.gif"}) {
            const QByteArray data = ReadBytes(dir.Path(name));
            // Graphic control extensions introduce the later frames.
            const qsizetype second = data.indexOf(QByteArray("\x21\xF9\x04", 3), data.indexOf('\x2C'));
            // Only the animated file has a second frame. For the others the end is the file size
            // less the trailer byte, as the first image is complete without it.
            fixtures.emplace_back(name, second > 0 ? second : data.size() - 1);
        }
        return fixtures;
    }

    TempDir dir;
};

TEST_F(GifCodecTest, ReadsTheFirstImageLikeImageMagick)
{
    for (const auto& [file, end] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadGif(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), 8);
        // The suffix [0] makes ImageMagick decode just the first frame, the one ReadGif returns.
        EXPECT_EQ(FromDib(dib), DecodeWithImageMagick(path + "[0]")) << file;
        int width = 0, height = 0, bits = 0;
        ASSERT_TRUE(GetGifInfo(path.c_str(), &width, &height, &bits));
        EXPECT_EQ(width, 29);
        EXPECT_EQ(bits, 8);
    }
}

TEST_F(GifCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, end] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        ExpectTruncatedCopiesFail(data, end, file, dir, ReadGif);
    }
}

// The byte 0x3C is 00 111 100 in bits, read from the low end: 4 clears the table, then 7 follows.
// After a clear only 0 to 3 stand for pixels, with 4 and 5 reserved, so 7 has no meaning.
TEST_F(GifCodecTest, RefusesCodesAndFramesOutsideTheirLimits)
{
    // Minimum code size 2: clear (4) then 7, a code not yet in the table.
    const QByteArray undefinedCode("\x01\x3C", 2);
    // A valid stream for four pixels 0 1 1 0: clear, 0, 1, 1, 0, end.
    const std::vector<BYTE> pixels{0, 1, 1, 0};
    const std::vector<BYTE> encoded = GifLzwEncode(pixels, 2);
    // The encoder ends its output with an empty block, which is dropped because TinyGif adds one.
    const QByteArray valid(reinterpret_cast<const char*>(encoded.data()),
                           static_cast<qsizetype>(encoded.size() - 1));
    // The screen is 2 pixels wide, so a frame at left 1 with width 2 would reach column 3, one too
    // far.
    static const struct {
        const char* name;
        QByteArray data;
        bool ok;
    } cases[] = {
        {"valid", TinyGif(0, 2, valid), true},
        {"undefined_code", TinyGif(0, 2, undefinedCode), false},
        {"frame_past_the_right_edge", TinyGif(1, 2, valid), false},
        {"frame_wider_than_screen", TinyGif(0, 3, valid), false},
        {"not_gif", QByteArray("PNG89a") + QByteArray(20, '\0'), false},
        {"no_image", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14), false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("case.gif");
        WriteBytes(path, c.data);
        DibStream dib;
        EXPECT_EQ(ReadGif(path.c_str(), &dib) != FALSE, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(*dib.GetPixelAddress(1, 0), 1);
            EXPECT_EQ(*dib.GetPixelAddress(1, 1), 0);
        }
    }
}

TEST_F(GifCodecTest, WrittenFilesReadByNetpbmAndImageMagick)
{
    for (int bits : {1, 4, 8}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(13, 9, 24));
        const std::vector<std::uint8_t> rgb = Pattern(13, 9, 6);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < 3; ++c)
                    dib.GetPixelAddress(x, y)[c] = rgb[(y * 13 + x) * 3 + 2 - c];
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 1 ? 0 : 2));
        const std::string path = dir.Path("out" + std::to_string(bits) + ".gif");
        ASSERT_TRUE(WriteGifDib(path.c_str(), &dib, nullptr, 0)) << bits;
        const QByteArray file = ReadBytes(path);
        EXPECT_TRUE(file.startsWith("GIF89a"));
        // 0xF7 announces a global table of 2^(7 + 1) = 256 entries whatever the depth of the
        // picture, so the first image always starts at 13 + 768 = 781.
        EXPECT_EQ(static_cast<unsigned char>(file[10]), 0xF7);
        const qsizetype image = 13 + 256 * 3;
        EXPECT_EQ(file[image], '\x2C');
        // In 0x47 the bit 0x40 marks the rows as interlaced, and with 0x80 clear there is no local
        // colour table.
        EXPECT_EQ(static_cast<unsigned char>(file[image + 9]), 0x47);
        EXPECT_EQ(file[image + 10], '\x08');
        EXPECT_EQ(ParsePnm(ToolOutput("giftopnm", {QString::fromStdString(path)})), FromDib(dib)) << bits;
        EXPECT_EQ(CompareAE(path, WriteReferencePpm(dib, dir, "gif" + std::to_string(bits))), 0);
    }
    DibStream deep;
    ASSERT_TRUE(deep.Create(4, 4, 24));
    EXPECT_FALSE(WriteGifDib(dir.Path("deep.gif").c_str(), &deep, nullptr, 0));
}

TEST_F(GifCodecTest, FullCodeTableRestartsAfterAClearCode)
{
    // Random pixels fill the 4096-entry table many times over.
    DibStream dib;
    ASSERT_TRUE(dib.Create(200, 150, 8));
    // The fixed seed gives the same pixels on every run. Rows of 200 bytes need no padding, so all
    // the bytes written are pixels.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < dib.GetImageBytes(); ++i)
        dib.GetBits()[i] = static_cast<BYTE>(random());
    // Blue equals the index, so no two entries are alike and comparing colours also compares
    // indices.
    for (int i = 0; i < 256; ++i)
        dib.GetColors()[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    const std::string path = dir.Path("random.gif");
    ASSERT_TRUE(WriteGifDib(path.c_str(), &dib, nullptr, 0));
    DibStream back;
    ASSERT_TRUE(ReadGif(path.c_str(), &back));
    EXPECT_EQ(FromDib(back), FromDib(dib));
    EXPECT_EQ(ParsePnm(ToolOutput("giftopnm", {QString::fromStdString(path)})), FromDib(dib));

    // The encoder emits a clear code when the next free code reaches 4095:
    // decoding the stream by hand finds it followed by 9-bit codes.
    std::vector<BYTE> pixels(dib.GetBits(), dib.GetBits() + 20000);
    const std::vector<BYTE> blocks = GifLzwEncode(pixels, 8);
    std::vector<BYTE> data;
    // Each block is a length byte followed by that many data bytes, and length 0 ends the list.
    // The decoder is given the joined data without the lengths, so a block of 255 moves the
    // position on by 256.
    for (std::size_t at = 0; at < blocks.size() && blocks[at];) {
        data.insert(data.end(), blocks.begin() + at + 1, blocks.begin() + at + 1 + blocks[at]);
        at += blocks[at] + 1;
    }
    std::vector<BYTE> decoded(pixels.size());
    ASSERT_EQ(GifLzwDecode(data, 8, decoded), GifLzwResult::Complete);
    EXPECT_EQ(decoded, pixels);
}

} // namespace
