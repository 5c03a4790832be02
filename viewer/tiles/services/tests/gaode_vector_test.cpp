/*
 * Checks the Gaode vector layer from its start tile to the addresses it asks for and the scales it
 * assigns to its levels. Ini text written by a test reaches the layer when it is constructed, so
 * the ini comes first and the layer second. Addresses are read from the layer after a draw that
 * starts no download. The level scales are built from the attached canvas and then compared with
 * distances computed by the external geod program.
 */
#include "viewer/tiles/services/gaode_vector.h"

#include "viewer/tiles/tests/tile_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

namespace {

using tiletest::TileTest;

// Level n shows zoom n + 3, so level 1 is zoom 4 and its cache folder is V4. The ini's URL is
// taken over, but its FileType is not.
TEST_F(TileTest, GaodeCentreKeysAndItsFixedFileType)
{
    static const struct {
        int level;
        const char* centre;
    } cases[] = {{1, "13_6"}, {8, "1686_776"}, {15, "215825_99330"}};
    for (const auto& c : cases)
        EXPECT_EQ(CGaodeVector(c.level).MeshCode, c.centre) << "level " << c.level;

    WriteIni("[Gaode Map Vector]\nFileType=jpg\nURL=http://s00.tiles.test/appmaptile?style=7\n");
    CGaodeVector gaode(1);
    EXPECT_EQ(gaode.FileType, "png");
    EXPECT_EQ(gaode.UrlTemplate, "http://s00.tiles.test/appmaptile?style=7");
    // The folder 1_0 groups tiles by tens: 13 / 10 = 1 and 6 / 10 = 0.
    EXPECT_EQ(gaode.CachePath(13, 6), MapData() + "GaodeV/V4/1_0/13_6.png");
    EXPECT_EQ(gaode.Attribution, "(C)GaodeMap");
    EXPECT_EQ(gaode.GCJ, 1);
    // A change of level must not bring the ini's jpg back.
    gaode.SetLevel(5);
    EXPECT_EQ(gaode.FileType, "png");
}

// The server number goes into the host alone: an address, port or path
// with "00" in it stays as it is.
TEST_F(TileTest, GaodeServerNumberReplacesDoubleZeroInTheHostOnly)
{
    // In the patterns the group catches the digit that replaces the second zero, so webrd00 may
    // become webrd03. The back reference \1 demands the same digit at both places of one host.
    static const struct {
        const char* name;
        const char* base;
        const char* expected; // pattern of the URL of tile 13_6 at level 1
    } cases[] = {
        {"one server number", "http://webrd00.tiles.test/appmaptile?lang=zh_cn&size=1&style=7",
         R"(http://webrd0([0-4])\.tiles\.test/appmaptile\?lang=zh_cn&size=1&style=7&x=13&y=6&z=4)"},
        {"twice in the host, one number", "http://a00.b00.test/appmaptile?style=7",
         R"(http://a0([0-4])\.b0\1\.test/appmaptile\?style=7&x=13&y=6&z=4)"},
        {"port and path keep theirs", "http://s00.tiles.test:8000/v00/appmaptile?style=7",
         R"(http://s0([0-4])\.tiles\.test:8000/v00/appmaptile\?style=7&x=13&y=6&z=4)"},
        {"an address without it", "http://127.0.0.1:8000/appmaptile?style=7",
         R"(http://127\.0\.0\.1:8000/appmaptile\?style=7&x=13&y=6&z=4)"},
    };
    canvas_.MouseMode = MouseTool::MovieRunning; // address the tiles, fetch nothing
    for (const auto& c : cases) {
        WriteIni(std::string("[Gaode Map Vector]\nURL=") + c.base + "\n");
        CGaodeVector gaode(1);
        ShowInsideTile(gaode, 13, 6);
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(c.expected));
        QSet<QString> servers;
        // A single draw cannot show that the number varies, so the same tile is addressed 40 times
        // and the digits are collected in a set.
        for (int i = 0; i < 40; ++i) {
            gaode.Draw(&canvas_);
            const QRegularExpressionMatch match = pattern.match(QString::fromStdString(gaode.TileUrl));
            ASSERT_TRUE(match.hasMatch()) << c.name << ": " << gaode.TileUrl;
            servers.insert(match.captured(1));
            EXPECT_TRUE(gaode.TileJobs.empty()) << c.name;
        }
        // The numeric address has no group to capture, so its set holds just one empty string and
        // the spread check does not apply.
        if (!pattern.pattern().contains("[0-4]"))
            continue;
        EXPECT_GT(servers.size(), 1) << c.name << ": every tile went to one server";
    }
}

// Each entry is the ground distance of its own level, measured by geod.
TEST_F(TileTest, GaodeLevelScalesAreEachLevelsOwnGroundScale)
{
    // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    if (QStandardPaths::findExecutable("geod").isEmpty())
        FAIL() << "geod (proj-bin) is needed";
    CGaodeVector gaode(1);
    canvas_.SetOutputDC(canvas_.GetWindowDC());
    gaode.AttachView(&canvas_);
    gaode.BuildLevelScales(&canvas_);
    ASSERT_EQ(gaode.LevelScales.size(), 15u);

    // Dots per inch over 2.54 gives pixels per centimetre, and half of that is the reach to either
    // side: at 96 dpi, 18.9 pixels.
    const double half = canvas_.GetWindowDC()->LogicalDpiX() / 2.54 * 0.5;
    QByteArray pairs;
    for (int zoom = 4; zoom <= 18; ++zoom) {
        // Half a centimetre either side of the default centre's pixel.
        const double size = std::ldexp(256.0, zoom);
        // Metres per pixel at the equator. At zoom 4 the map is 256 * 16 = 4096 pixels wide, which
        // gives about 9784 metres.
        const double res = tiles::kEquatorLength / size;
        int px = 0, py = 0;
        tiles::LonLatToTilePixel(39.907386, 116.391256, zoom, tiles::kMercatorClamp, &px, &py);
        // Pixels count from the top left corner, projected metres from the middle of the map.
        // Hence size / 2 is taken off x, and y is turned round because rows grow southwards.
        double x1 = (px - half - size / 2) * res, x2 = (px + half - size / 2) * res;
        double y1 = (size / 2 - py) * res, y2 = y1;
        ASSERT_TRUE(CImageObj::ProjToLonLat(gaode.Proj4.c_str(), &x1, &y1));
        ASSERT_TRUE(CImageObj::ProjToLonLat(gaode.Proj4.c_str(), &x2, &y2));
        // ProjToLonLat has replaced the metres in place, so x is now longitude and y latitude.
        // geod reads latitude first.
        pairs += QByteArray::number(y1, 'f', 12) + " " + QByteArray::number(x1, 'f', 12) + " "
            + QByteArray::number(y2, 'f', 12) + " " + QByteArray::number(x2, 'f', 12) + "\n";
    }
    QProcess geod;
    // With -I geod solves the inverse problem: for two points it prints both azimuths and then the
    // distance.
    geod.start("geod", {"-I", "+ellps=GRS80", "-f", "%.6f"});
    geod.write(pairs);
    geod.closeWriteChannel();
    ASSERT_TRUE(geod.waitForFinished(30000));
    const QList<QByteArray> lines = geod.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 15);
    for (int i = 0; i < 15; ++i) {
        // The distance is the third field; simplified() turns the tabs between fields into single
        // spaces.
        const double distance = lines[i].simplified().split(' ').value(2).toDouble();
        EXPECT_NEAR(gaode.LevelScales[i], distance, distance * 0.001) << "level " << i + 1;
        if (i > 0) {
            // One zoom step doubles the pixels across the map, so the same centimetre covers half
            // the ground.
            EXPECT_NEAR(gaode.LevelScales[i] / gaode.LevelScales[i - 1], 0.5, 0.01) << "level " << i + 1;
        }
    }

    // A level holds the scales above the next level's entry up to its own.
    static const struct {
        const char* name;
        double scale;
        int level;
    } cases[] = {
        {"on the fourth entry", gaode.LevelScales[3], 4},
        {"just below it", gaode.LevelScales[3] * 0.99, 4},
        {"just above it", gaode.LevelScales[3] * 1.01, 3},
    };
    for (const auto& c : cases) {
        // Starting from level 10 keeps a result of the previous case from passing for this one.
        // Entry 5 is about half of entry 4, so 0.99 of entry 4 still belongs to level 4, while
        // 1.01 is beyond it and falls to level 3.
        gaode.SetLevel(10);
        EXPECT_EQ(gaode.FitLevelToScale(c.scale), c.level) << c.name;
    }
}

} // namespace
