// The Yahoo Japan layers (rows from the equator, server zoom one up) and
// the Yahoo World layers (fixed zooms, token and id over https only),
// against @mapbox/tilebelt and a local web server.
#include "viewer/tiles/services/yahoo_japan.h"
#include "viewer/tiles/services/yahoo_world.h"

#include "platform/formats/xml.h"
#include "platform/testing/http_test_server.h"
#include "geodata/tests/npm_checker.h"
#include "viewer/tiles/tests/tile_fixture.h"
#include "viewer/view/map_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {

using platform::testing::HttpTestServer;

// The trailing == must be escaped in a query, so the tests can tell a raw token from an encoded
// one.
constexpr const char* kToken = "AbCdEfGhIjKlMnOpQrStUv==";
constexpr const char* kAppId = "a1b2c3d4e5f6g7h8i9j0";

class YahooTilesTest : public tiletest::TileTest {
protected:
    void TearDown() override
    {
        // Both layer families read these entries when they are constructed, so one left behind
        // would give a later test a server it did not ask for.
        for (const char* entry : {"YahooPhotoServer", "YahooMapServer", "YahooWorldServer", "YahooWorldToken",
                                  "YahooWorldAppId"})
            platform::DeleteProfileEntry("Settings", entry);
        TileTest::TearDown();
    }

    // The assertion leaves only this helper when it fails; the calling test records the failure
    // and goes on. Set the entries before constructing the layers that are to use them.
    static void Set(const char* entry, const std::string& value)
    {
        ASSERT_TRUE(platform::WriteProfileString("Settings", entry, QString::fromStdString(value)));
    }

    // Layer x and y of a point in degrees.
    static void Project(CWebTileLayer& layer, double lon, double lat, double* x, double* y)
    {
        *x = lon;
        *y = lat;
        // Converts in place: the caller's x and y go in as degrees and come back as the layer's
        // metres.
        ASSERT_TRUE(CImageObj::LonLatToProj(layer.Proj4.c_str(), x, y));
    }
};

TEST_F(YahooTilesTest, JapanLevelsCountRowsFromTheEquatorAndAskOneZoomUp)
{
    // A level n has zoom n + 3, and its 2^zoom rows are split evenly about the equator: zoom 4 has
    // 16 rows, from -8 to 7. Tokyo's row 6 counted from the north becomes 8 - 1 - 6 = 1, hence
    // 14_1.
    static const struct {
        int level;
        const char* centre;
        int zoom, minRow, maxRow;
    } cases[] = {
        {1, "14_1", 4, -8, 7},
        {2, "28_3", 5, -16, 15},
        {10, "7275_869", 13, -4096, 4095},
        {16, "465657_55649", 19, -262144, 262143},
    };
    for (const auto& c : cases) {
        CYahooVector vector(c.level);
        EXPECT_EQ(vector.MeshCode, c.centre) << c.level;
        EXPECT_EQ(vector.ZoomLevel, c.zoom) << c.level;
        EXPECT_EQ(vector.MinRow, c.minRow) << c.level;
        EXPECT_EQ(vector.MaxRow, c.maxRow) << c.level;
        EXPECT_EQ(vector.MaxCol, (1 << c.zoom) - 1) << c.level;
    }

    CYahooPhoto photo(1);
    double x = 0, y = 0;
    // About one metre north of the equator, and below one metre south. The keys 0 and -1 show that
    // rows are rounded down; cutting towards zero would put both points in row 0.
    Project(photo, 139.7, 0.00001, &x, &y);
    EXPECT_EQ(photo.GetMeshKey(x, y), "14_0");
    Project(photo, 139.7, -0.00001, &x, &y);
    EXPECT_EQ(photo.GetMeshKey(x, y), "14_-1");
    // Groups, unlike rows, are cut towards zero: -1 / 10 gives 0, so row -1 shares its folder with
    // row 0.
    EXPECT_EQ(photo.GetMeshGroupKey(x, y), "1_0");
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(photo.GetMeshBounds("14_-1", &left, &top, &right, &bottom));
    EXPECT_NEAR(top, 0.0, 1e-6);
    EXPECT_NEAR(bottom, -photo.GroundResolution * 256, 1e-6);
    CYahooPhoto fine(10);
    // Half a tile east of the middle is column 4096. Row -14.5 rounds down to -15, and its group
    // is -15 / 10 = -1, where rounding down would give -2.
    EXPECT_EQ(fine.GetMeshKey(0.5 * 256 * fine.GroundResolution, -14.5 * 256 * fine.GroundResolution), "4096_-15");
    EXPECT_EQ(fine.GetMeshGroupKey(0.5 * 256 * fine.GroundResolution, -14.5 * 256 * fine.GroundResolution),
              "409_-1");
}

TEST_F(YahooTilesTest, VectorKeyWrapsRoundTheWorldAndCarriesTheServerZoom)
{
    CYahooVector vector(10);
    double x = 0, y = 0;
    Project(vector, 139.741354, 35.658099, &x, &y);
    const double turn = tiles::kEquatorLength;
    // The third part is the zoom sent to the server, 13 + 1 = 14. The photo layer's key below goes
    // without it.
    EXPECT_EQ(vector.GetMeshKeyAt(x, y), "7275_869_14");
    // 370 degrees forward and 10 back make exactly one turn, so the wrapped key must equal the
    // first one.
    EXPECT_EQ(vector.GetMeshKeyAt(x + turn * 370.0 / 360.0 - turn * 10.0 / 360.0, y), "7275_869_14");
    EXPECT_EQ(vector.GetMeshKeyAt(x - turn, y), "7275_869_14");
    EXPECT_EQ(vector.GetMeshKeyAt(x, 1e9), "7275_4095_14") << "north of the pyramid: its last row";
    // Its bounds are those of the tile: the view is fitted to them.
    double left = 0, top = 0, right = 0, bottom = 0;
    // GetMeshBounds also has to accept the key with the zoom at its end. The middle of the
    // returned bounds then leads back to the plain tile key.
    ASSERT_TRUE(vector.GetMeshBounds(vector.GetMeshKeyAt(x, y), &left, &top, &right, &bottom));
    EXPECT_EQ(vector.GetMeshKey((left + right) / 2, (top + bottom) / 2), "7275_869");
    CYahooPhoto photo(10);
    EXPECT_EQ(photo.GetMeshKeyAt(x, y), "7275_869");
}

// The service's rows are the pyramid's turned upside down about the
// equator: 2^(z-1) - 1 minus the row that tilebelt gives.
TEST_F(YahooTilesTest, JapanRowsMatchTileBeltTurnedAboutTheEquator)
{
    // Missing tools count as a failure, so the outside check cannot be passed over in silence.
    if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
        GTEST_FAIL() << "Node.js with npm is needed for the check against @mapbox/tilebelt";
    QString error;
    ASSERT_TRUE(npmchecker::Ensure("@mapbox/tilebelt", "1.0.1", &error)) << error.toStdString();

    // The fixed seed repeats the same points from run to run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(44);
    // The latitudes stop short of the Mercator limit near 85.05 degrees, and the longitudes short
    // of the date line.
    std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-84.9, 84.9);
    std::uniform_int_distribution<int> level(1, 16);
    QJsonArray points;
    std::vector<std::string> ours;
    for (int i = 0; i < 200; ++i) {
        // Values in braces are evaluated from left to right, so the longitude is drawn before the
        // latitude.
        const double p[] = {lon(random), lat(random)};
        const int l = level(random);
        CYahooHybrid layer(l);
        double x = 0, y = 0;
        Project(layer, p[0], p[1], &x, &y);
        ours.push_back(layer.GetMeshKey(x, y));
        points.append(QJsonArray {p[0], p[1], layer.ZoomLevel});
    }
    // With -e the first extra argument is argv[1], here the package folder, and descriptor 0 is
    // standard input. The map step turns the row over: at zoom 4, row 6 becomes 8 - 1 - 6 = 1.
    const QString script = QStringLiteral(
        "const t = require(process.argv[1]);"
        "const points = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
        "console.log(JSON.stringify(points.map(p => { const k = t.pointToTile(p[0], p[1], p[2]);"
        " return k[0] + '_' + (Math.pow(2, p[2] - 1) - 1 - k[1]); })));");
    QProcess node;
    node.start("node", {"-e", script, npmchecker::PackageFolder("@mapbox/tilebelt")});
    node.write(QJsonDocument(points).toJson());
    // Closing the input ends the script's read; without it node would wait for more points until
    // the timeout.
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(30000));
    const QJsonArray judged = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    // Checked before the loop, which uses one index for all three lists. A script that failed
    // yields an empty array and its error text is shown here.
    ASSERT_EQ(judged.size(), points.size()) << node.readAllStandardError().toStdString();
    for (qsizetype i = 0; i < judged.size(); ++i)
        EXPECT_EQ(ours[i], judged[i].toString().toStdString())
            << "point " << points[i].toArray()[0].toDouble() << ", " << points[i].toArray()[1].toDouble();
}

TEST_F(YahooTilesTest, JapanAddressesCacheFoldersAndTheMapIniUrl)
{
    Set("YahooPhotoServer", "https://photo.example/");
    Set("YahooMapServer", "https://map.example/");
    // Both sections carry a URL, but only the vector layer takes its own. It is used as it stands,
    // without the path and query that are added to a server entry.
    WriteIni("[Yahoo Map Japan Raster]\nURL=http://other.example/r/\n"
             "[Yahoo Map Japan Vector]\nURL=http://other.example/v/\n");
    CYahooPhoto photo(10);
    CYahooVector vector(10);
    CYahooHybrid hybrid(10);
    EXPECT_EQ(photo.UrlTemplate, "https://photo.example/p?r=1&");
    photo.SetLevel(3);
    EXPECT_EQ(photo.UrlTemplate, "https://photo.example/p?r=1&") << "the ini does not move the photos";
    EXPECT_EQ(vector.UrlTemplate, "http://other.example/v/");
    // The hybrid layer asks the photo address; only its cache folder is separate.
    EXPECT_EQ(hybrid.UrlTemplate, "https://photo.example/p?r=1&");
    // Every cache lies under the map data, not beside the program.
    EXPECT_EQ(photo.SavePath, MapData() + "YahooJapanR");
    EXPECT_EQ(vector.SavePath, MapData() + "YahooJapanV");
    EXPECT_EQ(hybrid.SavePath, MapData() + "YahooJapanH");

    // Rows south of the equator are listed with their own files.
    double x = 0, y = 0, x2 = 0, y2 = 0;
    // Half a degree south and north of the equator. At level 1 a tile is 22.5 degrees wide, so
    // both longitudes fall in column 14 and the two latitudes in rows -1 and 0.
    Project(hybrid, 139.75, -0.5, &x, &y);
    Project(hybrid, 139.80, 0.5, &x2, &y2);
    std::vector<std::string> files;
    int columns = 0, rows = 0;
    hybrid.SetLevel(1);
    // The order is left, top, right, bottom, so the northern y2 comes before y. The files come
    // back with the southern row first, since row numbers grow northwards.
    hybrid.ListMeshFiles(x, y2, x2, y, files, &columns, &rows);
    EXPECT_EQ(files, (std::vector<std::string> {MapData() + "YahooJapanH/H4/1_0/14_-1.jpg",
                                                MapData() + "YahooJapanH/H4/1_0/14_0.jpg"}));
}

TEST_F(YahooTilesTest, JapanVectorTilesComeFromTheLocalServer)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    ASSERT_TRUE(tiletest::WriteTile(served_ + "/m", qRgb(200, 120, 40), "PNG"));

    {
        // Built before the server entry exists, so this layer has no address to ask although the
        // server is already running.
        CYahooVector unset(10);
        ShowInsideTile(unset, 7275, 869);
        unset.Draw(&canvas_);
        EXPECT_TRUE(server.Requests().isEmpty()) << "no server set: nothing is asked";
    }
    Set("YahooMapServer", server.BaseUrl() + "/");
    CYahooVector vector(10);
    ShowInsideTile(vector, 7275, 869);
    vector.Draw(&canvas_);
    // The row is sent as counted from the equator, and z is 14 although the layer's own zoom is
    // 13.
    EXPECT_EQ(server.Targets(), QStringList {"/m?&r=1&style=base:material&x=7275&y=869&z=14"});
    // The cache folder uses the layer's zoom 13, not the server's 14, with groups 7275 / 10 = 727
    // and 869 / 10 = 86.
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/YahooJapanV/V13/727_86/7275_869.png"));
    EXPECT_TRUE(tiletest::SameColour(PixelAtTileCentre(vector, 7275, 869), qRgb(200, 120, 40)));
}

TEST_F(YahooTilesTest, WorldLevelsJumpBetweenFixedZoomsAndSetTheirMinimumScale)
{
    // Neighbouring levels are not one zoom apart: levels 1, 2 and 3 stand for zooms 4, 6 and 10.
    // Rows count from the north here, so Tokyo is 14_6 and not 14_1 as in the Japan layers.
    static const struct {
        int level;
        int zoom;
        const char* centre;
        double minScale;
    } cases[] = {
        {1, 4, "14_6", 4000}, {2, 6, "56_25", 400},   {3, 10, "909_403", 40},
        {6, 18, "232828_103247", 0.4},
    };
    for (const auto& c : cases) {
        CYahooWorldRaster raster(c.level);
        EXPECT_EQ(raster.ZoomLevel, c.zoom) << c.level;
        EXPECT_EQ(raster.MeshCode, c.centre) << c.level;
        EXPECT_DOUBLE_EQ(raster.MinScale, c.minScale) << c.level;
        EXPECT_DOUBLE_EQ(raster.MinObjectSize, c.minScale) << c.level;
    }
    CYahooWorldHybrid hybrid(1);
    // The minimum scale must follow a later change of level too, not just the one given to the
    // constructor.
    hybrid.SetLevel(6);
    EXPECT_DOUBLE_EQ(hybrid.MinScale, 0.4);
    EXPECT_EQ(hybrid.FitLevelToScale(1.0), 0);
    EXPECT_EQ(hybrid.GetLevel(), 6) << "the view's zoom never moves the level";
    EXPECT_EQ(hybrid.GetMinScale(), -1);
    EXPECT_EQ(hybrid.GetMaxScale(), -1);

    CMapView view;
    CYahooWorldVector vector(2);
    vector.LayerKind = 99;
    // The limit itself is excluded: level 2 has a minimum scale of 400, so the layer is hidden at
    // 400 and drawn at 401.
    view.Scale = 400;
    EXPECT_FALSE(view.LayerDrawsAtScale(&vector, true));
    view.Scale = 401;
    EXPECT_TRUE(view.LayerDrawsAtScale(&vector, true));
}

TEST_F(YahooTilesTest, WorldPhotoAddressesGoOverHttpsToOneOfThreeServers)
{
    Set("YahooWorldServer", ".tiles.example/maptile/newest/");
    Set("YahooWorldToken", kToken);
    Set("YahooWorldAppId", kAppId);
    // The path gives zoom, column and row, and the token's two equals signs must arrive as %3D%3D.
    // The anchors at both ends rule out additional parameters.
    const QRegularExpression form(QStringLiteral(
        "^https://([123])\\.tiles\\.example/maptile/newest/10/909/403/256/png8\\?lg=ENG"
        "&token=AbCdEfGhIjKlMnOpQrStUv%3D%3D&requestid=yahoo\\.prod&app_id=a1b2c3d4e5f6g7h8i9j0$"));
    static const struct {
        const char* name;
        std::function<std::unique_ptr<CYahooWorldLayer>()> make;
    } cases[] = {
        {"raster", [] { return std::make_unique<CYahooWorldRaster>(3); }},
        {"hybrid", [] { return std::make_unique<CYahooWorldHybrid>(3); }},
    };
    for (const auto& c : cases) {
        auto layer = c.make();
        QSet<QString> servers;
        // If the three servers are equally likely, the chance that 60 requests miss one of them is
        // about 3 * (2/3)^60, less than one in a billion.
        for (int i = 0; i < 60; ++i) {
            const QString url = QString::fromStdString(layer->RequestUrl(909, 403));
            const auto match = form.match(url);
            ASSERT_TRUE(match.hasMatch()) << c.name << ": " << url.toStdString();
            servers.insert(match.captured(1));
        }
        EXPECT_EQ(servers.size(), 3) << c.name;
        // Zoom 10 has 1024 columns, so column 1933 is the same tile as 909 seen one turn further
        // east.
        EXPECT_TRUE(QString::fromStdString(layer->RequestUrl(909 + 1024, 403)).contains("/10/909/403/256/png8"))
            << c.name << ": the column wraps";
    }
    // A token already written percent-encoded is not encoded twice.
    Set("YahooWorldToken", "AbCdEfGhIjKlMnOpQrStUv%3D%3D");
    // A new layer is made after the entry has changed, so that it starts from the encoded token.
    CYahooWorldRaster raster(3);
    EXPECT_TRUE(QString::fromStdString(raster.RequestUrl(909, 403)).contains("token=AbCdEfGhIjKlMnOpQrStUv%3D%3D&"))
        << raster.RequestUrl(909, 403);
}

// This layer shares the YahooMapServer entry with the Japan map, but its query differs: no & after
// the question mark, rows counted from the north, and z equal to the layer's zoom.
TEST_F(YahooTilesTest, WorldVectorIsAskedByQueryKeysWithTheZoomUnchanged)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    ASSERT_TRUE(tiletest::WriteTile(served_ + "/m", qRgb(60, 90, 200), "PNG"));
    Set("YahooMapServer", server.BaseUrl() + "/");
    CYahooWorldVector vector(3);
    ShowInsideTile(vector, 909, 403);
    vector.Draw(&canvas_);
    EXPECT_EQ(server.Targets(), QStringList {"/m?r=1&style=base:material&x=909&y=403&z=10"});
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/YahooWorldV/V10/90_40/909_403.png"));
    EXPECT_TRUE(tiletest::SameColour(PixelAtTileCentre(vector, 909, 403), qRgb(60, 90, 200)));
}

TEST_F(YahooTilesTest, WorldPhotosWithoutTokenAskNothingAndSaySoOnce)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    Set("YahooWorldServer", ".tiles.example/maptile/");
    Set("YahooWorldAppId", kAppId);
    QStatusBar status;
    CYahooWorldRaster raster(3);
    // The spy is connected before the draw, so it catches the first message as well.
    QSignalSpy messages(&status, &QStatusBar::messageChanged);
    // The canvas outlives this local status bar and keeps a plain pointer to it, so the pointer is
    // cleared again at the end of the test.
    canvas_.StatusBar = &status;
    // The view crosses three columns and three rows. One message for the whole draw therefore
    // shows that the notice is not repeated for every tile.
    ShowTiles(raster, 908.5, 402.5, 910.5, 404.5);
    raster.Draw(&canvas_);
    EXPECT_EQ(raster.TileJobs.size(), 0u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0][0].toString().contains(QStringLiteral("アクセストークン")));
    EXPECT_TRUE(server.Requests().isEmpty());
    canvas_.StatusBar = nullptr;
}

TEST_F(YahooTilesTest, WorkFileHoldsNeitherTokenNorId)
{
    // Servers 1..3 under "localhost" on a closed port: the requests go
    // nowhere.
    Set("YahooWorldServer", ".localhost:1/maptile/");
    Set("YahooWorldToken", kToken);
    Set("YahooWorldAppId", kAppId);
    CYahooWorldHybrid hybrid(3);
    ShowTiles(hybrid, 908.5, 402.5, 909.5, 403.5);
    // One millisecond keeps the draw from waiting on requests that cannot be answered.
    hybrid.TileTimeout = std::chrono::milliseconds(1);
    // Drawing comes before writing, so the layer has already worked with the token and the id when
    // its XML is made.
    hybrid.Draw(&canvas_);
    CXml document;
    hybrid.WriteXml(&document, document.CreateRoot("Layers"));
    const std::string text = document.ToText();
    // Shows first that the layer really was written; in an empty document the two searches below
    // would prove nothing.
    EXPECT_NE(text.find("Yahoo Map World Hybrid"), std::string::npos);
    // Searched without the closing ==, so the token is found in its raw and in its percent-encoded
    // form.
    EXPECT_EQ(text.find("AbCdEfGhIjKlMnOpQrStUv"), std::string::npos);
    EXPECT_EQ(text.find(kAppId), std::string::npos);
}

} // namespace
