// Drawing the tile layers against a local web server.
#include "viewer/tiles/web_tile_layer.h"

#include "platform/system/folders.h"
#include "platform/testing/http_test_server.h"
#include "viewer/tiles/services/baidu_vector.h"
#include "viewer/tiles/services/bing_tile_layer.h"
#include "viewer/tiles/services/gaode_vector.h"
#include "viewer/tiles/services/gsi_map.h"
#include "viewer/tiles/services/gsi_ort.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <memory>

namespace {

using platform::testing::HttpTestServer;
using tiletest::SameColour;
using tiletest::TileColour;
using tiletest::WriteTile;

// The server hands out the coloured tiles that Serve writes below served_, and a draw fetches what
// the cache under mapData_ lacks. The tests compare requests, cached files and back buffer pixels.
// Draw returns the number of tiles taken from the cache, so a first draw gives 0 even though the
// fetched tiles are in the picture afterwards.
class TileDrawingTest : public tiletest::TileTest {
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function. Without this check the
        // server would be started on a folder that was not set up.
        if (HasFatalFailure())
            return;
        // Needs served_, which the base SetUp fills in, so it can't be created earlier.
        server_ = std::make_unique<HttpTestServer>(served_);
        ASSERT_EQ(server_->Error(), "");
        // The Bing layers take their servers from these three settings and not from the map ini.
        // The base TearDown deletes the entries again.
        for (int i = 0; i < 3; ++i)
            platform::WriteProfileString("Settings", QStringLiteral("BingTileServer%1").arg(i),
                                         QString::fromStdString(server_->BaseUrl() + "/"));
    }

    // The colour follows from the tile number, so a pixel tells which tile was drawn: 28, 12 gives
    // (66, 66, 90) and 29, 13 gives (103, 119, 90). Without a format the path's suffix decides,
    // and a path without a suffix becomes PNG.
    void Serve(const QString& path, int column, int row, const char* format = nullptr)
    {
        ASSERT_TRUE(WriteTile(served_ + "/" + path, TileColour(column, row), format));
    }

    // Sorted so that the order in which the tiles are fetched doesn't matter. Duplicates stay in
    // the list, so a tile asked for twice makes a comparison fail.
    QStringList SortedRequests() const
    {
        QStringList requests = server_->Requests();
        requests.sort();
        return requests;
    }

    // As a member of the derived class it is destroyed before the base's temporary folder, from
    // which it serves.
    std::unique_ptr<HttpTestServer> server_;
};

TEST_F(TileDrawingTest, MissingTilesAreFetchedOnceIntoTheCacheAndThenDrawnFromIt)
{
    WriteIni("[地理院地図]\nURL=" + server_->BaseUrl() + "/xyz/std/\n");
    for (int column = 28; column <= 29; ++column)
        for (int row = 12; row <= 13; ++row)
            Serve(QString("xyz/std/5/%1/%2.png").arg(column).arg(row), column, row);
    CGSIMap gsi(1);
    ShowTiles(gsi, 28.5, 12.5, 29.5, 13.5);

    EXPECT_EQ(gsi.Draw(&canvas_), 0) << "nothing was cached";
    EXPECT_EQ(SortedRequests(), (QStringList {"/xyz/std/5/28/12.png", "/xyz/std/5/28/13.png", "/xyz/std/5/29/12.png",
                                              "/xyz/std/5/29/13.png"}));
    // The cache groups tiles by column and row divided by ten: 28 / 10 = 2 and 12 / 10 = 1 give
    // the folder 2_1, which holds all four.
    for (const char* name : {"28_12", "28_13", "29_12", "29_13"})
        EXPECT_TRUE(QFileInfo::exists(mapData_ + "/GsiMapV/V5/2_1/" + name + ".png")) << name;
    // The points avoid the noise in the first 32 of a tile's 256 pixels: the smallest fraction
    // used, 0.2, is already pixel 51.
    EXPECT_TRUE(SameColour(PixelAt(gsi, 28.8, 12.8), TileColour(28, 12)));
    EXPECT_TRUE(SameColour(PixelAt(gsi, 29.2, 13.2), TileColour(29, 13)));

    // Wipes the first picture, so the pixel checked below must come from the second draw.
    canvas_.ClearBackBuffer();
    EXPECT_EQ(gsi.Draw(&canvas_), 4);
    EXPECT_EQ(server_->Requests().size(), 4) << "the second draw asked for nothing";
    EXPECT_TRUE(SameColour(PixelAt(gsi, 28.8, 13.2), TileColour(28, 13)));
}

// An installed program folder cannot be written to: on the first start the
// map-data folder becomes the per-user data folder with a copy of the shipped
// Chartwise.ini, and the first draw caches its tiles there.
TEST_F(TileDrawingTest, FirstStartCachesTilesInThePerUserFolderNotTheProgramFolder)
{
    // The override outlives this test, so the old folder is kept to be put back at the end.
    const QString savedProgram = platform::ProgramFolder();
    const QString program = dir_.filePath("program");
    ASSERT_TRUE(QDir().mkpath(program));
    std::string ini;
    ASSERT_TRUE(platform::Utf8ToCp932("[地理院地図]\r\nURL=" + server_->BaseUrl() + "/xyz/std/\r\n", ini));
    QFile shipped(program + "/Chartwise.ini");
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.write(ini.data(), static_cast<qint64>(ini.size()));
    shipped.close();
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::ExeOther;
    // The permissions come after the ini is written, since no file could be created in the folder
    // once it is read-only. The folder keeps its execute bits, without which the ini inside could
    // not be opened.
    ASSERT_TRUE(QFile::setPermissions(program + "/Chartwise.ini", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(program, readOnly));
    platform::SetProgramFolderOverride(program);
    // The base SetUp has set this entry. Without it the program behaves as on a first start.
    platform::DeleteProfileEntry("Settings", "MapIniFile");

    platform::EnsureMapDataFolder("Chartwise.ini");
    const QString perUser = platform::AppDataFolder();
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), perUser + "/");
    QFile copy(perUser + "/Chartwise.ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll().toStdString(), ini);
    copy.close();
    // QFile::copy carries the permissions over, and the shipped file is read-only, so the write
    // bit of the copy needs its own check.
    EXPECT_TRUE(QFile::permissions(copy.fileName()) & QFile::WriteOwner) << "the copy is the user's to edit";

    for (int column = 28; column <= 29; ++column)
        for (int row = 12; row <= 13; ++row)
            Serve(QString("xyz/std/5/%1/%2.png").arg(column).arg(row), column, row);
    CGSIMap gsi(1);
    ShowTiles(gsi, 28.5, 12.5, 29.5, 13.5);
    gsi.Draw(&canvas_);
    EXPECT_EQ(server_->Requests().size(), 4);
    for (const char* name : {"28_12", "28_13", "29_12", "29_13"})
        EXPECT_TRUE(QFileInfo::exists(perUser + "/GsiMapV/V5/2_1/" + name + ".png")) << name;
    // The ini is still the sole entry, so neither the setup of the folder nor the draw left a file
    // beside it.
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"Chartwise.ini"});

    // A folder the user chose stays chosen, and the user's ini is not replaced.
    platform::WriteProfileString("Settings", "MapIniFile", mapData_ + "/");
    // mapData_ exists and holds an ini of its own, so the setting must come through unchanged.
    platform::EnsureMapDataFolder("Chartwise.ini");
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), mapData_ + "/");
    // A folder that has gone is replaced; the copy already there is kept.
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copy.write("[Open Street Map]\r\n");
    copy.close();
    // This folder was not created, so the setting names a place that doesn't exist. The text just
    // written differs from the shipped ini, which would show if the copy were replaced.
    platform::WriteProfileString("Settings", "MapIniFile", dir_.filePath("gone") + "/");
    platform::EnsureMapDataFolder("Chartwise.ini");
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), perUser + "/");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "[Open Street Map]\r\n");

    // Entries can't be deleted from a folder without write permission, so the temporary folder
    // could not be cleaned up otherwise.
    QFile::setPermissions(program, readOnly | QFile::WriteOwner);
    platform::SetProgramFolderOverride(savedProgram);
    // The edited ini would be kept by EnsureMapDataFolder on the next run, and the comparison with
    // the shipped text would then fail.
    QDir(perUser).removeRecursively();
}

// A cached file just below the layer's smallest valid size is fetched again;
// one of exactly that size is drawn.
TEST_F(TileDrawingTest, CachedFilesBelowTheMinimumSizeAreFetchedAgain)
{
    const std::string base = server_->BaseUrl();
    // The servers numbered in the host reach the test server under ".localhost".
    const std::string port = base.substr(base.rfind(':'));
    WriteIni("[地理院地図]\nURL=" + base + "/std/\n[地理院オルソ画像]\nURL=" + base + "/ort/\n[Open Street Map]\nURL="
             + base + "/osm/\n[Gaode Map Vector]\nURL=http://s00.localhost" + port
             + "/appmaptile?lang=zh_cn&size=1&style=7\n[Baidu Map Vector]\nURL=http://s1.localhost" + port
             + "/onlinelabel/?qt=tile\n");
    // The address ends in a slash and a query and names no file, so a route has to say which file
    // and type answer it.
    server_->SetRoute("/onlinelabel/", QJsonObject {{"file", "onlinelabel.png"}, {"type", "image/png"}});
    static const struct {
        const char* name;
        int minimum;
        const char* format;
        // Builds a new layer for each size, so that nothing a layer remembers from the previous
        // draw can affect the next.
        std::function<std::unique_ptr<CWebTileLayer>()> make;
        const char* served; // the layer's centre tile at level 1
        const char* cached;
        int column, row;
    } cases[] = {
        {"GSI map", 100, "PNG", [] { return std::make_unique<CGSIMap>(1); }, "std/5/28/12.png",
         "GsiMapV/V5/2_1/28_12.png", 28, 12},
        {"GSI ortho", 500, "JPEG", [] { return std::make_unique<CGSIOrt>(1); }, "ort/6/56/25.jpg",
         "GsiOrtR/R6/5_2/56_25.jpg", 56, 25},
        {"OpenStreetMap", 103, "PNG", [] { return std::make_unique<COSMVector>(1); }, "osm/4/14/6.png",
         "OSMV/V4/1_0/14_6.png", 14, 6},
        {"Bing photo", 500, "JPEG", [] { return std::make_unique<CBingPhoto>(1); }, "tiles/a1330.jpeg",
         "BingMapR/R4/1_0/14_6.jpg", 14, 6},
        {"Gaode", 170, "PNG", [] { return std::make_unique<CGaodeVector>(1); }, "appmaptile",
         "GaodeV/V4/1_0/13_6.png", 13, 6},
        {"Baidu", 190, "PNG", [] { return std::make_unique<CBaiduVector>(1); }, "onlinelabel.png",
         "BaiduV/V4/0_0/6_2.png", 6, 2},
    };
    for (const auto& c : cases) {
        // The served tile is coloured and the cached one grey, so the pixel shows which of the two
        // was drawn.
        Serve(c.served, c.column, c.row, c.format);
        // A one-pixel grey image padded to the size; decoders stop at its end.
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        QImage pixel(1, 1, QImage::Format_Grayscale8);
        pixel.fill(qRgb(128, 128, 128));
        ASSERT_TRUE(pixel.save(&bytes, c.format));
        QByteArray image = bytes.data();
        // Padding can only lengthen the bytes. The image must therefore fit into minimum - 1, or
        // the file meant to be too small would not be.
        ASSERT_LT(image.size(), c.minimum) << c.name;
        const QString cached = mapData_ + "/" + c.cached;
        QDir().mkpath(QFileInfo(cached).absolutePath());

        // The fetch of the first round replaces the short file in the cache, so the second round
        // writes the grey image anew, now one byte longer.
        for (int size : {c.minimum - 1, c.minimum}) {
            QFile file(cached);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(image.leftJustified(size, '\0'));
            file.close();
            // The server's list grows through all cases, so the requests of one draw are the
            // difference in its length.
            const qsizetype before = server_->Requests().size();
            std::unique_ptr<CWebTileLayer> layer = c.make();
            ShowInsideTile(*layer, c.column, c.row);
            canvas_.ClearBackBuffer();
            const int drawn = layer->Draw(&canvas_);
            const qsizetype asked = server_->Requests().size() - before;
            if (size < c.minimum) {
                EXPECT_EQ(drawn, 0) << c.name << " " << size;
                EXPECT_EQ(asked, 1) << c.name << " " << size;
                EXPECT_TRUE(SameColour(PixelAtTileCentre(*layer, c.column, c.row), TileColour(c.column, c.row)))
                    << c.name;
            } else {
                EXPECT_EQ(drawn, 1) << c.name << " " << size;
                EXPECT_EQ(asked, 0) << c.name << " " << size;
                EXPECT_TRUE(SameColour(PixelAtTileCentre(*layer, c.column, c.row), qRgb(128, 128, 128))) << c.name;
            }
        }
    }
}

TEST_F(TileDrawingTest, GsiLayersAskForNothingOutsideTheirExtent)
{
    WriteIni("[地理院地図]\nURL=" + server_->BaseUrl() + "/std/\n");
    CGSIMap gsi(1);
    static const struct {
        const char* name;
        // At zoom 5 a column is 360 / 32 = 11.25 degrees wide: 30 * 11.25 - 180 = 157.5 and 25.5 *
        // 11.25 - 180 = 106.875.
        double c1, r1, c2, r2; // zoom 5 tiles
    } cases[] = {
        {"Pacific east of 154 degrees", 30.0, 12.5, 31.0, 13.5}, // lon 157.5 .. 168.75
        {"mainland west of 122 degrees", 25.5, 12.5, 26.5, 13.5}, // lon 106.9 .. 118.1
        {"north of 46 degrees", 28.2, 9.0, 28.8, 10.5},
    };
    for (const auto& c : cases) {
        ShowTiles(gsi, c.c1, c.r1, c.c2, c.r2);
        EXPECT_EQ(gsi.Draw(&canvas_), 0) << c.name;
    }
    // Checked once after the loop, because the request list covers all three views. The cache
    // folder must not even have been created.
    EXPECT_TRUE(server_->Requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mapData_ + "/GsiMapV"));
}

TEST_F(TileDrawingTest, ViewsAcrossTheAntimeridianDrawTheTilesOfTheOtherSide)
{
    WriteIni("[Open Street Map]\nURL=" + server_->BaseUrl() + "/\n");
    Serve("4/15/6.png", 15, 6);
    Serve("4/0/6.png", 0, 6);
    COSMVector osm(1);
    // Zoom 4 has 16 columns, so the half of the view from 16 on shows column 0. It is requested
    // and cached under 0 but painted at 16.
    ShowTiles(osm, 15.5, 6.2, 16.5, 6.8);
    osm.Draw(&canvas_);
    EXPECT_EQ(SortedRequests(), (QStringList {"/4/0/6.png", "/4/15/6.png"}));
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/OSMV/V4/0_0/0_6.png"));
    EXPECT_TRUE(SameColour(PixelAt(osm, 15.7, 6.5), TileColour(15, 6)));
    EXPECT_TRUE(SameColour(PixelAt(osm, 16.3, 6.5), TileColour(0, 6)));
}

TEST_F(TileDrawingTest, BingTilesAreAskedForByQuadkeyFromTheServerSettings)
{
    // The map ini's URL takes no part in the requests of these layers.
    WriteIni("[Bing Map Japan Raster]\nURL=http://unused.invalid/\n[Bing Map Japan Vector]\nURL=http://unused.invalid/\n");
    // The name ends in the quadkey, one digit per zoom level: the column bit plus twice the row
    // bit. Column 15 is 1111 and row 6 is 0110, which gives 1331; column 0 gives 0220.
    Serve("tiles/a1331.jpeg", 15, 6);
    Serve("tiles/a0220.jpeg", 0, 6);
    CBingPhoto photo(1);
    ShowTiles(photo, 15.5, 6.2, 16.5, 6.8);
    photo.Draw(&canvas_);
    QStringList targets = server_->Targets();
    targets.sort();
    EXPECT_EQ(targets, (QStringList {"/tiles/a0220.jpeg?g=875&mkt=ja-jp&n=z", "/tiles/a1331.jpeg?g=875&mkt=ja-jp&n=z"}));
    // The cache keeps the column and row naming of the other layers, not the quadkey.
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/BingMapR/R4/1_0/15_6.jpg"));
    EXPECT_TRUE(SameColour(PixelAt(photo, 16.3, 6.5), TileColour(0, 6)));

    // Rows north of the pyramid ask for nothing.
    Serve("tiles/r1110", 14, 0, "JPEG");
    CBingVector vector(1);
    // The view touches rows -1 and 0 of column 14. Just row 0 is requested, which makes three
    // requests together with the two of the photo layer.
    ShowTiles(vector, 14.2, -0.8, 14.8, 0.3);
    vector.Draw(&canvas_);
    EXPECT_EQ(server_->Targets().size(), 3);
    EXPECT_TRUE(server_->Targets().contains("/tiles/r1110?g=875&mkt=ja-jp&lbl=l1&stl=h&shading=hill&n=z"));
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/BingMapV/V4/1_0/14_0.jpg"));
}

TEST_F(TileDrawingTest, ServerLetterRotatesOnPlainHttpAndNothingIsFetchedDuringAMovie)
{
    static const struct {
        const char* name;
        std::string url;
        const char* expected; // the last tile's address: column 7, row 3 at zoom 4
    } cases[] = {
        {"plain http host a", "http://a.tiles.invalid/", "http://b.tiles.invalid/4/7/3.png"},
        {"https is one address", "https://a.tiles.invalid/", "https://a.tiles.invalid/4/7/3.png"},
    };
    // While a movie runs this layer builds the tile addresses but starts no download, so the
    // rotation can be read from TileUrl without reaching the hosts.
    canvas_.MouseMode = MouseTool::MovieRunning;
    for (const auto& c : cases) {
        WriteIni("[Open Street Map]\nURL=" + c.url + "\n");
        COSMVector osm(1);
        // Two tiles are in view, columns 6 and 7. The address of the second one has moved on to
        // letter b on plain http and stays at a on https.
        ShowTiles(osm, 6.5, 3.2, 7.5, 3.8);
        EXPECT_EQ(osm.Draw(&canvas_), 0) << c.name;
        EXPECT_EQ(osm.TileUrl, c.expected) << c.name;
        EXPECT_TRUE(osm.TileJobs.empty()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(mapData_ + "/OSMV"));
}

// The host of a ".localhost" name under which the test server also answers.
std::string LocalHost(const HttpTestServer& server, const std::string& name)
{
    // Searches from the end, because the first colon belongs to "http:". The rest, colon and port,
    // is appended as it is, so the base address must end with the port.
    const std::string base = server.BaseUrl();
    return "http://" + name + ".localhost" + base.substr(base.rfind(':'));
}

TEST_F(TileDrawingTest, GaodeTilesComeFromNumberedServersOnceIntoTheCache)
{
    WriteIni("[Gaode Map Vector]\nURL=" + LocalHost(*server_, "s00") + "/appmaptile?lang=zh_cn&size=1&style=7\n");
    // The tile number is in the query, so all 16 requests have the same path and get this one
    // file. The addresses are therefore checked through the targets and not through colours.
    Serve("appmaptile", 13, 6);
    CGaodeVector gaode(1);
    ShowTiles(gaode, 12.5, 5.5, 15.5, 8.5); // columns 12..15, rows 5..8

    EXPECT_EQ(gaode.Draw(&canvas_), 0);
    QStringList targets = server_->Targets();
    targets.sort();
    QStringList expected;
    for (int column = 12; column <= 15; ++column)
        for (int row = 5; row <= 8; ++row)
            expected << QStringLiteral("/appmaptile?lang=zh_cn&size=1&style=7&x=%1&y=%2&z=4").arg(column).arg(row);
    expected.sort();
    EXPECT_EQ(targets, expected);
    const QRegularExpression host(QRegularExpression::anchoredPattern(R"(s0[0-4]\.localhost:\d+)"));
    // A set drops repeated names, so its size is the number of different servers used.
    QSet<QString> hosts;
    for (const QString& name : server_->Hosts()) {
        EXPECT_TRUE(host.match(name).hasMatch()) << name.toStdString();
        hosts.insert(name);
    }
    EXPECT_GT(hosts.size(), 1) << "the tiles of a redraw spread over the servers";
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/GaodeV/V4/1_0/13_6.png"));
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/GaodeV/V4/1_0/15_8.png"));
    EXPECT_TRUE(SameColour(PixelAt(gaode, 13.5, 6.5), TileColour(13, 6)));

    canvas_.ClearBackBuffer();
    EXPECT_EQ(gaode.Draw(&canvas_), 16);
    EXPECT_EQ(server_->Requests().size(), 16) << "the second draw asked for nothing";
}

// Negative tile numbers go out with "M"; the "1"s of the port and the path
// stay; missing tiles come also during a route movie; beyond the fixed
// ranges nothing is asked for.
TEST_F(TileDrawingTest, BaiduAsksForSignedTilesAlsoDuringAMovieAndNothingBeyondItsRanges)
{
    WriteIni("[Baidu Map Vector]\nURL=" + LocalHost(*server_, "s1") + "/v1/onlinelabel/?qt=tile\n");
    Serve("baidu.png", -3, -1);
    server_->SetRoute("/v1/onlinelabel/", QJsonObject {{"file", "baidu.png"}, {"type", "image/png"}});
    canvas_.MouseMode = MouseTool::MovieRunning;
    CBaiduVector baidu(1);

    ShowInsideTile(baidu, -3, -1);
    EXPECT_EQ(baidu.Draw(&canvas_), 0);
    // The request carries zoom 5 although the cache folder below is V4: for this layer the two
    // numbers differ by one.
    EXPECT_EQ(server_->Targets(), QStringList {"/v1/onlinelabel/?qt=tile&x=M3&y=M1&z=5"});
    ASSERT_EQ(server_->Hosts().size(), 1);
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(R"(s[0-4]\.localhost:\d+)"))
                    .match(server_->Hosts().front())
                    .hasMatch())
        << server_->Hosts().front().toStdString();
    // The division by ten cuts towards zero, so -3 and -1 land in folder 0_0 while the file name
    // keeps the signs.
    EXPECT_TRUE(QFileInfo::exists(mapData_ + "/BaiduV/V4/0_0/-3_-1.png"));
    EXPECT_TRUE(SameColour(PixelAtTileCentre(baidu, -3, -1), TileColour(-3, -1)));
    // The second draw finds the tile in the cache, so the movie doesn't matter to it.
    EXPECT_EQ(baidu.Draw(&canvas_), 1);

    // The layer covers columns -8 to 7 and rows -2 to 5 at this level, so each case is the first
    // tile beyond one edge.
    static const struct {
        const char* name;
        int column, row;
    } outside[] = {
        {"west of 150 degrees west", -9, 0},
        {"east of 150 degrees east", 8, 0},
        {"south of 35 degrees south", 0, -3},
        {"north of 74 degrees north", 0, 6},
    };
    for (const auto& c : outside) {
        ShowInsideTile(baidu, c.column, c.row);
        EXPECT_EQ(baidu.Draw(&canvas_), 0) << c.name;
        EXPECT_TRUE(baidu.TileJobs.empty()) << c.name;
    }
    // The one request is that of the first draw; neither the cached draw nor the four views
    // outside added to it.
    EXPECT_EQ(server_->Requests().size(), 1);
}

} // namespace
