/*
 * Checks the fixes both layers read from receiver logs against gpsbabel's reading of the same
 * file, and against fixed expectations for local time and damaged input. Each test writes a log to
 * a temporary folder, opens it through a layer with no view, and compares positions, heights and
 * time text. The time zone is set for tests that compare time text, because that text is local
 * time. gpsbabel must be installed for the comparing tests, which stop with a message when its
 * listing has an unexpected size.
 */
#include "viewer/gps/nmea_logs/nmea_log.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/nmea_logs/nmea_point.h"
#include "viewer/gps/nmea_logs/nmea_polyline.h"

#include "platform/nmea/nmea_parser.h"

#include <QDateTime>
#include <QStringList>

using namespace gpstest;

namespace {

// The layers read in degrees (no view) from a log in a temporary folder.
struct LogFile {
    QTemporaryDir dir;
    std::string path;
    explicit LogFile(const std::string& text, const char* name = "fix.log")
    {
        path = dir.path().toStdString() + "/" + name;
        WriteFile(path, text);
        // With no view the fixes keep plain degrees as x and y, so tests can compare them
        // directly. The source is global state, so it has to be set before a layer opens the log.
        SetGpsViewSource([] { return nullptr; });
    }
    // Puts the source back so that the next test does not inherit this one.
    ~LogFile() { SetGpsViewSource(nullptr); }
};

struct BabelFix {
    double lat = 0, lon = 0, ele = 0;
    std::string time; // as our time text
};

// Answers an empty list when the tool gives no output or a column is missing; the callers' check
// of the count then fails with a clear message instead of comparing nothing.
std::vector<BabelFix> GpsbabelFixes(const std::string& path)
{
    const QStringList lines = QString::fromStdString(
        RunTool("gpsbabel -t -i nmea -f " + Quote(path) + " -o unicsv -F - 2>/dev/null")).split('\n', Qt::SkipEmptyParts);
    std::vector<BabelFix> fixes;
    if (lines.isEmpty())
        return fixes;
    const QStringList header = lines[0].trimmed().split(',');
    // Columns are looked up by title, so their order in the listing does not matter.
    const int lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude"), alt = header.indexOf("Altitude");
    const int date = header.indexOf("Date"), time = header.indexOf("Time");
    if (lat < 0 || lon < 0 || alt < 0 || date < 0 || time < 0)
        return fixes;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList row = lines[i].trimmed().split(',');
        QString text = row[date] + " " + row[time];
        // Brings gpsbabel's text into the form of NmeaFix::time: "2024/01/01 00:00:01" becomes
        // "2024-01-01 00-00-01".
        text.replace('/', '-').replace(':', '-');
        fixes.push_back({row[lat].toDouble(), row[lon].toDouble(), row[alt].toDouble(), text.toStdString()});
    }
    return fixes;
}

} // namespace

TEST(NmeaLog, FixesMatchGpsbabelWhateverTheBlockSize)
{
    const LocalZone utc("UTC");
    const std::string log = ReceiverLog();
    // Byte 127 ends the first block of 128 and byte 128 starts the next. These two checks make
    // sure that the border falls inside a sentence, so the 128-byte pass below really has to join
    // one from two blocks.
    ASSERT_NE(log[127], '\n');
    ASSERT_NE(log[128], '$');
    LogFile file(log);
    const std::vector<BabelFix> babel = GpsbabelFixes(file.path);
    ASSERT_EQ(babel.size(), 5u) << "gpsbabel gave an unexpected listing";
    ASSERT_EQ(babel[3].time, "2024-01-01 00-00-01"); // the GN epoch
    const std::vector<BabelFix> expected = babel;

    CNMEAPolyline layer;
    ASSERT_TRUE(layer.Open(file.path));
    ASSERT_EQ(layer.Fixes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const NmeaFix& fix = layer.Fixes[i];
        EXPECT_NEAR(fix.lat, expected[i].lat, 1e-6) << i;
        EXPECT_NEAR(fix.lon, expected[i].lon, 1e-6) << i;
        EXPECT_NEAR(fix.elevation, expected[i].ele, 0.05) << i;
        EXPECT_EQ(fix.time, expected[i].time) << i;
        // World equals degrees here because no view places the fixes.
        EXPECT_EQ(fix.x, fix.lon);
        EXPECT_EQ(fix.y, fix.lat);
    }
    EXPECT_DOUBLE_EQ(layer.Fixes[1].elevation, 1234.56);

    // The same fixes however the bytes arrive.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{128}}) {
        NmeaFixSet set;
        // Feeds the reader directly, bypassing the file, so that the block size is under the
        // test's control; the null view keeps degrees, as in the layer above.
        platform::NmeaEpochReader reader([&set](const platform::NmeaInfo& epoch) { set.AddEpoch(epoch, nullptr); });
        for (std::size_t at = 0; at < log.size(); at += block)
            reader.Feed(std::string_view(log).substr(at, block));
        reader.Finish();
        ASSERT_EQ(set.Fixes.size(), layer.Fixes.size()) << "block " << block;
        for (std::size_t i = 0; i < set.Fixes.size(); ++i) {
            // Exact equality, not a tolerance: the same bytes must give the same numbers however
            // they are cut. Only the comparison with gpsbabel's printed text needs room for
            // rounding.
            EXPECT_EQ(set.Fixes[i].lat, layer.Fixes[i].lat) << "block " << block << " fix " << i;
            EXPECT_EQ(set.Fixes[i].lon, layer.Fixes[i].lon) << "block " << block << " fix " << i;
            EXPECT_EQ(set.Fixes[i].elevation, layer.Fixes[i].elevation) << "block " << block << " fix " << i;
            EXPECT_EQ(set.Fixes[i].time, layer.Fixes[i].time) << "block " << block << " fix " << i;
        }
        EXPECT_EQ(set.Distance, layer.Distance) << "block " << block;
    }
}

// A receiver in a tunnel for twenty seconds: its fix-less epochs (quality
// 0 and status V, position fields empty or stale) add no point at the last
// good position, as gpsbabel reads the log.
TEST(NmeaLog, EpochsWithoutAFixAddNoPoint)
{
    const LocalZone utc("UTC");
    std::string log = TrackLog({{43.05, 141.35}, {43.0501, 141.3501}});
    // Seconds 2 to 21 make twenty epochs. Odd ones have empty position fields, even ones repeat
    // the last good position: 4303.0060 is 43 + 3.0060 / 60 = 43.0501 degrees, the second fix
    // above. A reader that looked at the position alone would add ten false points.
    for (int second = 2; second < 22; ++second) {
        char time[16];
        std::snprintf(time, sizeof time, "0000%02d", second);
        log += second % 2 ? NmeaLine(std::string("GPGGA,") + time + ",,,,,0,00,99.9,,M,,M,,")
                                + NmeaLine(std::string("GPRMC,") + time + ",V,,,,,,,050124,,,N")
                          : NmeaLine(std::string("GPGGA,") + time + ",4303.0060,N,14121.0060,E,0,00,99.9,11.0,M,,M,,")
                                + NmeaLine(std::string("GPRMC,") + time + ",V,4303.0060,N,14121.0060,E,,,050124,,,N");
    }
    // Quality 1 and status A again at second 22, so the log has 2 + 1 = 3 usable fixes.
    log += NmeaLine("GPGGA,000022,4303.1200,N,14121.1200,E,1,08,0.9,12.0,M,,M,,")
           + NmeaLine("GPRMC,000022,A,4303.1200,N,14121.1200,E,0.0,0.0,050124,,,A");
    LogFile file(log);
    const std::vector<BabelFix> babel = GpsbabelFixes(file.path);
    ASSERT_EQ(babel.size(), 3u) << "gpsbabel gave an unexpected listing";
    CNmeaPoint layer;
    ASSERT_TRUE(layer.Open(file.path));
    ASSERT_EQ(layer.Fixes.size(), babel.size());
    for (std::size_t i = 0; i < babel.size(); ++i) {
        EXPECT_NEAR(layer.Fixes[i].lat, babel[i].lat, 1e-6) << i;
        EXPECT_EQ(layer.Fixes[i].time, babel[i].time) << i;
    }
}

TEST(NmeaLog, LocalTimeText)
{
    const LocalZone tokyo("Asia/Tokyo");
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // The first case crosses a year: 23:30 UTC on 31 December 2023 plus Tokyo's nine hours is
    // 08:30 on 1 January 2024, so the date has to move with the hour. In the second, 00:30 becomes
    // 09:30 on the same day, with a position from RMC alone.
    const struct {
        const char* name;
        std::string log;
        std::string expected;
    } cases[] = {
        {"year end", NmeaLine("GPGGA,233000,3540.0,N,13946.0,E,1,08,0.9,1.0,M,,M,,")
                         + NmeaLine("GPRMC,233000,A,3540.0,N,13946.0,E,0.0,0.0,311223,,,A"),
         "2024-01-01 08-30-00"},
        {"morning", NmeaLine("GPRMC,003000,A,3540.0,N,13946.0,E,0.0,0.0,050124,,,A"), "2024-01-05 09-30-00"},
        // No RMC: the day of reading (UTC), the time of the sentences.
        {"GGA only", NmeaLine("GPGGA,001500,3540.0,N,13946.0,E,1,08,0.9,1.0,M,,M,,"),
         today.toString("yyyy-MM-dd").toStdString() + " 09-15-00"},
    };
    for (const auto& c : cases) {
        LogFile file(c.log);
        CNmeaPoint layer;
        ASSERT_TRUE(layer.Open(file.path)) << c.name;
        ASSERT_EQ(layer.Fixes.size(), 1u) << c.name;
        EXPECT_EQ(layer.Fixes[0].time, c.expected) << c.name;
    }
}

TEST(NmeaLogDamaged, MissingBinaryAndCutLogs)
{
    {
        MessageRecorder messages;
        CNMEAPolyline layer;
        // LogFile would create the file, so this block sets and resets the view source by hand.
        SetGpsViewSource([] { return nullptr; });
        const std::string missing = ::testing::TempDir() + "/none/missing.log";
        EXPECT_FALSE(layer.Open(missing));
        EXPECT_TRUE(layer.Fixes.empty());
        // One failed Open shows one message, no more.
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "「" + missing + "」が読めません。");
        SetGpsViewSource(nullptr);
    }
    std::string binary;
    // A fixed pattern, so a failure repeats. As 131 is odd, each run of 256 bytes holds every byte
    // value once, line ends and dollar signs included, and 4096 bytes hold sixteen such runs.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131 + 7) % 256);
    std::string log = ReceiverLog();
    // The expected counts show how much must survive: half the log still gives 2 fixes, and
    // joining its first two lines and adding a cut sentence loses none of the 5. In the last case
    // the GGA numbers exceed the range of a double, while the RMC position lies just inside the
    // pole and the 180 degree line and can still give the one fix.
    const struct {
        const char* name;
        std::string text;
        std::size_t fixes;
    } cases[] = {
        {"binary", binary, 0},
        {"binary with dollars", std::string(300, '$') + binary + std::string(2000, ','), 0},
        {"cut in a sentence", log.substr(0, log.size() / 2), 2},
        {"joined lines, cut tail", std::string(log).replace(log.find("\r\n"), 2, "") + "$GPGGA,12", 5},
        {"huge numbers", NmeaLine("GPGGA,010203,9e308,N,1e400,E,1,08,0.9,1e999,M,,M,,")
                             + NmeaLine("GPRMC,010203,A,8959.9999,S,17959.9999,W,0.0,0.0,290200,,,A"), 1},
    };
    for (const auto& c : cases) {
        LogFile file(c.text);
        MessageRecorder messages;
        CNmeaPoint points;
        CNMEAPolyline track;
        // Open succeeds even for a file that is no log; having no fixes is reported by message,
        // not by the result.
        EXPECT_TRUE(points.Open(file.path)) << c.name;
        EXPECT_TRUE(track.Open(file.path)) << c.name;
        EXPECT_EQ(points.Fixes.size(), c.fixes) << c.name;
        EXPECT_EQ(track.DataCount, static_cast<int>(c.fixes)) << c.name;
        if (c.fixes == 0) {
            // Two messages because two layers opened the file, one from each.
            ASSERT_EQ(messages.texts.size(), 2u) << c.name;
            EXPECT_EQ(messages.texts[0], "「" + file.path + "」には測位できた位置（GGA・RMC）がありません。") << c.name;
        } else {
            EXPECT_TRUE(messages.texts.empty()) << c.name;
        }
        // Without a fix the ranges keep their starting values, with left at 180 and bottom at 90,
        // so that a first fix would replace them.
        if (c.fixes == 0) {
            EXPECT_EQ(points.LonLeft, 180.0) << c.name;
            EXPECT_EQ(points.LatBottom, 90.0) << c.name;
            EXPECT_EQ(points.Distance, 0.0) << c.name;
        }
    }
}

// Multi-system receivers talk as GN, or as GL, GA, GB for one system.
TEST(NmeaLog, FixesOfEveryTalkerAsGpsbabelReadsThem)
{
    const LocalZone utc("UTC");
    std::string log;
    // GN comes twice, so the log has both a repeated talker and changes from one epoch to the
    // next.
    const char* talkers[] = {"GN", "GN", "GL", "GA", "GB"};
    for (int i = 0; i < 5; ++i) {
        char gga[128], rmc[128];
        // Each epoch moves 0.0060 minutes north, which is 0.0001 degrees, and 0.0090 minutes east,
        // 0.00015 degrees. Both steps are far above the 1e-6 tolerance, so a fix matched to the
        // wrong epoch would fail.
        std::snprintf(gga, sizeof gga, "%sGGA,01000%d.00,3540.%04d,N,13946.%04d,E,1,12,0.8,%d.5,M,39.4,M,,",
                      talkers[i], i, 1000 + 60 * i, 2000 + 90 * i, 40 + i);
        std::snprintf(rmc, sizeof rmc, "%sRMC,01000%d.00,A,3540.%04d,N,13946.%04d,E,0.5,54.7,150824,,,A",
                      talkers[i], i, 1000 + 60 * i, 2000 + 90 * i);
        // A satellite sentence from another talker stands between the GGA and RMC of each epoch;
        // it must neither split the epoch into two fixes nor drop it.
        log += NmeaLine(gga) + NmeaLine("GLGSV,1,1,01,65,40,083,46") + NmeaLine(rmc);
    }
    LogFile file(log);
    const std::vector<BabelFix> babel = GpsbabelFixes(file.path);
    ASSERT_EQ(babel.size(), 5u) << "gpsbabel gave an unexpected listing";
    MessageRecorder messages;
    CNMEAPolyline layer;
    ASSERT_TRUE(layer.Open(file.path));
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(layer.Fixes.size(), babel.size());
    for (std::size_t i = 0; i < babel.size(); ++i) {
        EXPECT_NEAR(layer.Fixes[i].lat, babel[i].lat, 1e-6) << talkers[i];
        EXPECT_NEAR(layer.Fixes[i].lon, babel[i].lon, 1e-6) << talkers[i];
        EXPECT_NEAR(layer.Fixes[i].elevation, babel[i].ele, 0.05) << talkers[i];
        EXPECT_EQ(layer.Fixes[i].time, babel[i].time) << talkers[i];
    }
}
