/*
 * Checks the reading and writing of PGM and PPM files. Files made by netpbm, a commented copy and
 * small hand-written cases go through ReadPnmDib, and the valid tool-made ones are compared with
 * ImageMagick's decode. Written files are checked by their exact header text and by decoding them
 * again. The last test stops both directions from a progress callback, whose calls are counted in
 * a global that must be zeroed before each run.
 */
#include "DibLib/pnm_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace diblib_test;

namespace {

// Leaves out the progress callback, which gives the signature ExpectTruncatedCopiesFail expects.
BOOL ReadPnm(const char* path, DibStream* dib)
{
    return ReadPnmDib(path, dib, nullptr, 0);
}

class PnmCodecTest : public ::testing::Test {
protected:
    // Binary and text, colour and grey files made by netpbm, and one with comments.
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        const std::string colour = dir.Path("colour.ppm");
        WriteBytes(colour, MakePpm(7, 4, Pattern(7, 4)));
        const QString src = QString::fromStdString(colour);
        // The netpbm programs print their result on standard output, so it has to be caught and
        // written to a file. The order matters: text.pgm is made from grey.pgm.
        RunToolToFile("pnmtoplainpnm", {src}, dir.Path("text.ppm"));
        RunToolToFile("ppmtopgm", {src}, dir.Path("grey.pgm"));
        RunToolToFile("pnmtoplainpnm", {QString::fromStdString(dir.Path("grey.pgm"))},
                      dir.Path("text.pgm"));
        QByteArray commented = ReadBytes(colour);
        // Offset 3 is just after "P6\n", so the two comment lines stand between the magic and the
        // size, one with a blank after the # and one without.
        commented.insert(3, "# one comment\n#another\n");
        WriteBytes(dir.Path("commented.ppm"), commented);
        return {{"colour.ppm", 24}, {"text.ppm", 24}, {"grey.pgm", 8}, {"text.pgm", 8},
                {"commented.ppm", 24}};
    }

    TempDir dir;
};

TEST_F(PnmCodecTest, ReadsBinaryAndTextFilesLikeImageMagick)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadPnm(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        EXPECT_GT(dib.GetHeight(), 0) << file;
        EXPECT_EQ(FromDib(dib), DecodeWithImageMagick(path)) << file;
    }
}

TEST_F(PnmCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        QByteArray data = ReadBytes(dir.Path(file));
        // A text file must lose at least its last sample, not just the line feed.
        const qsizetype end = data.startsWith("P3") || data.startsWith("P2")
            ? data.trimmed().lastIndexOf(' ') + 1
            : data.size();
        ExpectTruncatedCopiesFail(data, end, file, dir, ReadPnm);
    }
}

TEST_F(PnmCodecTest, FirstLineAndTextSamples)
{
    // firstSample counts just where ok is true. Samples keep their low byte: 300 - 256 = 44, and
    // -1 becomes 255. A minus between digits still negates the whole number, so "1-0" is -10,
    // stored as 256 - 10 = 246. The huge size asks for 30,000,000,000 bytes, more than 32 bits can
    // count, and must be refused.
    static const struct {
        const char* name;
        const char* data;
        bool ok;
        int firstSample;
    } cases[] = {
        {"blank_after_magic", "P5 \n1 1\n255\nA", false, 0},
        {"cr_lf", "P5\r\n1 1\n255\nA", false, 0},
        {"unknown_magic", "P4\n1 1\n255\nA", false, 0},
        {"text_300_keeps_low_byte", "P2\n2 1\n255\n300 7\n", true, 44},
        {"minus_makes_negative", "P2\n2 1\n255\n-1 7\n", true, 255},
        {"minus_among_digits", "P2\n2 1\n255\n1-0 7\n", true, 246},
        {"any_separator", "P2\n2 1\n255\nx12;7", true, 12},
        {"zero_size", "P5\n0 1\n255\n", false, 0},
        {"huge_size_without_data", "P6\n100000 100000\n255\nAB", false, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("case.pgm");
        // QByteArray takes the text up to its first zero byte, so the cases in the table cannot
        // contain a zero sample.
        WriteBytes(path, QByteArray(c.data));
        DibStream dib;
        // Comparing with FALSE turns the BOOL into a bool that can be matched with c.ok.
        EXPECT_EQ(ReadPnm(path.c_str(), &dib) != FALSE, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(*dib.GetPixelAddress(0, 0), c.firstSample) << c.name;
        }
    }
}

TEST_F(PnmCodecTest, WrittenFilesReadBackByImageMagick)
{
    DibStream dib;
    const std::string src = dir.Path("src.ppm");
    WriteBytes(src, MakePpm(6, 3, Pattern(6, 3)));
    ASSERT_TRUE(ReadPnm(src.c_str(), &dib));
    // FromDib orders the rows by the sign of the height, so the comparisons below hold for either
    // storage order.
    dib.FlipRows(TRUE);

    const std::string ppm = dir.Path("out.ppm");
    ASSERT_TRUE(WritePpmDib(ppm.c_str(), &dib, nullptr, 0));
    EXPECT_TRUE(ReadBytes(ppm).startsWith("P6\n6 3\n255\n"));
    EXPECT_EQ(DecodeWithImageMagick(ppm), FromDib(dib));

    const std::string pgm = dir.Path("out.pgm");
    ASSERT_TRUE(WritePgmDib(pgm.c_str(), &dib, nullptr, 0));
    EXPECT_TRUE(ReadBytes(pgm).startsWith("P5\n6 3\n255\n"));
    // The clone is converted in place of dib, which has to keep its colours for the step after
    // this one. The PGM writer must arrive at the same greys as ConvertBitCount. The unique_ptr
    // frees the clone.
    std::unique_ptr<DibStream> grey(dib.Clone());
    ASSERT_TRUE(grey->ConvertBitCount(8, 0));
    EXPECT_EQ(DecodeWithImageMagick(pgm), FromDib(*grey));

    // An indexed picture is written with its colours.
    ASSERT_TRUE(dib.ConvertBitCount(8, 1));
    ASSERT_TRUE(WritePpmDib(ppm.c_str(), &dib, nullptr, 0));
    EXPECT_EQ(DecodeWithImageMagick(ppm), FromDib(dib));
}

// The callback receives just a fraction and a number, so the count of calls is kept outside it.
int g_calls = 0;
// Expects the fraction rows done / 3, so it fits three-row pictures. The first call sees 0 and
// returns 1 to go on; the second sees 1/3 and returns 0 to stop.
BYTE StopAtSecondRow(float fraction, std::int32_t user)
{
    EXPECT_EQ(user, 42);
    EXPECT_FLOAT_EQ(fraction, g_calls / 3.0f);
    return ++g_calls < 2;
}

TEST_F(PnmCodecTest, ProgressCanStopReadingAndWriting)
{
    DibStream dib;
    // Three rows, to match the divisor in StopAtSecondRow.
    ASSERT_TRUE(dib.Create(2, 3, 24));
    const std::string path = dir.Path("p.ppm");
    g_calls = 0;
    EXPECT_FALSE(WritePpmDib(path.c_str(), &dib, StopAtSecondRow, 42));
    EXPECT_EQ(g_calls, 2);
    // A stopped write must leave no partial picture behind; ReadBytes gives an empty result both
    // for an empty file and for one that cannot be opened.
    EXPECT_TRUE(ReadBytes(path).isEmpty());

    // The stopped write left nothing to read, so a complete file is written before the reading
    // half.
    ASSERT_TRUE(WritePpmDib(path.c_str(), &dib, nullptr, 0));
    g_calls = 0;
    EXPECT_FALSE(ReadPnmDib(path.c_str(), &dib, StopAtSecondRow, 42));
    EXPECT_EQ(g_calls, 2);
}

} // namespace
