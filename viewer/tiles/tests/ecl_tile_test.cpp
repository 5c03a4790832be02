// The electronic national land layer: its keys in hundredths of a second,
// its scale bands, and its tiles drawn from a local web server.
#include "viewer/tiles/ecl_tile.h"

#include "platform/testing/http_test_server.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <memory>

namespace {

using platform::testing::HttpTestServer;

class EclTileTest : public tiletest::TileTest {
protected:
    void TearDown() override
    {
        // Tests here store an address in the settings. Left behind, it would carry over into a
        // test that starts out expecting none.
        platform::DeleteProfileEntry("Settings", "EclDataAddress");
        TileTest::TearDown();
    }
};

TEST_F(EclTileTest, LevelsGiveTheirDataLevelCentreKeyScaleAndAddress)
{
    ASSERT_TRUE(platform::WriteProfileString("Settings", "EclDataAddress", "https://tiles.example/"));
    // A key holds the tile's south-west corner, rounded down to a whole cell. At level 1 a cell is
    // 960 seconds, or 96000 units, and 50304000 is 524 of them. The densities follow from 300 by
    // 369 pixels over 960/3600 degrees: 1125 and 1383.75 per degree. The four centre cells lie
    // inside one another.
    static const struct {
        const char* name;
        int level;
        int dataLevel;
        const char* centre;
        double perDegreeX, perDegreeY;
        double minScale;
        const char* address;
    } cases[] = {
        {"level 1", 1, 960, "50304000-12768000-img", 1125, 1383.75, 100, "https://tiles.example/data/960bafd/new/"},
        {"level 2", 2, 480, "50304000-12816000-img", 2250, 2767.5, 40, "https://tiles.example/data/480bafd/new/"},
        {"level 3", 3, 120, "50304000-12828000-img", 9000, 11070, 8, "https://tiles.example/data/120bafd/new/"},
        {"level 4", 4, 15, "50305500-12835500-img", 72000, 88560, 1, "https://tiles.example/data/15nti/new/"},
    };
    for (const auto& c : cases) {
        CEclTile ecl(c.level);
        EXPECT_EQ(ecl.DataLevel(), c.dataLevel) << c.name;
        EXPECT_EQ(ecl.MeshCode, c.centre) << c.name;
        EXPECT_DOUBLE_EQ(ecl.PixelsPerUnitX, c.perDegreeX) << c.name;
        EXPECT_DOUBLE_EQ(ecl.PixelsPerUnitY, c.perDegreeY) << c.name;
        EXPECT_DOUBLE_EQ(ecl.MinObjectSize, c.minScale) << c.name;
        EXPECT_EQ(ecl.UrlTemplate, c.address) << c.name;
        EXPECT_EQ(ecl.GetLevelCount(), 4);
        EXPECT_EQ(ecl.GetMinScale(), -1) << "no level-scale table";
    }

    // Levels the layer does not have are kept, the tiles stay those of a
    // real level.
    CEclTile odd(9);
    // Level 9 shares the 15-second data of level 4 but starts at a key of its own, not at
    // 50305500-12835500.
    EXPECT_EQ(odd.GetLevel(), 9);
    EXPECT_EQ(odd.DataLevel(), 15);
    EXPECT_EQ(odd.MeshCode, "50316000-12844500-img");
    odd.SetLevel(1);
    odd.SetLevel(0);
    EXPECT_EQ(odd.DataLevel(), 960) << "a level outside 1..4 changes only the level";
}

TEST_F(EclTileTest, KeysReadSevenAndEightDigitLatitudes)
{
    CEclTile ecl(1);
    // 127.6811 degrees are 45965196 units, and the 478 whole cells of 96000 in them make 45888000.
    // Latitudes below about 27.8 degrees stay under eight digits, as 9408000 does, so the parts of
    // a key cannot be found at fixed positions.
    EXPECT_EQ(ecl.GetMeshKey(127.6811, 26.2125), "45888000-9408000-img");
    EXPECT_EQ(ecl.GetMeshGroupKey(127.6811, 26.2125), "45888000");
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(ecl.GetMeshBounds("45888000-9408000-img", &left, &top, &right, &bottom));
    // The bottom edge carries a nudge of 1e-7 degrees, 0.036 of a key unit. Without it, a corner
    // handed back to GetMeshKey could round to just under the cell edge and give the row below,
    // 12672000 in place of 12768000. The height stays one cell because the top moves by the same
    // amount.
    EXPECT_NEAR(bottom, 9408000 / 360000.0 + 0.0000001, 1e-12);
    EXPECT_NEAR(bottom, 26.1333334, 5e-8);
    EXPECT_NEAR(left, 127.4666667, 1e-7);
    EXPECT_NEAR(top - bottom, 960.0 / 3600, 1e-12);
    ASSERT_TRUE(ecl.GetMeshBounds("50304000-12768000-img", &left, &top, &right, &bottom));
    EXPECT_NEAR(bottom, 35.4666667, 1e-7);
    // A point on a tile's south-west corner belongs to that tile.
    EXPECT_EQ(ecl.GetMeshKey(left, bottom), "50304000-12768000-img");
    for (const char* bad : {"", "50304000", "50304000-12768000", "a-b-img", "1-2-imgx"})
        EXPECT_FALSE(ecl.SelectMesh(bad)) << bad;
}

TEST_F(EclTileTest, ScaleBandsSetTheLevelEvenWhenItStays)
{
    // Bands include their lower end and exclude the upper: 199.99 is level 4, 200 is level 3.
    // Scales below 1 or from 10000 up return 0 and leave the level at its starting 2.
    static const struct {
        double scale;
        int level;
    } cases[] = {{1, 4}, {199.99, 4}, {200, 3}, {999, 3}, {1000, 2}, {2000, 1}, {9999, 1}, {10000, 0}, {0.5, 0}};
    for (const auto& c : cases) {
        CEclTile ecl(2);
        EXPECT_EQ(ecl.FitLevelToScale(c.scale), c.level) << c.scale;
        EXPECT_EQ(ecl.GetLevel(), c.level ? c.level : 2) << c.scale;
    }
    CEclTile ecl(3);
    EXPECT_EQ(ecl.FitLevelToScale(500), 3);
    // The repeated call changes nothing and still returns 3: the result is the level of the band,
    // and 0 means that no band fits.
    EXPECT_EQ(ecl.FitLevelToScale(500), 3);
}

TEST_F(EclTileTest, ListsCacheFilesSouthRowFirst)
{
    CEclTile ecl(1);
    double left = 0, top = 0, right = 0, bottom = 0;
    ecl.GetMeshBounds("50304000-12768000-img", &left, &top, &right, &bottom);
    // Cells measure the same number of degrees both ways, so s serves for width and height. The
    // view starts a tenth of a cell inside the first tile and ends half a cell into its east and
    // north neighbours, whose keys are 96000 higher.
    const double s = right - left;
    std::vector<std::string> files;
    int columns = 0, rows = 0;
    EXPECT_EQ(ecl.ListMeshFiles(left + 0.1 * s, top + 0.5 * s, right + 0.5 * s, bottom + 0.1 * s, files, &columns,
                                &rows),
              4);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], MapData() + "EclTile/960/50304000/50304000-12768000-img.png");
    EXPECT_EQ(files[1], MapData() + "EclTile/960/50400000/50400000-12768000-img.png");
    EXPECT_EQ(files[2], MapData() + "EclTile/960/50304000/50304000-12864000-img.png");
}

TEST_F(EclTileTest, TilesComeFromTheDataAddressIntoTheCacheAndShortFilesAreFetchedAgain)
{
    // The map ini's URL is not the layer's.
    WriteIni("[電子国土]\nURL=http://127.0.0.2/elsewhere/\n");
    const QString served = served_ + "/data/960bafd/new/50304000/50304000-12768000-img.png";
    QDir().mkpath(QFileInfo(served).absolutePath());
    QImage tile(300, 369, QImage::Format_RGB32);
    // A single flat colour would compress to a very short PNG. The varying diagonal lengthens it,
    // since the cached copy must not be so short that Draw fetches it again.
    tile.fill(qRgb(40, 160, 90));
    for (int i = 0; i < 300; ++i)
        tile.setPixel(i, i, qRgb(i % 256, 0, 0));
    ASSERT_TRUE(tile.save(served, "PNG"));
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");

    {
        // This has to run before the address is stored below; the URL in the ini must not stand in
        // for it.
        CEclTile unset(1);
        ShowInsideMesh(unset, "50304000-12768000-img");
        EXPECT_EQ(unset.Draw(&canvas_), 0);
        EXPECT_TRUE(server.Requests().isEmpty()) << "no address set: nothing is asked";
    }

    ASSERT_TRUE(platform::WriteProfileString("Settings", "EclDataAddress", QString::fromStdString(server.BaseUrl() + "/")));
    CEclTile ecl(1);
    ShowInsideMesh(ecl, "50304000-12768000-img");
    ecl.Draw(&canvas_);
    EXPECT_EQ(server.Requests(), QStringList {"/data/960bafd/new/50304000/50304000-12768000-img.png"});
    const QString cached = mapData_ + "/EclTile/960/50304000/50304000-12768000-img.png";
    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_TRUE(tiletest::SameColour(canvas_.BackBuffer().pixel(256, 100) & 0xFFFFFF, qRgb(40, 160, 90)));

    canvas_.ClearBackBuffer();
    EXPECT_EQ(ecl.Draw(&canvas_), 1);
    EXPECT_EQ(server.Requests().size(), 1) << "the cached tile is drawn";

    // The file is closed before Draw so that its 499 bytes are on disk when the cache is looked
    // at. A size above 499 afterwards shows that the cached file was replaced.
    QFile shortFile(cached);
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    shortFile.write(QByteArray(499, 'x'));
    shortFile.close();
    ecl.Draw(&canvas_);
    EXPECT_EQ(server.Requests().size(), 2) << "499 bytes are fetched again";
    EXPECT_GT(QFileInfo(cached).size(), 499);

    // A view wholly outside the extent draws and asks for nothing.
    canvas_.SetWorldRect(100, 10, 101, 9);
    EXPECT_EQ(ecl.Draw(&canvas_), 0);
    EXPECT_EQ(server.Requests().size(), 2);
}

} // namespace
