/*
 * Checks how output paths are derived and what the compression job passes to the ECW writer. A
 * recording writer is installed through the platform's factory hook, pulls every line from the
 * job's source and stores it in a static list that the test inspects afterwards. Input images are
 * generated with GDAL, with colours chosen so that row and channel mix-ups show. The last test
 * leaves the factory alone and checks the failure result.
 */
#include "tools/raster/wavepack_job.h"

#include "platform/formats/ecw_writer.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QTemporaryDir>

#include <gdal.h>

#include <filesystem>
#include <fstream>

namespace {

using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;

// Keeps what the compressor handed over, per output file.
struct Recorded {
    platform::EcwFileInfo info;
    std::string path;
    // Indexed as lines[row][band][column], with bands in the order red, green, blue.
    std::vector<std::array<std::vector<std::uint8_t>, 3>> lines;
};

// Plays the compressor's part by asking the source for rows 0 to height - 1 and reporting each
// one. The list is static because the job obtains its writers from the factory and the test never
// holds an instance.
struct RecordingEcw : platform::EcwWriter {
    static inline std::vector<Recorded> files;
    int Write(const platform::EcwFileInfo& info, const std::string& path, platform::EcwLineSource& source) override
    {
        Recorded r{info, path, {}};
        // One set of row buffers serves the whole image; push_back copies it, so later rows do not
        // overwrite recorded ones.
        std::array<std::vector<std::uint8_t>, 3> line;
        for (auto& band : line)
            band.resize(info.width);
        for (int y = 0; y < info.height; ++y) {
            source.WriteReadLine(y, {line[0].data(), line[1].data(), line[2].data()});
            r.lines.push_back(line);
            source.WriteStatus(y);
        }
        files.push_back(std::move(r));
        return platform::kEcwSuccess;
    }
};

// Installs the recording writer for the lifetime of the object and puts the previous factory back
// on destruction, even when an ASSERT leaves the test early.
class RecordingBackend {
public:
    RecordingBackend()
    {
        // The list outlives each test, so it is emptied here to keep counts and indexes right.
        RecordingEcw::files.clear();
        saved_ = platform::SetEcwWriterFactory([] { return std::make_unique<RecordingEcw>(); });
    }
    ~RecordingBackend() { platform::SetEcwWriterFactory(saved_); }

private:
    platform::EcwWriterFactory saved_;
};

// A palette image whose top row is index 1 and the rest index 2, in UTM 54.
void WritePaletteTiff(const std::string& path, int entries, int width, int height)
{
    GDALAllRegister();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Sixteen entries are stored at 4 bits per pixel. Otherwise the first element is already null
    // and the option list is empty.
    const char* options[] = {entries == 16 ? "NBITS=4" : nullptr, nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 1, GDT_Byte,
                                 const_cast<char**>(options));
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    for (int i = 0; i < entries; ++i) {
        // Index 1 becomes 10, 254, 1 and index 2 becomes 20, 253, 2, so the three channels differ
        // and a swap is noticed.
        const GDALColorEntry e{static_cast<short>(i * 10 % 256), static_cast<short>(255 - i), static_cast<short>(i), 255};
        GDALSetColorEntry(table, i, &e);
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterColorTable(band, table);
    // The band keeps its own copy of the table, so this one can be freed.
    GDALDestroyColorTable(table);
    std::vector<std::uint8_t> row(width);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), y == 0 ? 1 : 2);
        ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Byte, 0, 0), CE_None);
    }
    // Top left corner at 500000, 3900000 with 2.5 m pixels; the negative height makes rows run
    // southwards.
    double gt[6] = {500000.0, 2.5, 0, 3900000.0, 0, -2.5};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:32654");
    // Closing flushes the image to disk, which must happen before the job opens it.
    GDALClose(ds);
}

// A second "/d/src" deeper in the path stays, and a file outside the source folder keeps its
// folder and changes only its extension, whatever the case of that extension.
TEST(CompressTarget, ReplacesOnlyTheLeadingFolder)
{
    EXPECT_EQ(wavepack::CompressTarget("/d/src/sub/a.TIF", "/d/src", "/o"), "/o/sub/a.ecw");
    EXPECT_EQ(wavepack::CompressTarget("/d/src/x/d/src/b.tif", "/d/src", "/o"), "/o/x/d/src/b.ecw");
    EXPECT_EQ(wavepack::CompressTarget("/e/c.tif", "/d/src", "/o"), "/e/c.ecw");
}

TEST(RunCompressJob, ExpandsPalettesAndKeepsTheGeoreference)
{
    RecordingBackend backend;
    QTemporaryDir dir;
    const std::string src = dir.filePath("src").toStdString();
    const std::string out = dir.filePath("out").toStdString();
    WritePaletteTiff(src + "/sub/a.TIF", 256, 60, 40);
    // With 61 pixels at 4 bits, a row takes 30.5 bytes, so the last pixel sits in a half-used
    // byte.
    WritePaletteTiff(src + "/b.tif", 16, 61, 30);
    // 0.9 MB of RGB: compressed now that only the upper limit counts.
    {
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), (src + "/c.tif").c_str(), 600, 500, 3, GDT_Byte,
                                     nullptr);
        GDALClose(ds);
    }
    // 501 MB, sparse: skipped before it is read.
    std::filesystem::resize_file(std::filesystem::path(src + "/c.tif"), std::filesystem::file_size(src + "/c.tif"));
    { std::ofstream(src + "/big.tif"); }
    std::filesystem::resize_file(src + "/big.tif", 501'000'000);

    wavepack::CompressJobSettings s;
    s.sourceFolder = src;
    s.outputFolder = out;
    // Results are recorded in this order, with big.tif leaving no record.
    s.images = {{0, src + "/sub", "a.TIF"}, {0, src, "b.tif"}, {0, src, "c.tif"}, {0, src, "big.tif"}};
    RecordingReporter reporter;
    // A file skipped for its size does not make the job fail.
    EXPECT_EQ(wavepack::RunCompressJob(s, reporter), 1);
    EXPECT_EQ(reporter.messages,
              QStringList{QString::fromStdString("ファイル" + src + "/big.tifサイズが大きいため、圧縮しません。")});
    // Guards the indexing below.
    ASSERT_EQ(RecordingEcw::files.size(), 3u);
    EXPECT_TRUE(std::filesystem::is_directory(out + "/sub"));

    const auto& a = RecordingEcw::files[0];
    EXPECT_EQ(a.path, out + "/sub/a.ecw");
    EXPECT_EQ(a.info.compressionRatio, 25);
    EXPECT_EQ(a.info.datum, "EPSG:32654");
    // Expected values are read back from the source file, so the test compares the job with GDAL's
    // own view of the georeference.
    const QJsonArray gt = GdalInfo(src + "/sub/a.TIF")["geoTransform"].toArray();
    EXPECT_DOUBLE_EQ(a.info.originX, gt[0].toDouble());
    EXPECT_DOUBLE_EQ(a.info.originY, gt[3].toDouble());
    EXPECT_DOUBLE_EQ(a.info.cellIncrementX, gt[1].toDouble());
    EXPECT_DOUBLE_EQ(a.info.cellIncrementY, gt[5].toDouble());
    // Rows top first, palette entries as red, green, blue.
    for (const auto* file : {&RecordingEcw::files[0], &RecordingEcw::files[1]}) {
        ASSERT_GE(file->lines.size(), 2u);
        EXPECT_EQ(file->lines[0][0].front(), 10) << file->path;
        EXPECT_EQ(file->lines[0][1].back(), 254) << file->path;
        EXPECT_EQ(file->lines[0][2].front(), 1) << file->path;
        EXPECT_EQ(file->lines[1][0].back(), 20) << file->path;
        EXPECT_EQ(file->lines[1][1].front(), 253) << file->path;
    }
    EXPECT_EQ(RecordingEcw::files[1].info.width, 61);
    EXPECT_EQ(RecordingEcw::files[2].path, out + "/c.ecw");
}

// No RecordingBackend here, so the job runs with the factory that is in place by default; it must
// report failure and leave no output file.
TEST(RunCompressJob, ProductBackendStopsTheBatch)
{
    QTemporaryDir dir;
    const std::string src = dir.path().toStdString();
    WritePaletteTiff(src + "/a.tif", 256, 8, 8);
    wavepack::CompressJobSettings s;
    s.sourceFolder = src;
    s.outputFolder = src + "/out";
    s.images = {{0, src, "a.tif"}, {0, src, "a.tif"}};
    RecordingReporter reporter;
    EXPECT_EQ(wavepack::RunCompressJob(s, reporter), toolcommon::kRunStateFailed);
    EXPECT_FALSE(std::filesystem::exists(src + "/out/a.ecw"));
}

} // namespace
