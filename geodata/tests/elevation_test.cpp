/*
 * Runs CElevation against a local HTTP server with scripted replies, freshly made GeoTIFF tiles
 * and a temporary profile, so that neither the public services nor the user's settings take part.
 * A test that needs its own settings writes them before it builds the lookup, because the
 * constructor reads the profile once. Returned heights show how replies and tiles are read, and
 * the targets recorded by the server show which service was asked and with what query.
 */
#include "geodata/elevation.h"

#include "dem_fixtures.h"
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace keys = elevation_settings;
using platform::testing::HttpTestServer;

// The same paths as in the default service addresses, so that the recorded targets look like those
// the public services would receive.
const char kJapanPath[] = "/general/dem/scripts/getelevation.php";
const char kWorldPath[] = "/api/v1/lookup";

// A scripted reply; services answer JSON unless a row says otherwise.
struct Reply {
    int status = 200;
    std::string body;
    const char* type = "application/json";
};

// Builds the description that SetRoute takes for one path. The body is converted as UTF-8, which
// the Japanese text in some replies needs.
QJsonObject Route(const Reply& reply)
{
    return {{"status", reply.status}, {"type", reply.type}, {"body", QString::fromStdString(reply.body)}};
}

// Every test starts with an empty Chartwise profile of its own.
class ElevationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile_.isValid());
        ASSERT_TRUE(tiles_.isValid());
        ASSERT_TRUE(served_.isValid());
        // Saved before it is replaced, because TearDown has to put it back for the tests that
        // follow in the same process.
        savedFolder_ = platform::ProfileFolder();
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
    }
    // Runs before the temporary folders are removed, as those go only with the fixture's members;
    // the profile thus never points at a deleted folder.
    void TearDown() override
    {
        platform::SetRegistryKey({});
        platform::SetProfileFolder(savedFolder_);
    }

    // The meaning of the two strings follows the sources: a service address for source 1, a tile
    // folder otherwise. The key of the source not chosen is left missing. Call this before
    // building the CElevation that should see the values.
    static void WriteSettings(int japanSource, int worldSource, int interpolation, const std::string& japan,
                              const std::string& world)
    {
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, japanSource);
        platform::WriteProfileInt(keys::kSection, keys::kWorldSource, worldSource);
        platform::WriteProfileInt(keys::kSection, keys::kInterpolation, interpolation);
        const char* japanKey = japanSource == 1 ? keys::kJapanServiceAddress : keys::kJapanTileFolder;
        const char* worldKey = worldSource == 1 ? keys::kWorldServiceAddress : keys::kWorldTileFolder;
        platform::WriteProfileString(keys::kSection, japanKey, QString::fromStdString(japan));
        platform::WriteProfileString(keys::kSection, worldKey, QString::fromStdString(world));
    }

    void UseServer(const HttpTestServer& server)
    {
        // The question mark belongs to the stored address, since the lookup appends its query
        // directly to it.
        WriteSettings(1, 1, 0, server.BaseUrl() + kJapanPath + "?", server.BaseUrl() + kWorldPath + "?");
    }

    QTemporaryDir profile_;
    QTemporaryDir tiles_;
    QTemporaryDir served_; // empty: the servers answer only their routes
    QString savedFolder_;
};

TEST_F(ElevationTest, FirstRunWritesTheSevenDefaults)
{
    CElevation elevation;
    // The fallback -1 is none of the defaults, so a key that was not written shows up as a failure
    // instead of passing for a 0 or 1.
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1), 0);
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1), 1);
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kWorldSource, -1), 1);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanServiceAddress),
              keys::kDefaultJapanServiceAddress);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldServiceAddress),
              keys::kDefaultWorldServiceAddress);
    // Below the map-data folder, which is the per-user data folder until one is chosen.
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanTileFolder),
              platform::AppDataFolder() + "/GSI10MDem");
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldTileFolder),
              platform::AppDataFolder() + "/Alos30MDem");
    // The folder is stored with its final separator because the default tile folder name is
    // appended without one. The defaults are computed at each call, so the new folder takes effect
    // at once.
    platform::WriteProfileString("Settings", "MapIniFile", tiles_.path() + "/");
    EXPECT_EQ(keys::DefaultJapanTileFolder(), (tiles_.path() + "/GSI10MDem").toStdString());
    EXPECT_TRUE(QString(keys::kDefaultJapanServiceAddress).endsWith("general/dem/scripts/getelevation.php?"));
    EXPECT_TRUE(QString(keys::kDefaultWorldServiceAddress).endsWith("/api/v1/lookup?"));
}

TEST_F(ElevationTest, TheToolVariantUsesTheDefaultsWithoutWritingThem)
{
    CElevation elevation(CElevation::FirstRun::UseDefaultsUnwritten);
    // Getting the fallbacks -1 and "none" back proves that the keys are absent; reading a default
    // value here would mean that it had been stored.
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1), -1);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanServiceAddress, "none"), "none");
}

TEST_F(ElevationTest, ServiceQueriesGoToTheSideOfTheJapanBox)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    // The two services answer with different heights, 12.5 and -3.25, so the result alone tells
    // which one was asked.
    server.SetRoute(kJapanPath, Route({200, R"({"elevation":12.5,"hsrc":"5m（レーザ）"})"}));
    server.SetRoute(kWorldPath, Route({200, R"({"results":[{"latitude":0,"longitude":0,"elevation":-3.25}]})"}));
    UseServer(server);
    const CElevation elevation;

    static const struct {
        const char* name;
        double lon;
        double lat;
        bool japan;
        // Coordinates go out with six decimals, so 139.7413544 becomes 139.741354. The Japan query
        // names longitude first, while the world query puts latitude first. Points exactly on an
        // edge of the box belong to the world service.
        const char* target;
    } cases[] = {
        {"tokyo", 139.7413544, 35.658099, true,
         "/general/dem/scripts/getelevation.php?lon=139.741354&lat=35.658099&outtype=JSON"},
        {"inside_corner", 153.999, 45.499, true,
         "/general/dem/scripts/getelevation.php?lon=153.999000&lat=45.499000&outtype=JSON"},
        {"east_edge", 154, 35, false, "/api/v1/lookup?locations=35.000000,154.000000"},
        {"west_edge", 122.5, 35, false, "/api/v1/lookup?locations=35.000000,122.500000"},
        {"south_edge", 140, 20.5, false, "/api/v1/lookup?locations=20.500000,140.000000"},
        {"north_edge", 140, 45.5, false, "/api/v1/lookup?locations=45.500000,140.000000"},
        {"paris", 2.2945, 48.8584, false, "/api/v1/lookup?locations=48.858400,2.294500"},
        {"south_west", -71.5, -0.5, false, "/api/v1/lookup?locations=-0.500000,-71.500000"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(elevation.GetElevation(row.lon, row.lat), row.japan ? 12.5 : -3.25);
        // Must stop the test when no request arrived, because back() on an empty list is
        // undefined.
        ASSERT_FALSE(server.Targets().empty());
        EXPECT_EQ(server.Targets().back(), QString(row.target));
    }
    const qsizetype asked = server.Targets().size();
    // Comparisons with NaN are false, so the box test alone would count this point as outside
    // Japan and ask the world service. The unchanged request count shows that it is turned away
    // earlier.
    EXPECT_EQ(elevation.GetElevation(std::nan(""), 35.0), kNoElevation);
    EXPECT_EQ(server.Targets().size(), asked) << "a point that is not a number is asked of no service";
}

TEST_F(ElevationTest, JapanServiceReplies)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    static const struct {
        const char* name;
        Reply reply;
        // Spaces around the number are accepted, but the whole text between colon and comma must
        // be a number: "12m" gives nothing. The 500 reply holds "error: 1," and would read as 1 if
        // only its text counted. A number without a comma after it, or one of twenty digits, is
        // refused as well.
        double expected;
    } cases[] = {
        {"number", {200, R"({"elevation":25.3,"hsrc":"5m（レーザ）"})"}, 25.3},
        {"negative_number", {200, R"({"elevation": -1.5 ,"hsrc":"10m"})"}, -1.5},
        {"no_data_mark", {200, R"({"elevation":"-----","hsrc":"-----"})"}, kNoElevation},
        {"empty_reply", {200, ""}, kNoElevation},
        {"not_a_number", {200, R"({"elevation":"abc","hsrc":"-"})"}, kNoElevation},
        {"number_with_trailing_text", {200, R"({"elevation":12m,"hsrc":"-"})"}, kNoElevation},
        {"no_comma", {200, R"({"elevation":25.3})"}, kNoElevation},
        {"value_too_long", {200, R"({"elevation":12345678901234567890,"x":1})"}, kNoElevation},
        {"html_page", {200, "<html><head><style>p{color: red, blue}</style></head></html>", "text/html"},
         kNoElevation},
        {"html_error_status", {500, "<html><body>error: 1, try later</body></html>", "text/html"}, kNoElevation},
    };
    // Built on an empty profile, so it holds the public addresses; they are not used, as
    // QueryJapanService takes the whole address from its caller.
    const CElevation elevation;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row replaces the reply on the same path, and one instance serves all rows, so a
        // result left over from an earlier row would show.
        server.SetRoute("/jp", Route(row.reply));
        EXPECT_EQ(elevation.QueryJapanService(server.BaseUrl() + "/jp?lon=139&lat=35&outtype=JSON"), row.expected);
    }
}

TEST_F(ElevationTest, WorldServiceReplies)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    static const struct {
        const char* name;
        Reply reply;
        // Only a JSON number in the first result counts: "35" in quotes is refused, and of two
        // results the first, -12.5, is taken. The body of the 502 reply is well formed and would
        // give 35, so that row fails if the status and content type are both ignored.
        double expected;
    } cases[] = {
        {"number", {200, R"({"results":[{"latitude":48.8,"longitude":2.3,"elevation":35}]})"}, 35},
        {"first_of_two", {200, R"({"results":[{"elevation":-12.5},{"elevation":7}]})"}, -12.5},
        {"empty_results", {200, R"({"results":[]})"}, kNoElevation},
        {"error_object", {200, R"({"error":"Invalid locations"})"}, kNoElevation},
        {"elevation_as_text", {200, R"({"results":[{"elevation":"35"}]})"}, kNoElevation},
        {"results_not_an_array", {200, R"({"results":{"elevation":35}})"}, kNoElevation},
        {"top_level_array", {200, R"([{"elevation":35}])"}, kNoElevation},
        {"truncated_json", {200, R"({"results":[{"elevation":35})"}, kNoElevation},
        {"empty_reply", {200, ""}, kNoElevation},
        {"html_page", {200, "<html><body>Bad Gateway</body></html>", "text/html"}, kNoElevation},
        {"html_error_status", {502, R"({"results":[{"elevation":35}]})", "text/html"}, kNoElevation},
    };
    const CElevation elevation;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.SetRoute("/world", Route(row.reply));
        EXPECT_EQ(elevation.QueryWorldService(server.BaseUrl() + "/world?locations=48.8,2.3"), row.expected);
    }
}

TEST_F(ElevationTest, ServicesThatDoNotAnswerInTimeGiveNoElevation)
{
    HttpTestServer server(served_.path());
    ASSERT_EQ(server.Error(), "");
    // The server accepts the request but stays silent for 60 seconds, far longer than the lookup
    // may wait.
    server.SetRoute(kJapanPath, QJsonObject {{"silent", true}, {"seconds", 60}});
    UseServer(server);
    CElevation elevation;
    elevation.SetRequestTimeout(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(elevation.GetElevation(139.7, 35.6), kNoElevation);
    // The limit of 5 seconds leaves a slow machine ample room above the 300 ms set here, yet lies
    // below the default of 15 seconds, so a timeout that is not applied is noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ElevationTest, UnreachableServiceGivesNoElevation)
{
    // The port is taken from a server that is destroyed at the end of the inner block, which
    // leaves an address where nothing listens.
    int port = 0;
    {
        HttpTestServer closed(served_.path());
        ASSERT_EQ(closed.Error(), "");
        // The address has a colon after "http" too, so the port is looked for behind the last one.
        port = std::stoi(closed.BaseUrl().substr(closed.BaseUrl().rfind(':') + 1));
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    WriteSettings(1, 1, 0, base + kJapanPath + "?", base + kWorldPath + "?");
    const CElevation elevation;
    // One point inside the Japan box and one outside it, so that both services meet the refused
    // connection.
    EXPECT_EQ(elevation.GetElevation(139.7, 35.6), kNoElevation);
    EXPECT_EQ(elevation.GetElevation(2.3, 48.8), kNoElevation);
}

TEST_F(ElevationTest, TilesAreFoundByMeshCodeAndAlosName)
{
    // Japan: mesh 533946, 4 x 4 floats; world: N050E010, 4 x 4 16-bit values.
    demfixtures::Grid japan;
    // Each value is row * 4 + column + 1, so a result names its pixel: 7 is row 1, column 2.
    japan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // For the centre queried below, latitude 35.71875 * 1.5 = 53.6 and longitude 139.83 - 100 =
    // 39.8 give 5339. Then (35.71875 - 53 / 1.5) * 12 = 4.6 and 0.828 * 8 = 6.6 give 46, hence
    // 533946. The tile is 1/12 degree high, each row 1/48.
    japan.west = 139.75;
    japan.north = 35.75;
    japan.east = 139.875;
    japan.south = 35.666666666666664;
    japan.noData = "-3000";
    demfixtures::Grid world = japan;
    world.west = 10;
    world.north = 51;
    world.east = 11;
    world.south = 50;
    world.type = "Int16";
    // The folders are stored with the other separator and a trailing one.
    const QString japanFolder = tiles_.filePath("GSI10MDem");
    const QString worldFolder = tiles_.filePath("Alos30MDem");
    // Names in any case, as trees copied from Windows have them.
    ASSERT_TRUE(demfixtures::MakeTile(japan, japanFolder + "/5339/533946.TIF"))
        << "gdal_translate (gdal-bin) is needed";
    ASSERT_TRUE(demfixtures::MakeTile(world, worldFolder + "/n050e010_n055e015/N050E010.Tif"));
    WriteSettings(0, 0, 0, QString(japanFolder).replace('/', '\\').toStdString(), worldFolder.toStdString() + "/");

    const CElevation nearest;
    // Pixel centres: row 1, column 2 of each grid.
    EXPECT_EQ(nearest.GetElevation(139.75 + 2.5 * 0.03125, 35.75 - 1.5 / 48), 7);
    // Pixels of the degree cell are 0.25 wide, so this is column 0.625 / 0.25 = 2.5 and row 0.375
    // / 0.25 = 1.5.
    EXPECT_EQ(nearest.GetElevation(10.625, 50.625), 7);
    EXPECT_EQ(nearest.GetElevation(139.6, 35.6), kNoElevation) << "tile 533935 is absent";
    EXPECT_EQ(nearest.GetElevation(12.5, 50.5), kNoElevation) << "tile N050E012 is absent";

    // Changed while the first instance is still alive, so that the last check can compare old and
    // new settings.
    platform::WriteProfileInt(keys::kSection, keys::kInterpolation, 1);
    const CElevation bilinear;
    // Half way along the top edge of pixel (row 1, column 1): no half-pixel shift.
    EXPECT_NEAR(bilinear.GetElevation(10.375, 50.75), 0.5 * 6 + 0.5 * 7, 1e-9);
    // The point is at column 1.5, row 1, inside the pixel of value 6; reading the profile again
    // would give 6.5.
    EXPECT_EQ(nearest.GetElevation(10.375, 50.75), 6) << "an instance keeps the settings it was built with";
}

// A profile that holds some values but no Japan source is read as tile files, unlike an empty
// profile, where the first run stores the web service.
TEST_F(ElevationTest, MissingJapanSourceMeansTileFiles)
{
    demfixtures::Grid japan;
    japan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    japan.west = 139.75;
    japan.north = 35.75;
    japan.east = 139.875;
    japan.south = 35.666666666666664;
    ASSERT_TRUE(demfixtures::MakeTile(japan, tiles_.filePath("5339/533946.tif")))
        << "gdal_translate (gdal-bin) is needed";
    // These two values are enough for the profile not to count as a first run; the source key is
    // left out on purpose.
    platform::WriteProfileInt(keys::kSection, keys::kInterpolation, 0);
    platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, tiles_.path());

    const CElevation elevation;
    // Column 0.5 and row 3.5 are the centre of the south-west pixel, 3 * 4 + 0 + 1 = 13.
    EXPECT_EQ(elevation.GetElevation(139.75 + 0.5 * 0.03125, 35.75 - 3.5 / 48), 13);
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1), -1) << "missing keys stay missing";
}

} // namespace
