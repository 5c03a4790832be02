/*
 * Checks the decoding of mesh codes into extents and the two converters that write such cells to a
 * Shape file, one from a list of codes and one as a regular grid in degrees. Decoding is tried on
 * a table of good and bad codes and against the japanmesh package run in Node.js. The files are
 * read back through ogrinfo, so a second program has to understand what was written. ReadFeatures
 * turns its printed text into fields and geometry for the tests.
 */
#include "tools/pointforge/pointforge_mesh.h"

#include "tools/pointforge/tests/pointforge_reporter.h"
#include "geodata/tests/npm_checker.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using pointforge::testing::RecordingReporter;
using pointforge::testing::ExpectSameNumbers;
using pointforge::testing::RunTool;

namespace {

// One record as ogrinfo prints it, with values kept as text. The geometry stays empty for a null
// shape, which is how the list test recognises one.
struct OgrFeature {
    std::map<QString, QString> fields;
    QString geometry;
};

// Every feature of a Shape file as ogrinfo reads it.
std::vector<OgrFeature> ReadFeatures(const QString& shp, const QStringList& extra = {})
{
    // Passed on so that an empty result can be reported together with what RunTool had to say
    // about it.
    QString error;
    const QString out = RunTool("ogrinfo", QStringList{"-al", "-q"} + extra + QStringList{shp}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString() << " (ogrinfo comes with gdal-bin)";
    std::vector<OgrFeature> features;
    // Matches lines such as "  MeshCode (String) = 5339", with or without a width and precision
    // after the type. The blank after the equals sign is optional, so an empty value still counts
    // as a field.
    static const QRegularExpression field(R"(^  (\w+) \(\w+(?:\(\d+(?:\.\d+)?\))?\) = ?(.*)$)");
    // A line starting with OGRFeature( opens a new record and the lines after it fill that record.
    // Lines before the first one are skipped, as there is no record yet to put them in.
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("OGRFeature("))
            features.emplace_back();
        else if (features.empty())
            continue;
        else if (const auto m = field.match(line); m.hasMatch())
            features.back().fields[m.captured(1)] = m.captured(2).trimmed();
        else if (line.startsWith("  POLYGON") || line.startsWith("  LINESTRING"))
            features.back().geometry = line.trimmed();
    }
    return features;
}

} // namespace

// Each code must be either recognised with the right extent or refused with the extent left as it
// was.
TEST(MeshCodeToExtent, CodeForms)
{
    // 5339 starts at 53/1.5 = 35.333 degrees north and 100 + 39 = 139 east, and is 2/3 degree high
    // and 1 wide. 533945 takes eighths of it: 4 x 5 minutes up gives 35.667, 5 x 7.5 minutes
    // across gives 139.625. 62_05 is a 5-degree cell: west is 61 x 5 - 180 = 125, and its rows
    // count down from 60 north, so south is 60 - 5 x 5 = 35. N035E139 names the south-west corner
    // of a 1-degree cell.
    static const struct {
        const char* code;
        bool recognised;
        pointforge::MeshExtent extent; // west, north, east, south
    } cases[] = {
        {"5339", true, {139, 36, 140, 35 + 1.0 / 3}},
        {"533945", true, {139.625, 35.75, 139.75, 35 + 2.0 / 3}},
        {"62_05", true, {125, 40, 130, 35}},
        {"N035E139", true, {139, 36, 140, 35}},
        {"S010W060", true, {-60, -9, -59, -10}},
        {" \t5339\r\n", true, {139, 36, 140, 35 + 1.0 / 3}},
        {"", false, {}},
        {"12345678", false, {}},
        {"6205x", false, {}},
        {"N0E", false, {}},
        {"1234567", false, {}},
        {"N089E179", true, {179, 90, 180, 89}},
        {"S090W180", true, {-180, -89, -179, -90}},
        {"01_30", true, {-180, -85, -175, -90}},
        {"6279", true, {179, 42, 180, 41 + 1.0 / 3}},
        // Outside the systems' range: past a pole or the date line.
        {"N999E139", false, {}},
        {"S430E139", false, {}},
        {"N090E139", false, {}},
        {"N035E199", false, {}},
        {"N035E-10", false, {}},
        {"73_05", false, {}},
        {"62_31", false, {}},
        {"6299", false, {}},
        {"533985", false, {}},
        {"533958", false, {}},
        {"53a9", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The -1 values are no extent of any code in the table, so a refused code that still wrote
        // something would show.
        pointforge::MeshExtent extent{-1, -1, -1, -1};
        ASSERT_EQ(pointforge::MeshCodeToExtent(c.code, extent), c.recognised);
        const pointforge::MeshExtent want = c.recognised ? c.extent : pointforge::MeshExtent{-1, -1, -1, -1};
        EXPECT_NEAR(extent.west, want.west, 1e-12);
        EXPECT_NEAR(extent.north, want.north, 1e-12);
        EXPECT_NEAR(extent.east, want.east, 1e-12);
        EXPECT_NEAR(extent.south, want.south, 1e-12);
    }
}

// Compares codes of four and six digits with an independent implementation, two of them not in the
// table above.
TEST(MeshCodeToExtent, RegionalMeshesEqualJapanmesh)
{
    QString error;
    ASSERT_TRUE(npmchecker::Ensure("japanmesh", "1.3.3", &error)) << error.toStdString();
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets require find the package in the checker's own folder, whatever the working folder is.
    // It has to be set before the process starts.
    environment.insert("NODE_PATH", npmchecker::Folder() + "/node_modules");
    node.setProcessEnvironment(environment);
    // Prints one line per code: the code, then west, north, east and south, the order in which the
    // fields are compared below.
    node.start("node", {"-e", "const { japanmesh } = require('japanmesh');"
                              "for (const c of ['5339', '533945', '6441', '523970']) {"
                              "  const b = japanmesh.toLatLngBounds(c);"
                              "  console.log([c, b.getSouthWest().lng, b.getNorthEast().lat,"
                              "               b.getNorthEast().lng, b.getSouthWest().lat].join(' '));"
                              "}"});
    // Waited for separately, so that a missing Node.js is told apart from a script that fails.
    ASSERT_TRUE(node.waitForStarted()) << "node (Node.js) is needed for the check against japanmesh";
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One line for each of the four codes; fewer would let the loop pass with some of them
    // unchecked.
    ASSERT_EQ(lines.size(), 4);
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        SCOPED_TRACE(line.toStdString());
        pointforge::MeshExtent extent;
        ASSERT_TRUE(pointforge::MeshCodeToExtent(f[0].toStdString(), extent));
        EXPECT_NEAR(extent.west, f[1].toDouble(), 1e-9);
        EXPECT_NEAR(extent.north, f[2].toDouble(), 1e-9);
        EXPECT_NEAR(extent.east, f[3].toDouble(), 1e-9);
        EXPECT_NEAR(extent.south, f[4].toDouble(), 1e-9);
    }
}

// A line that is no code still gets a record, with a null shape, so that record numbers and list
// lines stay in step.
TEST(ConvertMeshListToShape, OneRectanglePerLineAndNullShapesForTheRest)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("codes.txt");
    // Opened as binary so that the mix of \r\n and \n reaches the converter unchanged. There are
    // seven lines: five codes, one of them between blanks, an empty line and a number that is no
    // code. The line break at the end must not add an eighth record.
    std::ofstream(list.toStdString(), std::ios::binary) << "5339\r\n533945\n 62_05 \nN035E139\nS010W060\n\n12345678\n";
    pointforge::MeshListRequest request{list.toStdString(), dir.filePath("codes.shp").toStdString(),
                                        pointforge::ShapeKind::Polygon};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertMeshListToShape(request, reporter));
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith("Shapeファイルが作成しました。"));
    EXPECT_TRUE(reporter.messages[0].contains("2")) << reporter.messages[0].toStdString();

    // The envelopes as ogrinfo reports them.
    const std::vector<OgrFeature> features = ReadFeatures(dir.filePath("codes.shp"));
    ASSERT_EQ(features.size(), 7u);
    // The codes as the table should hold them, without the blanks around 62_05.
    static const char* const codes[] = {"5339", "533945", "62_05", "N035E139", "S010W060", "", "12345678"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(features[i].fields.at("ID"), QString::number(i + 1));
        // ogrinfo prints an empty table value as (null).
        EXPECT_EQ(features[i].fields.at("MeshCode"), i == 5 ? "(null)" : codes[i]);
        pointforge::MeshExtent e;
        // The expected corners come from the same function the table test covers, so this loop
        // checks how they are written, not how they are decoded. The ring runs clockwise from the
        // north-west corner and returns to it, five vertices in all.
        if (pointforge::MeshCodeToExtent(codes[i], e)) {
            EXPECT_TRUE(features[i].geometry.startsWith("POLYGON"));
            ExpectSameNumbers(features[i].geometry, {e.west, e.north, e.east, e.north, e.east, e.south, e.west,
                                                     e.south, e.west, e.north});
        } else {
            EXPECT_TRUE(features[i].geometry.isEmpty()) << features[i].geometry.toStdString();
        }
    }
    // One cell against fixed numbers, independent of MeshCodeToExtent.
    ExpectSameNumbers(features[3].geometry, {139, 36, 140, 36, 140, 35, 139, 35, 139, 36});
    EXPECT_TRUE(QFile::exists(dir.filePath("codes.qix")));
}

// With nothing but an output path set, the request covers the globe in 5-degree cells: 360/5 = 72
// columns by 180/5 = 36 rows, or 2592 records.
TEST(BuildDegreeMeshShape, DefaultsNameTheWholeGlobe)
{
    QTemporaryDir dir;
    pointforge::DegreeMeshRequest request;
    request.outputPath = dir.filePath("globe.shp").toStdString();
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::BuildDegreeMeshShape(request, reporter));
    EXPECT_EQ(reporter.messages, QStringList{"Shapeファイルが作成しました。"});
    EXPECT_EQ(reporter.positions[pointforge::IDC_PROGRESS].back(), 100);
    QString error;
    const QString summary = RunTool("ogrinfo", {"-so", "-al", dir.filePath("globe.shp")}, &error);
    EXPECT_TRUE(summary.contains("Feature Count: 2592")) << summary.toStdString() << error.toStdString();
    // The ALOS columns appear with the 1-degree grid in the next test, and must be missing here.
    EXPECT_FALSE(summary.contains("ALOSPath"));
    // Fetched by record number, counted from 0, so that the whole globe need not be read through
    // ReadFeatures.
    const auto first = ReadFeatures(dir.filePath("globe.shp"), {"-fid", "0"});
    const auto last = ReadFeatures(dir.filePath("globe.shp"), {"-fid", "2591"});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // Grid rows count down from 90 north, so 01_36 is the south-west corner and 72_01 the
    // north-east one. This differs from MeshCodeToExtent, which counts the rows of such codes from
    // 60 north.
    EXPECT_EQ(first[0].fields.at("MeshCode"), "01_36");
    // The cell's south-west corner in steps of 5 degrees: -180/5 is -36 and -90/5 is -18, with m
    // for negative and p for positive.
    EXPECT_EQ(first[0].fields.at("DMeshCode"), "d05m36m18");
    EXPECT_EQ(last[0].fields.at("MeshCode"), "72_01");
    ExpectSameNumbers(last[0].geometry, {175, 90, 180, 90, 180, 85, 175, 85, 175, 90});
}

// Covers the cell names, the 85-degree limit for Mercator, line output, fractional steps and grids
// that come out empty.
TEST(BuildDegreeMeshShape, CellCodesAndOptions)
{
    QTemporaryDir dir;
    // The request lists west, east, north, south, then the two steps and the Mercator flag; this
    // is not the order of MeshExtent. In the first case 320_055 means west 319 - 180 = 139 and
    // south 90 - 55 = 35. With half-degree steps 130.5/0.5 gives the 261 in d00p261p000, while the
    // step itself appears as 00. For Mercator, 90 and -90 become 85 and -85, so the outer rows are
    // 5 degrees high instead of 10, still 18 in number.
    static const struct {
        const char* name;
        pointforge::DegreeMeshRequest request;
        std::size_t cells;
        // The record to look at, or -1 when the grid has no cells. A null geometry means that the
        // shape is not compared.
        int fid;
        std::map<QString, QString> fields;
        const char* geometry;
    } cases[] = {
        {"1 degree with ALOS names", {"", pointforge::ShapeKind::Polygon, 139, 141, 36, 35, 1, 1, false}, 2, 0,
         {{"MeshCode", "320_055"}, {"DMeshCode", "d01p139p035"}, {"ALOSPath", "N035E135_N040E140"},
          {"ALOSFile", "N035E139"}},
         nullptr},
        {"5 degree cell", {"", pointforge::ShapeKind::Polygon, 135, 140, 35, 30, 5, 5, false}, 1, 0,
         {{"MeshCode", "64_12"}, {"DMeshCode", "d05p27p06"}}, nullptr},
        {"Mercator north row", {"", pointforge::ShapeKind::Polygon, 0, 10, 90, -90, 10, 10, true}, 18, 17,
         {{"TopPos", "85.00000000000"}}, "POLYGON ((0 85,10 85,10 80,0 80,0 85))"},
        {"Mercator south row", {"", pointforge::ShapeKind::Polygon, 0, 10, 90, -90, 10, 10, true}, 18, 0, {},
         "POLYGON ((0 -80,10 -80,10 -85,0 -85,0 -80))"},
        {"half-degree column", {"", pointforge::ShapeKind::Polyline, 130.5, 131, 1, 0, 0.5, 1, false}, 1, 0,
         {{"DMeshCode", "d00p261p000"}}, "LINESTRING (130.5 1,131 1,131 0,130.5 0,130.5 1)"},
        {"zero interval", {"", pointforge::ShapeKind::Polygon, 0, 10, 10, 0, 0, 5, false}, 0, -1, {}, nullptr},
        {"east not east of west", {"", pointforge::ShapeKind::Polygon, 10, 0, 10, 0, 5, 5, false}, 0, -1, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the table is const and its requests have no output path yet.
        pointforge::DegreeMeshRequest request = c.request;
        const QString shp = dir.filePath(QString(c.name).replace(' ', '_') + ".shp");
        request.outputPath = shp.toStdString();
        RecordingReporter reporter;
        // An impossible grid, with a zero step or east not beyond west, is no failure: it gives a
        // Shape file without records and the usual message.
        ASSERT_TRUE(pointforge::BuildDegreeMeshShape(request, reporter));
        EXPECT_EQ(reporter.messages, QStringList{"Shapeファイルが作成しました。"});
        const auto features = ReadFeatures(shp);
        ASSERT_EQ(features.size(), c.cells);
        if (c.fid < 0)
            continue;
        const OgrFeature& cell = features[c.fid];
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(cell.fields.at(name), value) << name.toStdString();
        if (c.geometry) {
            // The shape's type is compared apart from its coordinates, which go through
            // ExpectSameNumbers as numbers, so that a different way of writing them does not
            // matter.
            EXPECT_EQ(cell.geometry.section(' ', 0, 0), QString(c.geometry).section(' ', 0, 0));
            ExpectSameNumbers(cell.geometry, pointforge::testing::WktNumbers(c.geometry));
        }
    }
}

// When the user declines to replace an existing file, both converters have to stop before touching
// it.
TEST(MeshConverters, NoToTheQuestionWritesNothing)
{
    QTemporaryDir dir;
    const QString shp = dir.filePath("old.shp");
    std::ofstream(shp.toStdString()) << "old";
    std::ofstream(dir.filePath("codes.txt").toStdString()) << "5339\n";
    // The reporter is given the answer to return. Each converter gets its own, so its question can
    // be checked separately.
    RecordingReporter grid({IDNO});
    pointforge::DegreeMeshRequest request;
    request.outputPath = shp.toStdString();
    EXPECT_FALSE(pointforge::BuildDegreeMeshShape(request, grid));
    RecordingReporter list({IDNO});
    EXPECT_FALSE(pointforge::ConvertMeshListToShape({dir.filePath("codes.txt").toStdString(), shp.toStdString()}, list));
    EXPECT_EQ(grid.messages, QStringList{"Shapeファイルがあります、削除しますか"});
    EXPECT_EQ(list.messages, QStringList{"Shapeファイルがあります、削除しますか"});
    // The three bytes of "old" are still there, and no table has been put beside them.
    EXPECT_EQ(QFileInfo(shp).size(), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath("old.dbf")));
}
