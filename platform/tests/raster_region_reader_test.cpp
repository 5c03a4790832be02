/*
 * Tests reading a pixel window of an image file, scaled to a requested size, as lines of BGR
 * bytes. SetUp makes the images afresh in a temporary folder with ImageMagick's convert and
 * gdal_translate, so both tools must be installed. A test opens a reader by path, sets a view and
 * then reads line by line; others check that bad views, extensions without a decoder and a file
 * that is no image are refused with an error text. The table of decoders outlives a test, so
 * TearDown clears the entry that one of them adds.
 */
#include "platform/raster_region_reader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::RasterRegionReader;

// True when the program exits with status 0 within 60 seconds. A program that cannot start also
// fails the wait; `error` is written on failure alone.
bool RunTool(const QString& program, const QStringList& args, std::string* error)
{
    QProcess process;
    process.start(program, args);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        *error = (program + ": " + QString::fromLocal8Bit(process.readAllStandardError())).toStdString();
    return ok;
}

// Pixel x takes bytes 3x to 3x + 2, so x = 2 reads bytes 6, 7 and 8, and the line must hold at
// least 3x + 3 bytes. Widening to int makes a failed comparison print numbers.
std::array<int, 3> Bgr(const std::vector<unsigned char>& line, int x)
{
    return {line[3 * x], line[3 * x + 1], line[3 * x + 2]};
}

// 40 x 20: the left half red, the right half blue; a grey copy; the colour
// image as lossless JPEG 2000 and under the ".ecw" and ".sid" extensions.
class RasterRegionReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        ASSERT_TRUE(RunTool("convert", {"-size", "20x20", "xc:red", "-size", "20x20", "xc:blue", "+append", "-type",
                                    "TrueColor", Path("halves.tif")},
                        &error))
            << error;
        ASSERT_TRUE(RunTool("convert", {"-size", "8x8", "xc:rgb(100,100,100)", "-type", "Grayscale", "-depth", "8", Path("grey.tif")},
                        &error))
            << error;
        // Reversible coding at full quality keeps the pixels exact, which the tests need because
        // they compare colours for equality.
        ASSERT_TRUE(RunTool("gdal_translate", {"-q", "-of", "JP2OpenJPEG", "-co", "QUALITY=100", "-co", "REVERSIBLE=YES",
                                           Path("halves.tif"), Path("halves.jp2")},
                        &error))
            << error;
        // These copies still hold TIFF data. Just the extension differs, so a refusal to open them
        // comes from the name and not from the contents.
        for (const char* name : {"halves.ecw", "halves.SID"})
            ASSERT_TRUE(QFile::copy(Path("halves.tif"), Path(name)));
    }
    // An empty driver removes the registration, even when a test stopped early at a failed
    // assertion.
    void TearDown() override { platform::RegisterRasterRegionDriver("ecw", {}); }

    QString Path(const char* name) const { return dir_.filePath(name); }
    std::string PathText(const char* name) const { return Path(name).toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(RasterRegionReaderTest, AWindowIsDeliveredAtTheRequestedSize)
{
    for (const char* name : {"halves.tif", "halves.jp2"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto reader = platform::OpenRasterRegionReader(PathText(name), &error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->Width(), 40);
        EXPECT_EQ(reader->Height(), 20);
        EXPECT_EQ(reader->BandCount(), 3);
        // Columns 10 to 29 straddle the halves: two pixels of each at 4 x 2.
        ASSERT_TRUE(reader->SetView({0, 1, 2}, 10, 0, 29, 19, 4, 2)) << reader->LastError();
        // Four pixels of three bytes each, the width given to SetView.
        std::vector<unsigned char> line(4 * 3);
        for (int row = 0; row < 2; ++row) {
            ASSERT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Read);
            // Each output pixel covers five source columns: 10 to 14 and 15 to 19 are red, 20 to
            // 24 and 25 to 29 blue. No output pixel mixes the halves, so the colours stay pure.
            // Red is {0, 0, 255} because blue comes first.
            EXPECT_EQ(Bgr(line, 0), (std::array<int, 3> {0, 0, 255}));
            EXPECT_EQ(Bgr(line, 1), (std::array<int, 3> {0, 0, 255}));
            EXPECT_EQ(Bgr(line, 2), (std::array<int, 3> {255, 0, 0}));
            EXPECT_EQ(Bgr(line, 3), (std::array<int, 3> {255, 0, 0}));
        }
        // The view has two lines, so a third read must fail rather than repeat the last one.
        EXPECT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Failed);
    }
}

TEST_F(RasterRegionReaderTest, OneBandIsShownGrey)
{
    std::string error;
    auto reader = platform::OpenRasterRegionReader(PathText("grey.tif"), &error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->BandCount(), 1);
    // The corners are inclusive: 0 to 7 is the full eight pixels, shown here unscaled.
    ASSERT_TRUE(reader->SetView({0}, 0, 0, 7, 7, 8, 8));
    std::vector<unsigned char> line(8 * 3);
    ASSERT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Read);
    EXPECT_EQ(Bgr(line, 5), (std::array<int, 3> {100, 100, 100}));
}

TEST_F(RasterRegionReaderTest, ViewsOutsideTheFileAreRefused)
{
    std::string error;
    auto reader = platform::OpenRasterRegionReader(PathText("halves.tif"), &error);
    ASSERT_NE(reader, nullptr) << error;
    // Columns run from 0 to 39 and bands from 0 to 2, so right = 40 and band 3 are each one past
    // the end. The two-band case names bands that exist; their number is what is refused.
    static const struct {
        const char* name;
        std::vector<int> bands;
        int left, top, right, bottom, width, height;
    } cases[] = {
        {"right_beyond_the_image", {0, 1, 2}, 0, 0, 40, 19, 4, 4},
        {"negative_left", {0, 1, 2}, -1, 0, 10, 10, 4, 4},
        {"crossed_corners", {0, 1, 2}, 10, 0, 5, 10, 4, 4},
        {"empty_size", {0, 1, 2}, 0, 0, 9, 9, 0, 4},
        {"missing_band", {0, 1, 3}, 0, 0, 9, 9, 4, 4},
        {"two_bands", {0, 1}, 0, 0, 9, 9, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reader->SetView(c.bands, c.left, c.top, c.right, c.bottom, c.width, c.height));
        EXPECT_FALSE(reader->LastError().empty());
    }
}

TEST_F(RasterRegionReaderTest, LicensedFormatsNeedARegisteredDecoder)
{
    static const struct {
        const char* name;
        const char* file;
        const char* error;
    } cases[] = {
        {"ecw", "halves.ecw", "ECWファイルを読む機能がありません。"},
        {"sid_upper_case", "halves.SID", "SIDファイルを読む機能がありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(platform::OpenRasterRegionReader(PathText(c.file), &error), nullptr);
        EXPECT_EQ(error, c.error);
    }

    // Registered as "ECW", used for a ".ecw" file and removed as "ecw", so the lookup must ignore
    // case. GDAL recognises the TIFF data by its contents, hence the width of 40.
    platform::RegisterRasterRegionDriver("ECW", &platform::OpenGdalRegionReader);
    std::string error;
    auto reader = platform::OpenRasterRegionReader(PathText("halves.ecw"), &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->Width(), 40);

    platform::RegisterRasterRegionDriver("ecw", {});
    EXPECT_EQ(platform::OpenRasterRegionReader(PathText("halves.ecw"), &error), nullptr);
}

TEST_F(RasterRegionReaderTest, AFileThatIsNoImageDoesNotOpen)
{
    QFile text(Path("notes.jp2"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing flushes the text to disk before the reader opens the file.
    text.close();
    std::string error;
    EXPECT_EQ(platform::OpenRasterRegionReader(PathText("notes.jp2"), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
