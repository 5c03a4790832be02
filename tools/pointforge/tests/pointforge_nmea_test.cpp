/*
 * Checks the conversion of NMEA logs to Shape points or a line: which sentences yield a fix, how
 * dates and local times come about, and what is said when nothing can be made. The logs are text
 * written by the tests themselves, partly through NmeaLine, which supplies finished sentences.
 * Positions and heights of a mixed log are compared with those gpsbabel reads from the same file.
 * The other tests need no outside program, and the last one feeds the converter logs that are cut
 * or have a byte changed.
 */
#include "tools/pointforge/pointforge_nmea.h"

#include "tools/common/shape_files.h"

#include "tools/pointforge/tests/pointforge_gps_support.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include "platform/testing/nmea_line.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using pointforge::NmeaToShapeRequest;
using pointforge::ShapeKind;
using pointforge::testing::ReadShapeSet;
using pointforge::testing::RecordingReporter;
using pointforge::testing::RunTool;
using pointforge::testing::ScopedTimeZone;
using platform::testing::NmeaLine;

namespace {

// Three GP fix epochs (the epoch at 143002 has a bad checksum), the GN fix
// of a multi-system receiver, and a receiver that lost its fix at 143005.
const std::string kLog = std::string("$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n")
    + "$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n"
    + "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
    + "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
    + "$GPGGA,143001.00,3540.8800,N,13946.0400,E,1,08,0.9,1234.56,M,39.4,M,,*6C\r\n"
    + "$GPRMC,143001.00,A,3540.8800,N,13946.0400,E,0.5,54.7,150812,,,A*6A\r\n"
    + "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
    + "$GPGGA,143002.00,3540.8900,S,13946.0500,W,1,08,0.9,41.0,M,39.4,M,,*00\r\n"
    + "$GPGGA,143003.00,3540.9000,N,13946.0600,E,1,08,0.9,42.0,M,39.4,M,,*54\r\n"
    + "$GNGGA,143004.00,3541.0000,N,13947.0000,E,1,08,0.9,43.0,M,39.4,M,,*43\r\n"
    + NmeaLine("GPGGA,143005.00,,,,,0,00,99.9,,M,,M,,") + NmeaLine("GPRMC,143005.00,V,,,,,,,150812,,,N");

// Binary, so that \r\n and the odd bytes of the damaged logs arrive in the file exactly as given.
void Write(const QString& path, const std::string& bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Spares the tests the conversion to std::string; points are the default because most cases ask
// for them.
NmeaToShapeRequest Request(const QString& log, const QString& shp, ShapeKind kind = ShapeKind::Point)
{
    return {log.toStdString(), shp.toStdString(), kind};
}

} // namespace

// Four of the six GGA epochs in kLog must become points. 143002 drops out for its checksum and
// 143005 because the receiver has no fix. The GN sentence counts like the GP ones.
TEST(ConvertNmeaToShape, OnePointPerFixAsGpsbabelReadsTheLog)
{
    // The table holds local date and time, so the zone is fixed; otherwise the expected values
    // would depend on the machine.
    ScopedTimeZone tz("Asia/Tokyo");
    QTemporaryDir dir;
    const QString log = dir.filePath("log.nmea");
    Write(log, kLog);
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertNmeaToShape(Request(log, dir.filePath("out.shp")), reporter));
    EXPECT_EQ(reporter.messages, QStringList{"Shapeファイルが作成しました。"});
    EXPECT_TRUE(QFile::exists(dir.filePath("out.qix")));

    QString error;
    const QStringList lines = RunTool("gpsbabel", {"-t", "-i", "nmea", "-f", log, "-o", "unicsv", "-F", "-"}, &error)
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << error.toStdString() << " (gpsbabel is needed)";
    const QStringList header = lines[0].trimmed().split(',');
    // The columns are found by their headings, so their order in gpsbabel's output does not
    // matter.
    const int lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude"), alt = header.indexOf("Altitude");
    // The GN fix is the last row.
    ASSERT_EQ(lines.size(), 5);
    // Makes sure that gpsbabel, too, took the GN fix, since the rows are matched one to one below.
    ASSERT_TRUE(lines[4].contains(":30:04")); // gpsbabel shows local times

    const auto set = ReadShapeSet(dir.filePath("out.shp"));
    EXPECT_EQ(set.type, SHPT_POINT);
    EXPECT_EQ(set.fields, (std::vector<std::string>{"id", "lat", "lon", "ele", "localdate", "localtime"}));
    // Type letter, then width, and for numbers the decimals after the point. A width of 10 with 2
    // decimals leaves room for heights such as 1234.56.
    EXPECT_EQ(set.fieldTypes, (std::vector<std::string>{"N10.0", "N11.6", "N11.6", "N10.2", "C15", "C15"}));
    ASSERT_EQ(set.shapes.size(), 4u);
    ASSERT_EQ(set.records.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Row 0 is the heading, so fix i stands in line i + 1.
        const QStringList row = lines[i + 1].trimmed().split(',');
        EXPECT_NEAR(set.shapes[i][0].second, row[lat].toDouble(), 1e-6) << i;
        EXPECT_NEAR(set.shapes[i][0].first, row[lon].toDouble(), 1e-6) << i;
        EXPECT_NEAR(std::stod(set.records[i][3]), row[alt].toDouble(), 0.05) << i; // gpsbabel keeps one decimal
        EXPECT_EQ(set.records[i][0], std::to_string(i + 1));
    }
    EXPECT_EQ(set.records[1][3], "1234.56") << "elevations of 100 m and more keep their decimals";
    EXPECT_EQ(set.records[0][4], "2012-08-15");
    // 14:30:00 UTC is 23:30:00 in Japan, nine hours ahead and still the same day.
    EXPECT_EQ(set.records[0][5], "23-30-00");
}

// The date comes from RMC sentences alone, as GGA carries a time but no date. An epoch without an
// RMC keeps its local time and leaves the date empty.
TEST(ConvertNmeaToShape, DatesAndHemispheres)
{
    ScopedTimeZone tz("Asia/Tokyo");
    QTemporaryDir dir;
    // x and y belong to the first point. NMEA joins degrees and minutes: 3540.8000 is 35 + 40.8/60
    // = 35.68, and 07040.0000 with W is -(70 + 40/60) = -70.666667.
    const struct {
        std::string log;
        std::vector<std::string> dates, times;
        double x, y;
    } cases[] = {
        // An RMC at 23:30Z is the next morning in Japan.
        {NmeaLine("GPRMC,233000,A,3540.8000,N,13946.0000,E,0.0,0.0,150812,,,A"), {"2012-08-16"}, {"08-30-00"},
         139.766667, 35.68},
        // GGA only: no date is known, so none is written.
        {NmeaLine("GPGGA,010000,3352.0667,S,07040.0000,W,1,08,0.9,10.0,M,,M,,"), {""}, {"10-00-00"}, -70.666667,
         -33.867778},
        // The date comes with the second epoch; the first stays without.
        {NmeaLine("GPGGA,010000,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,")
             + NmeaLine("GPGGA,010001,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,")
             + NmeaLine("GPRMC,010001,A,3540.0,N,13946.0,E,0.0,0.0,311299,,,A"),
         {"", "1999-12-31"}, {"10-00-00", "10-00-01"}, 139.766667, 35.666667},
        // The fix is lost at 010001: its epoch holds only a GGA without fix,
        // after an RMC with status A; the old position is no new point.
        {NmeaLine("GPRMC,010000,A,3540.0,N,13946.0,E,0.0,0.0,311299,,,A")
             + NmeaLine("GPGGA,010000,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,")
             + NmeaLine("GPGGA,010001,,,,,0,00,99.9,,M,,M,,"),
         {"1999-12-31"}, {"10-00-00"}, 139.766667, 35.666667},
    };
    for (const auto& c : cases) {
        // The same names serve each case, so from the second one on the converter meets the
        // earlier Shape file and still has to succeed.
        const QString log = dir.filePath("case.log");
        Write(log, c.log);
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertNmeaToShape(Request(log, dir.filePath("case.shp")), reporter));
        const auto set = ReadShapeSet(dir.filePath("case.shp"));
        // The number of rows matters as much as their values: in the last case a second row would
        // mean that the old position was used again after the fix was lost.
        ASSERT_EQ(set.records.size(), c.dates.size()) << c.log;
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            EXPECT_EQ(set.records[i][4], c.dates[i]) << c.log;
            EXPECT_EQ(set.records[i][5], c.times[i]) << c.log;
        }
        EXPECT_NEAR(set.shapes[0][0].first, c.x, 1e-6);
        EXPECT_NEAR(set.shapes[0][0].second, c.y, 1e-6);
        // The latitude column repeats y with exactly six decimals, as text.
        EXPECT_EQ(set.records[0][1], QString::number(c.y, 'f', 6).toStdString());
    }
}

// The four fixes of the point test become the vertices of one line. No time zone is set, because
// the line's table has no time in it.
TEST(ConvertNmeaToShape, PolylineThroughAllFixes)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log.nmea");
    Write(log, kLog);
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertNmeaToShape(Request(log, dir.filePath("line.shp"), ShapeKind::Polyline), reporter));
    const auto set = ReadShapeSet(dir.filePath("line.shp"));
    EXPECT_EQ(set.type, SHPT_ARC);
    ASSERT_EQ(set.shapes.size(), 1u);
    EXPECT_EQ(set.shapes[0].size(), 4u);
    EXPECT_EQ(set.fields, std::vector<std::string>{"no"});
    ASSERT_EQ(set.records.size(), 1u);
    // The column "no" holds the number of vertices.
    EXPECT_EQ(set.records[0][0], "4");
}

// Each case must end with exactly one message, and a refused request must leave no Shape file
// behind.
TEST(ConvertNmeaToShape, Failures)
{
    QTemporaryDir dir;
    // A single fix: enough for a point, too few for a line.
    Write(dir.filePath("one.log"), NmeaLine("GPGGA,010000,3540.0,N,13946.0,E,1,08,0.9,10.0,M,,M,,"));
    Write(dir.filePath("gn.log"), "$GNGGA,143004.00,3541.0000,N,13947.0000,E,1,08,0.9,43.0,M,39.4,M,,*43\r\n");
    const char junk[] = "\0\xff$GPGGA,\x01\x02*\r\n$$$$\n";
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. The - 1 leaves out the literal's own terminator.
    Write(dir.filePath("junk.log"), std::string(junk, sizeof junk - 1));
    const struct {
        NmeaToShapeRequest request;
        QString message;
        int points; // -1: no Shape file
    } cases[] = {
        {Request("", dir.filePath("a.shp")), "入力/出力ファイル名は設定されません", -1},
        {Request(dir.filePath("missing.log"), dir.filePath("b.shp")), "入力ファイルは開くことができません", -1},
        {Request(dir.filePath("one.log"), dir.filePath("c.shp"), ShapeKind::Polygon), "出力ファイルタイプは違います", -1},
        {Request(dir.filePath("one.log"), dir.filePath("d.shp"), ShapeKind::Polyline),
         "ファイルのデータが少ないため、作成できません。", -1},
        {Request(dir.filePath("one.log"), dir.filePath("nofolder/e.shp")), QString("Shpファイルは作成できません\n") + dir.filePath("nofolder/e.shp") + "\n原因: 出力先のフォルダーがありません。", -1},
        {Request(dir.filePath("gn.log"), dir.filePath("f.shp")), "Shapeファイルが作成しました。", 1},
        {Request(dir.filePath("junk.log"), dir.filePath("g.shp")), "ログに測位できた位置がないため、作成できません。", -1},
    };
    // The outcome is judged by the message and by the file on disk; the returned value is checked
    // in the loop after this one.
    for (const auto& c : cases) {
        RecordingReporter reporter;
        pointforge::ConvertNmeaToShape(c.request, reporter);
        EXPECT_EQ(reporter.messages, QStringList{c.message}) << c.request.outputPath;
        const QString shp = QString::fromStdString(c.request.outputPath);
        EXPECT_EQ(QFile::exists(shp), c.points >= 0) << c.request.outputPath;
        if (c.points >= 0) {
            EXPECT_EQ(ReadShapeSet(shp).shapes.size(), static_cast<std::size_t>(c.points)) << c.request.outputPath;
        }
    }
    // A refusal after the question to replace leaves the earlier set whole.
    const struct {
        const char* log;
        ShapeKind kind;
    } refusals[] = {{"junk.log", ShapeKind::Point}, {"one.log", ShapeKind::Polyline}, {"missing.log", ShapeKind::Point}};
    // f.shp is the one-point set made from gn.log in the loop above, so these cases have to come
    // after it. Finding one shape again shows that the old set was not removed before the log was
    // judged.
    for (const auto& r : refusals) {
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertNmeaToShape(Request(dir.filePath(r.log), dir.filePath("f.shp"), r.kind), reporter));
        EXPECT_EQ(ReadShapeSet(dir.filePath("f.shp")).shapes.size(), 1u) << r.log;
    }
}

// A log cut anywhere, or with bytes turned, gives a Shape set of the fixes
// it still holds and never more than the whole log's.
TEST(ConvertNmeaToShape, DamagedLogs)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("cut.log");
    const QString shp = dir.filePath("cut.shp");
    // Steps of 37 give odd and even lengths in turn: even ones are merely cut, odd ones also get a
    // changed byte in the middle. Length 0 is the empty log.
    for (std::size_t size = 0; size <= kLog.size(); size += 37) {
        std::string damaged = kLog.substr(0, size);
        if (size % 2 == 1 && size > 10)
            damaged[size / 2] = static_cast<char>(damaged[size / 2] ^ 0x5A);
        Write(log, damaged);
        // Removes the set of the round before. Otherwise a refused log would leave it in place,
        // and it would be read below as this round's result.
        toolcommon::DeleteShapeFileSet(shp.toStdString());
        RecordingReporter reporter;
        const bool made = pointforge::ConvertNmeaToShape(Request(log, shp), reporter);
        // Also read when nothing was made; the check below relies on getting an empty set then.
        const auto set = ReadShapeSet(shp);
        // Without a fix left there is nothing to make, and it is said so.
        EXPECT_EQ(made, !set.shapes.empty()) << size;
        // Has to be an ASSERT, since last() on an empty list is not allowed.
        ASSERT_FALSE(reporter.messages.isEmpty()) << size;
        EXPECT_EQ(reporter.messages.last(),
                  made ? "Shapeファイルが作成しました。" : "ログに測位できた位置がないため、作成できません。")
            << size;
        // Four is what the whole log yields; damage may take fixes away but must not add one.
        EXPECT_LE(set.shapes.size(), 4u) << size;
        // Shapes and table rows belong together by position, so their numbers must agree even for
        // a damaged log.
        EXPECT_EQ(set.shapes.size(), set.records.size()) << size;
    }
}
