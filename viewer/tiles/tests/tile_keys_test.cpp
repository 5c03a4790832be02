/*
 * Checks the conversions between points, tile keys, quadkeys and host names, first against tables
 * of fixed answers and then against the @mapbox/tilebelt package. For the package, the fixture's
 * Run sends a JSON array of points to a Node.js process and reads back an array of answers. Points
 * and answers are paired by position, so both have to be walked in the order in which the points
 * were appended.
 */
#include "viewer/tiles/tile_keys.h"
#include "platform/testing/missing_checker.h"

#include "geodata/tests/npm_checker.h"
#include "viewer/tiles/services/bing_tile_layer.h"
#include "viewer/tiles/services/gaode_vector.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <random>

namespace {

using tiletest::TileTest;

// Tokyo at zoom 4 has column 14 (1110) and row 6 (0110); column bit plus twice the row bit gives
// 1, 3, 3, 0. A longer key starts with the key of the tile that contains it: 1818 >> 7 is 14 and
// 806 >> 7 is 6, so the zoom 11 key begins with 1330 as well.
TEST(TileKeys, QuadkeysOfTheCorners)
{
    static const struct {
        const char* name;
        int column, row, zoom;
        const char* quadkey;
    } cases[] = {
        {"north-west corner", 0, 0, 4, "0000"},
        {"south-east corner", 15, 15, 4, "3333"},
        {"one column east", 1, 0, 4, "0001"},
        {"one row south", 0, 1, 4, "0002"},
        {"Tokyo at zoom 4", 14, 6, 4, "1330"},
        {"Tokyo at zoom 11", 1818, 806, 11, "13300211230"},
        {"Tokyo at zoom 18", 232828, 103247, 18, "133002112303113322"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiles::Quadkey(c.column, c.row, c.zoom), c.quadkey) << c.name;
}

TEST(TileKeys, FolderKeysTruncateTowardZeroAndKeysParseBack)
{
    EXPECT_EQ(tiles::FolderKey(1818, 806), "181_80");
    // -15 / 10 is -1 in integer division, where rounding down would give -2; 9 / 10 is 0.
    EXPECT_EQ(tiles::FolderKey(-15, 9), "-1_0");
    EXPECT_EQ(tiles::TileKey(-3, 12), "-3_12");
    int column = 0, row = 0;
    EXPECT_TRUE(tiles::ParseTileKey("-3_12", &column, &row));
    EXPECT_EQ(column, -3);
    EXPECT_EQ(row, 12);
    for (const char* bad : {"", "12", "1_", "_2", "1_2x", "a_b"})
        EXPECT_FALSE(tiles::ParseTileKey(bad, &column, &row)) << bad;
    EXPECT_EQ(tiles::WrapColumn(16, 4), 0);
    EXPECT_EQ(tiles::WrapColumn(-1, 4), 15);
    // -33 leaves a remainder of -1 in a world of 16 columns, and one turn added makes 15.
    EXPECT_EQ(tiles::WrapColumn(-33, 4), 15);
}

// The addresses carry a 1 outside the host name too, in path, port, query or user name, so a
// replacement that strays there shows up.
TEST(TileKeys, ServerNumbersGoIntoTheHostOnly)
{
    static const struct {
        const char* name;
        const char* url;
        const char* expected; // "1" replaced by "3"
    } cases[] = {
        {"every one in the host", "http://on1line1.test/v1/x?z=1", "http://on3line3.test/v1/x?z=1"},
        {"port and path kept", "http://s1.test:8101/a1/", "http://s3.test:8101/a1/"},
        {"an IPv4 address stays", "http://127.0.0.1:81/", "http://127.0.0.1:81/"},
        {"user information kept", "https://u1:p1@h1.test/", "https://u1:p1@h3.test/"},
        {"no scheme", "t1.test/1", "t3.test/1"},
        {"query straight after the host", "http://q1.test?t=1", "http://q3.test?t=1"},
        {"an IPv6 address stays", "http://[::1]:8001/", "http://[::1]:8001/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiles::ReplaceInHost(c.url, "1", "3"), c.expected) << c.name;
}

// The default centre's tile at the first, a middle and the last level, in
// the layer's key and in the Bing layers' quadkey.
TEST_F(TileTest, CentreKeysFollowTheLevel)
{
    // Levels 1, 8 and 15 are zooms 4, 11 and 18 for both layers, hence quadkeys of 4, 11 and 18
    // digits.
    static const struct {
        int level;
        const char* key;
        const char* quadkey;
    } cases[] = {
        {1, "14_6", "1330"},
        {8, "1818_806", "13300211230"},
        {15, "232828_103247", "133002112303113322"},
    };
    for (const auto& c : cases) {
        COSMVector osm(c.level);
        EXPECT_EQ(osm.MeshCode, c.key) << "level " << c.level;
        CBingPhoto bing(c.level);
        EXPECT_EQ(bing.MeshCode, c.key) << "level " << c.level;
        int column = 0, row = 0;
        ASSERT_TRUE(tiles::ParseTileKey(bing.MeshCode, &column, &row));
        EXPECT_EQ(tiles::Quadkey(column, row, bing.ZoomLevel), c.quadkey) << "level " << c.level;
    }
}

// Tile keys and quadkeys of points over the world against an independent
// implementation run by Node.js.
class IndependentTileKeys : public TileTest {
protected:
    // The base fixture is set up first. A failed ASSERT in here keeps the test body from running,
    // so Judge and Run can count on the package being installed.
    void SetUp() override
    {
        TileTest::SetUp();
        if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
            CHARTWISE_MISSING_CHECKER("Node.js with npm is not installed; the check against @mapbox/tilebelt needs it");
        QString error;
        ASSERT_TRUE(npmchecker::Ensure("@mapbox/tilebelt", "1.0.1", &error)) << error.toStdString();
    }

    // [column, row, quadkey] of each [lon, lat, zoom].
    QJsonArray Judge(const QJsonArray& points)
    {
        return Run("{ const tile = t.pointToTile(p[0], p[1], p[2]); return [tile[0], tile[1], t.tileToQuadkey(tile)]; }",
                   points);
    }

    // The script's answer for each point p, with the package as t.
    QJsonArray Run(const QString& answer, const QJsonArray& points)
    {
        // The answer is put straight after the arrow, so it may be a bare expression or a block
        // with its own return. With -e there is no script file, so the first further argument, the
        // package folder, is process.argv[1]; descriptor 0 is standard input.
        const QString script = QStringLiteral("const t = require(process.argv[1]);"
                                              "const points = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                                              "console.log(JSON.stringify(points.map(p => %1)));")
                                   .arg(answer);
        QProcess node;
        node.start("node", {"-e", script, npmchecker::PackageFolder("@mapbox/tilebelt")});
        node.write(QJsonDocument(points).toJson());
        // The script reads its input to the end, so with the channel left open it would wait until
        // the time limit.
        node.closeWriteChannel();
        EXPECT_TRUE(node.waitForFinished(30000)) << "node did not finish";
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        // Output that is not JSON gives an empty array, which the callers' size check turns into a
        // stop before an answer is indexed.
        return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    }
};

TEST_F(IndependentTileKeys, PointsOverTheWorldGiveTheSameTilesAndQuadkeys)
{
    static const struct {
        const char* name;
        double lon, lat;
    } places[] = {
        {"Tokyo", 139.741354, 35.658099}, {"Sapporo", 141.3544, 43.0621},   {"Naha", 127.6809, 26.2124},
        {"London", -0.1276, 51.5072},     {"New York", -74.006, 40.7128},   {"Sydney", 151.2093, -33.8688},
        {"Quito", -78.4678, -0.1807},     {"near the date line", 179.95, -16.5},
        {"far north", 12.5, 78.2},        {"far south", -68.3, -54.8},
    };
    const int zooms[] = {4, 9, 13, 18};
    QJsonArray points;
    for (const auto& place : places)
        for (int zoom : zooms)
            points.append(QJsonArray {place.lon, place.lat, zoom});
    const QJsonArray judged = Judge(points);
    ASSERT_EQ(judged.size(), points.size());

    int i = 0;
    for (const auto& place : places) {
        for (int zoom : zooms) {
            const QJsonArray expected = judged[i++].toArray();
            const std::string where = std::string(place.name) + " at zoom " + std::to_string(zoom);
            // The Bing vector layer spans the whole Web Mercator square.
            CBingVector layer(zoom - 3);
            // Levels are clamped, so without this check a zoom outside the layer's range would
            // silently test another one.
            ASSERT_EQ(layer.ZoomLevel, zoom);
            double x = place.lon, y = place.lat;
            ASSERT_TRUE(CImageObj::LonLatToProj(layer.Proj4.c_str(), &x, &y));
            int column = 0, row = 0;
            ASSERT_TRUE(tiles::ParseTileKey(layer.GetMeshKeyAt(x, y), &column, &row)) << where;
            EXPECT_EQ(column, expected[0].toInt()) << where;
            EXPECT_EQ(row, expected[1].toInt()) << where;
            EXPECT_EQ(tiles::Quadkey(column, row, zoom), expected[2].toString().toStdString()) << where;

            // The same tile again from the pixel function alone: London at zoom 4 gives pixel
            // column 2047, and 2047 / 256 is column 7.
            int px = 0, py = 0;
            tiles::LonLatToTilePixel(place.lat, place.lon, zoom, tiles::kMercatorClamp, &px, &py);
            EXPECT_EQ(px / tiles::kTileSize, expected[0].toInt()) << where;
            EXPECT_EQ(py / tiles::kTileSize, expected[1].toInt()) << where;
        }
    }
}

// The Gaode layer keeps the pyramid's numbering.
TEST_F(IndependentTileKeys, GaodeKeysOfRandomPointsMatch)
{
    // With a fixed seed the points repeat from run to run. Latitudes stop at 85 degrees, inside
    // the pyramid's limit of about 85.05.
    std::mt19937 random(32);
    std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-85.0, 85.0);
    std::uniform_int_distribution<int> zoom(4, 18);
    QJsonArray points;
    for (int i = 0; i < 200; ++i)
        points.append(QJsonArray {lon(random), lat(random), zoom(random)});
    const QJsonArray judged = Run("t.pointToTileFraction(p[0], p[1], p[2])", points);
    ASSERT_EQ(judged.size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QJsonArray point = points[i].toArray();
        // Fractions are asked for instead of whole tiles, since the distance to the next border
        // decides whether a point can be compared: 7.9995 would count as 8 in the layer but as 7
        // after floor.
        const double tx = judged[i].toArray()[0].toDouble(), ty = judged[i].toArray()[1].toDouble();
        // A thousandth of a tile before a border counts as the next tile.
        if (tx - std::floor(tx) > 0.998 || ty - std::floor(ty) > 0.998)
            continue;
        CGaodeVector gaode(point[2].toInt() - 3);
        double x = point[0].toDouble(), y = point[1].toDouble();
        ASSERT_TRUE(CImageObj::LonLatToProj(gaode.Proj4.c_str(), &x, &y));
        const std::string expected = tiles::TileKey(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)));
        EXPECT_EQ(gaode.GetMeshKeyAt(x, y), expected) << "at " << point[0].toDouble() << ", " << point[1].toDouble()
                                                      << " zoom " << point[2].toInt();
    }
}

} // namespace
