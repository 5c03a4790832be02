/*
 * Exercises the raster loaders and the SRTM and ALOS jobs on tiny GeoTIFFs that are built afresh
 * for each test. Text grids go through gdal_translate to become tiles, which are either handed
 * straight to a loader or packed into a zip for a whole job. Loader results are read from the
 * builder's grid and tile bounds, and job results from the written files with GDAL's command line
 * tools. The helpers share one grid size and corner, so the expected cell numbers and bounds in
 * every test depend on the header written by the first helper.
 */
#include "tools/raster/dem_sources.h"

#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xtiffio.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// A 4 x 3 grid of degrees at 139 E, 35 N written by gdal_translate.
QString Translate(const QString& path, const std::string& rows, const QStringList& options = {"-ot", "Int16"})
{
    const QString asc = path + ".asc";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before gdal_translate opens it. The header gives bounds of 139 to 139 + 4 * 0.25 = 140 east
    // and 35 to 35 + 3 * 0.25 = 35.75 north. It names no nodata value, so -32768 passes through as
    // an ordinary number.
    std::ofstream(asc.toStdString()) << "ncols 4\nnrows 3\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n" << rows;
    QStringList arguments{"-q", "-a_srs", "EPSG:4326"};
    arguments << options << asc << path;
    ToolOutput("gdal_translate", arguments);
    QFile::remove(asc);
    return path;
}

// Rows run from north to south, so cell index = row * 4 + column: cell 4 is the 20 and cell 8 is
// the -32768. The zero, the negative and the -32768 are the values that fixes by title may change.
const std::string kRows = "0 -5 7 100\n20 30 40 50\n-32768 1 2 3\n";

// The list alternates entry name and source file. Python sees the zip path as argv[1], names from
// argv[2] and files from argv[3], each in steps of two, so a name without a file at the end would
// be dropped silently.
void Zip(const QString& zip, const QStringList& namesAndFiles)
{
    QStringList arguments{"-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    for name, path in zip(sys.argv[2::2], sys.argv[3::2]): z.write(path, name)\n",
                          zip};
    arguments << namesAndFiles;
    ToolOutput("python3", arguments);
}

// Takes column and row counted from the top left cell. Output that is not a number converts to 0.
double ValueAt(const QString& path, int x, int y)
{
    return ToolOutput("gdallocationinfo", {"-valonly", path, QString::number(x), QString::number(y)}).trimmed().toDouble();
}

raster::ColorClassTable Classes()
{
    raster::ColorClassTable table;
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{100, 200, 100, 50}));
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{0, 0, 120, 0}));
    return table;
}

// The first two titles turn 0 and -5 into -32768 but keep 7, the third turns -32768 into 179 and
// keeps the rest, and the last is a control whose cells must come through unchanged.
TEST(LoadTIFShort16, FixesKnownTilesByTitle)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<std::int16_t> firstAndLastRow; // cells 0, 1, 2 and 8
    } cases[] = {
        {"srtm_42_04.tif", {-32768, -32768, 7, -32768}},
        {"srtm_45_04.tif", {-32768, -32768, 7, -32768}},
        {"srtm_19_03.tif", {0, -5, 7, 179}},
        {"srtm_10_10.tif", {0, -5, 7, -32768}},
    };
    for (const Case& c : cases) {
        const QString path = Translate(dir.filePath(c.name), kRows);
        // A new builder for each tile keeps one tile's grid from satisfying the checks of the
        // next.
        raster::ReliefBuilder builder;
        ASSERT_EQ(raster::LoadTIFShort16(builder, path), 1) << c.name;
        // Stops the test unless all 4 * 3 cells are there, since the lines below index the grid
        // directly.
        ASSERT_EQ(builder.shortGrid.size(), 12u);
        EXPECT_EQ(builder.shortGrid[0], c.firstAndLastRow[0]) << c.name;
        EXPECT_EQ(builder.shortGrid[1], c.firstAndLastRow[1]) << c.name;
        EXPECT_EQ(builder.shortGrid[2], c.firstAndLastRow[2]) << c.name;
        EXPECT_EQ(builder.shortGrid[8], c.firstAndLastRow[3]) << c.name;
        // An ordinary height must survive whichever fix applies.
        EXPECT_EQ(builder.shortGrid[4], 20) << c.name;
        EXPECT_DOUBLE_EQ(builder.tile.west, 139.0);
        EXPECT_DOUBLE_EQ(builder.tile.north, 35.75);
        EXPECT_DOUBLE_EQ(builder.tile.east, 140.0);
        EXPECT_DOUBLE_EQ(builder.tile.south, 35.0);
        EXPECT_EQ(builder.tile.epsg, 4326);
    }
    // A tile that is nearly all 255 loses its cells above 254.
    const QString flat = Translate(dir.filePath("srtm_42_04b.tif"), "255 255 255 255\n255 255 255 255\n255 255 255 255\n");
    raster::ReliefBuilder builder;
    ASSERT_EQ(raster::LoadTIFShort16(builder, flat), 1);
    EXPECT_EQ(builder.shortGrid[5], -32768);
}

TEST(LoadTIFShort16, RefusesOtherLayouts)
{
    QTemporaryDir dir;
    // Each entry departs from the accepted strip-based, single-band Int16 layout in one respect:
    // sample type, tiling or band count. Naming band 1 twice yields a two-band file, and the block
    // sizes are 16 because TIFF tiles must be multiples of 16.
    const QStringList refused[] = {
        {"-ot", "Float32"},
        {"-ot", "Int32"},
        {"-ot", "UInt16"},
        {"-ot", "Int16", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"},
        {"-ot", "Int16", "-b", "1", "-b", "1"},
    };
    for (const QStringList& options : refused) {
        const QString path = Translate(dir.filePath("srtm_01_01.tif"), kRows, options);
        raster::ReliefBuilder builder;
        EXPECT_EQ(raster::LoadTIFShort16(builder, path), 0) << options.join(' ').toStdString();
        QFile::remove(path);
    }
    QFile garbage(dir.filePath("bad.tif"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // A valid little-endian TIFF header pointing to a directory at offset 8, where the file ends
    // right after an entry count of 65535. The length is passed explicitly because the data
    // contains zero bytes.
    garbage.write("II*\0\x08\0\0\0\xff\xff", 10);
    garbage.close();
    raster::ReliefBuilder builder;
    EXPECT_EQ(raster::LoadTIFShort16(builder, garbage.fileName()), 0);

    // The mask must be 8-bit and of the DSM's size.
    const QString dsm = Translate(dir.filePath("t_DSM.tif"), kRows);
    // Has the right sample type but five columns against the DSM's four. It is written by hand
    // because Translate has a fixed four-column header.
    const QString wide = dir.filePath("wide_MSK.tif");
    std::ofstream((wide + ".asc").toStdString()) << "ncols 5\nnrows 3\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n"
                                                 << "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n";
    ToolOutput("gdal_translate", {"-q", "-ot", "Byte", wide + ".asc", wide});
    // The reverse case: the size matches the DSM, but the default options make it Int16.
    const QString shortMask = Translate(dir.filePath("s_MSK.tif"), kRows);
    for (const QString& mask : {wide, shortMask, dir.filePath("missing_MSK.tif")})
        EXPECT_EQ(raster::LoadTIFShort16WithMask(builder, dsm, mask), 0) << mask.toStdString();
}

// A tile whose pixel size or corner gives it no place would make the
// hillshade divide by zero; it is refused like an unreadable one.
TEST(LoadTIFShort16, RefusesTilesWithoutExtent)
{
    QTemporaryDir dir;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Scale holds pixel width, height and depth; tie holds a raster point followed by its map
    // point, so pixel 0, 0 lies at 139, 35.75. In the last case four pixels of 0.002 are far below
    // the spacing of doubles near 1e161, so west and east come out equal. The width of 1e-300
    // vanishes against 139 in the same way.
    static const struct {
        const char* name;
        double scale[3];
        double tie[6];
    } cases[] = {
        {"zero pixel width", {0, 0.25, 0}, {0, 0, 0, 139, 35.75, 0}},
        {"negative pixel height", {0.25, -0.25, 0}, {0, 0, 0, 139, 35.75, 0}},
        {"pixel width below any tile's", {1e-300, 0.25, 0}, {0, 0, 0, 139, 35.75, 0}},
        {"not a number", {nan, 0.25, 0}, {0, 0, 0, 139, 35.75, 0}},
        {"infinite corner", {0.25, 0.25, 0}, {0, 0, 0, std::numeric_limits<double>::infinity(), 35.75, 0}},
        {"corner that swallows the pixel size", {0.002, 0.002, 0}, {0, 0, 0, 1e161, 35.75, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Translate(dir.filePath("srtm_01_01.tif"), kRows);
        // XTIFFOpen makes the GeoTIFF tags known to libtiff, which the TIFFSetField calls below
        // need. The file is opened for update so that only its georeferencing changes.
        TIFF* tif = XTIFFOpen(QFile::encodeName(path).constData(), "r+");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, c.scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, c.tie);
        // Confirms that the altered tags were written; otherwise the loader might be judged on the
        // intact tile.
        ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
        XTIFFClose(tif);
        raster::ReliefBuilder builder;
        EXPECT_EQ(raster::LoadTIFShort16(builder, path), 0);
        QFile::remove(path);
    }
}

// Runs the whole path from zip to output. The job names its results after the title without
// "srtm_", and the zip carries an extra entry to show that other contents do not disturb it.
TEST(RunSrtmJob, SeaCellsOfKnownTilesBecomeNoData)
{
    QTemporaryDir dir;
    const QString tif = Translate(dir.filePath("srtm_42_04.tif"), kRows);
    Zip(dir.filePath("srtm_42_04.zip"), {"srtm_42_04.tif", tif, "readme.txt", tif});
    QDir().mkpath(dir.filePath("work"));
    const auto classes = Classes();
    raster::ReliefJobSettings settings;
    settings.entries = {dir.filePath("srtm_42_04.zip").toStdString()};
    settings.demFolder = dir.filePath("dem");
    settings.outputFolder = dir.filePath("out");
    settings.workParent = dir.filePath("work").toStdString();
    // The settings keep only a pointer, so the table must outlive both job runs.
    settings.colorClasses = &classes;
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunSrtmJob(settings, reporter).result, 1) << reporter.messages.join('\n').toStdString();
    const QString dem = dir.filePath("dem/42_04.tif");
    EXPECT_EQ(ValueAt(dem, 0, 0), -32768);
    EXPECT_EQ(ValueAt(dem, 1, 0), -32768);
    EXPECT_EQ(ValueAt(dem, 2, 0), 7);
    // The order is west, north, east, south; the DEM stays in degrees.
    const std::vector<double> bounds = GdalBounds(GdalInfo(dem.toStdString()));
    EXPECT_EQ(bounds, (std::vector<double>{139.0, 35.75, 140.0, 35.0}));
    // webMercator is left at its default here, and the relief comes out in EPSG:3857 while the DEM
    // does not. The closing brackets tie the match to the identifier that ends the WKT.
    EXPECT_TRUE(GdalInfo(dir.filePath("out/42_04.tif").toStdString())["coordinateSystem"]
                    .toObject()["wkt"]
                    .toString()
                    .contains("\"EPSG\",3857]]"));
    EXPECT_TRUE(QDir(dir.filePath("work")).isEmpty());

    // A tile that cannot be read stops the job with the reader's message.
    QDir().mkpath(dir.filePath("f"));
    // Float32 is one of the layouts LoadTIFShort16 refuses, so the failure arises in the reader,
    // after unpacking.
    const QString floats = Translate(dir.filePath("f/srtm_10_10.tif"), kRows, {"-ot", "Float32"});
    Zip(dir.filePath("srtm_10_10.zip"), {"srtm_10_10.tif", floats});
    settings.entries = {dir.filePath("srtm_10_10.zip").toStdString()};
    // A separate reporter, so that the exact comparison below sees messages from the failing run
    // alone.
    RecordingReporter failing;
    EXPECT_EQ(raster::RunSrtmJob(settings, failing).result, 0);
    EXPECT_EQ(failing.messages, QStringList{QStringLiteral("SRTMファイルが読めません。LoadTIFShort16失敗。")});
}

TEST(RunAlosJob, MaskValueThreeLeavesNoData)
{
    QTemporaryDir dir;
    const QString title = "ALPSMLC30_N035E139";
    const QString dsm = Translate(dir.filePath(title + "_DSM.tif"), kRows);
    // The 3s sit at column 2, row 0 and column 1, row 1, over the heights 7 and 30, which would
    // otherwise be kept.
    const QString msk = Translate(dir.filePath(title + "_MSK.tif"), "0 0 3 0\n0 3 0 0\n0 0 0 0\n", {"-ot", "Byte"});
    // Entries lie in a folder named after the title, and the STK raster is an extra that the job
    // has to tolerate.
    Zip(dir.filePath(title + ".zip"), {title + "/" + title + "_DSM.tif", dsm, title + "/" + title + "_MSK.tif", msk,
                                       title + "/" + title + "_STK.tif", msk});
    QDir().mkpath(dir.filePath("work"));
    const auto classes = Classes();
    raster::ReliefJobSettings settings;
    settings.entries = {dir.filePath(title + ".zip").toStdString()};
    settings.demFolder = dir.filePath("dem");
    settings.outputFolder = dir.filePath("out");
    settings.webMercator = 0;
    settings.workParent = dir.filePath("work").toStdString();
    settings.colorClasses = &classes;
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunAlosJob(settings, reporter).result, 1) << reporter.messages.join('\n').toStdString();
    const QString dem = dir.filePath("dem/" + title + "/N035E139.tif");
    EXPECT_EQ(ValueAt(dem, 2, 0), -32768);
    EXPECT_EQ(ValueAt(dem, 1, 1), -32768);
    // In the SRTM test this same 0 became -32768, so here only the mask may remove cells.
    EXPECT_EQ(ValueAt(dem, 0, 0), 0) << "no fixes by title for ALOS";
    EXPECT_EQ(ValueAt(dem, 3, 0), 100);
    EXPECT_TRUE(QFile::exists(dir.filePath("out/" + title + "/N035E139.tif")));
    // The upper text may be set repeatedly, so one matching entry is enough; only its start is
    // compared because more text follows the counts.
    bool counted = false;
    for (const auto& [id, text] : reporter.texts)
        counted |= id == raster::kUpperTextId && text.startsWith(QStringLiteral("変換状況: 1/1 - 1/1 "));
    EXPECT_TRUE(counted);
    EXPECT_TRUE(QDir(dir.filePath("work")).isEmpty());
}

} // namespace
