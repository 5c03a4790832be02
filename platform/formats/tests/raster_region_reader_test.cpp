/*
 * Checks that a window of a raster file can be read at a chosen size and that unsuitable files and
 * windows are refused. A reader comes from OpenRasterRegionReader, gets its window through SetView
 * and then delivers one BGR line for each ReadLineBgr call. The fixture makes its images with
 * convert and gdal_translate in a temporary folder for each test. Registered drivers outlive a
 * single test, so the fixture removes the "ecw" one afterwards. The last tests write damaged files
 * byte by byte and expect the opening to fail with a message.
 */
#include "platform/formats/raster_region_reader.h"

#include "platform/testing/tool_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <initializer_list>
#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::RasterRegionReader;

using platform::testing::ToolSucceeds;

// Pixel x takes the three bytes from index 3 * x, so pixel 2 is bytes 6 to 8; the line must be
// long enough for that.
std::array<int, 3> Bgr(const std::vector<unsigned char>& line, int x)
{
    return {line[3 * x], line[3 * x + 1], line[3 * x + 2]};
}

// 40 x 20: the left half red, the right half blue; a grey copy; the colour
// image as lossless JPEG 2000 and under the ".ecw" and ".sid" extensions.
class RasterRegionReaderTest : public ::testing::Test {
protected:
    // Runs before each test. A failed assertion here, for example because a program is missing,
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // TrueColor forces three bands; an image of two flat colours could otherwise be stored
        // with a palette.
        ASSERT_TRUE(ToolSucceeds("convert", {"-size", "20x20", "xc:red", "-size", "20x20", "xc:blue", "+append", "-type",
                                    "TrueColor", Path("halves.tif")}));
        ASSERT_TRUE(ToolSucceeds("convert", {"-size", "8x8", "xc:rgb(100,100,100)", "-type", "Grayscale", "-depth", "8", Path("grey.tif")}));
        // Reversible coding at full quality keeps the pixels exact, so the JPEG 2000 file can
        // share the expected colours of the TIFF.
        ASSERT_TRUE(ToolSucceeds("gdal_translate", {"-q", "-of", "JP2OpenJPEG", "-co", "QUALITY=100", "-co", "REVERSIBLE=YES",
                                           Path("halves.tif"), Path("halves.jp2")}));
        // These are TIFF bytes under another extension, so GDAL can open them once it is
        // registered for that extension.
        for (const char* name : {"halves.ecw", "halves.SID"})
            ASSERT_TRUE(QFile::copy(Path("halves.tif"), Path(name)));
    }
    // Registering an empty function removes the driver, even when a test stopped at a failed
    // assertion before its own cleanup.
    void TearDown() override { platform::RegisterRasterRegionDriver("ecw", {}); }

    QString Path(const char* name) const { return dir_.filePath(name); }
    std::string PathText(const char* name) const { return Path(name).toStdString(); }

    QTemporaryDir dir_;
};

// Window corners are inclusive: columns 10 to 29 are 20 columns, so each of the 4 output pixels
// covers 5. The colour changes at column 20, exactly between output pixels 1 and 2.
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
        // The buffer is sized by the requested width of 4, not by the image width of 40.
        std::vector<unsigned char> line(4 * 3);
        for (int row = 0; row < 2; ++row) {
            ASSERT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Read);
            EXPECT_EQ(Bgr(line, 0), (std::array<int, 3> {0, 0, 255}));
            EXPECT_EQ(Bgr(line, 1), (std::array<int, 3> {0, 0, 255}));
            EXPECT_EQ(Bgr(line, 2), (std::array<int, 3> {255, 0, 0}));
            EXPECT_EQ(Bgr(line, 3), (std::array<int, 3> {255, 0, 0}));
        }
        // Both requested rows have been delivered, so another read must fail.
        EXPECT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Failed);
    }
}

TEST_F(RasterRegionReaderTest, OneBandIsShownGrey)
{
    std::string error;
    auto reader = platform::OpenRasterRegionReader(PathText("grey.tif"), &error);
    ASSERT_NE(reader, nullptr) << error;
    ASSERT_EQ(reader->BandCount(), 1);
    ASSERT_TRUE(reader->SetView({0}, 0, 0, 7, 7, 8, 8));
    std::vector<unsigned char> line(8 * 3);
    ASSERT_EQ(reader->ReadLineBgr(line.data()), platform::RegionReadStatus::Read);
    // The single band is repeated in all three bytes of the pixel.
    EXPECT_EQ(Bgr(line, 5), (std::array<int, 3> {100, 100, 100}));
}

TEST_F(RasterRegionReaderTest, ViewsOutsideTheFileAreRefused)
{
    std::string error;
    auto reader = platform::OpenRasterRegionReader(PathText("halves.tif"), &error);
    ASSERT_NE(reader, nullptr) << error;
    static const struct {
        const char* name;
        std::vector<int> bands;
        // Corners are inclusive and counted from 0, so in an image 40 wide the last column is 39
        // and a right edge of 40 is refused. Bands also count from 0, which makes band 3 of a
        // three-band file missing. Two bands are neither grey nor colour.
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
        // The message names the format from the extension, and the upper-case ".SID" must be
        // recognised too.
        EXPECT_EQ(platform::OpenRasterRegionReader(PathText(c.file), &error), nullptr);
        EXPECT_EQ(error, c.error);
    }

    // Registered in upper case but used for a ".ecw" file: the extension is matched without regard
    // to case.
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
    // The extension promises JPEG 2000 but the content is text, so the extension alone must not be
    // enough to open a file.
    QFile text(Path("notes.jp2"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    std::string error;
    EXPECT_EQ(platform::OpenRasterRegionReader(PathText("notes.jp2"), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A header that declares one deflated tile of 32768 x 32768 (1 GB as one
// block, which GDAL would allocate at the first read) is refused at the opening.
TEST_F(RasterRegionReaderTest, DamagedTiffDeclaringAGiantBlockRefused)
{
    // Little-endian mark, the TIFF number 42 and the directory offset 8. The length is given
    // because the literal contains zero bytes, which would otherwise end it.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, as the "II" mark requires: 32768 becomes 00 80.
    const auto put16 = [&](unsigned v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Directory entries in ascending tag order. Type 3 is a 16-bit value and type 4 a 32-bit one;
    // in little-endian order a 16-bit value can be written as 32 bits, since its bytes come first.
    const struct {
        unsigned tag, type, value;
    } entries[] = {{256, 4, 32768}, {257, 4, 32768}, {258, 3, 8},   {259, 3, 8},   {262, 3, 1},
                   {277, 3, 1},     {322, 4, 32768}, {323, 4, 32768}, {324, 4, 134}, {325, 4, 10}};
    put16(10);
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.value);
    }
    put32(0);
    // 8 header bytes, 2 for the entry count, 10 entries of 12 bytes and 4 for the next directory
    // make 134, the tile offset declared in tag 324.
    ASSERT_EQ(tiff.size(), 134);
    tiff.append(QByteArray(10, 'x'));
    QFile file(Path("giant_tile.tif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tiff);
    file.close();
    std::string error;
    EXPECT_EQ(platform::OpenRasterRegionReader(PathText("giant_tile.tif"), &error), nullptr);
    EXPECT_NE(error.find("ブロックが大きすぎる"), std::string::npos) << error;
    // A sound image still opens.
    EXPECT_NE(platform::OpenRasterRegionReader(PathText("halves.tif"), &error), nullptr) << error;
}

// The JPEG 2000 decoder aborts the process when the code stream reads past
// its declared end; such files are refused at the opening. Each row damages
// the lossless file one way; the georeferenced file (with its GML and GeoTIFF
// boxes before the code stream) still opens.
TEST_F(RasterRegionReaderTest, DamagedJpeg2000Refused)
{
    std::string error;
    ASSERT_TRUE(ToolSucceeds("gdal_translate", {"-q", "-of", "JP2OpenJPEG", "-a_srs", "EPSG:6668", "-a_ullr", "139", "36",
                                           "140", "35", Path("halves.tif"), Path("placed.jp2")}));
    auto placed = platform::OpenRasterRegionReader(PathText("placed.jp2"), &error);
    ASSERT_NE(placed, nullptr) << error;
    placed.reset();

    QFile sound(Path("halves.jp2"));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    const QByteArray bytes = sound.readAll();
    // A box starts with a four-byte length followed by its type, so it begins 4 bytes before
    // "jp2c" and its content 8 bytes after that start. If the type is not found, box is negative
    // and the assertion stops the test.
    const qsizetype box = bytes.indexOf("jp2c") - 4;
    const qsizetype stream = box + 8;
    ASSERT_GT(box, 0);
    ASSERT_EQ(bytes.mid(stream, 4), QByteArray("\xff\x4f\xff\x51", 4));
    // FF64 starts a comment segment and FF90 a tile-part. The assertions check that both were
    // found and in this order, since the edits below are placed relative to them.
    const qsizetype comment = bytes.indexOf(QByteArray("\xff\x64", 2), stream);
    const qsizetype tilePart = bytes.indexOf(QByteArray("\xff\x90", 2), stream);
    ASSERT_GT(comment, stream);
    ASSERT_GT(tilePart, comment);
    // Overwrites bytes in place, so the file length and all other offsets stay the same.
    auto put = [](QByteArray& b, qsizetype at, std::initializer_list<unsigned char> values) {
        for (unsigned char v : values)
            b[at++] = static_cast<char>(v);
    };
    // The length is big-endian and counts its own two bytes but not the marker, so the next marker
    // is at comment + 2 + commentLength. The casts keep bytes above 127 from turning negative.
    const int commentLength = (static_cast<unsigned char>(bytes[comment + 2]) << 8) | static_cast<unsigned char>(bytes[comment + 3]);
    static const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"code stream box shorter than its header", 0},
        {"marker segment longer than the code stream", 1},
        {"no marker after the comment", 2},
        {"tile-part longer than the code stream", 3},
        {"code stream box past the end of the file", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = bytes;
        // JPEG 2000 numbers are big-endian. Kind 0 shrinks the box to 40 bytes including its
        // 8-byte header; kind 1 sets the length of the first segment after the start marker to
        // 65520. Kind 3 changes the tile-part length, which follows the marker, the segment length
        // and the tile index, 2 bytes each.
        switch (c.kind) {
        case 0: put(damaged, box, {0, 0, 0, 40}); break;
        case 1: put(damaged, stream + 4, {0xff, 0xf0}); break;
        case 2: put(damaged, comment + 2 + commentLength, {0xff, 0xff}); break;
        case 3: put(damaged, tilePart + 6, {0x7f, 0xff, 0xff, 0xff}); break;
        case 4: put(damaged, box, {0x7f, 0xff, 0xff, 0xff}); break;
        }
        // Each case reuses the same name, so the old content is truncated, and the file is closed
        // before the reader opens it so that all bytes are on disk.
        QFile file(Path("damaged.jp2"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        error.clear();
        EXPECT_EQ(platform::OpenRasterRegionReader(PathText("damaged.jp2"), &error), nullptr);
        // The exact text shows that the structure check refused the file, not some other failure
        // while opening it.
        EXPECT_EQ(error, "JPEG 2000ファイルの構造が壊れています。");
    }
}

} // namespace
