/*
 * Small NMEA logs, written out in the tests, go through the parser and the epoch reader, mostly
 * cut into blocks of several sizes to show that the cuts do not change the result. Two helpers
 * gather what comes out: one works from the sentence hook of the parser, the other from whole
 * epochs filtered by the usable-fix rule. Expected values are either given in the test or taken
 * from gpsbabel, run as a child process on the same log in a temporary folder. gpsbabel must
 * therefore be installed, or the two tests that compare with it fail rather than skip.
 */
#include "platform/nmea/nmea_parser.h"

#include "platform/testing/nmea_line.h"

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <gtest/gtest.h>

using platform::NmeaInfo;
using platform::NmeaParser;
using platform::NmeaSentence;
using platform::testing::NmeaLine;

namespace {

// GP sentences with valid checksums, one with a wrong one (143002), and the
// GN fix of a multi-system receiver.
const char kLog[] =
    "$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n"
    "$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n"
    "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
    "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
    "$GPGGA,143001.00,3540.8800,N,13946.0400,E,1,08,0.9,1234.56,M,39.4,M,,*6C\r\n"
    "$GPRMC,143001.00,A,3540.8800,N,13946.0400,E,0.5,54.7,150812,,,A*6A\r\n"
    "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
    "$GPGGA,143002.00,3540.8900,S,13946.0500,W,1,08,0.9,41.0,M,39.4,M,,*00\r\n"
    "$GPGGA,143003.00,3540.9000,N,13946.0600,E,1,08,0.9,42.0,M,39.4,M,,*54\r\n"
    "$GNGGA,143004.00,3541.0000,N,13947.0000,E,1,08,0.9,43.0,M,39.4,M,,*43\r\n";

// Decimal degrees and metres, the units of the gpsbabel columns these are compared with.
struct Fix {
    double lat, lon, ele;
};

// One fix per epoch: a position at a time not seen before.
std::vector<Fix> Fixes(std::string_view log, std::size_t block)
{
    // Parser and record both live across all blocks: the parser holds a sentence cut by a block's
    // end, and the record keeps fields that a later sentence does not carry.
    NmeaParser parser;
    NmeaInfo info = platform::NmeaZeroInfo();
    std::vector<Fix> fixes;
    // No time of day is negative, so a first fix at midnight, time 0, is still taken as new.
    int lastTime = -1;
    const auto hook = [&](NmeaSentence kind, const NmeaInfo& now) {
        if (kind != NmeaSentence::Gga && kind != NmeaSentence::Rmc)
            return;
        // Whole seconds of the day, 14:30:01 giving 52201. Hundredths are left out, so several
        // fixes within one second would count as one.
        const int time = (now.hour * 60 + now.minute) * 60 + now.second;
        // The first sentence with a position wins, here the GGA, whose elevation is thus the one
        // stored; the RMC of the same second is skipped. A sentence skipped for 0, 0 does not set
        // lastTime, so a later one of that second can still give the fix.
        if ((now.lat == 0 && now.lon == 0) || time == lastTime)
            return;
        lastTime = time;
        fixes.push_back({platform::NmeaToDegrees(now.lat), platform::NmeaToDegrees(now.lon), now.elevation});
    };
    // The last block may be shorter, as substr stops at the end of the text. A block of 0 would
    // loop forever.
    for (std::size_t at = 0; at < log.size(); at += block)
        parser.Parse(log.substr(at, block), info, hook);
    return fixes;
}

// Runs gpsbabel once, then compares its rows with our fixes for each block size.
TEST(NmeaParser, FixesMatchGpsbabelWhateverTheBlockSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.nmea");
    // The stream is a temporary, closed at the end of this statement, so the whole log is on disk
    // before gpsbabel opens it.
    std::ofstream(path.toStdString(), std::ios::binary) << kLog;
    QProcess babel;
    babel.start("gpsbabel", {"-t", "-i", "nmea", "-f", path, "-o", "unicsv", "-F", "-"});
    // This is also false when the program cannot be started, so a machine without gpsbabel stops
    // here.
    ASSERT_TRUE(babel.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(babel.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << "gpsbabel gave no points";
    const QStringList header = lines[0].trimmed().split(',');
    // Columns are found by name in the header row, so their order does not matter here.
    const int lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude"), alt = header.indexOf("Altitude");
    ASSERT_GE(lat, 0);
    ASSERT_GE(alt, 0);
    // Size 1 cuts at every byte, even between CR and LF. sizeof counts the closing null too, which
    // makes it larger than the text, so the log goes in as a single block.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{128}, sizeof kLog}) {
        const auto ours = Fixes(kLog, block);
        // The GN fix is the last row.
        ASSERT_EQ(lines.size(), 5);
        ASSERT_TRUE(lines[4].contains("14:30:04"));
        // The fixes are those of 14:30:00, 01, 03 and 04. The sentence of 14:30:02 is dropped for
        // its checksum, and gpsbabel leaves it out as well: five lines are its header and four
        // points.
        ASSERT_EQ(ours.size(), 4u) << block;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const QStringList row = lines[static_cast<int>(i) + 1].trimmed().split(',');
            EXPECT_NEAR(ours[i].lat, row[lat].toDouble(), 1e-6) << i;
            EXPECT_NEAR(ours[i].lon, row[lon].toDouble(), 1e-6) << i;
            // The margin lets an altitude rounded to one decimal pass: 1234.6 for 1234.56 is 0.04
            // off.
            EXPECT_NEAR(ours[i].ele, row[alt].toDouble(), 0.05) << i;
        }
    }
    // Index 1 is the fix of 14:30:01. Its elevation is checked exactly here, which the margin
    // above would not do.
    EXPECT_DOUBLE_EQ(Fixes(kLog, 7)[1].ele, 1234.56);
}

// A missing checksum is accepted, but a wrong or unreadable one is not. GSV and GSA with the
// talkers GL and GN are refused, and so are a longer sentence name (GGAX), a cut sentence and a
// time with letters in it.
TEST(NmeaParser, TakesGoodSentencesAndFixesOfEveryTalker)
{
    const struct {
        const char* sentence;
        bool taken;
    } cases[] = {
        {"$GPGGA,010203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,", true},  // no checksum
        {"$GPGGA,010203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,*00", false},
        {"$GNGGA,010203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,", true},
        {"$GLRMC,010203,A,3540.0,N,13946.0,E,0.0,0.0,150812,,,A", true},
        {"$GAGGA,010203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,", true},
        {"$GBRMC,010203,A,3540.0,N,13946.0,E,0.0,0.0,150812,,,A", true},
        {"$GLGSV,1,1,01,65,40,083,46", false},
        {"$GNGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1", false},
        {"$GNGGAX,010203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,", false},
        {"$GPZDA,010203.00,15,08,2012,00,00", false},
        {"$GPGGA,01", false},
        {"$GPGGA,xx0203,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,", false},
        {"$GPRMC,010203,A,3540.0,N,13946.0,E,0.0,0.0,150812,,,A*ZZ", false},
    };
    for (const auto& c : cases) {
        // A new record for each case, so no case sees the values of an earlier one.
        NmeaInfo info;
        EXPECT_EQ(NmeaParser::ParseSentence(c.sentence, info), c.taken) << c.sentence;
    }
}

// Hundredths are cut off, not rounded: .999 gives 99, since 100 would be out of range. An exponent
// in a damaged field must not push the value outside 0 to 99 either: the huge number ends at 99,
// the tiny one at 0.
TEST(NmeaParser, TimeFractionsGiveHundredthsEvenWhenDamaged)
{
    const struct {
        const char* time;
        int hundredths;
    } cases[] = {{"010203", 0}, {"010203.5", 50}, {"010203.994", 99}, {"010203.999", 99},
                 {"010203.3E51", 99}, {"010203.3E-51", 0}};
    for (const auto& c : cases) {
        NmeaInfo info;
        const std::string sentence = std::string("$GPGGA,") + c.time + ",3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,";
        ASSERT_TRUE(NmeaParser::ParseSentence(sentence, info)) << c.time;
        EXPECT_EQ(info.hundredths, c.hundredths) << c.time;
    }
}

// One record is carried through all the steps, so each check also depends on what the sentences
// before it left there.
TEST(NmeaParser, RmcCarriesTheDateAndGgaAloneDoesNot)
{
    NmeaInfo info = platform::NmeaZeroInfo();
    EXPECT_FALSE(info.hasDate);
    NmeaParser parser;
    EXPECT_EQ(parser.Parse("$GPGGA,233000,3540.0,N,13946.0,E,1,08,0.9,1234.56,M,,M,,\r\n", info), 1);
    // The date fields already hold the machine's date, so only hasDate tells that no sentence has
    // given one yet.
    EXPECT_FALSE(info.hasDate);
    EXPECT_DOUBLE_EQ(info.elevation, 1234.56);
    // Cut in the middle: the rest comes with the next call.
    EXPECT_EQ(parser.Parse("$GPRMC,233000,A,3540.0,N,13946.0,E,0.0,0.0,15", info), 0);
    // The cut lies inside the date: "15" and "0812" must be joined to read as 15 August 2012. A
    // bare line feed ends the sentence as well as CR LF does.
    EXPECT_EQ(parser.Parse("0812,,,A\n", info), 1);
    EXPECT_TRUE(info.hasDate);
    EXPECT_EQ(info.year, 2012);
    EXPECT_EQ(info.month, 8);
    EXPECT_EQ(info.day, 15);
    EXPECT_EQ(info.hour, 23);
    EXPECT_EQ(info.minute, 30);
    // A fix-less RMC keeps the last position.
    EXPECT_EQ(parser.Parse("$GPRMC,233001,V,,,,,,,150812,,,N\n", info), 1);
    // The RMC with status V was counted as taken, so a return of 1 does not mean that a position
    // came with it.
    EXPECT_DOUBLE_EQ(info.lat, 3540.0);
    parser.Parse("$GPGGA,2330", info);
    parser.ClearBuffer();
    // Without ClearBuffer the two halves would join into a good GGA of 23:30:02. Alone, the second
    // half has no "$" start and is not taken.
    EXPECT_EQ(parser.Parse("02,3540.0,N,13946.0,E,1,08,0.9,1.0,M,,M,,\n", info), 0);
}

TEST(NmeaParser, DegreeConversions)
{
    // 3540.8742 is 35 degrees and 40.8742 minutes: 35 + 40.8742 / 60 = 35.681237. The negative
    // case shows that the sign covers the minutes too.
    EXPECT_NEAR(platform::NmeaToDegrees(3540.8742), 35.68123666666667, 1e-12);
    EXPECT_NEAR(platform::NmeaToDegrees(-13946.0275), -139.7671250, 1e-12);
    EXPECT_DOUBLE_EQ(platform::NmeaToDegrees(0.0), 0.0);
    EXPECT_NEAR(platform::NmeaRadiansToDegrees(platform::NmeaDegreesToRadians(139.767125)), 139.767125, 1e-12);
}

TEST(NmeaEpochReader, OneRecordPerEpochWhateverTheBlockSize)
{
    // Three epochs: GGA+RMC+GSA at 01:00:00, GSV only (no time), GGA+RMC at
    // 01:00:01, GGA at 01:00:02 whose last line has no line end.
    const std::string log =
        "$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1\r\n"
        "$GPGGA,010000,3540.0000,N,13946.0000,E,1,08,0.9,10.5,M,,M,,\r\n"
        "$GPRMC,010000,A,3540.0000,N,13946.0000,E,0.0,0.0,311212,,,A\r\n"
        "$GPGSV,1,1,01,04,40,083,46\r\n"
        "$GNGGA,010001,0000.0000,N,00000.0000,E,1,08,0.9,99.0,M,,M,,\r\n"
        "$GPGGA,010001,3540.0060,N,13946.0060,E,1,08,0.9,11.5,M,,M,,\r\n"
        "$GPRMC,010001,A,3540.0060,N,13946.0060,E,0.0,0.0,311212,,,A\r\n"
        "$GPGGA,010002,3540.0120,N,13946.0120,E,1,08,0.9,112.25,M,,M,,";
    struct Epoch {
        int second;
        double lat;
        double elevation;
        bool hasDate;
    };
    // Second 1 expects the values of its GPGGA and RMC, not the 0, 0 and 99.0 of the GNGGA before
    // them. The third epoch has no RMC, yet hasDate is true because the date read earlier stays in
    // the record.
    const std::vector<Epoch> expected = {{0, 3540.0, 10.5, true}, {1, 3540.006, 11.5, true}, {2, 3540.012, 112.25, true}};
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{128}, log.size()}) {
        std::vector<platform::NmeaInfo> epochs;
        platform::NmeaEpochReader reader([&](const platform::NmeaInfo& info) { epochs.push_back(info); });
        for (std::size_t at = 0; at < log.size(); at += block)
            reader.Feed(std::string_view(log).substr(at, block));
        // The last GGA has neither a line end nor a following epoch, so without this call the
        // third record would be missing.
        reader.Finish();
        ASSERT_EQ(epochs.size(), expected.size()) << "block " << block;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(epochs[i].second, expected[i].second) << "block " << block;
            EXPECT_DOUBLE_EQ(epochs[i].lat, expected[i].lat) << "block " << block;
            EXPECT_DOUBLE_EQ(epochs[i].elevation, expected[i].elevation) << "block " << block;
            EXPECT_EQ(epochs[i].hasDate, expected[i].hasDate) << "block " << block;
        }
    }
}

// The GL and GN sentences are refused by the parser. The GSA and VTG of GP are taken but carry no
// time, so no epoch opens and Finish has nothing to hand on.
TEST(NmeaEpochReader, OtherSystemsSatellitesAndUntimedSentencesGiveNoEpoch)
{
    int epochs = 0;
    platform::NmeaEpochReader reader([&](const platform::NmeaInfo&) { ++epochs; });
    reader.Feed("$GLGSV,1,1,01,65,40,083,46\n$GNGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1\n"
                "$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1\n$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K\n");
    reader.Finish();
    EXPECT_EQ(epochs, 0);
}

TEST(NmeaEpochReader, UsableFixes)
{
    struct Case {
        double lat, lon;
        bool epochFix;
        bool usable;
    };
    // Values are in dddmm.mmmm, so 9100.0 is 91 degrees, past the pole, and -18100.0 is 181
    // degrees west. One zero coordinate is a real place on the equator or the prime meridian; only
    // both together count as empty. The last case has a good position but no fix flag.
    const Case cases[] = {{0.0, 0.0, true, false}, {0.0, 13946.0, true, true}, {3540.0, 0.0, true, true},
        {9100.0, 13946.0, true, false}, {3540.0, -18100.0, true, false}, {-3540.0, -7000.0, true, true},
        {3540.0, 13946.0, false, false}};
    for (const Case& c : cases) {
        platform::NmeaInfo info;
        info.lat = c.lat;
        info.lon = c.lon;
        info.epochFix = c.epochFix;
        EXPECT_EQ(platform::NmeaFixUsable(info), c.usable) << c.lat << " " << c.lon << " " << c.epochFix;
    }
}

// `epochs` counts every record handed on, `fixes` keeps the usable ones, so a test can tell an
// epoch without a fix from one that was not handed on.
struct EpochFixes {
    int epochs = 0;
    std::vector<platform::NmeaInfo> fixes;
};

EpochFixes ReadEpochs(const std::string& log, std::size_t block)
{
    EpochFixes read;
    platform::NmeaEpochReader reader([&](const platform::NmeaInfo& info) {
        ++read.epochs;
        if (platform::NmeaFixUsable(info))
            read.fixes.push_back(info);
    });
    for (std::size_t at = 0; at < log.size(); at += block)
        reader.Feed(std::string_view(log).substr(at, block));
    reader.Finish();
    return read;
}

// A receiver losing its fix: status V and quality 0, with empty position
// fields or with the stale position still written, between good epochs.
// None may become a point at the last good position: gpsbabel's points are
// ours, time for time.
TEST(NmeaEpochReader, EpochsWithoutAFixGiveNoPoint)
{
    std::string log;
    log += NmeaLine("GPGGA,120000.00,4303.0000,N,14121.0000,E,1,08,0.9,20.0,M,,M,,");
    log += NmeaLine("GPRMC,120000.00,A,4303.0000,N,14121.0000,E,10.0,45.0,050124,,,A");
    log += NmeaLine("GPGGA,120001.00,,,,,0,00,99.9,,M,,M,,");
    log += NmeaLine("GPRMC,120001.00,V,,,,,,,050124,,,N");
    log += NmeaLine("GPGGA,120002.00,4303.0000,N,14121.0000,E,0,00,99.9,20.0,M,,M,,");
    log += NmeaLine("GPRMC,120002.00,V,4303.0000,N,14121.0000,E,,,050124,,,N");
    log += NmeaLine("GPGGA,120004.00,4303.0100,N,14121.0100,E,1,08,0.9,21.0,M,,M,,");
    log += NmeaLine("GPRMC,120004.00,A,4303.0100,N,14121.0100,E,10.0,45.0,050124,,,A");
    log += NmeaLine("GPGGA,120005.00,4303.0200,N,14121.0200,E,1,08,0.9,21.0,M,,M,,");

    QTemporaryDir dir;
    const QString path = dir.filePath("lost.nmea");
    std::ofstream(path.toStdString(), std::ios::binary) << log;
    QProcess babel;
    // utc=0 makes gpsbabel write its times in UTC, as the sentences have them.
    babel.start("gpsbabel", {"-t", "-i", "nmea", "-f", path, "-o", "unicsv,utc=0", "-F", "-"});
    ASSERT_TRUE(babel.waitForFinished(60000));
    const QString listed = QString::fromUtf8(babel.readAllStandardOutput());
    const QStringList rows = listed.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 2) << "gpsbabel gave no points";
    for (const std::size_t block : {std::size_t{1}, std::size_t{9}, log.size()}) {
        const EpochFixes read = ReadEpochs(log, block);
        // The times are 12:00:00, 01, 02, 04 and 05. Those at 01 and 02 have lost the fix but
        // still reach the handler; only NmeaFixUsable keeps them out of the points.
        EXPECT_EQ(read.epochs, 5) << "block " << block;
        ASSERT_EQ(read.fixes.size(), static_cast<std::size_t>(rows.size() - 1)) << listed.toStdString();
        for (std::size_t i = 0; i < read.fixes.size(); ++i) {
            const platform::NmeaInfo& fix = read.fixes[i];
            const QString time = QString::asprintf("%02d:%02d:%02d", fix.hour, fix.minute, fix.second);
            const QStringList row = rows[static_cast<int>(i) + 1].trimmed().split(',');
            // The time is taken as the last column and the latitude as the second, without a look
            // at the header.
            EXPECT_EQ(row.last(), time) << "block " << block;
            EXPECT_NEAR(platform::NmeaToDegrees(fix.lat), row[1].toDouble(), 1e-6) << "block " << block;
        }
    }
}

// A fix flag without a position of its own is no fix either (gpsbabel makes
// a point at 0, 0 of it), and the course of an epoch is its own.
TEST(NmeaEpochReader, AFixFlagNeedsItsOwnPositionAndCourses)
{
    std::string log;
    log += NmeaLine("GPGGA,120000.00,4303.0000,N,14121.0000,E,1,08,0.9,20.0,M,,M,,");
    log += NmeaLine("GPRMC,120000.00,A,4303.0000,N,14121.0000,E,10.0,45.0,050124,,,A");
    log += NmeaLine("GPGGA,120003.00,,,,,1,04,9.9,,M,,M,,");
    log += NmeaLine("GPRMC,120003.00,A,,,,,,,050124,,,A");
    log += NmeaLine("GPVTG,045.0,T,,M,000.0,N,000.0,K,N");
    log += NmeaLine("GNRMC,120005.00,A,4303.0200,N,14121.0200,E,10.0,,050124,,,A");
    log += NmeaLine("GPGGA,120006.00,4303.0300,N,14121.0300,E,1,08,0.9,21.0,M,,M,,");
    log += NmeaLine("GPVTG,030.5,T,,M,010.0,N,018.5,K,A");
    const EpochFixes read = ReadEpochs(log, 5);
    // The epochs are 12:00:00, 03, 05 and 06; the one at 03 is handed on but is not usable.
    EXPECT_EQ(read.epochs, 4);
    ASSERT_EQ(read.fixes.size(), 3u);
    EXPECT_EQ(read.fixes[0].second, 0);
    EXPECT_TRUE(read.fixes[0].epochCourse);
    EXPECT_DOUBLE_EQ(read.fixes[0].direction, 45.0);
    EXPECT_EQ(read.fixes[1].second, 5);
    EXPECT_DOUBLE_EQ(read.fixes[1].lat, 4303.02);
    // The RMC of 12:00:05 has an empty course field, while the VTG before it gave 045.0.
    EXPECT_FALSE(read.fixes[1].epochCourse) << "the last course given is not carried on";
    EXPECT_EQ(read.fixes[2].second, 6);
    // A VTG has no time and so counts for the open epoch, 12:00:06. Its GGA has no course, so the
    // 30.5 can only come from the VTG.
    EXPECT_TRUE(read.fixes[2].epochCourse);
    EXPECT_DOUBLE_EQ(read.fixes[2].direction, 30.5);
}

TEST(NmeaEpochReader, FlushHandsTheEpochOnOnce)
{
    std::vector<int> seconds;
    platform::NmeaEpochReader reader([&](const platform::NmeaInfo& info) { seconds.push_back(info.second); });
    reader.Feed("$GPGGA,010000,3540.0,N,13946.0,E,1,08,0.9,1.0,M,,M,,\n");
    reader.Flush();
    EXPECT_EQ(seconds, std::vector<int>({0}));
    // The rest of the same epoch arrives late; a second flush adds nothing.
    reader.Feed("$GPRMC,010000,A,3540.0,N,13946.0,E,0.0,0.0,150812,,,A\n");
    reader.Flush();
    // The late RMC has the time of the epoch already handed on, so it does not open a new one.
    EXPECT_EQ(seconds, std::vector<int>({0}));
    reader.Feed("$GPGGA,010001,3540.1,N,13946.0,E,1,08,0.9,1.0,M,,M,,\n");
    reader.Finish();
    // The GGA of another second opens the next epoch without handing on second 0 again, and Finish
    // gives second 1 alone.
    EXPECT_EQ(seconds, std::vector<int>({0, 1}));
}

TEST(NmeaEpochReader, ReadsAFileAndRefusesAMissingOne)
{
    const std::string path = ::testing::TempDir() + "/epochs.log";
    {
        // The inner block closes the stream, so the file is complete before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "$GPGGA,010000,3540.0,N,13946.0,E,1,08,0.9,1.0,M,,M,,\n$GPGGA,010001,3540.1,N,13946.0,E,1,08,0.9,1.0,M,,M,,\n";
    }
    int epochs = 0;
    EXPECT_TRUE(platform::ReadNmeaLogFile(path, [&](const platform::NmeaInfo&) { ++epochs; }));
    // The second GGA hands on the first epoch; the second is handed on at the end of the file.
    EXPECT_EQ(epochs, 2);
    EXPECT_FALSE(platform::ReadNmeaLogFile(path + ".none", [&](const platform::NmeaInfo&) { ++epochs; }));
}

} // namespace
