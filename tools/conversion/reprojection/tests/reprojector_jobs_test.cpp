/*
 * Runs the reprojection jobs on small Shape and TIFF files in temporary folders and compares the
 * results with GDAL's tools, the datum shift functions and the bytes on disk. GeoJSON features
 * become a source set, two system texts become a job, and a recording reporter keeps the messages,
 * texts and bar positions of a run. The written vertices or file lists are then read back. The
 * folder tests share one fixture tree. The datum test fills and clears the grid table that
 * outlives a call, so its order of steps matters.
 */
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include "platform/system/handles.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/shape_files.h"
#include "tools/conversion/datum_shift.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/conversion/tests/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using conversion::DatumMode;
using conversion_test::ReadBytes;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;
using conversion_test::WriteBytes;
using reprojection::ReprojectJob;

// The definition handed over as the picked target. It takes effect only with a target text that
// contains "/", so the geographic jobs below may pass it too.
constexpr const char* kZone9 =
    "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
    "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs";

std::string Path(const QTemporaryDir& dir, const QString& name)
{
    return dir.filePath(name).toStdString();
}

// A Shape file made by ogr2ogr in EPSG:4612 from GeoJSON features.
std::string MakeShape(const QTemporaryDir& dir, const QString& name, const std::string& features)
{
    // The GeoJSON stays beside the set it produced. The CP932 table encoding makes the Japanese
    // names a real check that the job copies the table's bytes and its .cpg unchanged.
    const std::string json = Path(dir, name + ".geojson");
    WriteBytes(json, R"({"type":"FeatureCollection","features":[)" + features + "]}");
    const std::string shp = Path(dir, name + ".shp");
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:4612", "-lco", "ENCODING=CP932",
                        QString::fromStdString(shp), QString::fromStdString(json)});
    return shp;
}

// Both arguments go into the JSON as they are: the geometry must be a complete JSON object, and
// the name may hold no quote or backslash.
std::string Feature(const char* name, const char* geometry)
{
    return std::string(R"({"type":"Feature","properties":{"NAME":")") + name + R"("},"geometry":)" + geometry + "}";
}

// Three records, so that the progress test gets uneven percentages.
const std::string kPoints = Feature("東京", R"({"type":"Point","coordinates":[139.767,35.681]})") + "," +
                            Feature("横浜", R"({"type":"Point","coordinates":[139.638,35.444]})") + "," +
                            Feature("大宮", R"({"type":"Point","coordinates":[139.624,35.906]})");
// Two records with three and two vertices. The damage test spoils the second one and leaves the
// first readable.
const std::string kLines =
    Feature("a", R"({"type":"LineString","coordinates":[[139.70,35.60],[139.80,35.70],[139.90,35.65]]})") + "," +
    Feature("b", R"({"type":"LineString","coordinates":[[139.50,35.90],[139.55,35.95]]})");
// An outer ring of five vertices and a hole of four, closing points included, so one record
// carries two parts.
const std::string kPolygons = Feature(
    "p", R"({"type":"Polygon","coordinates":[[[139.6,35.6],[139.7,35.6],[139.7,35.7],[139.6,35.7],[139.6,35.6]],[[139.62,35.62],[139.64,35.62],[139.64,35.64],[139.62,35.62]]]})");

// The vertices of all readable records in file order, x (longitude or easting) first. A record
// that cannot be read adds nothing and raises no failure, so callers check the size before they
// compare by index.
std::vector<std::pair<double, double>> Vertices(const std::string& path)
{
    std::vector<std::pair<double, double>> vertices;
    platform::ShpKeeper shp(SHPOpen(path.c_str(), "rb"));
    if (!shp) {
        // A failure is recorded without ending the test, because ASSERT macros cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "cannot open " << path;
        return vertices;
    }
    int count = 0;
    SHPGetInfo(shp.get(), &count, nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper shape(SHPReadObject(shp.get(), i));
        for (int v = 0; shape && v < shape->nVertices; ++v)
            vertices.emplace_back(shape->padfX[v], shape->padfY[v]);
    }
    return vertices;
}

// Goes through ReadCoordinateSystems as a page would, so the datum mode follows from the names in
// the texts. The picked source definition is empty, which means degrees and fits the EPSG:4612
// files of MakeShape.
ReprojectJob Job(const std::string& sourceText, const std::string& targetText, const std::string& source,
                 const std::string& target, const std::string& startFolder = {})
{
    ReprojectJob job;
    job.systems = reprojection::ReadCoordinateSystems(sourceText, targetText, "", kZone9);
    job.source = source;
    job.target = target;
    job.startFolder = startFolder;
    return job;
}

std::vector<std::string> RelativeFiles(const std::string& root)
{
    std::vector<std::string> files;
    // Lists the .shp and .tif files only; companions such as .dbf or .qix do not show up in the
    // comparison. Sorting is needed because a directory walk has no fixed order.
    reprojection::CollectFiles(root, "shp", "tif", files);
    for (std::string& f : files)
        f = fs::path(f).lexically_relative(root).string();
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ReprojectorTexts, CoordinateSystemTextsGiveCodeDefinitionAndMode)
{
    // The two bool columns say whether the picked definition is expected to be taken over; the
    // code and mode columns are judged from the texts alone.
    static const struct {
        const char* name;
        const char* source;
        const char* target;
        bool sourceDefinition;
        bool targetDefinition;
        int targetCode;
        DatumMode mode;
        bool refused;
    } cases[] = {
        {"projected_target", "4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", false, true, 2451,
         DatumMode::None, false},
        {"geographic_target", "2451 JGD2000 / Japan Plane Rectangular CS IX", "4612 JGD2000", true, false, 4612,
         DatumMode::None, false},
        {"code_alone", "4612", "4612", false, false, 0, DatumMode::None, false},
        {"name_first", "4612 JGD2000", "JGD2000 / Japan Plane Rectangular CS IX", false, true, 0, DatumMode::None,
         false},
        {"tokyo_to_jgd2000", "4301 Tokyo", "4612 JGD2000", false, false, 4612, DatumMode::TokyoToJgd2000, false},
        {"jgd2000_to_tokyo", "4612 JGD2000", "30169 Tokyo / Japan Plane Rectangular CS IX", false, true, 30169,
         DatumMode::Jgd2000ToTokyo, false},
        {"jgd2000_to_jgd2011", "4612 JGD2000", "6668 JGD2011", false, false, 6668, DatumMode::Jgd2000ToJgd2011, false},
        {"jgd2011_to_jgd2000", "6668 JGD2011", "2451 JGD2000 / Japan Plane Rectangular CS IX", false, true, 2451,
         DatumMode::Jgd2011ToJgd2000, false},
        // Both names in each text: the later rule wins.
        {"later_match_wins", "x JGD2000 JGD2011", "y JGD2000 JGD2011", false, false, 0, DatumMode::Jgd2011ToJgd2000,
         false},
        {"tokyo_to_jgd2011", "4301 Tokyo", "6668 JGD2011", false, false, 6668, DatumMode::None, true},
        {"jgd2011_to_tokyo", "6668 JGD2011", "4301 Tokyo", false, false, 4301, DatumMode::None, true},
        {"tokyo_to_wgs84", "4301 Tokyo", "4326 WGS 84", false, false, 4326, DatumMode::None, false},
        {"long_number", "12345678 x", "12345678 x", false, false, 12345678, DatumMode::None, false},
    };
    // All rows get the same two picked definitions, so an empty result shows that the text turned
    // the definition down. "4612 JGD2000" has no "/" and yields "", while "2451 JGD2000 / ..."
    // yields "+proj=tgt".
    for (const auto& c : cases) {
        const reprojection::CoordinateSystems s =
            reprojection::ReadCoordinateSystems(c.source, c.target, "+proj=src", "+proj=tgt");
        EXPECT_EQ(s.sourceDefinition, c.sourceDefinition ? "+proj=src" : "") << c.name;
        EXPECT_EQ(s.targetDefinition, c.targetDefinition ? "+proj=tgt" : "") << c.name;
        EXPECT_EQ(s.targetEpsg, c.targetCode) << c.name;
        EXPECT_EQ(s.mode, c.mode) << c.name;
        EXPECT_EQ(s.refused, c.refused) << c.name;
    }
    // A "/" typed by hand while the picker gave nothing: no definition, so degrees.
    EXPECT_EQ(reprojection::ReadCoordinateSystems("4612 JGD2000", "2451 a / b", "", "").targetDefinition, "");
    // The ending is recognised without regard to case and comes out in lower case. Any image
    // proposal ends in .tif, since "map.png" gives "map1.tif".
    EXPECT_EQ(reprojection::ProposeTarget("/data/roads.SHP"), "/data/roads1.shp");
    EXPECT_EQ(reprojection::ProposeTarget("/data/map.png"), "/data/map1.tif");
}

// ogr2ogr reprojects the same source to EPSG:2451 as an independent reference, once for each kind
// of geometry.
TEST(ReprojectorShapeJob, MatchesOgr2ogrKeepsTheTableAndReplacesTheIndex)
{
    QTemporaryDir dir;
    for (const auto& [name, features] : {std::pair{"points", kPoints}, {"lines", kLines}, {"polygons", kPolygons}}) {
        const QString n = QString::fromUtf8(name);
        const std::string source = MakeShape(dir, n, features);
        const std::string reference = Path(dir, n + "_ogr.shp");
        ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-t_srs", "EPSG:2451", QString::fromStdString(reference),
                            QString::fromStdString(source)});
        const std::string target = Path(dir, n + "1.shp");
        // An older target with an index of other shapes and a projection file.
        for (const char* ending : {"shp", "shx", "dbf"})
            fs::copy_file(Path(dir, n + "." + ending), Path(dir, n + "1." + ending));
        // This index holds boxes in degrees, because the copied set is the unconverted source. The
        // job has to replace it: the first point ends up roughly 6 km west and 35 km south of the
        // zone's origin, far from a box near 139.8, 35.7, so a stale index would miss it in the
        // window query below.
        ASSERT_TRUE(toolcommon::BuildQixIndex(target));
        WriteBytes(Path(dir, n + "1.prj"), "old");

        RecordingReporter reporter;
        ASSERT_EQ(reprojection::ConvertShapeFile(
                      Job("4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", source, target), reporter),
                  1)
            << name << reporter.messages.join('\n').toStdString();
        EXPECT_TRUE(reporter.messages.isEmpty()) << name;
        const auto ours = Vertices(target);
        const auto theirs = Vertices(reference);
        // A fatal check, since the loop indexes both lists by the length of the first.
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        // The coordinates are metres here, so the tolerance is one millimetre.
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_NEAR(ours[i].first, theirs[i].first, 0.001) << name << " vertex " << i;
            EXPECT_NEAR(ours[i].second, theirs[i].second, 0.001) << name << " vertex " << i;
        }
        EXPECT_EQ(ReadBytes(Path(dir, n + "1.dbf")), ReadBytes(Path(dir, n + ".dbf"))) << name;
        // The old .prj is replaced by the target system's; the text encoding is the source's.
        const QString srs = QString::fromUtf8(ToolOutput("ogrinfo", {"-ro", "-so", "-al", QString::fromStdString(target)}));
        EXPECT_TRUE(srs.contains("Japan Plane Rectangular CS IX") || srs.contains("Japan_Zone_9")) << name << srs.toStdString();
        EXPECT_EQ(ReadBytes(Path(dir, n + "1.cpg")), ReadBytes(Path(dir, n + ".cpg"))) << name;
        EXPECT_TRUE(fs::exists(Path(dir, n + "1.qix"))) << name;
        // The index now holds the metre boxes: a window around the first vertex finds its shape.
        const QString x = QString::number(ours[0].first - 1, 'f', 3);
        const QString y = QString::number(ours[0].second - 1, 'f', 3);
        const QString e = QString::number(ours[0].first + 1, 'f', 3);
        const QString nn = QString::number(ours[0].second + 1, 'f', 3);
        // The option takes the lower left corner and then the upper right, here a square two
        // metres wide. One feature must be reported: the test points lie kilometres apart, and so
        // do the starts of the two lines.
        const QString info = QString::fromUtf8(
            ToolOutput("ogrinfo", {"-ro", "-al", "-so", "-spat", x, y, e, nn, QString::fromStdString(target)}));
        EXPECT_TRUE(info.contains(QStringLiteral("Feature Count: 1"))) << name << info.toStdString();
    }
    // Temporary names begin with "~", so a match would be something the job failed to rename or
    // remove.
    const auto rest = QDir(dir.path()).entryList({"~*"});
    EXPECT_TRUE(rest.isEmpty()) << rest.join(' ').toStdString();
}

// The output must be recognised as the source by the file it reaches, not by the text of its path.
TEST(ReprojectorShapeJob, AnOutputThatIsASourceFileIsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const std::string source = MakeShape(dir, "points", kPoints);
    // The folder has to exist, or "sub/../points.shp" would not lead to the source on a system
    // that walks the path step by step.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The shapes and the table are both remembered, because the job would replace the two of them
    // under the target's name.
    const std::string before = ReadBytes(source);
    const std::string table = ReadBytes(Path(dir, "points.dbf"));
    static const struct {
        const char* name;
        const char* target;
    } cases[] = {{"the same path", "points.shp"}, {"another spelling", "sub/../points.shp"}};
    for (const auto& c : cases) {
        RecordingReporter reporter;
        EXPECT_EQ(reprojection::ConvertShapeFile(
                      Job("4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", source, Path(dir, c.target)),
                      reporter),
                  0)
            << c.name;
        // One message means the job stopped at the refusal and did not go on to report a later
        // error as well.
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        EXPECT_TRUE(reporter.messages[0].startsWith(QStringLiteral("出力ファイルが変換元ファイルと同じです"))) << c.name;
        EXPECT_EQ(ReadBytes(source), before) << c.name;
        EXPECT_EQ(ReadBytes(Path(dir, "points.dbf")), table) << c.name;
    }
    // An image job onto its own source.
    const std::string tif = Path(dir, "image.tif");
    ToolOutput("gdal_create", {"-of", "GTiff", "-outsize", "4", "4", "-bands", "1", "-a_srs", "EPSG:4612", "-a_ullr",
                            "139", "36", "140", "35", QString::fromStdString(tif)});
    const std::string image = ReadBytes(tif);
    RecordingReporter reporter;
    // RunFileJob takes the image path because of the .tif ending, which shows that the same
    // refusal guards both kinds of job.
    EXPECT_EQ(reprojection::RunFileJob(Job("4612 JGD2000", "4612 JGD2000", tif, Path(dir, "sub/../image.tif")), reporter),
              0);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith(QStringLiteral("出力ファイルが変換元ファイルと同じです")));
    EXPECT_EQ(ReadBytes(tif), image);
}

// Covers two moments of failure: the folder that takes no new file at all, and the disk that fills
// up while the shapes are written.
TEST(ReprojectorShapeJob, ATargetThatCannotBeWrittenIsNamedAndNothingIsLeft)
{
    QTemporaryDir dir;
    const std::string source = MakeShape(dir, "polygons", kPolygons);
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    static const struct {
        const char* name;
        const char* target;
        std::uint64_t sizeLimit; // 0: none; else the table fits, the shapes do not
    } cases[] = {{"read-only folder", "ro/out.shp", 0}, {"full disk", "full.shp", 300}};
    // If the folder could still be written to, the first case would prove nothing, so the helper's
    // own error ends the test here.
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    // Keeps the limit of 300 between the two files. The table must stay below it, while the shapes
    // need 100 bytes of file header, 8 of record header and 196 of content (44 fixed, 8 for two
    // parts, 144 for nine vertices), together 304. A change to kPolygons or to the table moves
    // these numbers.
    ASSERT_LT(fs::file_size(Path(dir, "polygons.dbf")), 300u);
    for (const auto& c : cases) {
        RecordingReporter reporter;
        // Starts at success, so a run that never reached the job would fail the check for 0.
        int result = 1;
        // One callable serves both cases, because the size limit has to be in force just while the
        // job runs and not during the checks after it.
        const auto run = [&] {
            result = reprojection::ConvertShapeFile(
                Job("4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", source, Path(dir, c.target)), reporter);
        };
        if (c.sizeLimit)
            ASSERT_TRUE(platform::testing::WithFileSizeLimit(c.sizeLimit, run));
        else
            run();
        EXPECT_EQ(result, 0) << c.name;
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        // The message must name the target the user chose, not the temporary file on which the
        // write failed.
        EXPECT_TRUE(reporter.messages[0].contains(dir.filePath(c.target))) << c.name << reporter.messages[0].toStdString();
        EXPECT_FALSE(fs::exists(Path(dir, c.target))) << c.name;
    }
    const auto rest = QDir(dir.path()).entryList({"~*"});
    EXPECT_TRUE(rest.isEmpty()) << rest.join(' ').toStdString();
}

TEST(ReprojectorShapeJob, ThreeShapesShowTheirNumbersAndPercentages)
{
    QTemporaryDir dir;
    const std::string source = MakeShape(dir, "points", kPoints);
    // Nothing here creates "out", so the job has to make the missing folder itself.
    const std::string target = Path(dir, "out/points1.shp");
    RecordingReporter reporter;
    ASSERT_EQ(reprojection::ConvertShapeFile(Job("4612 JGD2000", "4612 JGD2000", source, target), reporter), 1);
    QStringList progress;
    // The text control may show other states as well; just the lines that contain the progress
    // word are compared.
    for (const auto& [id, text] : reporter.texts)
        if (id == reprojection::kTextId && text.contains(QStringLiteral("変換中")))
            progress << text;
    const QString s = QString::fromStdString(source);
    const QString t = QString::fromStdString(target);
    // Shapes are numbered from 0, but the percentage counts finished ones: 1 of 3 gives 33, 2 of 3
    // gives 66 with the fraction cut off, and 3 of 3 gives 100.
    EXPECT_EQ(progress, (QStringList{s + ", No 0, -> " + t + " 33% 変換中 ", s + ", No 1, -> " + t + " 66% 変換中 ",
                                     s + ", No 2, -> " + t + " 100% 変換中 "}));
    std::vector<int> bar;
    // The control id is not filtered, so a position sent to another bar would lengthen the list
    // and fail the test.
    for (const auto& [id, position] : reporter.positions)
        bar.push_back(position);
    EXPECT_EQ(bar, (std::vector<int>{33, 66, 100}));
    // Degrees to degrees in mode 0 keep the coordinates.
    const auto in = Vertices(source);
    const auto out = Vertices(target);
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(out[i].first, in[i].first, 1e-9);
        EXPECT_NEAR(out[i].second, in[i].second, 1e-9);
    }
}

// Vertices exactly on the edge of the world are pulled in by 1e-8 degrees, with the sign kept: 180
// becomes 179.99999999 and -90 becomes -89.99999999. The third vertex lies half a degree inside
// and has to stay where it is.
TEST(ReprojectorShapeJob, WorldEdgeVerticesMoveInward)
{
    QTemporaryDir dir;
    const std::string source = MakeShape(
        dir, "edge",
        Feature("e", R"({"type":"LineString","coordinates":[[180,90],[-180,-90],[179.5,89.5]]})"));
    const std::string target = Path(dir, "edge1.shp");
    RecordingReporter reporter;
    ASSERT_EQ(reprojection::ConvertShapeFile(Job("4612 JGD2000", "4612 JGD2000", source, target), reporter), 1);
    const auto out = Vertices(target);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (std::pair{179.99999999, 89.99999999}));
    EXPECT_EQ(out[1], (std::pair{-179.99999999, -89.99999999}));
    EXPECT_NEAR(out[2].first, 179.5, 1e-12);
}

TEST(ReprojectorShapeJob, DatumModesUseTheGridOfTheStartFolder)
{
    QTemporaryDir dir;
    // One vertex in the synthetic grid, one far outside it.
    const std::string source = MakeShape(
        dir, "roads",
        Feature("r", R"({"type":"LineString","coordinates":[[140.08785504,36.10377479],[135.0,34.0]]})"));
    // Both grid files get the same text, so the two modes differ in their handling of a vertex and
    // not in their data.
    const std::string grid = conversion_test::GridFileText(1, conversion_test::ConstantBlock());
    WriteBytes(Path(dir, reprojection::kTokyoGridFile), grid);
    WriteBytes(Path(dir, reprojection::kJgd2011GridFile), grid);
    const std::string folder = dir.path().toStdString();

    // The references with the same grid in the table.
    conversion::ClearGridParameters();
    // The table is filled by hand to get the expected values from the shift functions themselves.
    ASSERT_EQ(conversion::ReadGridParameterFileAfterTwoLines(Path(dir, reprojection::kTokyoGridFile)), 4);
    double inLat = 0, inLon = 0, outLat = 0, outLon = 0;
    // Latitude comes before longitude in this call, while Vertices gives longitude first; hence
    // v[0].first is compared with inLon and v[0].second with inLat.
    conversion::ShiftDatumForwardWithFallback(36.10377479, 140.08785504, inLat, inLon);
    conversion::ShiftDatumForwardWithFallback(34.0, 135.0, outLat, outLon);
    // Emptied again so that the job can reach the expected values only by reading the grid file
    // from the start folder itself.
    conversion::ClearGridParameters();
    ASSERT_GT(std::fabs(outLat - 34.0), 1e-4); // the fallback does shift

    {
        RecordingReporter reporter;
        const std::string target = Path(dir, "mode1.shp");
        ASSERT_EQ(reprojection::ConvertShapeFile(Job("4301 Tokyo", "4612 JGD2000", source, target, folder), reporter),
                  1);
        const auto v = Vertices(target);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0].first, inLon, 1e-12);
        EXPECT_NEAR(v[0].second, inLat, 1e-12);
        EXPECT_NEAR(v[1].first, outLon, 1e-12);
        EXPECT_NEAR(v[1].second, outLat, 1e-12);
        // A check that does not rest on the shift functions: the grid moves latitude by 12 seconds
        // of arc, 12 / 3600 = 0.00333333 degrees, so 36.10377479 becomes 36.10710812.
        EXPECT_NEAR(v[0].second, 36.10377479 + 12.0 / 3600, 1e-9);
    }
    {
        RecordingReporter reporter;
        const std::string target = Path(dir, "mode3.shp");
        ASSERT_EQ(reprojection::ConvertShapeFile(Job("4612 JGD2000", "6668 JGD2011", source, target, folder), reporter),
                  1);
        const auto v = Vertices(target);
        ASSERT_EQ(v.size(), 2u);
        // Inside the grid the shift equals that of the Tokyo mode. Outside it this mode has no
        // fallback, so the vertex at 135, 34 must come back bit for bit.
        EXPECT_NEAR(v[0].second, 36.10377479 + 12.0 / 3600, 1e-9);
        EXPECT_EQ(v[1], (std::pair{135.0, 34.0}));
    }
    // Without the grid file nothing is written.
    fs::remove(Path(dir, reprojection::kTokyoGridFile));
    // The image source "any.tif" does not exist. The message still has to be the one about the
    // grid, which shows that the grid is read before the source is opened.
    for (bool image : {false, true}) {
        RecordingReporter reporter;
        const std::string target = Path(dir, image ? "none.tif" : "none.shp");
        ReprojectJob job = Job("4301 Tokyo", "4612 JGD2000", image ? Path(dir, "any.tif") : source, target, folder);
        EXPECT_EQ(reprojection::RunFileJob(job, reporter), 0);
        // The whole list is compared, so a second message after this one would fail too.
        EXPECT_EQ(reporter.messages, QStringList{QString::fromUtf8(conversion::kGridParameterFileError) +
                                                 QStringLiteral("\nファイル：") +
                                                 QString::fromStdString(reprojection::kTokyoGridFile) +
                                                 QStringLiteral("\nフォルダー：") + QString::fromStdString(folder)})
            << "the message names the file it looked for and where";
        // Neither the shapes nor a table may appear, because the job stops ahead of its first
        // output file.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(Path(dir, "none.dbf")));
    }
}

// A single bad record fails the whole job, and the set already at the target keeps its bytes.
TEST(ReprojectorShapeJob, UnreadableShapeFailsAndKeepsTheOldTarget)
{
    QTemporaryDir dir;
    const std::string target = Path(dir, "old.shp");
    static const struct {
        const char* name;
        // Receives the file's bytes and the byte offset of its second record. The record header
        // takes 8 bytes, so second + 8 is the low byte of the shape type, where 3 (lines) turns
        // into 1 (point).
        std::function<void(std::string& shp, std::size_t second)> damage;
        const char* named;
    } cases[] = {
        // The second record's length runs past the end of the file.
        {"cut_short", [](std::string& shp, std::size_t) { shp.resize(shp.size() - 20); }, "読めないレコード 1 件"},
        // The second record claims another shape type than its file.
        {"foreign_type", [](std::string& shp, std::size_t second) { shp[second + 8] = 1; },
         "Shapeの種類がファイルと違うレコード 1 件"},
    };
    for (const auto& c : cases) {
        const std::string source = MakeShape(dir, c.name, kLines);
        const std::string shx = ReadBytes(source.substr(0, source.size() - 3) + "shx");
        // Going through unsigned char keeps a byte of 0x80 or more from turning negative and
        // filling the upper bits of the sum.
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(shx[i])); };
        // The .shx has a 100-byte header and 8-byte entries, so the second entry starts at 108
        // with a big-endian offset counted in 16-bit words. The first line takes 8 + 96 bytes
        // after the 100-byte header, so the entry holds 102 and the second record starts at byte
        // 204.
        const std::size_t second = 2 * (byte(108) << 24 | byte(109) << 16 | byte(110) << 8 | byte(111));
        std::string shp = ReadBytes(source);
        c.damage(shp, second);
        WriteBytes(source, shp);
        // Plain words stand in for an older set and are written afresh for each case, so any touch
        // by the job shows up in the bytes.
        for (const char* ending : {"shp", "shx", "dbf"})
            WriteBytes(Path(dir, QString("old.") + ending), std::string("old ") + ending);

        RecordingReporter reporter;
        EXPECT_EQ(reprojection::ConvertShapeFile(Job("4612 JGD2000", "4612 JGD2000", source, target), reporter), 0)
            << c.name;
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        // The Japanese refusal alone, with the record it met first.
        EXPECT_TRUE(reporter.messages[0].startsWith("「" + QString::fromStdString(source) + "」の"))
            << reporter.messages[0].toStdString();
        // The message counts records from 1, so the second record is number 2 here, although the
        // progress text would call it No 1.
        EXPECT_TRUE(reporter.messages[0].contains("最初の読めないレコードは 2 番")) << reporter.messages[0].toStdString();
        EXPECT_TRUE(reporter.messages[0].contains(QString::fromUtf8(c.named))) << reporter.messages[0].toStdString();
        for (const char* ending : {"shp", "shx", "dbf"})
            EXPECT_EQ(ReadBytes(Path(dir, QString("old.") + ending)), std::string("old ") + ending) << c.name;
        // There was no index before, and a failed job must not leave one behind.
        EXPECT_FALSE(fs::exists(Path(dir, "old.qix"))) << c.name;
        const auto rest = QDir(dir.path()).entryList({"~*"});
        EXPECT_TRUE(rest.isEmpty()) << c.name << rest.join(' ').toStdString();
    }
}

// A source tree with two Shape sets, one TIFF and some files the folder job has to pass over. The
// temporary folder is a member, so the tree lives as long as the fixture and goes with it.
class FolderFixture {
public:
    FolderFixture()
    {
        root = dir.path().toStdString();
        source = root + "/src";
        // The inner folder repeats the name "src", to catch a target path made by replacing the
        // name wherever it occurs. The folders must exist before files are copied into them.
        fs::create_directories(source + "/a/src/deep");
        MakeShapeAt(source + "/roads.shp");
        MakeShapeAt(source + "/a/src/deep/points.SHP");
        MakeImageAt(source + "/a/map.tif");
        for (const char* other : {"/a/pic.png", "/a/pic.jpg", "/pic.bmp", "/notes.txt"})
            WriteBytes(source + other, "x");
    }
    // Builds the set under the name "made" in the root, outside the source tree, and copies three
    // of its files into place. The copy has no .prj or .cpg.
    void MakeShapeAt(const std::string& path)
    {
        const std::string made = MakeShape(dir, "made", kPoints);
        const std::string stem = path.substr(0, path.size() - 3);
        // Only the main file keeps the spelling of its ending from the path: "points.SHP" stands
        // beside "points.shx" and "points.dbf".
        for (const char* ending : {"shp", "shx", "dbf"})
            fs::copy_file(made.substr(0, made.size() - 3) + ending, stem + (std::string(ending) == "shp" ? path.substr(path.size() - 3) : ending));
    }
    void MakeImageAt(const std::string& path)
    {
        const std::string ppm = root + "/made.ppm";
        conversion_test::WritePpm(ppm, 40, 30, conversion_test::SmoothColour);
        ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:4612", "-a_ullr", "139.70", "35.80", "139.74", "35.77",
                                   QString::fromStdString(ppm), QString::fromStdString(path)});
    }
    // Converts degrees to zone 9 without a datum step, so it does not matter that the start folder
    // holds no grid file.
    ReprojectJob Job(const std::string& target) const
    {
        ReprojectJob job;
        job.systems = reprojection::ReadCoordinateSystems(
            "4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", "", kZone9);
        job.source = source;
        job.target = target;
        job.startFolder = root;
        return job;
    }

    QTemporaryDir dir;
    std::string root;
    std::string source;
};

TEST(ReprojectorFolderJob, ConvertsShapeAndTiffFilesIntoTheSamePlaces)
{
    FolderFixture f;
    const std::string target = f.root + "/out";
    RecordingReporter reporter;
    ASSERT_EQ(reprojection::ConvertFolderJob(f.Job(target), reporter), 1) << reporter.messages.join('\n').toStdString();
    EXPECT_TRUE(reporter.messages.isEmpty());
    const std::vector<std::string> expected{"a/map.tif", "a/src/deep/points.SHP", "roads.shp"};
    // The source is listed after the job as well, to show that it neither lost nor gained a file.
    EXPECT_EQ(RelativeFiles(f.source), expected);
    EXPECT_EQ(RelativeFiles(target), expected);
    // The sub-folder named like the source lands by prefix, not twice replaced.
    EXPECT_TRUE(fs::exists(target + "/a/src/deep/points.SHP"));
    // The index takes a lower-case ending even where the Shape file itself is written ".SHP".
    EXPECT_TRUE(fs::exists(target + "/a/src/deep/points.qix"));
    for (const char* skipped : {"/a/pic.png", "/a/pic.jpg", "/pic.bmp"})
        EXPECT_FALSE(fs::exists(target + skipped)) << skipped;
    const QJsonObject info = conversion_test::GdalInfo(target + "/a/map.tif");
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",2451]"));
    EXPECT_EQ(reporter.texts.front(), (std::pair{reprojection::kCaptionId, QStringLiteral("フォルター一括変換")}));
    EXPECT_EQ(reprojection::FolderTargetPath("/d/src/a/src/x.shp", "/d/src", "/e/out"), "/e/out/a/src/x.shp");
    // Separators at the end of either folder must not double up or swallow a character: the result
    // is "/e/out/x.shp" in both spellings.
    EXPECT_EQ(reprojection::FolderTargetPath("/d/src/x.shp", "/d/src/", "/e/out/"), "/e/out/x.shp");
}

TEST(ReprojectorFolderJob, CancelStopsAfterTheFileInWork)
{
    FolderFixture f;
    const std::string target = f.root + "/out";
    RecordingReporter reporter;
    reporter.cancelAtPercent = 1; // at the first bar position
    // A cancelled folder job still returns 1. A caller that needs to know whether the work was
    // complete has to look at the run state.
    ASSERT_EQ(reprojection::ConvertFolderJob(f.Job(target), reporter), 1);
    EXPECT_EQ(reporter.runState.load(), toolcommon::kRunStateCancel);
    // Of the three source files at most the one in work may have arrived.
    EXPECT_LT(RelativeFiles(target).size(), 2u);
}

TEST(ReprojectorFolderJob, RefusesTargetsThatReachTheSource)
{
    FolderFixture f;
    // Must exist for the "dotted_inside" row, whose path passes through it before ".." leads back
    // to the source.
    fs::create_directories(f.root + "/elsewhere");
    fs::create_symlink(f.source, f.root + "/link_to_src");
    static const struct {
        const char* name;
        std::string target;
        bool refused;
    } cases[] = {
        {"empty", "", true},
        {"relative", "out", true},
        {"root", "/", true},
        {"root_twice", "//", true},
        {"source", f.source, true},
        {"source_with_separator", f.source + "/", true},
        {"inside", f.source + "/a", true},
        {"parent", f.root, true},
        {"link_to_source", f.root + "/link_to_src", true},
        {"dotted_inside", f.root + "/elsewhere/../src/a", true},
        {"beside", f.root + "/out", false},
        {"name_prefix_only", f.source + "2", false},
    };
    for (const auto& c : cases) {
        // A refusal is a text and permission is the empty string. "parent" is refused because
        // emptying it would take the source along, while "src2" is allowed: it shares the first
        // characters with "src" but is a different folder.
        const std::string text = reprojection::CheckFolderTarget(f.source, c.target);
        EXPECT_EQ(!text.empty(), c.refused) << c.name << ": " << text;
    }
}

// The target holds links to a folder outside and to the source. Deleting through either link would
// destroy a canary file, so both must survive while the links themselves go.
TEST(ReprojectorFolderJob, DeletionStaysInsideTheTarget)
{
    FolderFixture f;
    const std::string target = f.root + "/out";
    const std::string outside = f.root + "/outside";
    fs::create_directories(target + "/sub");
    fs::create_directories(outside);
    WriteBytes(outside + "/canary", "alive");
    WriteBytes(f.source + "/canary", "alive");
    fs::create_symlink(outside, target + "/sub/link");
    fs::create_symlink(f.source, target + "/src_link");
    WriteBytes(target + "/sub/old.shp", "old");

    EXPECT_TRUE(reprojection::DeleteTargetFolder(target));
    // symlink_status does not follow a link, so even a dangling link left at this path would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(ReadBytes(outside + "/canary"), "alive");
    EXPECT_EQ(ReadBytes(f.source + "/canary"), "alive");
    EXPECT_TRUE(reprojection::DeleteTargetFolder(target)); // nothing there
    // A target that is itself a link is not removed, and says so.
    fs::create_symlink(outside, target);
    // The refusal leaves the decision to the caller, who must not take the target folder for empty
    // after a false.
    EXPECT_FALSE(reprojection::DeleteTargetFolder(target));
    EXPECT_EQ(ReadBytes(outside + "/canary"), "alive");
}

} // namespace
