/*
 * Checks the JPEG reader and writer against ImageMagick. JPEG is lossy, so pictures are compared
 * within tolerances: a small one per value between two decoders of the same file, and a mean error
 * between a written file and its source. Further tests cut files short, stop the codecs halfway
 * through their progress callback, and hand them input that is not a JPEG.
 */
#include "DibLib/jpeg_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/pnm_codec.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace diblib_test;

namespace {

BOOL ReadJpeg(const char* path, DibStream* dib)
{
    return ReadJpegDib(path, dib, nullptr, 0);
}

// A smooth picture: JPEG keeps it close.
std::vector<std::uint8_t> Gradient(int width, int height)
{
    // Both sides must be at least 2, since the divisors are width - 1 and height - 1. At width 24
    // red runs from 0 at x = 0 to 255 at x = 23.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
        }
    return rgb;
}

// Averages the difference over all colour bytes of the first picture, so the second must be at
// least as large. An empty first picture counts as 255, far above the limit used below, and cannot
// pass for a perfect match.
double MeanError(const RgbImage& a, const RgbImage& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return a.rgb.empty() ? 255 : sum / a.rgb.size();
}

class JpegCodecTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        const std::string src = dir.Path("src.ppm");
        WriteBytes(src, MakePpm(24, 16, Gradient(24, 16)));
        const QString s = QString::fromStdString(src);
        auto make = [&](const QStringList& args, const std::string& name) {
            ToolOutput("convert", QStringList{s} << args << QString::fromStdString(dir.Path(name)));
        };
        make({}, "rgb.jpg");
        make({"-colorspace", "Gray"}, "grey.jpg");
        make({"-colorspace", "CMYK"}, "cmyk.jpg");
        make({"-interlace", "JPEG"}, "progressive.jpg");
        // The numbers are the depths the reader should deliver: grey stays at 8 bits with a
        // palette, and CMYK is converted to 24.
        return {{"rgb.jpg", 24}, {"grey.jpg", 8}, {"cmyk.jpg", 24}, {"progressive.jpg", 24}};
    }

    TempDir dir;
};

TEST_F(JpegCodecTest, ReadsLikeImageMagick)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        ASSERT_TRUE(ReadJpeg(path.c_str(), &dib)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        if (bits == 8) {
            // The grey palette maps each index to its own level, so entry 100 is grey 100.
            EXPECT_EQ(dib.GetColors()[100].rgbGreen, 100);
        }
        const RgbImage tool = DecodeWithImageMagick(path);
        EXPECT_TRUE(Near(FromDib(dib), tool, 3)) << file << ": " << ::testing::PrintToString(FromDib(dib))
                                                 << " vs " << ::testing::PrintToString(tool);
        int width = 0, height = 0, infoBits = 0;
        ASSERT_TRUE(GetJpegInfo(path.c_str(), &width, &height, &infoBits));
        EXPECT_EQ(width, 24);
        EXPECT_EQ(height, 16);
        // GetJpegInfo reports what the file stores, not what the reader delivers: four CMYK
        // components of 8 bits make 32, though the DIB has 24.
        EXPECT_EQ(infoBits, file == "cmyk.jpg" ? 32 : bits) << file;
    }
}

TEST_F(JpegCodecTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        // Unlike the IFF test, the full length is passed as the end: there is no pad byte to leave
        // out.
        ExpectTruncatedCopiesFail(data, data.size(), file, dir, ReadJpeg);
    }
}

TEST_F(JpegCodecTest, WrittenFilesReadByImageMagick)
{
    const std::string src = dir.Path("src.ppm");
    WriteBytes(src, MakePpm(32, 16, Gradient(32, 16)));
    for (int bits : {24, 8, 32}) {
        DibStream dib;
        // The source is read anew for each depth, so one conversion does not build on another.
        ASSERT_TRUE(ReadPnmDib(src.c_str(), &dib, nullptr, 0));
        if (bits != 24) {
            ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 8 ? 2 : 0));
        }
        const std::string path = dir.Path("out" + std::to_string(bits) + ".jpg");
        ASSERT_TRUE(WriteJpegDib(path.c_str(), &dib, nullptr, 0)) << bits;
        EXPECT_EQ(ToolOutput("identify", {"-format", "%m %w %h", QString::fromStdString(path)}),
                  QByteArray("JPEG 32 16"));
        const RgbImage tool = DecodeWithImageMagick(path);
        // Measures the loss from compression, so the mean is limited and single values may stray
        // further.
        EXPECT_LT(MeanError(tool, FromDib(dib)), 4.0) << bits;
        DibStream back;
        ASSERT_TRUE(ReadJpeg(path.c_str(), &back));
        // Compared with ImageMagick's decoding rather than the source, which leaves compression
        // loss out and lets a tight limit of 3 hold.
        EXPECT_TRUE(Near(FromDib(back), tool, 3));
    }

    // A palette picture is written with its palette's colours.
    DibStream palette;
    ASSERT_TRUE(palette.Create(16, 16, 8));
    // RGBQUAD lists blue, green, red, so this is red 200. With each pixel at index 5, a writer
    // that stored indices as grey levels would give about 5 instead.
    palette.GetColors()[5] = RGBQUAD{0, 0, 200, 0};
    std::memset(palette.GetBits(), 5, palette.GetImageBytes());
    const std::string path = dir.Path("palette.jpg");
    ASSERT_TRUE(WriteJpegDib(path.c_str(), &palette, nullptr, 0));
    const RgbImage tool = DecodeWithImageMagick(path);
    ASSERT_EQ(tool.rgb.size(), 16u * 16 * 3);
    EXPECT_NEAR(tool.rgb[0], 200, 3);
    EXPECT_NEAR(tool.rgb[1], 0, 3);
}

// A progress callback that returns nonzero below one half and 0 from there on, which tells the
// codec to stop.
BYTE StopAtRow(float fraction, std::int32_t)
{
    return fraction < 0.5f;
}

TEST_F(JpegCodecTest, StoppedCodecsFailAndLeaveNoFile)
{
    // Called for the files it creates; the returned list is not needed.
    ReadFixtures();
    DibStream dib;
    EXPECT_FALSE(ReadJpegDib(dir.Path("rgb.jpg").c_str(), &dib, StopAtRow, 0));
    ASSERT_TRUE(ReadJpeg(dir.Path("rgb.jpg").c_str(), &dib));
    const std::string path = dir.Path("stopped.jpg");
    EXPECT_FALSE(WriteJpegDib(path.c_str(), &dib, StopAtRow, 0));
    EXPECT_TRUE(ReadBytes(path).isEmpty());

    EXPECT_EQ(ReadJpegFile(dir.Path("rgb.jpg").c_str(), nullptr, nullptr, nullptr), 0);
    JpegCompressParams params;
    params.width = 4;
    params.height = 4;
    params.bitCount = 8;
    // The parameters describe a plain 4 × 4 grey picture; the row callback returning null is what
    // makes the write fail.
    EXPECT_EQ(WriteJpegFile(path.c_str(), params, [](int, void*) -> BYTE* { return nullptr; }, nullptr), 0);
    // Not a JPEG at all: the library's error comes back as a failure.
    EXPECT_FALSE(ReadJpeg(dir.Path("src.ppm").c_str(), &dib));
    int w = 0, h = 0, b = 0;
    EXPECT_FALSE(GetJpegInfo(dir.Path("src.ppm").c_str(), &w, &h, &b));
}

} // namespace
