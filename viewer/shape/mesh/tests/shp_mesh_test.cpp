/*
 * Checks how a position becomes a mesh key, how a key becomes a cell rectangle and how both lead
 * to a file path. The cells nest: a first-level cell spans 1 degree by 2/3 degree, the second
 * level splits it 8 by 8, the third splits that 10 by 10, and level 25 halves a second-level cell
 * each way. Tables of worked cases cover edges, refused input and paths, then the last test
 * compares three levels with the output of a Node.js script. GetMeshKey takes longitude first,
 * while GetMesh1Code, its siblings and ShpMeshCellPath take latitude first.
 */
#include "viewer/shape/mesh/shp_mesh.h"

#include "geodata/tests/npm_checker.h"
#include "viewer/shape/mesh/shp_polygon_m2.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The expected edges follow the member order of MeshBounds: west, north, east, south. A tolerance
// of 0.0 demands equal values, and a NaN fails at every tolerance.
void ExpectBounds(const MeshBounds& got, double west, double north, double east, double south, double tolerance)
{
    EXPECT_NEAR(got.west, west, tolerance);
    EXPECT_NEAR(got.north, north, tolerance);
    EXPECT_NEAR(got.east, east, tolerance);
    EXPECT_NEAR(got.south, south, tolerance);
}

TEST(ShpMesh, KeysAndCellsAtEveryLevel)
{
    // A cell owns its west and south edges. Latitude 36.0 times 1.5 is exactly 54, so the point
    // gets 5439 and not 5339, the cell below. At the second level, 139.8 and 35.7 lie 0.8 and
    // 0.3667 degrees into cell 5339; 0.8 * 8 = 6.4 and 0.3667 * 12 = 4.4 give the digits 46,
    // latitude first.
    static const struct {
        const char* name;
        int level;
        double lon;
        double lat;
        const char* key;
        MeshBounds cell; // west, north, east, south
    } cases[] = {
        {"first_level_view_corner", 1, 139.5, 35.9, "5339", {139.0, 36.0, 140.0, 35.0 + 1.0 / 3.0}},
        {"first_level_south_edge_belongs_north", 1, 139.5, 36.0, "5439", {139.0, 36.0 + 2.0 / 3.0, 140.0, 36.0}},
        {"second_level", 2, 139.8, 35.7, "533946", {139.75, 35.75, 139.875, 35.0 + 2.0 / 3.0}},
        {"second_level_west_edge", 2, 139.75, 35.7, "533946", {139.75, 35.75, 139.875, 35.0 + 2.0 / 3.0}},
        {"five_times_south_west", 25, 139.76, 35.67, "53394600",
         {139.75, 35.0 + 2.0 / 3.0 + 1.0 / 24.0, 139.8125, 35.0 + 2.0 / 3.0}},
        {"five_times_north_east", 25, 139.85, 35.73, "53394655",
         {139.8125, 35.75, 139.875, 35.0 + 2.0 / 3.0 + 1.0 / 24.0}},
        {"five_times_on_inner_edges", 25, 139.8125, 35.0 + 2.0 / 3.0 + 1.0 / 24.0, "53394655",
         {139.8125, 35.75, 139.875, 35.0 + 2.0 / 3.0 + 1.0 / 24.0}},
        {"third_level_first_cell", 3, 139.005, 35.3375, "53390000",
         {139.0, 35.0 + 1.0 / 3.0 + 1.0 / 120.0, 139.0125, 35.0 + 1.0 / 3.0}},
        {"third_level_south_west_corner", 3, 139.0, 35.0 + 1.0 / 3.0, "53390000",
         {139.0, 35.0 + 1.0 / 3.0 + 1.0 / 120.0, 139.0125, 35.0 + 1.0 / 3.0}},
        {"third_level_last_digits", 3, 139.7413544, 35.658099, "53393589", {139.7375, 35.658333333333, 139.75, 35.65}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CShpPolygonM2 layer(row.level);
        EXPECT_EQ(layer.GetMeshKey(row.lon, row.lat), row.key);
        double west = 0, north = 0, east = 0, south = 0;
        EXPECT_EQ(layer.GetMeshBounds(row.key, &west, &north, &east, &south), TRUE);
        // The slack of 1e-9 degrees absorbs the rounding of thirds and of the expected values
        // written as decimals, such as 35.658333333333.
        ExpectBounds({west, north, east, south}, row.cell.west, row.cell.north, row.cell.east, row.cell.south, 1e-9);
        // No slack here: the layer must hold in MeshRect the same numbers it handed out through
        // the pointers.
        ExpectBounds(layer.MeshRect, west, north, east, south, 0.0);
        // Every point inside the cell gives its key back.
        for (const double f : {0.01, 0.5, 0.99}) {
            // The three points run along the diagonal from near the north-west corner to near the
            // south-east one. They stay off the edges, where rounding could tip a point into the
            // neighbouring cell.
            const double lon = west + f * (east - west);
            const double lat = south + (1 - f) * (north - south);
            EXPECT_EQ(layer.GetMeshKey(lon, lat), row.key) << "at " << f;
        }
    }
}

TEST(ShpMesh, CodesOfEachLevelLatitudeFirst)
{
    CShpPolygonM2 layer(3);
    EXPECT_EQ(layer.GetMesh1Code(35.658099, 139.7413544), "5339");
    EXPECT_EQ(layer.GetMesh2Code(35.658099, 139.7413544), "533935");
    // The third-level digits of this point are 8 and 9. Both lie in the upper half of 0 to 9, so
    // the level 25 code ends in 55.
    EXPECT_EQ(layer.GetMesh5xCode(35.658099, 139.7413544), "53393555");
    EXPECT_EQ(layer.GetMesh3Code(35.658099, 139.7413544), "53393589");
}

TEST(ShpMesh, NoKeyOrCellWhereTheCodesHaveNone)
{
    static const struct {
        const char* name;
        int level;
        double lon;
        double lat;
    } points[] = {
        {"unknown_level", 4, 139.5, 35.9},
        {"west_of_100_degrees", 1, 99.5, 35.9},
        {"east_of_200_degrees", 2, 200.0, 35.9},
        {"south_of_the_two_digit_rows", 1, 139.5, 6.0},
        {"north_of_the_two_digit_rows", 3, 139.5, 66.7},
        {"not_a_number", 2, std::nan(""), 35.9},
    };
    // The first four digits are latitude times 1.5 and longitude minus 100, two digits each.
    // Longitude 200 would need 100, latitude 6.0 gives 9 and latitude 66.7 gives 100.05, so none
    // of them fits and the key is empty.
    for (const auto& row : points) {
        SCOPED_TRACE(row.name);
        CShpPolygonM2 layer(row.level);
        EXPECT_EQ(layer.GetMeshKey(row.lon, row.lat), "");
    }

    static const struct {
        const char* name;
        int level;
        const char* code;
    } codes[] = {
        {"short_for_level_2", 2, "5339"},
        {"long_for_level_1", 1, "533946"},
        {"not_digits", 3, "5339x600"},
        {"empty", 25, ""},
    };
    for (const auto& row : codes) {
        SCOPED_TRACE(row.name);
        CShpPolygonM2 layer(row.level);
        // Recognisable values, so that a refused code which still touched the rectangle would show
        // up.
        layer.MeshRect = {1, 2, 3, 4};
        EXPECT_EQ(layer.SelectMesh(row.code), FALSE);
        ExpectBounds(layer.MeshRect, 1, 2, 3, 4, 0.0);
    }

    // Another level reads the eight digits as a third-level cell but fails.
    CShpPolygonM2 other(7);
    // The return value alone tells whether the level was accepted; a filled MeshRect does not.
    EXPECT_EQ(other.SelectMesh("53390000"), FALSE);
    ExpectBounds(other.MeshRect, 139.0, 35.0 + 1.0 / 3.0 + 1.0 / 120.0, 139.0125, 35.0 + 1.0 / 3.0, 1e-12);
}

TEST(ShpMesh, CellPathsFollowTheLevel)
{
    static const struct {
        const char* name;
        int level;
        const char* root;
        const char* path;
    } cases[] = {
        {"first", 1, "root", "root/5339.shp"},
        {"second", 2, "root/", "root/5339/533946.shp"},
        {"five_times", 25, "C:\\data\\root\\", "C:/data/root/5339/533946/53394655.shp"},
        {"third", 3, "/maps/root", "/maps/root/5339/533946/53394699.shp"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each file lies in the folders of its first-level and second-level cells, so levels 3 and
        // 25 share a folder. The result uses forward slashes and does not double one that ends the
        // root.
        EXPECT_EQ(ShpMeshCellPath(row.root, row.level, 35.749, 139.874), row.path);
    }
    EXPECT_EQ(ShpMeshCellPath("root", 2, 35.7, 99.0), "");
}

TEST(ShpMesh, KeysAndCellsAgreeWithTheJapanmeshPackage)
{
    QString error;
    // The ASSERT macros leave the test at once, so the steps below can rely on the package, the
    // process and its output.
    ASSERT_TRUE(npmchecker::Ensure("japanmesh", "1.3.3", &error)) << error.toStdString();

    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Node.js also searches the folders in NODE_PATH, which lets the script load a package
    // installed outside its own folder.
    environment.insert("NODE_PATH", npmchecker::Folder() + "/node_modules");
    node.setProcessEnvironment(environment);
    node.start("node", {QStringLiteral(TEST_DATA_DIR "/mesh_cells_check.js"), "300"});
    ASSERT_TRUE(node.waitForStarted()) << "node (Node.js) is needed for the check against japanmesh";
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the final newline, which would otherwise make
    // 3601 lines of the expected 3600.
    const QStringList lines = QString::fromUtf8(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // 300 cells, three levels, an inner point and three edge points each.
    ASSERT_EQ(lines.size(), 300 * 3 * 4);

    CShpPolygonM2 layers[] = {CShpPolygonM2(1), CShpPolygonM2(2), CShpPolygonM2(3)};
    int failures = 0;
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        ASSERT_EQ(f.size(), 8) << line.toStdString();
        // Fields are level, latitude, longitude, key, west, north, east and south. Levels 1 to 3
        // pick the layers 0 to 2, so the first field must be one of these.
        CShpPolygonM2& layer = layers[f[0].toInt() == 3 ? 2 : f[0].toInt() - 1];
        const std::string key = layer.GetMeshKey(f[2].toDouble(), f[1].toDouble());
        double west = 0, north = 0, east = 0, south = 0;
        const BOOL selected = layer.GetMeshBounds(f[3].toStdString(), &west, &north, &east, &south);
        const bool agrees = key == f[3].toStdString() && selected == TRUE && std::fabs(west - f[4].toDouble()) < 1e-9
            && std::fabs(north - f[5].toDouble()) < 1e-9 && std::fabs(east - f[6].toDouble()) < 1e-9
            && std::fabs(south - f[7].toDouble()) < 1e-9;
        // The counter grows for every line that disagrees, but only the first ten are printed; the
        // final check still sees the full number.
        if (!agrees && ++failures <= 10)
            ADD_FAILURE() << "japanmesh: " << line.toStdString() << "; ours: " << key << " " << west << " " << north
                          << " " << east << " " << south;
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
