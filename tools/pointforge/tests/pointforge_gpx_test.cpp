/*
 * Checks the conversion of GPX tracks to Shape points or polylines, and the local date and time
 * fields derived from GPX times. GPX text is written to a temporary directory, converted, and read
 * back with ReadShapeSet; the expected values come from literals or from GDAL's own reading of the
 * same GPX. Tests that compare local times first fix the process's zone to Asia/Tokyo, because
 * both the converter's result and the expected one depend on it. The failure tests also check what
 * is left on disk after a refusal.
 */
#include "tools/pointforge/pointforge_gpx.h"

#include "tools/gpx/tests/gpx_track_checks.h"
#include "tools/pointforge/tests/pointforge_gps_support.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using pointforge::GpxToShapeRequest;
using pointforge::ShapeKind;
using pointforge::testing::ReadShapeSet;
using pointforge::testing::RecordingReporter;
using pointforge::testing::RunTool;
using pointforge::testing::ScopedTimeZone;

namespace {

// Two tracks: the first of one point, the second of segments of 2, 3 and 4
// points.
// Times in Z, with a fraction and with offsets; one point has no ele.
const char kTwoTracks[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="1" lon="2"><name>w</name></wpt>
 <trk><name>first</name><trkseg><trkpt lat="10" lon="20"><ele>1</ele><time>2012-08-15T00:00:00Z</time></trkpt></trkseg></trk>
 <trk><name>second</name>
  <trkseg>
   <trkpt lat="35.681236" lon="139.7666667"><ele>12.345</ele><time>2012-08-15T14:59:30.5Z</time></trkpt>
   <trkpt lat="35.6813" lon="139.7672"><ele>1234.5</ele><time>2012-08-15T23:30:00+09:00</time></trkpt>
  </trkseg>
  <trkseg>
   <trkpt lat="35.1" lon="139.1"><ele>-3.25</ele><time>2012-08-15T10:00:00-05:00</time></trkpt>
   <trkpt lat="35.2" lon="139.2"><time>2012-08-15T23:30:00Z</time></trkpt>
   <trkpt lat="35.3" lon="139.3"><ele>3</ele><time>2012-08-15T23:59:59.999+09:00</time></trkpt>
  </trkseg>
  <trkseg>
   <trkpt lat="36.1" lon="140.1"><ele>4</ele><time>2012-08-15T15:01:00Z</time></trkpt>
   <trkpt lat="36.2" lon="140.2"><ele>5</ele><time>2012-08-15T15:01:01Z</time></trkpt>
   <trkpt lat="36.3" lon="140.3"><ele>6</ele><time>2012-08-15T15:01:02Z</time></trkpt>
   <trkpt lat="36.4" lon="140.4"><ele>7</ele><time>2012-08-15T15:01:03Z</time></trkpt>
  </trkseg>
 </trk>
</gpx>
)";

void Write(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

GpxToShapeRequest Request(const QString& gpx, const QString& shp, ShapeKind kind = ShapeKind::Point)
{
    return {gpx.toStdString(), shp.toStdString(), kind};
}

// ogrinfo's "2012/08/15 14:59:30.500+00" as the local date and time texts.
std::pair<std::string, std::string> LocalOfOgrTime(const QString& text)
{
    // The fraction is matched but not captured, since the local time text has whole seconds. The
    // minutes of the offset are optional because ogrinfo may print just "+00".
    static const QRegularExpression pattern(R"((\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+)(?:\.\d+)?([+-])(\d\d)(\d\d)?)");
    const QRegularExpressionMatch m = pattern.match(text);
    // No time gives two empty texts.
    if (!m.hasMatch())
        return {};
    // The offset in seconds: "-05" gives (5 * 60 + 0) * 60 * -1 = -18000. A missing minutes group
    // converts to 0.
    const int offset = (m.captured(8).toInt() * 60 + m.captured(9).toInt()) * 60 * (m.captured(7) == "-" ? -1 : 1);
    const QDateTime stated(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                           QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()),
                           QTimeZone(offset));
    // Uses the process's zone, so the caller's ScopedTimeZone must still be alive.
    const QDateTime local = stated.toLocalTime();
    return {local.toString("yyyy-MM-dd").toStdString(), local.toString("HH-mm-ss").toStdString()};
}

} // namespace

TEST(ConvertGpxToShape, PointsOfEveryTrackAsOgrinfoReadsThem)
{
    // Tokyo is nine hours ahead of UTC and has no summer time in 2012, so the expected local times
    // do not depend on the machine.
    ScopedTimeZone tz("Asia/Tokyo");
    QTemporaryDir dir;
    const QString gpx = dir.filePath("in.gpx");
    Write(gpx, kTwoTracks);
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(gpx, dir.filePath("pts.shp")), reporter));
    EXPECT_EQ(reporter.messages, QStringList{"Shapeファイルが作成しました。"});
    EXPECT_TRUE(QFile::exists(dir.filePath("pts.qix")));
    const auto set = ReadShapeSet(dir.filePath("pts.shp"));
    EXPECT_EQ(set.fields, (std::vector<std::string>{"lon", "lat", "ele", "UTCtime", "Localdate", "Localtime"}));
    EXPECT_EQ(set.fieldTypes[0], "N11.3");
    // The longest time in the fixture, 2012-08-15T23:59:59.999+09:00, has 10 + 1 + 12 + 6 = 29
    // characters.
    EXPECT_EQ(set.fieldTypes[3], "C29") << "wide enough for the longest time text";

    QString error;
    // The track_points layer leaves out the waypoint, so 1 + 2 + 3 + 4 = 10 points are expected.
    const QString out = RunTool("ogrinfo", {"-al", "-q", gpx, "track_points"}, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    QStringList points, eles, times;
    for (const QString& block : out.split("OGRFeature", Qt::SkipEmptyParts)) {
        static const QRegularExpression point(R"(POINT \(([-\d.]+) ([-\d.]+)\))");
        static const QRegularExpression ele(R"(ele \(Real\) = (\S+))");
        static const QRegularExpression time(R"(time \(DateTime\) = (.+))");
        const auto p = point.match(block);
        // Skips the text before the first feature, which holds no point.
        if (!p.hasMatch())
            continue;
        points << p.captured(1) + " " + p.captured(2);
        const auto e = ele.match(block);
        // A missing value is stored as an empty text, so that points, eles and times keep the same
        // index.
        eles << (e.hasMatch() ? e.captured(1) : "");
        const auto t = time.match(block);
        times << (t.hasMatch() ? t.captured(1).trimmed() : "");
    }
    // These sizes are fatal checks because the loop indexes all the lists up to 10.
    ASSERT_EQ(points.size(), 10);
    ASSERT_EQ(set.shapes.size(), 10u);
    ASSERT_EQ(set.records.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const QStringList xy = points[i].split(' ');
        EXPECT_DOUBLE_EQ(set.shapes[i][0].first, xy[0].toDouble()) << i;
        EXPECT_DOUBLE_EQ(set.shapes[i][0].second, xy[1].toDouble()) << i;
        // The table rounds heights to three decimals, so a value may differ from the GPX by up to
        // half a thousandth.
        if (eles[i].isEmpty())
            EXPECT_EQ(set.records[i][2], "") << i << ": a point without ele has no height";
        else
            EXPECT_NEAR(std::stod(set.records[i][2]), eles[i].toDouble(), 5e-4) << i;
        const auto [date, time] = LocalOfOgrTime(times[i]);
        EXPECT_EQ(set.records[i][4], date) << i << " " << times[i].toStdString();
        EXPECT_EQ(set.records[i][5], time) << i << " " << times[i].toStdString();
    }
    // The table keeps 3 decimals, the geometry all of them; the time its text.
    EXPECT_EQ(set.records[1][0], "139.767");
    EXPECT_EQ(set.records[1][3], "2012-08-15T14:59:30.5Z");
    // 14:59:30.5Z plus nine hours is 23:59:30.5; the half second is dropped, not rounded up.
    EXPECT_EQ(set.records[1][5], "23-59-30");
    // Record 4 is the second point of the three-point segment: 23:30Z on the 15th is 08:30 on the
    // 16th in Tokyo. It is also the point without ele.
    EXPECT_EQ(set.records[4][4], "2012-08-16");
    EXPECT_EQ(set.records[4][5], "08-30-00");
    EXPECT_EQ(set.records[4][2], "");
}

// The fields come from every point, in the order their children first
// appear: a first point without ele or time loses no later point's.
TEST(ConvertGpxToShape, FieldsComeFromEveryPoint)
{
    QTemporaryDir dir;
    const std::vector<std::string> timeThenEle{"lon", "lat", "UTCtime", "Localdate", "Localtime", "ele"};
    const std::vector<std::string> eleThenTime{"lon", "lat", "ele", "UTCtime", "Localdate", "Localtime"};
    // A time child brings three columns together, UTCtime, Localdate and Localtime, placed where
    // time was first met. In the first case ele is first seen in the second point and so goes
    // last; in the third the first point adds nothing, so the second point's order, ele then time,
    // decides. A name child adds no column.
    const struct {
        const char* firstPoint;
        const char* secondPoint;
        std::vector<std::string> fields;
    } cases[] = {
        {"<time>2012-08-15T14:59:30Z</time>", "<ele>9</ele><time>bad</time>", timeThenEle},
        {"<time>2012-08-15T14:59:30Z</time><ele>1</ele>", "<ele>9</ele><time>bad</time>", timeThenEle},
        {"<name>x</name>", "<ele>9</ele><time>bad</time>", eleThenTime},
        {"<name>x</name>", "<name>y</name>", {"lon", "lat"}},
    };
    for (const auto& c : cases) {
        const QString gpx = dir.filePath("f.gpx");
        // The text has neither a namespace nor an XML declaration, and the conversion is expected
        // to accept it. From the second case on, it also replaces the f.shp of the case before.
        Write(gpx, std::string("<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\">") + c.firstPoint +
                       "</trkpt><trkpt lat=\"3\" lon=\"4\">" + c.secondPoint + "</trkpt></trkseg></trk></gpx>");
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(gpx, dir.filePath("f.shp")), reporter));
        const auto set = ReadShapeSet(dir.filePath("f.shp"));
        EXPECT_EQ(set.fields, c.fields) << c.firstPoint;
        ASSERT_EQ(set.records.size(), 2u);
        // Gives the column's index, or -1 if the table lacks it, so the checks below run only for
        // columns the case should have.
        const auto column = [&](const char* name) {
            const auto at = std::find(set.fields.begin(), set.fields.end(), name);
            return at == set.fields.end() ? -1 : static_cast<int>(at - set.fields.begin());
        };
        if (const int ele = column("ele"); ele >= 0) {
            EXPECT_EQ(set.records[1][ele], "9.000") << c.firstPoint;
            // Where only the second point has ele, the first point's cell must be empty and not 0.
            EXPECT_EQ(set.records[0][ele], std::string(c.firstPoint).find("<ele>") == std::string::npos ? "" : "1.000")
                << c.firstPoint;
        }
        if (const int utc = column("UTCtime"); utc >= 0) {
            EXPECT_EQ(set.records[1][utc], "bad");
            // Localdate directly follows UTCtime in both field orders, so utc + 1 reaches it. The
            // unparsable text itself is kept in UTCtime.
            EXPECT_EQ(set.records[1][utc + 1], "") << "a time that does not parse gives no local date";
        }
    }
}

// The fixture has one segment in the first track and three in the second, so four polylines. The
// one-point segment is kept as a line of a single vertex.
TEST(ConvertGpxToShape, OnePolylineWithItsRecordPerSegmentOfEveryTrack)
{
    QTemporaryDir dir;
    const QString gpx = dir.filePath("in.gpx");
    Write(gpx, kTwoTracks);
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(gpx, dir.filePath("lines.shp"), ShapeKind::Polyline), reporter));
    const auto set = ReadShapeSet(dir.filePath("lines.shp"));
    EXPECT_EQ(set.type, SHPT_ARC);
    ASSERT_EQ(set.shapes.size(), 4u);
    EXPECT_EQ(set.shapes[0].size(), 1u);
    EXPECT_EQ(set.shapes[1].size(), 2u);
    EXPECT_EQ(set.shapes[2].size(), 3u);
    EXPECT_EQ(set.shapes[3].size(), 4u);
    EXPECT_DOUBLE_EQ(set.shapes[1][0].first, 139.7666667);
    QString error;
    const QString dump = RunTool("dbfdump", {dir.filePath("lines.dbf")}, &error);
    QStringList rows;
    // dbfdump pads its columns, so runs of blanks are reduced to one before comparing.
    for (const QString& line : dump.split('\n', Qt::SkipEmptyParts))
        rows << line.simplified();
    // The first row is the header. ID runs on across tracks, while track is the zero-based number
    // of the track, so the second track's three segments share 1 and its name.
    EXPECT_EQ(rows, (QStringList{"ID track name", "0 0 first", "1 1 second", "2 1 second", "3 1 second"}))
        << error.toStdString();
}

// Many tracks and segments: the lines are GDAL's tracks layer, the points
// its track_points layer, both sets with a WGS 84 .prj.
TEST(ConvertGpxToShape, EveryTrackAsGdalListsThem)
{
    QTemporaryDir dir;
    const QString gpx = dir.filePath("many.gpx");
    Write(gpx, pointforge::testing::ManyTracksGpx());
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(gpx, dir.filePath("lines.shp"), ShapeKind::Polyline), reporter));
    pointforge::testing::ExpectLinesAreGdalsTracks(gpx, dir.filePath("lines.shp"), dir.filePath("lines.dbf"), "lines");
    // The same GPX is converted again, this time to the default kind, points.
    ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(gpx, dir.filePath("pts.shp")), reporter));

    QString error;
    const QString out = RunTool("ogrinfo", {"-al", "-q", gpx, "track_points"}, &error);
    static const QRegularExpression point(R"(POINT \(([-\d.]+) ([-\d.]+)\))");
    std::vector<std::pair<double, double>> theirs;
    for (auto m = point.globalMatch(out); m.hasNext();) {
        const auto p = m.next();
        theirs.emplace_back(p.captured(1).toDouble(), p.captured(2).toDouble());
    }
    // Checked against the known count first, so that a failed ogrinfo run or a pattern that finds
    // too little cannot pass as agreement.
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(pointforge::testing::kManyTracksPoints)) << error.toStdString();
    const auto set = ReadShapeSet(dir.filePath("pts.shp"));
    ASSERT_EQ(set.shapes.size(), theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        EXPECT_DOUBLE_EQ(set.shapes[i][0].first, theirs[i].first) << i;
        EXPECT_DOUBLE_EQ(set.shapes[i][0].second, theirs[i].second) << i;
    }
    // Looks at each set through ogrinfo's summary, which names the coordinate system only if the
    // set carries one.
    for (const char* made : {"lines.shp", "pts.shp"}) {
        const QString info = RunTool("ogrinfo", {"-so", "-al", dir.filePath(made)});
        EXPECT_TRUE(info.contains("WGS 84")) << made << ": " << info.toStdString();
    }
}

TEST(ConvertGpxToShape, Failures)
{
    QTemporaryDir dir;
    Write(dir.filePath("broken.gpx"), "<gpx><trk>");
    Write(dir.filePath("notrk.gpx"), "<gpx><rte><rtept lat=\"1\" lon=\"2\"/></rte></gpx>");
    Write(dir.filePath("noseg.gpx"), "<gpx><trk><name>a</name></trk></gpx>");
    Write(dir.filePath("ok.gpx"), kTwoTracks);
    // Each case has its own output name, so no case meets a file left by another. The Polygon case
    // uses the GPX without segments and still expects the message about the type, which shows that
    // the kind is checked before the segments. A malformed GPX and a missing one give the same
    // message.
    const struct {
        GpxToShapeRequest request;
        QString message;
        bool created;
    } cases[] = {
        {Request("", dir.filePath("a.shp")), "入力/出力ファイル名は設定されません", false},
        {Request(dir.filePath("broken.gpx"), dir.filePath("b.shp")), "入力ファイルは開くことができません", false},
        {Request(dir.filePath("missing.gpx"), dir.filePath("c.shp")), "入力ファイルは開くことができません", false},
        {Request(dir.filePath("notrk.gpx"), dir.filePath("d.shp")), "trk タグがありません", false},
        {Request(dir.filePath("noseg.gpx"), dir.filePath("e.shp")), "trkseg タグがありません", false},
        {Request(dir.filePath("noseg.gpx"), dir.filePath("f.shp"), ShapeKind::Polygon), "出力ファイルタイプは違います", false},
        {Request(dir.filePath("ok.gpx"), dir.filePath("nofolder/g.shp")), QString("Shpファイルは作成できません\n") + dir.filePath("nofolder/g.shp") + "\n原因: 出力先のフォルダーがありません。", false},
    };
    for (const auto& c : cases) {
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertGpxToShape(c.request, reporter));
        EXPECT_EQ(reporter.messages, QStringList{c.message}) << c.request.outputPath;
        EXPECT_EQ(QFile::exists(QString::fromStdString(c.request.outputPath)), c.created) << c.request.outputPath;
    }
    // A refusal after the question to replace leaves the earlier set whole.
    RecordingReporter first;
    ASSERT_TRUE(pointforge::ConvertGpxToShape(Request(dir.filePath("ok.gpx"), dir.filePath("kept.shp")), first));
    for (const char* refused : {"notrk.gpx", "noseg.gpx", "broken.gpx"}) {
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertGpxToShape(Request(dir.filePath(refused), dir.filePath("kept.shp")), reporter));
        // value(0) gives an empty string if nothing was recorded, so the check fails cleanly and
        // does not index past the end.
        EXPECT_EQ(reporter.messages.value(0), "Shapeファイルがあります、削除しますか") << refused;
        // Ten records are the full point set from ok.gpx, still readable after the refusal.
        EXPECT_EQ(ReadShapeSet(dir.filePath("kept.shp")).records.size(), 10u) << refused;
    }
}

TEST(GpxTimeToLocalFields, ZonesAndFractions)
{
    ScopedTimeZone tz("Asia/Tokyo");
    // Offsets are removed before nine hours are added: 10:00-05:00 is 15:00Z, so midnight of the
    // 16th in Tokyo, and 10:00+0530 is 04:30Z, so 13:30. A time without a zone counts as UTC, and
    // blanks around the text are ignored. The texts with empty results are refused: a day or hour
    // that does not exist, an offset of 24 hours, a blank in place of T, a point without digits
    // after it, and no text at all.
    const struct {
        const char* text;
        const char* date;
        const char* time;
    } cases[] = {
        {"2012-08-15T14:59:30Z", "2012-08-15", "23-59-30"},
        {"2012-08-15T14:59:30.5Z", "2012-08-15", "23-59-30"},
        {"2012-08-15T23:30:00+09:00", "2012-08-15", "23-30-00"},
        {"2012-08-15T10:00:00-05:00", "2012-08-16", "00-00-00"},
        {"2012-08-15T10:00:00+0530", "2012-08-15", "13-30-00"},
        {"2012-08-15T10:00:00", "2012-08-15", "19-00-00"},
        {" 2012-12-31T15:00:00Z\n", "2013-01-01", "00-00-00"},
        {"2012-02-30T10:00:00Z", "", ""},
        {"2012-08-15T24:00:00Z", "", ""},
        {"2012-08-15T10:00:00+24:00", "", ""},
        {"2012-08-15 10:00:00Z", "", ""},
        {"2012-08-15T10:00:00.Z", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The starting "x" shows that a refusal clears both outputs and does not just leave them
        // alone.
        std::string date = "x", time = "x";
        // The expected return value comes from the table: true exactly when a date is given.
        EXPECT_EQ(pointforge::GpxTimeToLocalFields(c.text, date, time), *c.date != '\0') << c.text;
        EXPECT_EQ(date, c.date) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
    }
}

// A track cut anywhere either is refused with a message or gives the points
// it still holds, each with its record.
TEST(ConvertGpxToShape, DamagedTracks)
{
    QTemporaryDir dir;
    const std::string track = kTwoTracks;
    // Starts with an empty file and cuts 29 characters later each time, so the cuts fall at many
    // different places in the markup.
    for (std::size_t size = 0; size <= track.size(); size += 29) {
        Write(dir.filePath("cut.gpx"), track.substr(0, size));
        for (const ShapeKind kind : {ShapeKind::Point, ShapeKind::Polyline}) {
            RecordingReporter reporter;
            // The return value is not checked because either outcome is allowed; one message is
            // expected in both.
            pointforge::ConvertGpxToShape(Request(dir.filePath("cut.gpx"), dir.filePath("cut.shp"), kind), reporter);
            EXPECT_EQ(reporter.messages.size(), 1) << size;
            // After a refusal without output the set is empty, and the two checks below hold with
            // 0 shapes and 0 records.
            const auto set = ReadShapeSet(dir.filePath("cut.shp"));
            // The limits are one below the ten points and four segments of the whole fixture.
            EXPECT_LE(set.shapes.size(), kind == ShapeKind::Point ? 9u : 3u) << size;
            EXPECT_EQ(set.shapes.size(), set.records.size()) << size;
        }
    }
}
