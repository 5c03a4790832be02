/*
 * Checks the regional mesh functions from two sides: against codes and bounds written out here,
 * and against the japanmesh package run under Node.js. The fixed cases cover points on or just
 * below cell edges, input that has no code, and the agreement between a code's bounds and the cell
 * size of its level. The package comparison turns each point into a code and that code back into
 * bounds, so both directions are tested on the same data.
 */
#include "geodata/regional_mesh.h"

#include "npm_checker.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RegionalMeshCode, KnownPointsAtEveryLevel)
{
    // The tokyo_tower row by hand: 35.658099 * 1.5 = 53.487 gives row 53, and 139.741 - 100 gives
    // column 39. The remainders in eighths, 3.897 and 5.931, add 35, and what is left of those in
    // tenths, 8.97 and 9.31, adds 89. The five-times code splits the second-level cell in halves
    // written 0 or 5, so 8 and 9 both become 5.
    static const struct {
        const char* name;
        double lat;
        double lon;
        const char* first;
        const char* second;
        const char* fiveTimes;
        const char* third;
    } cases[] = {
        {"whole_degrees", 35.0, 139.0, "5239", "523940", "52394000", "52394000"},
        {"tokyo_tower", 35.658099, 139.7413544, "5339", "533935", "53393555", "53393589"},
        // South and west edges belong to the mesh, north and east to the next.
        {"south_west_corner_of_533946", 35.666666666666664, 139.75, "5339", "533946", "53394600", "53394600"},
        {"north_edge_of_533946", 35.75, 139.8, "5339", "533956", "53395600", "53395604"},
        {"east_edge_of_533946", 35.7, 139.875, "5339", "533947", "53394700", "53394740"},
        // Within the tolerance below a boundary: beyond it where a digit
        // allows, otherwise the mesh that holds the point (no digit 8 or 10).
        {"below_inner_column_edge", 35.7, 139.8749999999995, "5339", "533947", "53394700", "53394740"},
        {"below_whole_degree", 35.1, 138.999999995, "5238", "523857", "52385705", "52385729"},
        {"below_first_level_row", 36.0 - 0.8e-8, 139.3, "5339", "533972", "53397250", "53397294"},
        {"just_below_whole_degree", 35.7, 139.9999999995, "5339", "533947", "53394705", "53394749"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // No tolerance is passed, so the default applies, about 0.67e-8 degrees of latitude at the
        // first level. The point 0.8e-8 below 36 degrees lies outside it and stays in 5339.
        EXPECT_EQ(RegionalMeshCode(kMeshLevelFirst, row.lat, row.lon), row.first);
        EXPECT_EQ(RegionalMeshCode(kMeshLevelSecond, row.lat, row.lon), row.second);
        EXPECT_EQ(RegionalMeshCode(kMeshLevelFiveTimes, row.lat, row.lon), row.fiveTimes);
        EXPECT_EQ(RegionalMeshCode(kMeshLevelThird, row.lat, row.lon), row.third);
    }
}

TEST(RegionalMeshCode, FirstLevelToleranceOfTheCoarseLayers)
{
    // 5e-8 degrees below the row boundary at 36 degrees: inside 1e-7 / 1.5,
    // outside 1e-8 / 1.5.
    const double lat = 36.0 - 5e-8;
    // Measured in rows the distance is 5e-8 * 1.5 = 7.5e-8, between the two tolerances, so one
    // point gets row 54 with the wide one and row 53 with the default.
    EXPECT_EQ(RegionalMeshCode(kMeshLevelFirst, lat, 139.5, kFirstLevelToleranceWide), "5439");
    EXPECT_EQ(RegionalMeshCode(kMeshLevelFirst, lat, 139.5), "5339");
}

TEST(RegionalMeshCode, NoCodeForUnknownLevelsOrNonNumbers)
{
    // 4 is not a mesh level. The code function answers bad input with an empty string, the bounds
    // function with an empty optional.
    EXPECT_EQ(RegionalMeshCode(4, 35.0, 139.0), "");
    EXPECT_EQ(RegionalMeshCode(kMeshLevelSecond, std::nan(""), 139.0), "");
    EXPECT_EQ(RegionalMeshCode(kMeshLevelThird, 35.0, INFINITY), "");
    EXPECT_FALSE(RegionalMeshBounds("5339", 4).has_value());
}

TEST(RegionalMeshBounds, KnownCodes)
{
    // Expected bounds are listed west, north, east, south. For 533946 the south edge is 53 / 1.5 +
    // 4 / 12 = 35.6667 and the west edge 139 + 6 / 8 = 139.75; the cell is 1/12 degree high and
    // 1/8 wide.
    static const struct {
        const char* name;
        const char* code;
        int level;
        MeshBounds expected;
    } cases[] = {
        {"first_level", "5339", kMeshLevelFirst, {139.0, 36.0, 140.0, 35.333333333333336}},
        {"second_level", "533946", kMeshLevelSecond, {139.75, 35.75, 139.875, 35.666666666666664}},
        {"five_times_north_east", "53394505", kMeshLevelFiveTimes,
         {139.6875, 35.708333333333336, 139.75, 35.666666666666664}},
        {"third_level", "53393589", kMeshLevelThird, {139.7375, 35.658333333333333, 139.75, 35.65}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto bounds = RegionalMeshBounds(row.code, row.level);
        // Must stop the test here, because the lines below dereference the optional.
        ASSERT_TRUE(bounds.has_value());
        EXPECT_NEAR(bounds->west, row.expected.west, 1e-12);
        EXPECT_NEAR(bounds->north, row.expected.north, 1e-12);
        EXPECT_NEAR(bounds->east, row.expected.east, 1e-12);
        EXPECT_NEAR(bounds->south, row.expected.south, 1e-12);
        // The layers' walks step by the cell size: it must be the bounds' size.
        MeshCellSize size;
        ASSERT_TRUE(RegionalMeshCellSize(row.level, &size));
        EXPECT_NEAR(size.width, bounds->east - bounds->west, 1e-12);
        EXPECT_NEAR(size.height, bounds->north - bounds->south, 1e-12);
    }
    MeshCellSize size;
    EXPECT_FALSE(RegionalMeshCellSize(4, &size));
}

// The code of five-times mesh PPQQrcRC in the JIS numbering, PPQQrc and a
// quadrant digit 1 to 4 (south-west, south-east, north-west, north-east).
std::string JisFiveTimesCode(const std::string& code)
{
    // Needs an eight-character code: position 6 is the row half and position 7 the column half.
    // For 53394505 that is 1 + 1 + 0 = 2, giving 5339452.
    return code.substr(0, 6) + std::to_string(1 + (code[7] == '5' ? 1 : 0) + (code[6] == '5' ? 2 : 0));
}

TEST(RegionalMeshCode, AgreesWithTheJapanmeshPackage)
{
    QString error;
    ASSERT_TRUE(npmchecker::Ensure("japanmesh", "1.3.3", &error)) << error.toStdString();

    // The judge picks the points too: 400 over the first-level meshes of Japan.
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the script find a package that is not installed beside it. Only the child's copy of the
    // environment changes.
    environment.insert("NODE_PATH", npmchecker::Folder() + "/node_modules");
    node.setProcessEnvironment(environment);
    node.start("node", {QStringLiteral(TEST_DATA_DIR "/japanmesh_check.js"), "400"});
    ASSERT_TRUE(node.waitForStarted()) << "node (Node.js) is needed for the check against japanmesh";
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Skipping empty parts keeps a final newline from counting as one more line.
    const QStringList lines = QString::fromUtf8(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 400);

    // The order must match the order of the groups on each line of the script's output.
    static const int levels[] = {kMeshLevelFirst, kMeshLevelSecond, kMeshLevelFiveTimes, kMeshLevelThird};
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ');
        // Latitude and longitude, then for each of the four levels a code and its west, north,
        // east and south: 2 + 4 * 5 = 22. The third group, k = 2, starts at field 12.
        ASSERT_EQ(fields.size(), 22) << line.toStdString();
        const double lat = fields[0].toDouble();
        const double lon = fields[1].toDouble();
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(QString("lat %1 lon %2 level %3").arg(fields[0], fields[1]).arg(levels[k]).toStdString());
            const QStringList expected = fields.mid(2 + 5 * k, 5);
            const std::string code = RegionalMeshCode(levels[k], lat, lon);
            EXPECT_EQ(levels[k] == kMeshLevelFiveTimes ? JisFiveTimesCode(code) : code, expected[0].toStdString());
            const auto bounds = RegionalMeshBounds(code, levels[k]);
            ASSERT_TRUE(bounds.has_value());
            EXPECT_NEAR(bounds->west, expected[1].toDouble(), 1e-9);
            EXPECT_NEAR(bounds->north, expected[2].toDouble(), 1e-9);
            EXPECT_NEAR(bounds->east, expected[3].toDouble(), 1e-9);
            EXPECT_NEAR(bounds->south, expected[4].toDouble(), 1e-9);
        }
    }
}

} // namespace
