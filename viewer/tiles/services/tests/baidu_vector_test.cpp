/*
 * Checks the Baidu layer's resolutions, tile keys, file lists, scales and tile bounds. The first
 * tests use fixed numbers; the BaiduAgainstGcoord tests take their expected values from the gcoord
 * package, run under Node.js. There, points go through Transform to the service's plane, and
 * dividing by the tile side and rounding down gives the expected column and row. PlaneToWorld
 * leads back from the plane to the view's coordinates, in which the layer takes positions and
 * reports tile bounds.
 */
#include "viewer/tiles/services/baidu_vector.h"

#include "geodata/tests/npm_checker.h"
#include "viewer/tiles/china_offsets.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <random>

namespace {

using tiletest::TileTest;

// The resolution halves with each level, as 2^(14 - level): level 1 gives 2^13 = 8192, level 8
// gives 2^6 = 64 and level 15 gives 2^-1 = 0.5.
TEST_F(TileTest, BaiduLevelsSetTheResolution)
{
    static const struct {
        int level;
        double resolution;
    } cases[] = {{1, 8192.0}, {8, 64.0}, {15, 0.5}};
    for (const auto& c : cases) {
        CBaiduVector baidu(c.level);
        EXPECT_EQ(baidu.ZoomLevel, c.level + 3);
        // Powers of two and their reciprocals are exact in a double, so these can be compared
        // without a tolerance.
        EXPECT_EQ(baidu.GroundResolution, c.resolution) << "level " << c.level;
        EXPECT_EQ(baidu.PixelsPerUnitX, 1.0 / c.resolution) << "level " << c.level;
    }
    CBaiduVector baidu(1);
    EXPECT_EQ(baidu.Name, "Baidu Map Vector");
    EXPECT_EQ(baidu.SavePath, MapData() + "BaiduV");
    EXPECT_EQ(baidu.Attribution, "(C)BaiduMap");
    EXPECT_EQ(baidu.GCJ, 1);
    EXPECT_EQ(baidu.WrapAround, 0);
}

TEST_F(TileTest, BaiduKeysStayInTheRanges)
{
    CBaiduVector baidu(1);
    const double tile = 256 * baidu.GroundResolution; // 2^21 m
    // No wrap: beyond the ranges the nearest tile of the range.
    EXPECT_EQ(baidu.GetMeshKeyAt(0.5 * tile, 9.5 * tile), "0_5") << "north of 74 degrees";
    // Each axis is limited by itself: column 9 becomes 7, while row 0 is in range and stays.
    EXPECT_EQ(baidu.GetMeshKeyAt(9.5 * tile, 0.5 * tile), "7_0") << "east of 150 degrees";
    // Rounding down gives column -10 and row -10, which are then limited to -8 and -2.
    EXPECT_EQ(baidu.GetMeshKeyAt(-9.4 * tile, -9.5 * tile), "-8_-2") << "south-west of the ranges";
}

TEST_F(TileTest, BaiduListsSouthRowFirstAndCountsColumnsBeyondItsRangeWithoutPaths)
{
    CBaiduVector baidu(1);
    const double tile = 256 * baidu.GroundResolution;
    const std::string v4 = MapData() + "BaiduV/V4/";
    std::vector<std::string> files;
    int columns = 0, rows = 0;
    // The arguments run left, top, right, bottom. Columns floor(-1.6) = -2 to floor(-0.3) = -1 and
    // rows floor(-0.8) = -1 to floor(1.7) = 1 make 2 * 3 = 6 tiles.
    EXPECT_EQ(baidu.ListMeshFiles(-1.6 * tile, 1.7 * tile, -0.3 * tile, -0.8 * tile, files, &columns, &rows), 6);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(files, (std::vector<std::string> {v4 + "0_0/-2_-1.png", v4 + "0_0/-1_-1.png", v4 + "0_0/-2_0.png",
                                                v4 + "0_0/-1_0.png", v4 + "0_0/-2_1.png", v4 + "0_0/-1_1.png"}));

    // Columns -10 and -9 lie west of -150 degrees: counted, no file.
    files.clear();
    // The return value is columns times rows, here 3 * 1, and not the number of paths, so a caller
    // must not use it as the size of the list.
    EXPECT_EQ(baidu.ListMeshFiles(-9.5 * tile, 0.8 * tile, -7.5 * tile, 0.2 * tile, files, &columns, &rows), 3);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(files, std::vector<std::string> {v4 + "0_0/-8_0.png"});
}

TEST_F(TileTest, BaiduLevelScalesHoldNearTheEquatorAndEdgesCloseAbove)
{
    CBaiduVector baidu(3);
    // The expected scales use the window's DPI, so its device becomes the output before the layer
    // is attached and the scales are built.
    canvas_.SetOutputDC(canvas_.GetWindowDC());
    baidu.AttachView(&canvas_);
    baidu.BuildLevelScales(&canvas_);
    ASSERT_EQ(baidu.LevelScales.size(), 15u);
    // Scales are in metres per centimetre of screen: metres per pixel times the pixels in a
    // centimetre, with 2.54 cm to the inch. At the first entry 256 * 2^4 = 4096 pixels span the
    // equator.
    const double pixelsPerCm = canvas_.GetWindowDC()->LogicalDpiX() / 2.54;
    for (std::size_t i = 0; i < baidu.LevelScales.size(); ++i) {
        // The pyramid's metres per pixel at zoom i + 4, on the equator.
        const double expected = tiles::kEquatorLength / std::ldexp(256.0, static_cast<int>(i) + 4) * pixelsPerCm;
        EXPECT_NEAR(baidu.LevelScales[i], expected, expected * 0.005) << "level " << i + 1;
    }
    // The level wanted is the finest one whose scale is not below the given scale. A scale equal
    // to entry 3 gives level 3; one percent more exceeds it and falls back to level 2, whose scale
    // is about twice as large.
    static const struct {
        const char* name;
        double scale;
        int level;
    } cases[] = {
        {"on the third entry", baidu.LevelScales[2], 3},
        {"just above it", baidu.LevelScales[2] * 1.01, 2},
        {"on the first entry", baidu.LevelScales.front(), 1},
        {"on the last entry", baidu.LevelScales.back(), 15},
    };
    for (const auto& c : cases) {
        // Starts from a level other than the expected one, so that returning the current level
        // unchanged cannot pass.
        baidu.SetLevel(c.level == 1 ? 2 : 1);
        EXPECT_EQ(baidu.FitLevelToScale(c.scale), c.level) << c.name;
    }
}

// gcoord's conversions as the judge: the service's plane of WGS 84 points
// (through GCJ-02 and BD-09) and the way back from the plane to the view's
// GCJ-02 Web Mercator.
class BaiduAgainstGcoord : public TileTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without Node.js
        // reports a failure here and not a skipped test.
        TileTest::SetUp();
        if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
            GTEST_FAIL() << "Node.js with npm is needed for the check against gcoord";
        QString error;
        ASSERT_TRUE(npmchecker::Ensure("gcoord", "1.0.8", &error)) << error.toStdString();
    }

    // [x, y] of each [x, y] from one system to another.
    static QJsonArray Transform(const char* from, const char* to, const QJsonArray& points)
    {
        // Converts the whole batch in one process, reading the points from standard input. With -e
        // there is no script path in the arguments, so argv[1] is the package folder. The
        // placeholders become names of gcoord's systems, such as g.WGS84.
        const QString script = QStringLiteral("const g = require(process.argv[1]);"
                                              "const p = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                                              "console.log(JSON.stringify(p.map(q => g.transform(q, g.%1, g.%2))));")
                                   .arg(from, to);
        QProcess node;
        node.start("node", {"-e", script, npmchecker::PackageFolder("gcoord")});
        node.write(QJsonDocument(points).toJson());
        // The script reads until the end of its input; without closing the channel it would wait
        // until the time-out below.
        node.closeWriteChannel();
        EXPECT_TRUE(node.waitForFinished(30000));
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        // Output that is not valid JSON yields an empty array, which is why callers compare the
        // size before they index the result.
        return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    }

    // gcoord's Web Mercator is of WGS 84; the view's is of GCJ-02 degrees,
    // projected here by PROJ.
    static QJsonArray PlaneToWorld(const CBaiduVector& baidu, const QJsonArray& plane)
    {
        QJsonArray world;
        for (const QJsonValue& point : Transform("BD09MC", "GCJ02", plane)) {
            double x = point.toArray()[0].toDouble(), y = point.toArray()[1].toDouble();
            // Works in place: x and y go in as degrees and come out as world coordinates.
            EXPECT_TRUE(CImageObj::LonLatToProj(baidu.Proj4.c_str(), &x, &y));
            world.append(QJsonArray {x, y});
        }
        return world;
    }

    // Axis 0 is x or longitude, axis 1 is y or latitude.
    static double Coordinate(const QJsonArray& points, qsizetype i, int axis)
    {
        return points[i].toArray()[axis].toDouble();
    }

    // The view's world position of a WGS 84 point: shifted, then projected.
    static void World(const CBaiduVector& baidu, double lon, double lat, double* x, double* y)
    {
        // Latitude comes first here, in the inputs and the outputs alike, so y receives the
        // shifted latitude and x the longitude.
        Wgs84ToGcj02(lat, lon, y, x);
        // A failed ASSERT_TRUE returns from this function only; the calling test runs on.
        ASSERT_TRUE(CImageObj::LonLatToProj(baidu.Proj4.c_str(), x, y));
    }
};

TEST_F(BaiduAgainstGcoord, RangesAndCentreKeysFollowTheLevel)
{
    // The south-west and north-east corners of the range, then the place whose tile the layer
    // starts with as its MeshCode.
    const QJsonArray places {QJsonArray {-150.0, -35.0}, QJsonArray {150.0, 74.0}, QJsonArray {116.391256, 39.907386}};
    const QJsonArray plane = Transform("WGS84", "BD09MC", places);
    ASSERT_EQ(plane.size(), 3);
    for (int level : {1, 8, 15}) {
        CBaiduVector baidu(level);
        const double side = 256 * baidu.GroundResolution;
        // Rounds down and not towards zero, because coordinates west or south of the origin are
        // negative: -0.3 tiles is in tile -1, not 0.
        const auto index = [&](qsizetype i, int axis) {
            return static_cast<int>(std::floor(Coordinate(plane, i, axis) / side));
        };
        EXPECT_EQ(baidu.MinCol, index(0, 0)) << "level " << level;
        EXPECT_EQ(baidu.MinRow, index(0, 1)) << "level " << level;
        EXPECT_EQ(baidu.MaxCol, index(1, 0)) << "level " << level;
        EXPECT_EQ(baidu.MaxRow, index(1, 1)) << "level " << level;
        EXPECT_EQ(baidu.MeshCode, tiles::TileKey(index(2, 0), index(2, 1))) << "level " << level;
    }
}

TEST_F(BaiduAgainstGcoord, KeysAndTileCornersOfPointsOverChina)
{
    // The fixed seed repeats the same points on each run with one standard library; the
    // distributions may give other values with another.
    std::mt19937 random(75);
    std::uniform_real_distribution<double> lon(74.0, 134.0), lat(18.0, 53.0);
    std::uniform_int_distribution<int> level(1, 15);
    struct Point {
        double lon, lat;
        int level;
    };
    std::vector<Point> points;
    QJsonArray wgs;
    for (int i = 0; i < 120; ++i) {
        // A braced list is evaluated from left to right, so longitude, latitude and level take
        // their random numbers in a fixed order.
        points.push_back({lon(random), lat(random), level(random)});
        wgs.append(QJsonArray {points.back().lon, points.back().lat});
    }
    // One call for all the points, since each Transform starts a Node.js process.
    const QJsonArray plane = Transform("WGS84", "BD09MC", wgs);
    ASSERT_EQ(plane.size(), wgs.size());

    // The key of each point, and the corners of its tile in the plane.
    std::vector<std::pair<int, int>> keys;
    QJsonArray corners;
    for (qsizetype i = 0; i < plane.size(); ++i) {
        const double side = 256 * CBaiduVector(points[i].level).GroundResolution;
        const int column = static_cast<int>(std::floor(Coordinate(plane, i, 0) / side));
        const int row = static_cast<int>(std::floor(Coordinate(plane, i, 1) / side));
        keys.emplace_back(column, row);
        // The middles of the west, east, south and north edges.
        corners.append(QJsonArray {column * side, (row + 0.5) * side});
        // Each point adds four entries in the order west, east, south, north, and the checks below
        // rely on it. Rows grow northwards, so row * side is the south edge.
        corners.append(QJsonArray {(column + 1) * side, (row + 0.5) * side});
        corners.append(QJsonArray {(column + 0.5) * side, row * side});
        corners.append(QJsonArray {(column + 0.5) * side, (row + 1) * side});
    }
    // Only Proj4 is read from this layer, so one object serves points of every level.
    const QJsonArray edges = PlaneToWorld(CBaiduVector(1), corners);
    ASSERT_EQ(edges.size(), corners.size());

    int checked = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        CBaiduVector baidu(p.level);
        const std::string where = std::to_string(p.lon) + ", " + std::to_string(p.lat) + " at level "
            + std::to_string(p.level);
        int column = 0, row = 0;
        // TileIndex takes WGS 84 degrees and the server's zoom, which is one above ZoomLevel:
        // level 1 has ZoomLevel 4 and asks for zoom 5.
        ASSERT_TRUE(baidu.TileIndex(p.lon, p.lat, baidu.ZoomLevel + 1, &column, &row));
        EXPECT_EQ(column, keys[i].first) << where;
        EXPECT_EQ(row, keys[i].second) << where;

        double x = 0, y = 0;
        World(baidu, p.lon, p.lat, &x, &y);
        // Away from the thousandth of a tile before each border that counts
        // as the next tile, the point's own tile.
        const double side = 256 * baidu.GroundResolution;
        // The position within the tile, from 0 at the west or south edge to 1 at the opposite one.
        const double fx = Coordinate(plane, static_cast<qsizetype>(i), 0) / side - column;
        const double fy = Coordinate(plane, static_cast<qsizetype>(i), 1) / side - row;
        if (fx < 0.998 && fy < 0.998 && fx > 0.002 && fy > 0.002) {
            EXPECT_EQ(baidu.GetMeshKey(x, y), tiles::TileKey(column, row)) << where;
            ++checked;
        }

        double left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(baidu.GetMeshBounds(tiles::TileKey(column, row), &left, &top, &right, &bottom));
        // Point i owns entries 4 * i to 4 * i + 3 of the edges, so point 5 reads 20 to 23.
        const qsizetype e = static_cast<qsizetype>(4 * i);
        // One pixel of the level is the tolerance: 8192 at level 1 but 0.5 at level 15.
        const double pixel = baidu.GroundResolution;
        EXPECT_NEAR(left, Coordinate(edges, e, 0), pixel) << where;
        EXPECT_NEAR(right, Coordinate(edges, e + 1, 0), pixel) << where;
        EXPECT_NEAR(bottom, Coordinate(edges, e + 2, 1), pixel) << where;
        EXPECT_NEAR(top, Coordinate(edges, e + 3, 1), pixel) << where;
        // The point lies in the tile drawn for it.
        EXPECT_TRUE(left - pixel <= x && x <= right + pixel && bottom - pixel <= y && y <= top + pixel) << where;
    }
    // Keeps the border margin from emptying the key check unnoticed. About 0.4 percent is left out
    // on each axis, so roughly one point in 120 should be skipped.
    EXPECT_GT(checked, 100);
}

// The nudge must be measured in the plane's tiles. At level 8 a tile is 256 * 64 = 16384 wide, so
// 790.9999 lies about 1.6 units before the border and moves over it, while 790.99 lies about 164
// units before it and stays.
TEST_F(BaiduAgainstGcoord, KeyRoundingHappensInTheServicePlane)
{
    CBaiduVector baidu(8);
    const double side = 256 * baidu.GroundResolution;
    static const struct {
        const char* name;
        double column, row; // in tiles of the plane
        const char* key;
    } cases[] = {
        {"inside a tile", 790.5, 294.5, "790_294"},
        {"a ten-thousandth before a border moves over it", 790.9999, 294.5, "791_294"},
        {"a hundredth before it does not", 790.99, 294.5, "790_294"},
        {"rows likewise", 790.5, 294.9999, "790_295"},
    };
    QJsonArray plane;
    for (const auto& c : cases)
        plane.append(QJsonArray {c.column * side, c.row * side});
    // The cases are set in the plane but GetMeshKey takes world positions, so they are carried
    // over first.
    const QJsonArray world = PlaneToWorld(baidu, plane);
    ASSERT_EQ(world.size(), plane.size());
    for (qsizetype i = 0; i < world.size(); ++i)
        EXPECT_EQ(baidu.GetMeshKey(Coordinate(world, i, 0), Coordinate(world, i, 1)), cases[i].key) << cases[i].name;
}

} // namespace
