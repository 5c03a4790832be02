/*
 * Checks the receiver's text log from a single line up to the GPX made from it. GpsLogLine formats
 * a fix, AppendGpsLogFile adds text to the log on disk, ReadGpsLogText parses lines back into
 * points and ConvertGpsLogFile turns a whole log into a GPX file. The conversion tests build their
 * logs with GpsLogLine, so writer and reader are held to one format. The resulting GPX is judged
 * by outside tools: xmllint for the schema, gpsbabel and OgrTrackPoints for the content.
 */
#include "viewer/gps/receiver/gps_log.h"

#include "platform/testing/test_hooks.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace gpstest;

namespace {

std::string Xsd()
{
    return GpxSchemaPath();
}

// xmllint reports its verdict on stderr, hence 2>&1. A bad file gives "fails to validate", which
// does not contain "validates".
bool Validates(const std::string& path)
{
    return RunTool("xmllint --noout --schema " + Quote(Xsd()) + " " + Quote(path) + " 2>&1").find("validates") !=
           std::string::npos;
}

// The leading true marks the time as valid, unlike GpsLogTime{}. The hundredths are left out and
// are therefore zero.
GpsLogTime Utc(int year, int month, int day, int hour, int minute, int second)
{
    return GpsLogTime{true, year, month, day, hour, minute, second};
}

} // namespace

TEST(GpsLogLine, FormatsAsTheLogStoresIt)
{
    // Coordinates carry six decimals and the elevation two. A whole second is written without a
    // fraction, while 10 hundredths give ".10". The 30th of February is flagged valid but fails
    // the calendar, so its time field stays empty just like that of an invalid time.
    static const struct {
        const char* name;
        int counter;
        double lon, lat, ele;
        GpsLogTime time;
        const char* line;
    } cases[] = {
        {"fix 5", 5, 139.7, 35.6, 25.5, Utc(2024, 1, 5, 0, 30, 0), "5,139.700000,35.600000,25.50,2024-01-05T00:30:00Z\n"},
        {"lon below 10 gets a blank", 10, 9.5, 35.6, 0.0, Utc(2024, 1, 5, 0, 30, 5),
         "10, 9.500000,35.600000,0.00,2024-01-05T00:30:05Z\n"},
        {"negative lon without a blank", 15, -9.5, -35.6, -1.25, Utc(2024, 12, 31, 23, 59, 59),
         "15,-9.500000,-35.600000,-1.25,2024-12-31T23:59:59Z\n"},
        {"invalid time leaves it empty", 20, 139.7, 35.6, 25.5, GpsLogTime{}, "20,139.700000,35.600000,25.50,\n"},
        {"impossible date leaves it empty", 25, 139.7, 35.6, 25.5, Utc(2024, 2, 30, 0, 0, 0),
         "25,139.700000,35.600000,25.50,\n"},
        {"a tenth of a second of a 10 Hz receiver", 30, 139.7, 35.6, 25.5,
         GpsLogTime{true, 2024, 1, 5, 0, 30, 0, 10}, "30,139.700000,35.600000,25.50,2024-01-05T00:30:00.10Z\n"},
        {"hundredths", 35, 139.7, 35.6, 25.5, GpsLogTime{true, 2024, 1, 5, 0, 30, 59, 95},
         "35,139.700000,35.600000,25.50,2024-01-05T00:30:59.95Z\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpsLogLine(c.counter, c.lon, c.lat, c.ele, c.time), c.line) << c.name;
}

TEST(GpsLogLine, AppendsAndCreatesTheFolder)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Chartwise/Rout20240105_093000.txt").toStdString();
    // The Chartwise folder does not exist yet, so the first call has to create it; the second must
    // add to the file and not replace it.
    ASSERT_TRUE(AppendGpsLogFile(log, "1,a\n"));
    ASSERT_TRUE(AppendGpsLogFile(log, "2,b\n"));
    EXPECT_EQ(ReadFile(log), "1,a\n2,b\n");
    EXPECT_FALSE(AppendGpsLogFile(dir.filePath("file").toStdString() + "/x/y.txt", "") &&
                 AppendGpsLogFile(std::string(), "1\n"));
}

TEST(GpsLogReader, ReadsLinesAndSkipsTheDamaged)
{
    // A damaged position or elevation drops the whole line, while a damaged time only empties the
    // time. Of the 14 lines five go: the blank one and those numbered 25, 30, 35 and 40. The other
    // nine become points, four fields being enough. A run of commas separates like a single one,
    // and the carriage return must not end up in the time.
    const std::string text = "5,139.700000,35.600000,25.50,2024-01-05T00:30:00Z\n"
                             "10,,139.710000,,,35.610000,26.00,,2024-01-05T00:30:05Z\r\n" // runs of commas
                             "15, 9.500000,35.620000,27.00,\n"                          // no time
                             "20,139.73,35.63,28.0,garbage<>&\n"                        // time dropped
                             "\n"                                                       // blank line
                             "25,139.74,35.64\n"                                        // too few fields
                             "30,abc,35.65,29.0,2024-01-05T00:30:20Z\n"                 // not a number
                             "35,139.76,95.0,29.0,2024-01-05T00:30:25Z\n"               // out of range
                             "40,nan,35.66,29.0,2024-01-05T00:30:30Z\n"                 // not finite
                             "45,139.77,35.67,30.5,2024-13-05T00:30:35Z\n"              // no such month
                             "46,139.77,35.67,30.5,2024-01-05T00:30:35.10Z\n"           // a fraction
                             "47,139.77,35.67,30.5,2024-01-05T00:30:35.Z\n"             // an empty one
                             "48,139.77,35.67,30.5,2024-01-05T00:30:35.1a\n"            // a damaged one
                             "50,139.78,35.68,31.0,2024-01-05T00:30:40Z";               // no line end
    const std::vector<GpsLogPoint> points = ReadGpsLogText(text);
    static const struct {
        double lon, lat, ele;
        const char* time;
    } expected[] = {
        {139.7, 35.6, 25.5, "2024-01-05T00:30:00Z"}, {139.71, 35.61, 26.0, "2024-01-05T00:30:05Z"},
        {9.5, 35.62, 27.0, ""},                      {139.73, 35.63, 28.0, ""},
        {139.77, 35.67, 30.5, ""},                   {139.77, 35.67, 30.5, "2024-01-05T00:30:35.10Z"},
        {139.77, 35.67, 30.5, ""},                   {139.77, 35.67, 30.5, ""},
        {139.78, 35.68, 31.0, "2024-01-05T00:30:40Z"},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(points.size(), std::size(expected));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].lon, expected[i].lon) << i;
        EXPECT_DOUBLE_EQ(points[i].lat, expected[i].lat) << i;
        EXPECT_DOUBLE_EQ(points[i].elevation, expected[i].ele) << i;
        EXPECT_EQ(points[i].time, expected[i].time) << i;
    }
}

TEST(GpsLogConversion, WritesAGpxThatIndependentToolsRead)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Rout.txt").toStdString();
    const std::string gpx = dir.filePath("out.gpx").toStdString();
    // The second fix has no time, and the extra line end at the close is a blank line that must
    // not become a fourth point.
    WriteFile(log, GpsLogLine(5, 139.7, 35.6, 25.5, Utc(2024, 1, 5, 0, 30, 0)) +
                       GpsLogLine(10, 139.71, 35.61, 26, GpsLogTime{}) +
                       GpsLogLine(15, -9.5, -35.62, 27.3, Utc(2024, 1, 5, 0, 30, 10)) + "\n");
    ASSERT_EQ(ConvertGpsLogFile(log, gpx), GpsLogConversion::Written);
    EXPECT_TRUE(Validates(gpx)) << ReadFile(gpx);
    const std::string text = ReadFile(gpx);
    EXPECT_NE(text.find("version=\"1.1\""), std::string::npos);
    EXPECT_NE(text.find("xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\""),
              std::string::npos);
    EXPECT_NE(text.find("<trkpt lat=\"35.600000\" lon=\"139.700000\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("<name>"), std::string::npos);

    // utc=0 makes gpsbabel print the times in UTC instead of the machine's own zone. It lists
    // latitude before longitude, the reverse of the log.
    const std::string listed = RunTool("gpsbabel -t -i gpx -f " + Quote(gpx) + " -o unicsv,utc=0 -F - 2>&1");
    EXPECT_NE(listed.find("35.600000,139.700000,25.5,2024/01/05,00:30:00"), std::string::npos) << listed;
    EXPECT_NE(listed.find("-35.620000,-9.500000,27.3"), std::string::npos) << listed;
    EXPECT_NE(listed.find("2024/01/05,00:30:10"), std::string::npos) << listed;
    const std::vector<OgrPoint> points = OgrTrackPoints(gpx);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[1].time.empty()) << "a fix without a valid time has no time element";

    // The log stays: a second conversion writes all lines so far again.
    EXPECT_FALSE(ReadFile(log).empty());
    // Adds a fourth line to the same log and converts onto the same GPX. The result must hold 4
    // points and not 3 + 4, since each conversion replaces the file.
    WriteFile(log, ReadFile(log) + GpsLogLine(20, 139.72, 35.63, 1, Utc(2024, 1, 5, 0, 30, 20)));
    ASSERT_EQ(ConvertGpsLogFile(log, gpx), GpsLogConversion::Written);
    EXPECT_EQ(OgrTrackPoints(gpx).size(), 4u);
}

// A 10 Hz receiver: ten points a second, each with its own time in the GPX.
TEST(GpsLogConversion, FractionsOfTheSecondReachTheGpx)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Rout.txt").toStdString();
    const std::string gpx = dir.filePath("out.gpx").toStdString();
    std::string lines;
    // Twelve fixes a tenth of a second apart: i = 11 gives second 11 / 10 = 1 and (11 % 10) * 10 =
    // 10 hundredths, which is 12:00:01.10 and is listed below as 12:00:01.100.
    for (int i = 0; i < 12; ++i)
        lines += GpsLogLine(i + 1, 141.35 + i * 1e-5, 43.05, 20.0, GpsLogTime{true, 2024, 1, 5, 12, 0, i / 10, (i % 10) * 10});
    WriteFile(log, lines);
    ASSERT_EQ(ConvertGpsLogFile(log, gpx), GpsLogConversion::Written);
    EXPECT_TRUE(Validates(gpx)) << ReadFile(gpx);
    const std::vector<OgrPoint> points = OgrTrackPoints(gpx);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[0].time, "2024/01/05 12:00:00+00");
    EXPECT_EQ(points[1].time, "2024/01/05 12:00:00.100+00");
    EXPECT_EQ(points[11].time, "2024/01/05 12:00:01.100+00");
    // Without the fraction the first ten points would all carry 12:00:00, so neighbours must
    // differ.
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_NE(points[i].time, points[i - 1].time) << i;
}

TEST(GpsLogConversion, EmptyMissingAndUnwritable)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Rout.txt").toStdString();
    const std::string gpx = dir.filePath("out.gpx").toStdString();
    // A missing log is reported as NoLog and leaves no GPX behind. An empty log, below, is a valid
    // one and gives a GPX with an empty segment.
    EXPECT_EQ(ConvertGpsLogFile(log, gpx), GpsLogConversion::NoLog);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(gpx)));

    WriteFile(log, "");
    ASSERT_EQ(ConvertGpsLogFile(log, gpx), GpsLogConversion::Written);
    EXPECT_TRUE(Validates(gpx));
    const std::string text = ReadFile(gpx);
    // An empty element has several equivalent spellings in XML, so three are accepted.
    EXPECT_TRUE(text.find("<trkseg />") != std::string::npos || text.find("<trkseg/>") != std::string::npos ||
                text.find("<trkseg></trkseg>") != std::string::npos)
        << text;

    // The log exists here, so the failure comes from the target: the conversion does not create
    // missing folders, unlike AppendGpsLogFile.
    EXPECT_EQ(ConvertGpsLogFile(log, dir.filePath("no/such/folder/out.gpx").toStdString()),
              GpsLogConversion::WriteFailed);
}

TEST(GpsLogConversion, FailedWriteKeepsTheOlderGpx)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Rout.txt").toStdString();
    const std::string gpx = dir.filePath("out.gpx").toStdString();
    const std::string older = "<gpx>older</gpx>\n";
    WriteFile(gpx, older);
    std::string lines;
    // The start tag of a point alone takes about 40 characters, so 400 points need some 16000
    // bytes, well over the limit below. The time is split into minutes and seconds: i = 400 gives
    // 6 minutes 40 seconds.
    for (int i = 1; i <= 400; ++i)
        lines += GpsLogLine(i, 139.7 + i * 1e-4, 35.6, 25.5, Utc(2024, 1, 5, 0, i / 60, i % 60));
    // The log is itself larger than 4 KiB and has to be written before the limit applies.
    WriteFile(log, lines);

    // The file system refuses a file larger than 4 KiB.
    GpsLogConversion result {};
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(4096, [&] { result = ConvertGpsLogFile(log, gpx); }));

    EXPECT_EQ(result, GpsLogConversion::WriteFailed);
    // The older text must be intact to the byte, so a conversion may not empty the target before
    // the new content is complete.
    EXPECT_EQ(ReadFile(gpx), older);
    EXPECT_EQ(ReadFile(log), lines);
}
