/*
 * Runs file conversions from end to end on small inputs built in a temporary folder and checks
 * what is left on disk, what was reported and what was counted. Most tests follow one path: load
 * the synthetic grid, fill a job, run it with a recording reporter, then compare the target with
 * the source or with independent figures. External tools (ogr2ogr, shpdump, the GDAL programs,
 * cs2cs and ImageMagick's convert) make or read the data, so they must be installed. A result of 1
 * means that the job wrote its target, even if cancelled, and 0 that it refused or failed.
 */
#include "tools/conversion/datumtools/datum_file_jobs.h"

#include "platform/testing/unwritable_path.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/conversion/tests/test_support.h"
#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using conversion::FileConversionMode;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;
using datumtools::DatumFileJob;
using datumtools::JobKind;

// The synthetic grid is the process's table while a test runs.
class GridTable : public conversion_test::GridTable {
public:
    // The grid file lies in the test's temporary folder, so the folder has to be declared first
    // and destroyed last.
    explicit GridTable(const QTemporaryDir& dir) : conversion_test::GridTable(dir.filePath("grid.par").toStdString()) {}
};

// The vertices shpdump prints, in order.
std::vector<std::pair<double, double>> ShpdumpVertices(const std::string& path)
{
    // Fifteen digits are needed because the vertices are later compared to about one part in a
    // billion.
    const QString text = QString::fromUtf8(ToolOutput("shpdump", {"-precision", "15", QString::fromStdString(path)}));
    std::vector<std::pair<double, double>> vertices;
    // The bracket has to follow the leading blanks directly, so lines with text before it, such as
    // the bounds, do not match. The first group is x or longitude, the second y or latitude.
    static const QRegularExpression vertex(QStringLiteral("^\\s+\\(([-0-9.e+]+),([-0-9.e+]+), "));
    for (const QString& line : text.split('\n')) {
        const QRegularExpressionMatch m = vertex.match(line);
        if (m.hasMatch())
            vertices.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return vertices;
}

// Writes three lines with 2, 3 and 2 vertices. The first two lie inside the test grid, the third
// near 135, 34 far outside, so one file covers both ways of shifting. The Japanese names are
// stored as CP932, which lets tests check that the code page is carried over.
std::string MakeShape(const QTemporaryDir& dir, const char* name)
{
    const std::string json = dir.filePath(QString(name) + ".geojson").toStdString();
    conversion_test::WriteBytes(json, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"NAME":"東京","CODE":1},"geometry":{"type":"LineString","coordinates":[[140.090,36.102],[140.0951,36.1042]]}},
{"type":"Feature","properties":{"NAME":"筑波","CODE":2},"geometry":{"type":"LineString","coordinates":[[140.092,36.101],[140.093,36.102],[140.096,36.103]]}},
{"type":"Feature","properties":{"NAME":"外","CODE":3},"geometry":{"type":"LineString","coordinates":[[135.0,34.0],[135.1,34.1]]}}]})");
    const std::string shp = dir.filePath(QString(name) + ".shp").toStdString();
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", QString::fromStdString(shp),
                        QString::fromStdString(json)});
    return shp;
}

TEST(DatumFileJobs, ProposedTargetAndJobKind)
{
    // A known ending is kept in lower case with a 1 before it, while an unknown one is dropped:
    // points.csv proposes plain points and counts as text.
    static const struct {
        const char* name;
        const char* source;
        const char* target;
        JobKind kind;
    } cases[] = {
        {"shape", "/d/roads.shp", "/d/roads1.shp", JobKind::Shape},
        {"upper_case_tif", "/d/data.TIF", "/d/data1.tif", JobKind::Image},
        {"text", "/d/pts.txt", "/d/pts1.txt", JobKind::Text},
        {"other_ending", "/d/points.csv", "/d/points", JobKind::Text},
    };
    for (const auto& c : cases) {
        // Starts as Image so that the shape and text rows fail if the kind is not written back.
        JobKind kind = JobKind::Image;
        EXPECT_EQ(datumtools::ProposeTarget(c.source, kind), c.target) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST(DatumFileJobs, OutputEpsgCodes)
{
    // Modes that end in latitude and longitude give the geographic code whatever the zone. Modes
    // that end in plane coordinates add the zone to a base: 2442 + 10 = 2452, 30160 + 10 = 30170,
    // 6668 + 10 = 6678.
    static const struct {
        const char* name;
        bool quakeshift;
        FileConversionMode mode;
        int direction;
        int code;
    } cases[] = {
        {"datumhop_latlon", false, FileConversionMode::LatLonToLatLon, 1, 4612},
        {"datumhop_latlon_reverse", false, FileConversionMode::PlaneToLatLon, -1, 4301},
        {"datumhop_zone_10", false, FileConversionMode::PlaneToPlane, 1, 2452},
        {"datumhop_zone_10_reverse", false, FileConversionMode::LatLonToPlane, -1, 30170},
        {"quakeshift_latlon", true, FileConversionMode::LatLonToLatLon, 1, 6668},
        {"quakeshift_latlon_reverse", true, FileConversionMode::LatLonToLatLon, -1, 4612},
        {"quakeshift_zone_10", true, FileConversionMode::PlaneToPlane, 1, 6678},
        {"quakeshift_zone_10_reverse", true, FileConversionMode::PlaneToPlane, -1, 2452},
    };
    for (const auto& c : cases) {
        const auto& variant = c.quakeshift ? datumtools::QuakeshiftVariant() : datumtools::DatumhopVariant();
        EXPECT_EQ(datumtools::OutputEpsgCode(variant, c.mode, c.direction, 10), c.code) << c.name;
    }
}

TEST(DatumFileJobs, ShapeJobWritesTheEngineVerticesAndTheSameTable)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string source = MakeShape(dir, "roads");
    // All three cases write to this one target, so the second and third also replace a complete
    // set from the case before.
    const std::string target = dir.filePath("roads1.shp").toStdString();
    // A stale index and projection file of an older target.
    conversion_test::WriteBytes(dir.filePath("roads1.qix").toStdString(), "old");
    // The upper case ending is deliberate: where file names are case-sensitive, this file would
    // survive beside the new roads1.prj and contradict it.
    conversion_test::WriteBytes(dir.filePath("roads1.PRJ").toStdString(), "old");

    static const struct {
        const char* name;
        bool quakeshift;
        FileConversionMode mode;
        int direction;
    } cases[] = {
        {"datumhop_latlon", false, FileConversionMode::LatLonToLatLon, 1},
        {"datumhop_latlon_to_plane_reverse", false, FileConversionMode::LatLonToPlane, -1},
        {"quakeshift_latlon_to_plane", true, FileConversionMode::LatLonToPlane, 1},
    };
    const auto before = ShpdumpVertices(source);
    // 2 + 3 + 2 vertices; a different count means that the fixture or the pattern for shpdump's
    // output is wrong, and the comparisons below would be worthless.
    ASSERT_EQ(before.size(), 7u);
    for (const auto& c : cases) {
        DatumFileJob job;
        job.variant = c.quakeshift ? &datumtools::QuakeshiftVariant() : &datumtools::DatumhopVariant();
        job.mode = c.mode;
        job.direction = c.direction;
        job.zone = 9;
        job.kind = JobKind::Shape;
        job.source = source;
        job.target = target;
        RecordingReporter reporter;
        ASSERT_EQ(datumtools::RunDatumFileJob(job, reporter), 1) << c.name;
        EXPECT_TRUE(reporter.messages.isEmpty()) << c.name;
        const auto after = ShpdumpVertices(target);
        ASSERT_EQ(after.size(), before.size()) << c.name;
        // The expected position is computed by the vertex transformation itself, so this part
        // checks that the job passes mode, direction, zone and pair through and keeps the vertex
        // order. The constants after the loop check the shift as such.
        for (std::size_t i = 0; i < before.size(); ++i) {
            double x = before[i].first;
            double y = before[i].second;
            conversion::TransformDatumVertex(c.mode, c.direction, 9, job.variant->pair, x, y);
            // The tolerance grows with the value, so one formula serves degrees and metres: about
            // 1.4e-7 at longitude 140, about 3e-5 at 30000 metres.
            EXPECT_NEAR(after[i].first, x, 1e-9 * (1 + std::fabs(x))) << c.name << " vertex " << i;
            EXPECT_NEAR(after[i].second, y, 1e-9 * (1 + std::fabs(y))) << c.name << " vertex " << i;
        }
        // Only the geometry changes, so the attribute table has to be the same byte for byte.
        EXPECT_EQ(conversion_test::ReadBytes(dir.filePath("roads1.dbf").toStdString()),
                  conversion_test::ReadBytes(dir.filePath("roads.dbf").toStdString()))
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.filePath("roads1.qix").toStdString())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.filePath("roads1.PRJ").toStdString())) << c.name;
        // The new set names its own system and reads by the source's code page.
        const QString epsg = QString::fromUtf8(ToolOutput("gdalsrsinfo", {"-e", "-o", "epsg", dir.filePath("roads1.prj")}));
        // With zone 9 the three cases expect 4612, 30160 + 9 = 30169 and 6668 + 9 = 6677.
        const int expected = datumtools::OutputEpsgCode(*job.variant, c.mode, c.direction, 9);
        EXPECT_TRUE(epsg.contains(QString("EPSG:%1").arg(expected))) << c.name << epsg.toStdString();
        EXPECT_EQ(conversion_test::ReadBytes(dir.filePath("roads1.cpg").toStdString()), "CP932") << c.name;
        // The last recorded position for three records: 2 * 100 / 3 is 66 in whole numbers.
        EXPECT_EQ(reporter.positions.back().second, 66) << c.name;
    }
    // The grid shifts the first vertex by its constant +12", -12"; the one far
    // outside gets the three-parameter shift in Datumhop and none in Quakeshift.
    double x = 140.090, y = 36.102;
    // Twelve seconds are 12 / 3600 = 0.0033333 degrees, so the point moves to latitude 36.1053333
    // and longitude 140.0866667.
    conversion::TransformDatumVertex(FileConversionMode::LatLonToLatLon, 1, 9, conversion::DatumPair::TokyoJgd2000, x, y);
    EXPECT_NEAR(y, 36.102 + 12.0 / 3600, 1e-9);
    EXPECT_NEAR(x, 140.090 - 12.0 / 3600, 1e-9);
    x = 135.0, y = 34.0;
    conversion::TransformDatumVertex(FileConversionMode::LatLonToLatLon, 1, 9, conversion::DatumPair::Jgd2000Jgd2011, x, y);
    // Exact equality is meant: an unshifted point must come back untouched, not merely close.
    EXPECT_EQ(x, 135.0);
    EXPECT_EQ(y, 34.0);
}

// Writing over the source would destroy the input while it is being read, so the job must refuse
// before it opens a target. The paths have to be compared as files rather than as text, which the
// rows with a different spelling check.
TEST(DatumFileJobs, ATargetThatIsASourceFileIsRefusedForEveryKind)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string shape = MakeShape(dir, "roads");
    const std::string text = dir.filePath("points.txt").toStdString();
    conversion_test::WriteBytes(text, "1 36.1 140.09\n");
    // The folder must really exist, or the path through sub/.. would not lead back to the source.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The image row uses a table file that is no picture at all. That its one message is still the
    // refusal shows that the paths are compared before the content matters.
    static const struct {
        const char* name;
        JobKind kind;
        const char* source;
        const char* target;
    } cases[] = {
        {"shape, the same path", JobKind::Shape, "roads.shp", "roads.shp"},
        {"shape, another spelling", JobKind::Shape, "roads.shp", "sub/../roads.shp"},
        {"text", JobKind::Text, "points.txt", "./points.txt"},
        {"image", JobKind::Image, "roads.dbf", "roads.dbf"},
    };
    for (const auto& c : cases) {
        const std::string source = dir.filePath(c.source).toStdString();
        const std::string before = conversion_test::ReadBytes(source);
        DatumFileJob job;
        job.variant = &datumtools::DatumhopVariant();
        job.kind = c.kind;
        job.source = source;
        job.target = dir.filePath(c.target).toStdString();
        RecordingReporter reporter;
        EXPECT_EQ(datumtools::RunDatumFileJob(job, reporter), 0) << c.name;
        // Exactly one message: the refusal must not be followed by a second error from the
        // conversion.
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        EXPECT_TRUE(reporter.messages[0].startsWith(QStringLiteral("出力ファイルが変換元ファイルと同じです"))) << c.name;
        EXPECT_EQ(conversion_test::ReadBytes(source), before) << c.name;
    }
    // Hidden files are listed too, because one of the two patterns for leftover working files
    // begins with a dot.
    EXPECT_TRUE(QDir(dir.path()).entryList({"~*", ".*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DatumFileJobs, AShapeTargetThatCannotBeWrittenIsNamed)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string source = MakeShape(dir, "roads");
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    // If the folder cannot be made unwritable, the test stops here with the reason, since the job
    // below would then simply succeed.
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    DatumFileJob job;
    job.variant = &datumtools::DatumhopVariant();
    job.kind = JobKind::Shape;
    job.source = source;
    job.target = dir.filePath("ro/roads1.shp").toStdString();
    RecordingReporter reporter;
    EXPECT_EQ(datumtools::RunDatumFileJob(job, reporter), 0);
    ASSERT_EQ(reporter.messages.size(), 1);
    // The message has to hold the full target path, so the user can tell which file could not be
    // written.
    EXPECT_TRUE(reporter.messages[0].contains(dir.filePath("ro/roads1.shp"))) << reporter.messages[0].toStdString();
}

// A cancel is not a failure: the job returns 1 and the run state alone tells that it was cut
// short. What was converted so far must be a set that other programs can open.
TEST(DatumFileJobs, CancelledShapeJobLeavesAShorterValidSet)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    DatumFileJob job;
    job.variant = &datumtools::DatumhopVariant();
    job.kind = JobKind::Shape;
    job.source = MakeShape(dir, "roads");
    job.target = dir.filePath("short.shp").toStdString();
    RecordingReporter reporter;
    // Each of the three records is a third of the work, so a cancel at 30 percent falls inside the
    // job and leaves two of them in the target.
    reporter.cancelAtPercent = 30;
    EXPECT_EQ(datumtools::RunDatumFileJob(job, reporter), 1);
    EXPECT_EQ(reporter.runState.load(), toolcommon::kRunStateCancel);
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(job.target)}));
    EXPECT_TRUE(info.contains("Feature Count: 2")) << info.toStdString();
}

// Every row ends in failure with a target that existed before. The old content must survive, so a
// job may replace the target only once its source has proved usable.
TEST(DatumFileJobs, FailuresKeepTheOldTarget)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string old = dir.filePath("old1.tif").toStdString();
    // Any change to these three bytes shows up, and since no row may alter them the rows can share
    // the file.
    conversion_test::WriteBytes(old, "old");
    const std::string png16 = dir.filePath("pal16.png").toStdString();
    // Forces a palette picture, colour type 3, with no more than 16 colours although its depth is
    // 8 bits, so that depth alone does not let it pass.
    ToolOutput("convert", {"-size", "16x16", "gradient:red-blue", "-colors", "16", "-define", "png:bit-depth=8", "-define",
                        "png:color-type=3", "PNG8:" + QString::fromStdString(png16)});
    // World file with pixel size 1 by -1 and the centre of the upper left pixel at (0.5, 15.5),
    // which places the 16 by 16 picture on 0 to 16 both ways. With a position given, the refusal
    // is about the colours.
    conversion_test::WriteBytes(dir.filePath("pal16.pgw").toStdString(), "1\n0\n0\n-1\n0.5\n15.5\n");
    const std::string shapeOld = dir.filePath("old1.shp").toStdString();
    conversion_test::WriteBytes(shapeOld, "old");
    // Elevation grids have one band of numbers, not colours. They carry a valid position and
    // system, so the sample type is what the job has to reject.
    for (const char* type : {"Int16", "Float32"})
        conversion_test::MakeOneBandTiff(dir.filePath(QStringLiteral("dem_%1.tif").arg(type)).toStdString(), type,
                                         {"140.08", "36.11", "140.10", "36.10"}, "EPSG:4301");

    static const struct {
        const char* name;
        JobKind kind;
        const char* source;
        const char* target;
        const char* message; // nullptr: none
    } cases[] = {
        {"missing_image", JobKind::Image, "missing.tif", "old1.tif", nullptr},
        {"sixteen_colour_png", JobKind::Image, "pal16.png", "old1.tif", "の画像が変換できません。"},
        {"int16_elevation", JobKind::Image, "dem_Int16.tif", "old1.tif", "8色或いは24色画像しか対応しておりません。"},
        {"float32_elevation", JobKind::Image, "dem_Float32.tif", "old1.tif", "8色或いは24色画像しか対応しておりません。"},
        {"missing_shape", JobKind::Shape, "missing.shp", "old1.shp", "変換元のファイルが準備できません"},
        {"missing_text", JobKind::Text, "missing.txt", "old1.tif", nullptr},
    };
    for (const auto& c : cases) {
        DatumFileJob job;
        job.variant = &datumtools::DatumhopVariant();
        job.kind = c.kind;
        job.source = dir.filePath(c.source).toStdString();
        job.target = dir.filePath(c.target).toStdString();
        // The answer yes is supplied for any question, so a kept target cannot be explained by a
        // declined overwrite.
        RecordingReporter reporter({IDYES});
        EXPECT_EQ(datumtools::RunDatumFileJob(job, reporter), 0) << c.name;
        // The rows without a text check only the result and the old target.
        if (c.message) {
            // Any of the messages may hold the text, because a job can report more than one thing.
            EXPECT_TRUE(std::any_of(reporter.messages.begin(), reporter.messages.end(),
                                    [&](const QString& m) { return m.contains(QString::fromUtf8(c.message)); }))
                << c.name << ": " << reporter.messages.join('|').toStdString();
        }
        EXPECT_EQ(conversion_test::ReadBytes(job.target), "old") << c.name;
    }
}

// A source with unreadable or foreign records is refused whole instead of being converted in part.
// The message has to name the file and say how many records are affected, and the old target must
// stay.
TEST(DatumFileJobs, DamagedShapeSourceIsRefusedByFileAndCount)
{
    // The rows hold functions, not paths, because each case builds its damaged file in a fresh
    // folder of its own.
    static const struct {
        const char* name;
        std::function<std::string(const QTemporaryDir&)> source;
        const char* named;
    } cases[] = {
        {"shp_cut_after_the_first",
         [](const QTemporaryDir& dir) {
             const std::string shp = MakeShape(dir, "cutshp");
             // One of the three records is left, so 3 - 1 = 2 are reported as unreadable.
             shapefixture::CutShapes(shp, 1);
             return shp;
         },
         "」の読めないレコード 2 件"},
        {"dbf_cut_inside_the_second",
         [](const QTemporaryDir& dir) {
             const std::string shp = MakeShape(dir, "cutdbf");
             // Here the geometry is whole and the table ends inside its second row, so rows two
             // and three are lost and the count is again 2.
             shapefixture::CutTable(shp, 1, 4);
             return shp;
         },
         "」の読めないレコード 2 件"},
        {"polygon_among_points",
         [](const QTemporaryDir& dir) {
             const std::string shp = dir.filePath("mixed.shp").toStdString();
             // All records can be read, but one has a shape type other than the file's. That is a
             // separate message with a count of 1.
             shapefixture::MakeMixedPoints(shp, 4, 1);
             return shp;
         },
         "」のShapeの種類がファイルと違うレコード 1 件"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        GridTable grid(dir);
        DatumFileJob job;
        job.variant = &datumtools::DatumhopVariant();
        job.kind = JobKind::Shape;
        job.source = c.source(dir);
        job.target = dir.filePath("old1.shp").toStdString();
        conversion_test::WriteBytes(job.target, "old");
        RecordingReporter reporter({IDYES});
        EXPECT_EQ(datumtools::RunDatumFileJob(job, reporter), 0) << c.name;
        const QString shown = reporter.messages.join('|');
        // The path is directly followed by the closing bracket and the count, so this checks that
        // the full path is quoted and the number belongs to it.
        EXPECT_TRUE(shown.contains(QString::fromStdString(job.source) + QString::fromUtf8(c.named)))
            << c.name << ": " << shown.toStdString();
        EXPECT_EQ(conversion_test::ReadBytes(job.target), "old") << c.name;
    }
}

// The same plane image goes through both programs, and the written system must be the one of the
// program that ran. Zone 10 also has two digits, so a code put together as text instead of by
// addition would show.
TEST(DatumFileJobs, ZoneTenPlaneImagesCarryTheirProgramsCodes)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string ppm = dir.filePath("src.ppm").toStdString();
    conversion_test::WritePpm(ppm, 30, 20, conversion_test::SmoothColour);
    const std::string src = dir.filePath("plane.tif").toStdString();
    // The corners make 300 by 200 metres out of 30 by 20 pixels, so one pixel is 10 metres. No
    // system is assigned to the source, so the code found in the result must come from the job.
    ToolOutput("gdal_translate", {"-q", "-a_ullr", "-30000", "12000", "-29700", "11800", QString::fromStdString(ppm),
                               QString::fromStdString(src)});
    static const struct {
        const char* name;
        bool quakeshift;
        int code;
    } cases[] = {
        {"datumhop", false, 2452},
        {"quakeshift", true, 6678},
    };
    for (const auto& c : cases) {
        // The direction is left at its default; the expected codes 2452 and 6678 are the forward
        // ones.
        DatumFileJob job;
        job.variant = c.quakeshift ? &datumtools::QuakeshiftVariant() : &datumtools::DatumhopVariant();
        job.mode = FileConversionMode::PlaneToPlane;
        job.zone = 10;
        job.kind = JobKind::Image;
        job.source = src;
        job.target = dir.filePath(QString(c.name) + ".tif").toStdString();
        RecordingReporter reporter;
        ASSERT_EQ(datumtools::RunDatumFileJob(job, reporter), 1) << c.name << reporter.messages.join('|').toStdString();
        const QString wkt = conversion_test::GdalInfo(job.target)["coordinateSystem"].toObject()["wkt"].toString();
        EXPECT_TRUE(wkt.contains(QStringLiteral("ID[\"EPSG\",%1]").arg(c.code))) << c.name << wkt.toStdString();
        if (c.quakeshift) { // outside the correction area nothing moves
            // The first bound is the west edge, which was given as -30000 above. An unmoved image
            // must keep it to a micrometre.
            EXPECT_NEAR(conversion_test::GdalBounds(conversion_test::GdalInfo(job.target))[0], -30000, 1e-6);
        }
    }
}

// Compares whole files byte for byte, so number formatting, separators, comments and line ends are
// covered as well as the figures. Any wanted change to the output format needs new golden files;
// the next test shows whether their figures are still right.
TEST(DatumFileJobs, TextJobEqualsTheGoldenFile)
{
    QTemporaryDir dir;
    GridTable grid(dir);
    static const struct {
        const char* name;
        FileConversionMode mode;
        int direction;
        const char* input;
        const char* golden;
    } cases[] = {
        {"latlon_forward", FileConversionMode::LatLonToLatLon, 1, "points.txt", "points_latlon_forward.txt"},
        {"latlon_to_plane_reverse", FileConversionMode::LatLonToPlane, -1, "points.txt", "points_to_plane_reverse.txt"},
    };
    for (const auto& c : cases) {
        DatumFileJob job;
        job.variant = &datumtools::DatumhopVariant();
        job.mode = c.mode;
        job.direction = c.direction;
        job.zone = 9;
        job.kind = JobKind::Text;
        job.source = std::string(TEST_DATA_DIR) + "/" + c.input;
        // The result takes the golden file's name but lies in the temporary folder, so the test
        // data is never written to.
        job.target = dir.filePath(c.golden).toStdString();
        RecordingReporter reporter;
        ASSERT_EQ(datumtools::RunDatumFileJob(job, reporter), 1) << c.name;
        EXPECT_EQ(conversion_test::ReadBytes(job.target),
                  conversion_test::ReadBytes(std::string(TEST_DATA_DIR) + "/" + c.golden))
            << c.name;
    }
}

// ddmmss.sssss as the point files write it, in degrees.
double Degrees(const std::string& dms)
{
    // 360613.59 splits into 36, 6 and 13.59 and gives 36 + 0.1 + 0.003775 = 36.103775. The split
    // rounds down, so it holds for values from zero up; text that does not begin with a number
    // makes stod throw.
    const double value = std::stod(dms);
    const double d = std::floor(value / 10000.0);
    const double m = std::floor((value - d * 10000.0) / 100.0);
    return d + m / 60.0 + (value - d * 10000.0 - m * 100.0) / 3600.0;
}

// The comma-separated fields of each point line of a file, comments left out.
std::vector<std::vector<std::string>> PointFields(const std::string& path)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(conversion_test::ReadBytes(path));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The files may end their lines with CR LF, and getline removes only the LF. Without this
        // the last field would keep the CR.
        if (line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// Where the golden files' figures come from: the first point lies in the
// test grid and moves by its constant +12" / -12" (ConstantBlock); the second
// lies outside it and takes the Tokyo to JGD2000 translation, which cs2cs
// applies as well; plane coordinates are cs2cs's zone IX on the Tokyo side's
// Bessel ellipsoid. Each job appends its two figures to the input's fields.
TEST(DatumFileJobs, GoldenFiguresAreTheTestGridAndCs2cs)
{
    using conversion_test::PointLine;
    using conversion_test::RunCs2cs;
    // The three towgs84 figures are the translation in metres from the Tokyo datum to WGS84, which
    // JGD2000 is equated with by zeros below.
    const QStringList tokyo = {"+proj=longlat", "+ellps=bessel", "+towgs84=-146.414,507.337,680.507"};
    const QStringList jgd2000 = {"+proj=longlat", "+ellps=GRS80", "+towgs84=0,0,0"};
    // The origin is that of list entry 9: latitude 36, longitude 139°50' = 139.8333333. Ellipsoid
    // and translation are those of the Tokyo entry, so going from one to the other is a pure
    // projection.
    const QStringList zone9 = {"+proj=tmerc", "+lat_0=36", "+lon_0=139.8333333333333", "+k=0.9999", "+x_0=0",
                               "+y_0=0", "+ellps=bessel", "+towgs84=-146.414,507.337,680.507"};
    const QStringList format = {"-f", "%.10f"};
    const double grid = 12.0 / 3600.0;
    const auto input = PointFields(std::string(TEST_DATA_DIR) + "/points.txt");
    ASSERT_EQ(input.size(), 2u);
    // The files give latitude first, while cs2cs wants longitude first, which is why PointLine
    // gets the two the other way round below.
    const double lat[] = {Degrees(input[0][0]), Degrees(input[1][0])};
    const double lon[] = {Degrees(input[0][1]), Degrees(input[1][1])};

    const auto shifted = RunCs2cs(format + tokyo + QStringList {"+to"} + jgd2000, {PointLine(lon[1], lat[1])});
    // The reverse job takes its input as JGD2000, so the grid's shift is undone by hand, minus 12"
    // in latitude and plus 12" in longitude, before cs2cs projects the point.
    const auto planeInGrid = RunCs2cs(format + tokyo + QStringList {"+to"} + zone9,
                                      {PointLine(lon[0] + grid, lat[0] - grid)});
    // Outside the grid cs2cs does both steps at once: it starts from JGD2000, undoes the
    // translation and projects.
    const auto planeOutside = RunCs2cs(format + jgd2000 + QStringList {"+to"} + zone9, {PointLine(lon[1], lat[1])});
    // The sizes are asserted because the case table below indexes these results; if cs2cs fails,
    // the test stops here instead of reading past the end.
    ASSERT_EQ(shifted.size(), 1u);
    ASSERT_EQ(planeInGrid.size(), 1u);
    ASSERT_EQ(planeOutside.size(), 1u);

    static constexpr double kSecond = 1.0 / 3600.0;
    // cs2cs answers x or longitude first and the job writes latitude or north first, hence at(1)
    // before at(0). The tolerance of 1e-5 seconds for angles is about 0.3 millimetres in latitude.
    const struct {
        const char* name;
        const char* golden;
        size_t line;
        bool latlon;          // ddmmss figures, else plane metres
        double first, second; // latitude and longitude, or plane x (north) and y (east)
        double tolerance;
    } cases[] = {
        {"latlon_in_grid", "points_latlon_forward.txt", 0, true, lat[0] + grid, lon[0] - grid, 1e-5 * kSecond},
        {"latlon_translated", "points_latlon_forward.txt", 1, true, shifted[0].at(1), shifted[0].at(0), 1e-5 * kSecond},
        // cs2cs reads its input to 1e-10 degrees, about 10 micrometres.
        {"plane_in_grid", "points_to_plane_reverse.txt", 0, false, planeInGrid[0].at(1), planeInGrid[0].at(0), 1e-4},
        // The job undoes the translation by the iteration of its own
        // geocentric conversion, within 3 mm of cs2cs's exact inverse.
        {"plane_translated", "points_to_plane_reverse.txt", 1, false, planeOutside[0].at(1), planeOutside[0].at(0), 3e-3},
    };
    for (const auto& c : cases) {
        const auto golden = PointFields(std::string(TEST_DATA_DIR) + "/" + c.golden);
        ASSERT_EQ(golden.size(), input.size()) << c.name;
        const std::vector<std::string>& fields = golden[c.line];
        // The input's own fields come first in each output line, so their number is the index of
        // the first appended figure. Counting them keeps the test working when points have extra
        // columns.
        const size_t at = input[c.line].size();
        ASSERT_GE(fields.size(), at + 2) << c.name;
        const double first = c.latlon ? Degrees(fields[at]) : std::stod(fields[at]);
        const double second = c.latlon ? Degrees(fields[at + 1]) : std::stod(fields[at + 1]);
        EXPECT_NEAR(first, c.first, c.tolerance) << c.name;
        EXPECT_NEAR(second, c.second, c.tolerance) << c.name;
    }
}

} // namespace

namespace {

// Points outside the grid that Datumhop shifts by the three parameters, and
// text lines without a point, are counted and named at the end; Quakeshift
// leaves such points unshifted by design and counts only the lines.
TEST(DatumFileJobs, FallbackPointsAndLinesWithoutAPointAreCountedAndSaid)
{
    // Both inputs mix points inside and outside the grid, so each program runs once where a
    // fallback is possible. The two programs must agree on the number of points and differ only in
    // the fallback count.
    QTemporaryDir dir;
    GridTable grid(dir);
    const std::string shape = MakeShape(dir, "roads");
    const std::string text = dir.filePath("points.txt").toStdString();
    // Only two lines hold a point, 36.103775 / 140.0878556 inside the grid and 34 / 135 outside.
    // The comment and the empty line are not counted; the two last lines are, as lines without a
    // point.
    conversion_test::WriteBytes(text, "# comment\r\n360613.59,1400516.28,in\r\n340000.00,1350000.00,out\r\n\r\n"
                                      "no point here\r\n12,3\r\n");
    // The shape has 7 vertices, of which the 2 of its third line lie outside the grid. Points are
    // thus counted by vertex, not by record.
    static const struct {
        const char* name;
        bool quakeshift;
        JobKind kind;
        long points, fallback, withoutPoint;
    } cases[] = {
        {"datumhop shape", false, JobKind::Shape, 7, 2, 0},
        {"datumhop text", false, JobKind::Text, 2, 1, 2},
        {"quakeshift shape", true, JobKind::Shape, 7, 0, 0},
        {"quakeshift text", true, JobKind::Text, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatumFileJob job;
        job.variant = c.quakeshift ? &datumtools::QuakeshiftVariant() : &datumtools::DatumhopVariant();
        job.mode = FileConversionMode::LatLonToLatLon;
        job.kind = c.kind;
        job.source = c.kind == JobKind::Shape ? shape : text;
        job.target = dir.filePath(c.kind == JobKind::Shape ? "out.shp" : "out.txt").toStdString();
        RecordingReporter reporter;
        // Fresh for each case, so no count carries over from the one before.
        conversion::PointTextCounts counts;
        ASSERT_EQ(datumtools::RunDatumFileJob(job, reporter, &counts), 1);
        EXPECT_EQ(counts.points, c.points);
        EXPECT_EQ(counts.fallback, c.fallback);
        EXPECT_EQ(counts.withoutPoint, c.withoutPoint);
        const QString end = datumtools::DatumJobEndText(counts);
        // Compares two truth values: the plain closing sentence must appear exactly when there is
        // nothing to point out, which here is the Quakeshift shape row alone.
        EXPECT_EQ(end == "変換が終了しました。", c.fallback == 0 && c.withoutPoint == 0) << end.toStdString();
        if (c.fallback > 0) {
            EXPECT_TRUE(end.startsWith("変換を終えましたが")) << end.toStdString();
            // For the Datumhop shape this looks for 7 点のうち 2 点, so total and fallback count must
            // stand in that order.
            EXPECT_TRUE(end.contains(QString("%1 点のうち %2 点").arg(c.points).arg(c.fallback))) << end.toStdString();
            EXPECT_TRUE(end.contains("3パラメーター")) << end.toStdString();
        }
        // Checked separately from the fallback text, since the Datumhop text row needs both
        // remarks in one message.
        if (c.withoutPoint > 0) {
            EXPECT_TRUE(end.contains(QString("位置の読めない %1 行").arg(c.withoutPoint))) << end.toStdString();
        }
    }
}

} // namespace
