/*
 * Checks the IFF ILBM reader and writer against the netpbm tools and against files built byte by
 * byte. Fixtures come from ppmtoilbm; the reader's colours must equal ilbmtoppm's, and the same
 * files cut short must be refused. Written pictures are decoded by netpbm as well as by the
 * reader, so a mistake shared by both codec halves still shows. The tests need both tools
 * installed.
 */
#include "DibLib/iff_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

using namespace diblib_test;

namespace {

BOOL ReadIff(const char* path, DibStream* dib)
{
    return ReadIffDib(path, dib, nullptr, 0);
}

QByteArray Be32(quint32 v)
{
    // High byte first: the shifts run 24, 16, 8, 0, so 20 becomes 00 00 00 14.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

// A FORM ILBM around the given chunks (each already with id and size).
QByteArray Form(const QByteArray& chunks)
{
    // The size counts the letters ILBM and the chunks, but not the FORM id or the size field
    // itself: one 28-byte BMHD chunk gives 32.
    return "FORM" + Be32(static_cast<quint32>(4 + chunks.size())) + "ILBM" + chunks;
}

QByteArray Bmhd(int width, int height, int planes, int compression)
{
    QByteArray b(20, '\0');
    b[0] = static_cast<char>(width >> 8);
    b[1] = static_cast<char>(width);
    b[2] = static_cast<char>(height >> 8);
    b[3] = static_cast<char>(height);
    b[8] = static_cast<char>(planes);
    b[10] = static_cast<char>(compression);
    b[14] = b[15] = 1;
    return "BMHD" + Be32(20) + b;
}

class IffCodecTest : public ::testing::Test {
protected:
    // Files of ppmtoilbm (ByteRun1 and plain; 1, 4, 5 and 24 planes) and one
    // with an odd-sized annotation chunk before the header.
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        // The colour count decides the planes: 2 colours need 1, 14 need 4, 30 need 5.
        const struct {
            const char* name;
            int colours;
            QStringList options;
        } sources[] = {
            {"two.iff", 2, {}},          {"sixteen.iff", 14, {}},
            {"plain.iff", 14, {"-cmethod", "none"}}, {"many.iff", 30, {}},
            {"deep.iff", 0, {"-24force"}},
        };
        for (const auto& s : sources) {
            const std::string src = dir.Path(std::string(s.name) + ".ppm");
            WriteBytes(src, MakePpm(19, 6, Pattern(19, 6, s.colours)));
            RunToolToFile("ppmtoilbm", QStringList(s.options) << QString::fromStdString(src),
                          dir.Path(s.name));
        }
        QByteArray annotated = ReadBytes(dir.Path("sixteen.iff"));
        // Offset 12 is just behind FORM, size and ILBM. The chunk declares 3 bytes but fills 4
        // with its pad, so a reader skipping only the declared size would miss the BMHD after it.
        annotated.insert(12, QByteArray("ANNO") + Be32(3) + "abc" + '\0');
        const quint32 formSize = static_cast<quint32>(annotated.size() - 8);
        annotated.replace(4, 4, Be32(formSize));
        WriteBytes(dir.Path("annotated.iff"), annotated);
        // The numbers are DIB depths, not planes: the 5 planes of many.iff widen to 8 bits.
        return {{"two.iff", 1}, {"sixteen.iff", 4}, {"plain.iff", 4}, {"many.iff", 8},
                {"deep.iff", 24}, {"annotated.iff", 4}};
    }

    RgbImage DecodeWithNetpbm(const std::string& path)
    {
        return ParsePnm(ToolOutput("ilbmtoppm", {QString::fromStdString(path)}));
    }

    TempDir dir;
};

TEST_F(IffCodecTest, ReadsWhatPpmtoilbmWrites)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadIff(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        EXPECT_EQ(FromDib(dib), DecodeWithNetpbm(path)) << file;
    }
}

TEST_F(IffCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        // The pad byte after an odd BODY carries nothing.
        const qsizetype end = data.endsWith('\0') && (data.size() % 2) == 0 ? data.size() - 1 : data.size();
        ExpectTruncatedCopiesFail(data, end, file, dir, ReadIff);
    }
}

TEST_F(IffCodecTest, ByteRunAcrossPlaneRows)
{
    // 16 × 2 pixels, 2 planes: one run of 6 bytes 0xFF fills plane 0 and 1
    // of row 0 and plane 0 of row 1; a literal of 2 bytes fills the last plane row.
    const QByteArray body = QByteArray("\xFB\xFF\x01\x0F\x00", 5);
    // Control byte 0xFB is -5 and repeats the next byte 6 times; 0x01 copies the 2 bytes after it.
    // The chunk size 5 leaves out the pad byte.
    const QByteArray file = Form(Bmhd(16, 2, 2, 1) + "BODY" + Be32(5) + body + '\0');
    const std::string path = dir.Path("run.iff");
    WriteBytes(path, file);
    DibStream dib;
    ASSERT_TRUE(ReadIff(path.c_str(), &dib));
    ASSERT_EQ(dib.GetBitCount(), 4);
    // Both planes set give index 3, and two 4-bit pixels share a byte: 0x33. In row 1 the set bits
    // of 0x0F00 are pixels 4 to 7; the others have plane 0 alone, index 1.
    EXPECT_EQ(*dib.GetPixelAddress(0, 0), 0x33);
    EXPECT_EQ(*dib.GetPixelAddress(15, 0), 0x33);
    EXPECT_EQ(*dib.GetPixelAddress(0, 1), 0x11); // plane 1 of row 1 is 0x0F00
    EXPECT_EQ(*dib.GetPixelAddress(4, 1), 0x33);
    EXPECT_EQ(*dib.GetPixelAddress(6, 1), 0x33);
    EXPECT_EQ(*dib.GetPixelAddress(8, 1), 0x11);

    // A run that would go past the picture's last row is not stored anywhere.
    const QByteArray runaway = Form(Bmhd(16, 1, 1, 1) + "BODY" + Be32(2) + QByteArray("\x81\xAA", 2));
    WriteBytes(path, runaway);
    DibStream one;
    EXPECT_TRUE(ReadIff(path.c_str(), &one));
    EXPECT_EQ(*one.GetPixelAddress(0, 0), 0xAA);
}

TEST_F(IffCodecTest, RefusesBrokenStructure)
{
    // Each case breaks one rule. The 25-plane body has 200 bytes where 50 would do, so lack of
    // data cannot be why it is refused; the 60000 square picture would need about 10.8 GB from a
    // 2-byte body.
    static const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"not_ilbm", "FORM" + Be32(4) + "PBM "},
        {"body_before_header", Form("BODY" + Be32(2) + QByteArray(2, '\0'))},
        {"no_body", Form(Bmhd(4, 4, 4, 0))},
        {"too_many_planes", Form(Bmhd(4, 1, 25, 0) + "BODY" + Be32(200) + QByteArray(200, '\0'))},
        {"short_header", Form("BMHD" + Be32(10) + QByteArray(10, '\0'))},
        {"huge_picture_small_file", Form(Bmhd(60000, 60000, 24, 1) + "BODY" + Be32(2) + "ab")},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("bad.iff");
        WriteBytes(path, c.data);
        DibStream dib;
        EXPECT_FALSE(ReadIff(path.c_str(), &dib)) << c.name;
    }
}

TEST_F(IffCodecTest, WrittenFilesReadBackByNetpbm)
{
    for (int bits : {1, 4, 8, 24, 32}) {
        DibStream dib;
        ASSERT_TRUE(dib.Create(21, 5, 24));
        const std::vector<std::uint8_t> rgb = Pattern(21, 5, 12);
        // DIB pixels are stored blue, green, red, so the index 2 - c turns the RGB pattern round.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 21; ++x)
                for (int c = 0; c < 3; ++c)
                    dib.GetPixelAddress(x, y)[c] = rgb[(y * 21 + x) * 3 + 2 - c];
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 4 || bits == 8 ? 2 : 0));
        const std::string path = dir.Path("out" + std::to_string(bits) + ".iff");
        ASSERT_TRUE(WriteIffDib(path.c_str(), &dib, nullptr, 0)) << bits;
        // Byte 28 is the plane count: 12 bytes of FORM header, 8 of BMHD id and size, then offset
        // 8 in the header. A 32-bit picture is written without its fourth byte, as 24 planes.
        const QByteArray file = ReadBytes(path);
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(file[28])), bits == 32 ? 24 : bits)
            << "planes";
        EXPECT_EQ(DecodeWithNetpbm(path), FromDib(dib)) << bits;

        DibStream back;
        ASSERT_TRUE(ReadIff(path.c_str(), &back));
        EXPECT_EQ(FromDib(back), FromDib(dib));
        // Equal colours could hide a reordered palette, so the indices are compared too; x steps
        // by 2 because a byte holds two pixels.
        if (bits == 4) {
            EXPECT_EQ(back.GetColorCount(), 16);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 21; x += 2)
                    EXPECT_EQ(*back.GetPixelAddress(x, y), *dib.GetPixelAddress(x, y));
        }
    }
    // Red lives in planes 0 to 7: a pure red pixel sets only those.
    DibStream red;
    ASSERT_TRUE(red.Create(1, 1, 24));
    red.GetBits()[0] = 0;
    red.GetBits()[1] = 0;
    red.GetBits()[2] = 0xFF;
    const std::string path = dir.Path("red.iff");
    ASSERT_TRUE(WriteIffDib(path.c_str(), &red, nullptr, 0));
    const QByteArray file = ReadBytes(path);
    // Skips the chunk's id and size. A plane row of one pixel is padded to 2 bytes, so plane n
    // starts at 2 * n, with the pixel in the top bit, 0x80.
    const qsizetype body = file.indexOf("BODY") + 8;
    for (int plane = 0; plane < 24; ++plane)
        EXPECT_EQ(static_cast<unsigned char>(file[body + 2 * plane]), plane < 8 ? 0x80 : 0) << plane;
}

} // namespace
