/*
 * Checks how overview levels are chosen, built and reported by making real TIFFs in a temporary
 * folder and reading the results back through gdalinfo. A typical test prepares an image, runs the
 * builder with a recording reporter, then compares the return code, the messages and the listed
 * levels. The builder returns 1 for success, -1 for a file it refuses and -2 for a build that
 * fails, while the job runner returns 0 once a file fails. Failure cases also check that no .ovr
 * is left behind.
 */
#include "tools/raster/overview_job.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gdal.h>
#include <tiffio.h>

#include <filesystem>
#include <unistd.h>

namespace {

using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// A square Byte GTiff with a pattern, tiled 256 x 256.
std::string WriteTiff(const std::string& path, int size)
{
    GDALAllRegister();
    const char* options[] = {"TILED=YES", nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), size, size, 1, GDT_Byte,
                                 const_cast<char**>(options));
    std::vector<std::uint8_t> row(size);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) % 11) % 256);
        EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, y, size, 1, row.data(), size, 1, GDT_Byte, 0, 0), CE_None);
    }
    // Closing writes out the cached blocks; callers measure or read the file straight after this
    // returns.
    GDALClose(ds);
    return path;
}

// Takes the level sizes from gdalinfo's text, such as "1024x1024, 512x512". The colon right after
// the word keeps the checksum line from matching. An image without levels gives an empty string.
QString OverviewLine(const std::string& path)
{
    const QString info = QString::fromUtf8(ToolOutput("gdalinfo", {"-checksum", QString::fromStdString(path)}));
    static const QRegularExpression line(QStringLiteral("Overviews: ([^\\n]*)"));
    return line.match(info).captured(1).trimmed();
}

// Gives one checksum per level, to compare the pixels of the levels and not just their sizes.
QString OverviewChecksums(const std::string& path)
{
    const QString info = QString::fromUtf8(ToolOutput("gdalinfo", {"-checksum", QString::fromStdString(path)}));
    static const QRegularExpression line(QStringLiteral("Overviews checksum: ([^\\n]*)"));
    return line.match(info).captured(1).trimmed();
}

// Factors double from 2, and the expected lists fit one rule: a factor is added while the level
// before it holds more than 65536 pixels. 257 x 256 is 65792 pixels and gets factor 2; 256 x 256
// is exactly 65536 and gets none.
TEST(OverviewFactors, LevelsKeepMoreThan4096PixelsAndCountIn64Bits)
{
    struct Case {
        // Cut to 32 bits, 10^10 would become 1410065408 and the last list would end at 256 instead
        // of 512.
        long long width, height;
        std::vector<int> factors;
    } cases[] = {
        {2048, 2048, {2, 4, 8}},
        {512, 512, {2}},
        {256, 256, {}},
        {257, 256, {2}},
        {1, 1, {}},
        // 10^10 pixels: a 32-bit product would wrap.
        {100000, 100000, {2, 4, 8, 16, 32, 64, 128, 256, 512}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raster::OverviewFactors(c.width, c.height), c.factors) << c.width << "x" << c.height;
}

// The 256 case needs no level and still returns 1, so having nothing to do counts as success.
TEST(BuildOverviews, InternalLevelsMatchGdaladdo)
{
    QTemporaryDir dir;
    struct Case {
        int size;
        QString overviews;
    } cases[] = {{2048, "1024x1024, 512x512, 256x256"}, {512, "256x256"}, {256, ""}};
    for (const auto& c : cases) {
        const std::string ours = WriteTiff(dir.filePath(QString("o%1.tif").arg(c.size)).toStdString(), c.size);
        RecordingReporter reporter;
        EXPECT_EQ(raster::BuildOverviews(ours, raster::kOverviewsInternal, "AVERAGE", reporter), 1);
        EXPECT_TRUE(reporter.messages.isEmpty());
        EXPECT_EQ(OverviewLine(ours), c.overviews) << c.size;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(ours + ".ovr")));
        if (c.size == 2048) {
            const std::string theirs = WriteTiff(dir.filePath("t.tif").toStdString(), c.size);
            // gdaladdo gets the same pattern with the factors spelled out, so equal checksums mean
            // that the builder chose the same levels and averaged them the same way.
            ToolOutput("gdaladdo", {"-q", "-r", "average", QString::fromStdString(theirs), "2", "4", "8"});
            EXPECT_EQ(OverviewChecksums(ours), OverviewChecksums(theirs));
            EXPECT_FALSE(reporter.positions.empty());
        }
    }
}

// External mode must leave the image alone, so its size is taken before the build and compared
// after. gdalinfo lists levels from the .ovr as well, which lets the same helper read them.
TEST(BuildOverviews, ExternalModeWritesTheOvrFile)
{
    QTemporaryDir dir;
    const std::string path = WriteTiff(dir.filePath("file.tif").toStdString(), 1024);
    const auto before = std::filesystem::file_size(path);
    RecordingReporter reporter;
    EXPECT_EQ(raster::BuildOverviews(path, raster::kOverviewsExternal, "NEAREST", reporter), 1);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path + ".ovr")));
    EXPECT_EQ(std::filesystem::file_size(path), before);
    EXPECT_EQ(OverviewLine(path), "512x512, 256x256");
}

// A strip that declares far more pixels than its stored bytes can decode to
// is refused before the decoder allocates it; legitimate files of every
// coding and strip layout, highly compressible ones included, still build.
TEST(BuildOverviews, StripsDeclaringMoreThanTheirBytesHoldAreRefused)
{
    QTemporaryDir dir;
    const std::string hostile = dir.filePath("hostile.tif").toStdString();
    {
        TIFF* tif = TIFFOpen(hostile.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8492u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16644u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // One strip holds all rows: 8492 x 16644 x 2 bytes is 282681696 bytes to decode, from the
        // 64 stored below.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16644u);
        char bytes[64] = {};
        // The raw call stores the bytes as they are, without LZW coding, so the declared and
        // stored sizes can differ this far.
        TIFFWriteRawStrip(tif, 0, bytes, sizeof bytes);
        TIFFClose(tif);
    }
    ASSERT_LT(std::filesystem::file_size(hostile), 1000u);
    // 294 bytes whose strips claim counts far past the file's end, with
    // 47105 samples a pixel: the decoder would ask for 7 GB.
    const std::string pastTheEnd = dir.filePath("past.tif").toStdString();
    // Copied so that an .ovr, if one were made, would land beside the copy and not in the test
    // data.
    std::filesystem::copy_file(TEST_DATA_DIR "/strip_counts_past_the_file.tif", pastTheEnd);
    // 517 bytes that libtiff does not open but GDAL does, as 300 x 260
    // blocks of thousands of 16-bit bands: a 4.6 GB block.
    const std::string bands = dir.filePath("bands.tif").toStdString();
    std::filesystem::copy_file(TEST_DATA_DIR "/bands_past_the_file.tif", bands);
    for (const std::string& path : {hostile, pastTheEnd, bands}) {
        RecordingReporter refused;
        EXPECT_EQ(raster::BuildOverviews(path, raster::kOverviewsExternal, "AVERAGE", refused), -1) << path;
        ASSERT_EQ(refused.messages.size(), 1) << path;
        EXPECT_TRUE(refused.messages[0].contains(QString::fromStdString(path))) << refused.messages[0].toStdString();
        EXPECT_FALSE(std::filesystem::exists(path + ".ovr")) << path;
    }

    static const struct {
        const char* name;
        // BLOCKYSIZE=3000 puts all 3000 rows in one strip; 1024 makes strips of 1024, 1024 and 952
        // rows, so a short last strip has to be accepted. All-zero pixels compress extremely well,
        // which brings the compressed files closest to the refused kind.
        QStringList options;
    } legitimate[] = {
        {"lzw_zeros_one_strip", {"-co", "COMPRESS=LZW", "-co", "BLOCKYSIZE=3000"}},
        {"deflate_zeros_tiled", {"-co", "COMPRESS=DEFLATE", "-co", "TILED=YES"}},
        {"packbits_short_last_strip", {"-co", "COMPRESS=PACKBITS", "-co", "BLOCKYSIZE=1024"}},
        {"uncompressed_short_last_strip", {"-co", "BLOCKYSIZE=1024"}},
    };
    for (const auto& c : legitimate) {
        const std::string path = dir.filePath(QString(c.name) + ".tif").toStdString();
        ToolOutput("gdal_create", QStringList {"-q", "-of", "GTiff", "-outsize", "3000", "3000", "-bands", "1", "-ot",
                                            "Byte", "-burn", "0"}
                                   + c.options + QStringList {QString::fromStdString(path)});
        RecordingReporter reporter;
        EXPECT_EQ(raster::BuildOverviews(path, raster::kOverviewsExternal, "AVERAGE", reporter), 1) << c.name;
        EXPECT_TRUE(reporter.messages.isEmpty()) << c.name << ": " << reporter.messages.join('|').toStdString();
    }
}

TEST(RunOverviewJob, AFailedFileEndsTheJobAsFailed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    QFile bad(dir.filePath("bad.tif"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a tiff");
    bad.close();
    // At 512 x 512 this image would get one 256 x 256 level, so the empty overview line below
    // proves that the job stopped before it.
    WriteTiff(folder + "/good.tif", 512);
    raster::OverviewJobSettings s;
    s.jobFiles = {{1, folder, "bad.tif"}, {1, folder, "good.tif"}};
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunOverviewJob(s, reporter), 0);
    EXPECT_EQ(reporter.messages,
              QStringList{"画像開くに失敗，ファイルを確認ください！（フォルター名は漢字を使用するかもしれません\n"
                          + dir.filePath("bad.tif")});
    EXPECT_EQ(OverviewLine(folder + "/good.tif"), "") << "later files are not converted";
    ASSERT_FALSE(reporter.texts.empty());
    EXPECT_EQ(reporter.texts.front().second, "全変換状況: 1/2 bad.tif 作成中...");

    RecordingReporter gdalFailed;
    // The image opens, but GDAL knows no such resampling method, so the build itself fails with
    // -2, unlike the -1 of a refused file.
    EXPECT_EQ(raster::BuildOverviews(folder + "/good.tif", raster::kOverviewsInternal, "NO-SUCH-METHOD", gdalFailed), -2);
    EXPECT_EQ(gdalFailed.messages, QStringList{"ピラミット失敗！TIFはタイル書式が必要！"});
}

TEST(RunOverviewJob, InternalModeRefusesAReadOnlyFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    WriteTiff(folder + "/good.tif", 512);
    raster::OverviewJobSettings s;
    // Made after the image is written, and declared after dir so that it is destroyed while the
    // folder still exists.
    const platform::testing::UnwritablePath readOnlyFile(QString::fromStdString(folder + "/good.tif"));
    ASSERT_TRUE(readOnlyFile.Ok()) << readOnlyFile.Error();
    s.jobFiles = {{1, folder, "good.tif"}};
    RecordingReporter readOnly;
    EXPECT_EQ(raster::RunOverviewJob(s, readOnly), 0);
    EXPECT_EQ(readOnly.messages.size(), 1);
}

// What gdalinfo reads of the image and its levels, checksums included.
QByteArray ImageInfo(const std::string& path)
{
    return ToolOutput("gdalinfo", {"-checksum", QString::fromStdString(path)});
}

TEST(BuildOverviews, AFailedWriteLeavesTheImageReadingAsBeforeAndNamesTheCause)
{
    // Internal levels past a file-size limit (a disk that fills), and an
    // external .ovr in a folder that takes no new file.
    static const struct {
        const char* name;
        int mode;
        bool sizeLimit;      // else the folder is read-only
        const char* written; // after the image's path
        const char* cause;
    } cases[] = {
        {"internal levels on a full disk", raster::kOverviewsInternal, true, "", "原因:"},
        {"external levels on a full disk", raster::kOverviewsExternal, true, ".ovr", "原因:"},
        {"external levels in a read-only folder", raster::kOverviewsExternal, false, ".ovr", "許可されていない"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string image = WriteTiff(dir.filePath("big.tif").toStdString(), 2048);
        const QByteArray before = ImageInfo(image);
        // Guards the comparison at the end: two empty tool outputs would also be equal.
        ASSERT_TRUE(before.contains("Checksum=")) << c.name;
        RecordingReporter reporter;
        int result = 0;
        if (c.sizeLimit) {
            // Past the image for its own levels, and well below the .ovr's size.
            const std::uint64_t limit = c.mode == raster::kOverviewsInternal
                ? static_cast<std::uint64_t>(std::filesystem::file_size(image) + 64 * 1024)
                : 64 * 1024;
            // The levels take 1024² + 512² + 256² = 1376256 bytes uncompressed, far more than the
            // 65536 allowed beyond the image or for the .ovr, so the write has to fail partway.
            ASSERT_TRUE(platform::testing::WithFileSizeLimit(
                limit, [&] { result = raster::BuildOverviews(image, c.mode, "AVERAGE", reporter); }));
        } else {
            const platform::testing::UnwritablePath folder(dir.path());
            ASSERT_TRUE(folder.Ok()) << folder.Error();
            result = raster::BuildOverviews(image, c.mode, "AVERAGE", reporter);
        }
        EXPECT_EQ(result, -2) << c.name;
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        const QString& text = reporter.messages.front();
        // The message names the file that could not be written: the image for internal levels, the
        // .ovr for external ones.
        EXPECT_TRUE(text.contains(QString::fromStdString(image + c.written))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << c.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains("タイル書式")) << c.name << ": the tiling is not the cause";
        // The whole gdalinfo text is compared, since a leftover level would add an overview line.
        EXPECT_EQ(ImageInfo(image), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(image + ".ovr")) << c.name;
    }
}

} // namespace
