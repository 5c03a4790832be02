/*
 * Checks the Baidu layer's tile arithmetic: ranges, keys, bounds, file lists, level scales and
 * projection. Most tests compare with fixed numbers worked out in units of one tile at level 1,
 * where a tile is 2^21 m wide. The last one sends random points through cs2cs and a short Python
 * script and compares the results with the layer's own tile numbers. Columns count east and rows
 * north from an origin at the meridian and the equator, so both can be negative.
 */
#include "viewer/tiles/baidu_vector.h"

#include "viewer/tiles/tests/tile_fixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <random>

namespace {

using tiletest::TileTest;

TEST_F(TileTest, BaiduRangesAndCentreKeysFollowTheLevel)
{
    // The resolution is 2^(18 - server zoom) metres per pixel, with server zoom = level + 4: level
    // 1 gives 2^13 = 8192 and level 15 gives 2^-1 = 0.5. For the columns, 150 degrees is about
    // 16.70 million m; divided by the 2097152 m of a level 1 tile that is 7.96, so the last column
    // is 7, and -7.96 rounds down to -8.
    static const struct {
        int level;
        double resolution;
        int firstColumn, lastColumn, firstRow, lastRow;
        const char* centre;
    } cases[] = {
        {1, 8192.0, -8, 7, -2, 5, "6_2"},
        {8, 64.0, -1020, 1019, -255, 763, "790_296"},
        {15, 0.5, -130453, 130452, -32531, 97777, "101223_37910"},
    };
    for (const auto& c : cases) {
        CBaiduVector baidu(c.level);
        EXPECT_EQ(baidu.ZoomLevel, c.level + 3);
        // Powers of two are exact in a double, so plain equality is sound here.
        EXPECT_EQ(baidu.GroundResolution, c.resolution) << "level " << c.level;
        EXPECT_EQ(baidu.PixesPerUnitX, 1.0 / c.resolution) << "level " << c.level;
        EXPECT_EQ(baidu.MinCol, c.firstColumn) << "level " << c.level;
        EXPECT_EQ(baidu.MaxCol, c.lastColumn) << "level " << c.level;
        EXPECT_EQ(baidu.MinRow, c.firstRow) << "level " << c.level;
        EXPECT_EQ(baidu.MaxRow, c.lastRow) << "level " << c.level;
        EXPECT_EQ(baidu.MeshuCode, c.centre) << "level " << c.level;
    }
    CBaiduVector baidu(1);
    EXPECT_EQ(baidu.Name, "Baidu Map Vector");
    EXPECT_EQ(baidu.SavePath, MapData() + "BaiduV");
    EXPECT_EQ(baidu.Attribution, "(C)BaiduMap");
    EXPECT_EQ(baidu.GCJ, 1);
    EXPECT_EQ(baidu.WrapAround, 0);
}

TEST_F(TileTest, BaiduKeysCountFromTheOriginAndStayInTheRanges)
{
    CBaiduVector baidu(1);
    const double tile = 256 * baidu.GroundResolution; // 2^21 m
    static const struct {
        const char* name;
        double x, y; // in tiles
        const char* key;
        const char* folder;
    } cases[] = {
        {"just east of the meridian, north of the equator", 0.01, 0.5, "0_0", "0_0"},
        {"just west of the meridian", -0.01, 0.5, "-1_0", "0_0"},
        {"just south of the equator", 0.5, -0.01, "0_-1", "0_0"},
        {"a ten-thousandth before a border moves over it", 2.9999, 1.5, "3_1", "0_0"},
        {"far west and south", -12.5, -3.5, "-13_-4", "-1_0"},
    };
    for (const auto& c : cases) {
        // GetMeshKey does not clamp: column -13 comes back although the range starts at -8. Folder
        // numbers are cut towards zero, so column -1 falls in folder 0 and column -13 in folder
        // -1.
        EXPECT_EQ(baidu.GetMeshKey(c.x * tile, c.y * tile), c.key) << c.name;
        EXPECT_EQ(baidu.GetMeshGroupKey(c.x * tile, c.y * tile), c.folder) << c.name;
    }
    // No wrap: beyond the ranges the nearest tile of the range.
    EXPECT_EQ(baidu.GetMeshKeyAt(0.5 * tile, 9.5 * tile), "0_5") << "north of 74 degrees";
    // Column 9 is brought back to 7, the last one at level 1; in the next check column -21 becomes
    // -8 and row -10 becomes -2.
    EXPECT_EQ(baidu.GetMeshKeyAt(9.5 * tile, 0.5 * tile), "7_0") << "east of 150 degrees";
    EXPECT_EQ(baidu.GetMeshKeyAt(-20.5 * tile, -9.5 * tile), "-8_-2");

    double left = 0, top = 0, right = 0, bottom = 0;
    // Row -1 is the first south of the equator, so its top edge lies at 0 and its bottom one tile
    // below.
    ASSERT_TRUE(baidu.GetMeshBounds("-3_-1", &left, &top, &right, &bottom));
    EXPECT_EQ(left, -3 * tile);
    EXPECT_EQ(right, -2 * tile);
    EXPECT_EQ(bottom, -tile);
    EXPECT_EQ(top, 0.0);
}

TEST_F(TileTest, BaiduListsSouthRowFirstAndCountsColumnsBeyondItsRangeWithoutPaths)
{
    CBaiduVector baidu(1);
    const double tile = 256 * baidu.GroundResolution;
    const std::string v4 = MapData() + "BaiduV/V4/";
    std::vector<std::string> files;
    int columns = 0, rows = 0;
    // The arguments are left, top, right, bottom. Columns run from floor(-1.6) = -2 to floor(-0.3)
    // = -1 and rows from floor(-0.8) = -1 to floor(1.7) = 1, which makes 2 x 3 = 6 tiles.
    EXPECT_EQ(baidu.ListMeshFiles(-1.6 * tile, 1.7 * tile, -0.3 * tile, -0.8 * tile, files, &columns, &rows), 6);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(files, (std::vector<std::string> {v4 + "0_0/-2_-1.png", v4 + "0_0/-1_-1.png", v4 + "0_0/-2_0.png",
                                                v4 + "0_0/-1_0.png", v4 + "0_0/-2_1.png", v4 + "0_0/-1_1.png"}));

    // Columns -10 and -9 lie west of -150 degrees: counted, no file.
    files.clear();
    // The return value counts the tiles of the whole rectangle, not the paths added: columns -10
    // to -8 make 3, while the list gets one entry.
    EXPECT_EQ(baidu.ListMeshFiles(-9.5 * tile, 0.8 * tile, -7.5 * tile, 0.2 * tile, files, &columns, &rows), 3);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(files, std::vector<std::string> {v4 + "0_0/-8_0.png"});
}

TEST_F(TileTest, BaiduLevelScalesHoldNearTheEquatorAndEdgesCloseAbove)
{
    CBaiduVector baidu(3);
    canvas_.SetOutputDC(canvas_.GetWindowDC());
    baidu.AttachView(&canvas_);
    baidu.BuildLevelScales(&canvas_);
    ASSERT_EQ(baidu.LevelScales.size(), 15u);
    // Multiplying metres per pixel by pixels per centimetre turns the expected scales into ground
    // metres per centimetre of screen. The first entry is about 9784 m per pixel, from the
    // pyramid, and not the layer's own 8192.
    const double pixelsPerCm = canvas_.GetWindowDC()->LogicalDpiX() / 2.54;
    for (std::size_t i = 0; i < baidu.LevelScales.size(); ++i) {
        // The pyramid's metres per pixel at zoom i + 4, on the equator.
        const double expected = tiles::kEquatorLength / std::ldexp(256.0, static_cast<int>(i) + 4) * pixelsPerCm;
        EXPECT_NEAR(baidu.LevelScales[i], expected, expected * 0.005) << "level " << i + 1;
    }
    // Scales shrink as levels rise. Level 3 still holds its own entry, while one per cent above it
    // already belongs to level 2.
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
        // Starts from a level other than the expected one, so that the fit has to move to pass.
        baidu.SetLevel(c.level == 1 ? 2 : 1);
        EXPECT_EQ(baidu.FitLevelToScale(c.scale), c.level) << c.name;
    }
}

// Tiles of points over the ranges against cs2cs into the layer's projection
// and the service's numbering worked out by python3.
TEST_F(TileTest, BaiduTilesOfPointsMatchCs2csAndPython)
{
    // Without the two tools the test fails instead of being skipped.
    if (QStandardPaths::findExecutable("cs2cs").isEmpty() || QStandardPaths::findExecutable("python3").isEmpty())
        FAIL() << "cs2cs (proj-bin) and python3 are needed";
    CBaiduVector baidu(1);
    // The fixed seed repeats the same points on each run with the same standard library. Server
    // zooms 5 to 19 are the layer's levels 1 to 15.
    std::mt19937 random(33);
    std::uniform_real_distribution<double> lon(-150.0, 150.0), lat(-35.0, 74.0);
    std::uniform_int_distribution<int> zoom(5, 19);
    struct Point {
        double lon, lat;
        int serverZoom;
    };
    std::vector<Point> points;
    QByteArray lonLat;
    for (int i = 0; i < 150; ++i) {
        points.push_back({lon(random), lat(random), zoom(random)});
        lonLat += QByteArray::number(points.back().lon, 'f', 9) + " " + QByteArray::number(points.back().lat, 'f', 9)
            + "\n";
    }
    // The format asks for plain decimals with nine places; the layer's own projection string
    // follows "+to", split into one argument per term.
    QStringList args {"-f", "%.9f", "+proj=longlat", "+datum=WGS84", "+no_defs", "+to"};
    args << QString::fromStdString(baidu.Proj4).split(' ', Qt::SkipEmptyParts);
    QProcess cs2cs;
    cs2cs.start("cs2cs", args);
    cs2cs.write(lonLat);
    // Closing the input tells cs2cs that no more points follow; otherwise it would keep waiting
    // until the time limit.
    cs2cs.closeWriteChannel();
    ASSERT_TRUE(cs2cs.waitForFinished(30000));
    const QList<QByteArray> projected = cs2cs.readAllStandardOutput().trimmed().split('\n');
    // The counts must match because points and output lines are paired by index below.
    ASSERT_EQ(projected.size(), static_cast<qsizetype>(points.size()));

    QByteArray input;
    // simplified() turns the tab in the cs2cs output into a space, and the zoom is added as the
    // fourth field that the script unpacks.
    for (std::size_t i = 0; i < points.size(); ++i)
        input += projected[static_cast<qsizetype>(i)].simplified() + " " + QByteArray::number(points[i].serverZoom)
            + "\n";
    QProcess python;
    // Here s is tiles per metre: server zoom 5 gives 2^-13 / 256 = 2^-21. Python's floor and %
    // suit negative coordinates: -0.3 yields tile -1 and fraction 0.7.
    python.start("python3", {"-c", "import sys, math\n"
                                   "for line in sys.stdin:\n"
                                   "    x, y, _, z = line.split()\n"
                                   "    s = 2 ** (int(z) - 18) / 256\n"
                                   "    print(math.floor(float(x) * s), math.floor(float(y) * s),"
                                   " float(x) * s % 1, float(y) * s % 1)\n"});
    python.write(input);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QList<QByteArray> judged = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(judged.size(), static_cast<qsizetype>(points.size()));

    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const QList<QByteArray> expected = judged[static_cast<qsizetype>(i)].split(' ');
        const std::string where = std::to_string(p.lon) + ", " + std::to_string(p.lat) + " at server zoom "
            + std::to_string(p.serverZoom);
        int column = 0, row = 0;
        // TileIndex gets the zoom as an argument, so it is checked before the layer is set to the
        // matching level.
        ASSERT_TRUE(baidu.TileIndex(p.lon, p.lat, p.serverZoom, &column, &row));
        EXPECT_EQ(column, expected[0].toInt()) << where;
        EXPECT_EQ(row, expected[1].toInt()) << where;

        // The layer's key of the point, away from the thousandth of a tile
        // before each border that counts as the next tile.
        if (expected[2].toDouble() > 0.998 || expected[3].toDouble() > 0.998)
            continue;
        // Server zoom 5 is level 1. The skip above starts at 0.998, slightly before the last
        // thousandth, to leave a margin for rounding.
        baidu.SetLevel(p.serverZoom - 4);
        // LonLatToProj converts in place, so it works on copies and the point stays in degrees.
        double x = p.lon, y = p.lat;
        ASSERT_TRUE(CImageObj::LonLatToProj(baidu.Proj4.c_str(), &x, &y));
        EXPECT_EQ(baidu.GetMeshKey(x, y), tiles::TileKey(column, row)) << where;
    }
}

} // namespace
