/*
 * Runs the converter in both directions, GPX to Shape and Shape to GPX, and reads the results back
 * with other programs and libraries, such as ogrinfo, gpsbabel, xmllint and shapelib. A test
 * writes its sources into a temporary folder, calls the converter, checks the result code and then
 * compares the written files with what the other reader says of them. A GPX source becomes two
 * sets, a line set under the name asked for and a point set with "Pt" added to the stem, so the
 * GPX tests look at both. Failure tests also check that the message names the right file, that the
 * source keeps its bytes and that nothing half-written is left. The two-track text serves as the
 * common source, and expected counts are derived from its segments.
 */
#include "tools/routecast/routecast_gpx.h"

#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/gpx/tests/gpx_track_checks.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <fstream>
#include <functional>

using pointforge::testing::RunTool;
using routecast::RunResult;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a test that
// cares about the difference has to check for existence as well.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Binary mode keeps line ends and zero bytes as given, which the CRLF and damaged-file cases
// depend on. The stream is a temporary, so the file is closed when the statement ends and is
// complete before the converter opens it.
void Write(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

std::string S(const QString& path)
{
    return path.toStdString();
}

// Two tracks: the first of one point, the second of segments of 2, 3 and 4
// points; one time has a fraction, one point has no ele.
const char kTwoTracks[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="1" lon="2"><name>w</name></wpt>
 <trk><name>first</name><trkseg><trkpt lat="10" lon="20"><ele>1</ele><time>2012-08-15T00:00:00Z</time></trkpt></trkseg></trk>
 <trk><name>second</name>
  <trkseg>
   <trkpt lat="35.681236" lon="139.767125"><ele>12.345</ele><time>2012-08-15T14:59:30.5Z</time></trkpt>
   <trkpt lat="35.681300" lon="139.767200"><ele>1234.5</ele><time>2012-08-15T14:59:31Z</time></trkpt>
  </trkseg>
  <trkseg>
   <trkpt lat="35.1" lon="139.1"><ele>-3.25</ele><time>2012-08-15T15:00:00Z</time></trkpt>
   <trkpt lat="35.2" lon="139.2"><time>2012-08-15T15:00:01Z</time></trkpt>
   <trkpt lat="35.3" lon="139.3"><ele>3</ele><time>2012-08-15T15:00:02Z</time></trkpt>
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

// lon, lat and ele of each feature ogrinfo lists.
std::vector<std::array<double, 3>> OgrPoints(const QStringList& arguments)
{
    // The text is read line by line with one value carried along: ogrinfo prints a feature's
    // fields before its geometry, so ele is already known when the POINT line closes the row.
    const QString out = RunTool("ogrinfo", arguments);
    std::vector<std::array<double, 3>> points;
    // Matches a field line such as "  ele (Real) = 12.345" and captures what follows the equals
    // sign. The type name may vary, since GPX and DBF sources can report different ones.
    const QRegularExpression ele(R"(^\s+ele \([A-Za-z0-9.]+\) = (.*)$)");
    // Captures longitude, then latitude, as in "POINT (139.767125 35.681236)". Only plain
    // two-dimensional points match, so a feature written as "POINT Z" would be missing from the
    // list and show up as a wrong count.
    const QRegularExpression point(R"(POINT \(([-\d.e]+) ([-\d.e]+)\))");
    double value = 0;
    for (const QString& line : out.split('\n')) {
        // GDAL leaves out null fields; the Shape table reads them as 0.
        if (line.startsWith("OGRFeature("))
            value = 0;
        // A null that is printed as "(null)" counts as 0 too, so both ways of showing a missing
        // ele give the same row.
        if (const auto m = ele.match(line); m.hasMatch())
            value = m.captured(1) == "(null)" ? 0.0 : m.captured(1).toDouble();
        if (const auto m = point.match(line); m.hasMatch())
            points.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), value});
    }
    return points;
}

// Uses GDAL's own track_points layer as the expected answer for position, height and order, then
// opens the table with shapelib for what ogrinfo hides: field order, types, widths and the raw
// time text.
TEST(RoutecastGpxToShape, PointsMatchGdalsTrackPointsOfEveryTrack)
{
    QTemporaryDir dir;
    Write(dir.filePath("in.gpx"), kTwoTracks);
    const auto outcome = routecast::ConvertGpxToShape(S(dir.filePath("in.gpx")), S(dir.filePath("walk.shp")));
    ASSERT_EQ(outcome.result, RunResult::Done);
    ASSERT_TRUE(QFile::exists(dir.filePath("walkPt.shp")));

    const auto theirs = OgrPoints({"-al", "-q", dir.filePath("in.gpx"), "track_points"});
    // One point of the first track and 2 + 3 + 4 of the second make 10. The wpt is not a track
    // point and must not be counted.
    ASSERT_EQ(theirs.size(), 10u);
    const auto ours = OgrPoints({"-al", "-q", dir.filePath("walkPt.shp")});
    // A fatal check, because the loop below indexes both lists by the same number.
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i][0], theirs[i][0], 1e-9) << i;
        EXPECT_NEAR(ours[i][1], theirs[i][1], 1e-9) << i;
        // Point 4, the one without ele, is 0 on both sides here, so this comparison alone does not
        // show how a missing height is stored.
        EXPECT_NEAR(ours[i][2], theirs[i][2], 1e-9) << i;
    }

    // ele first, then time, as the first point orders them; time keeps the text.
    DBFHandle table = DBFOpen(S(dir.filePath("walkPt.dbf")).c_str(), "rb");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DBFGetFieldCount(table), 2);
    // shapelib copies the field name with its terminator and asks for a buffer of at least 12
    // bytes.
    char name[12] = {};
    int width = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(table, 0, name, &width, &decimals), FTDouble);
    EXPECT_STREQ(name, "ele");
    EXPECT_EQ(width, 11);
    EXPECT_EQ(decimals, 3);
    EXPECT_EQ(DBFGetFieldInfo(table, 1, name, &width, nullptr), FTString);
    EXPECT_STREQ(name, "time");
    EXPECT_EQ(width, 25);
    // Record 1 is the first point of the second track. Its time is 22 characters long, fits the 25
    // of the field and keeps its half second, because the field is text and not a date.
    EXPECT_STREQ(DBFReadStringAttribute(table, 1, 1), "2012-08-15T14:59:30.5Z");
    // Record 4 is the point at 35.2, 139.2 that has no ele; shapelib reads the empty field as 0.
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(table, 4, 0), 0.0);
    EXPECT_EQ(DBFGetRecordCount(table), 10);
    DBFClose(table);
}

// Checks the line set: one polyline record per trkseg rather than per trk, with the track's number
// and name repeated on each of its records.
TEST(RoutecastGpxToShape, OneLineWithARecordPerSegment)
{
    QTemporaryDir dir;
    Write(dir.filePath("in.gpx"), kTwoTracks);
    ASSERT_EQ(routecast::ConvertGpxToShape(S(dir.filePath("in.gpx")), S(dir.filePath("walk.shp"))).result,
              RunResult::Done);
    SHPHandle shp = SHPOpen(S(dir.filePath("walk.shp")).c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    EXPECT_EQ(type, SHPT_ARC);
    ASSERT_EQ(count, 4);
    // The first track's single segment comes first, then the second track's three. The one-point
    // segment still gets a record, with a single vertex, so the table rows stay in step with the
    // segments.
    const int vertices[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        // shapelib allocates the object for the caller, so each one read has to be destroyed.
        SHPObject* line = SHPReadObject(shp, i);
        EXPECT_EQ(line->nVertices, vertices[i]);
        SHPDestroyObject(line);
    }
    SHPClose(shp);
    const QString dump = RunTool("dbfdump", {dir.filePath("walk.dbf")});
    // dbfdump pads its columns to the field widths. Collapsing the blanks lets the rows be
    // compared as words, whatever those widths are.
    QStringList rows;
    for (const QString& row : dump.split('\n', Qt::SkipEmptyParts))
        rows << row.simplified();
    // ID counts records and track counts tracks, both from 0. The second track's three segments
    // therefore have IDs 1 to 3 but share track 1 and the name "second".
    EXPECT_EQ(rows, (QStringList{"ID track name", "0 0 first", "1 1 second", "2 1 second", "3 1 second"}));
}

// 39 tracks, the last three of two segments, names with markup and
// Japanese: every one is written, as GDAL's tracks layer lists them.
TEST(RoutecastGpxToShape, EveryTrackAsGdalListsThem)
{
    QTemporaryDir dir;
    Write(dir.filePath("many.gpx"), pointforge::testing::ManyTracksGpx());
    ASSERT_EQ(routecast::ConvertGpxToShape(S(dir.filePath("many.gpx")), S(dir.filePath("many.shp"))).result,
              RunResult::Done);
    pointforge::testing::ExpectLinesAreGdalsTracks(dir.filePath("many.gpx"), dir.filePath("many.shp"),
                                                   dir.filePath("many.dbf"), "many");
    // Every point, and a WGS 84 .prj beside both sets.
    EXPECT_EQ(OgrPoints({"-al", "-q", dir.filePath("manyPt.shp")}).size(),
              static_cast<std::size_t>(pointforge::testing::kManyTracksPoints));
    for (const char* set : {"many.shp", "manyPt.shp"}) {
        // The summary includes the layer's coordinate system, which ogrinfo takes from the .prj
        // beside the .shp, so a missing or unreadable .prj fails here.
        const QString info = RunTool("ogrinfo", {"-so", "-al", dir.filePath(set)});
        EXPECT_TRUE(info.contains("WGS 84")) << set << ": " << info.toStdString();
    }
}

// The point table's fields come from every point, not the first: a phone's
// first points before its fix, or a first track of one bare point, keep
// the others' ele and time, and every point keeps its row, as GDAL's
// track_points layer of the same file reads.
TEST(RoutecastGpxToShape, PointFieldsComeFromEveryPoint)
{
    // Fields stand in the order in which they first appear over the whole file. In the second case
    // the first point is bare, the next has only a time and the last adds an ele, giving
    // "time,ele". With neither present the table has the single field ID, and its rows are still
    // one per point.
    static const struct {
        const char* name;
        const char* gpx;
        const char* fields; // the point table's fields in order
        // Rows expected in the point table, bare points included.
        int points;
    } cases[] = {
        {"first point before its fix",
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t"><trk><trkseg>
<trkpt lat="35.1" lon="139.1"/>
<trkpt lat="35.2" lon="139.2"><ele>12.5</ele><time>2012-08-15T10:00:01Z</time></trkpt>
<trkpt lat="35.3" lon="139.3"><ele>-3.25</ele><time>2012-08-15T10:00:02Z</time></trkpt>
</trkseg></trk></gpx>)",
         "ele,time", 3},
        {"a bare one-point track first",
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<trk><name>one</name><trkseg><trkpt lat="10" lon="20"></trkpt></trkseg></trk>
<trk><name>two</name><trkseg><trkpt lat="35.2" lon="139.2"><time>2012-08-15T10:00:01Z</time></trkpt>
<trkpt lat="35.3" lon="139.3"><time>2012-08-15T10:00:02Z</time><ele>7</ele></trkpt></trkseg></trk></gpx>)",
         "time,ele", 3},
        {"no point has either",
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t"><trk><trkseg>
<trkpt lat="35.1" lon="139.1"/><trkpt lat="35.2" lon="139.2"/></trkseg></trk></gpx>)",
         "ID", 2},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        Write(dir.filePath("in.gpx"), c.gpx);
        const auto outcome = routecast::ConvertGpxToShape(S(dir.filePath("in.gpx")), S(dir.filePath("walk.shp")));
        ASSERT_EQ(outcome.result, RunResult::Done) << c.name;

        DBFHandle table = DBFOpen(S(dir.filePath("walkPt.dbf")).c_str(), "rb");
        ASSERT_NE(table, nullptr) << c.name;
        QStringList fields;
        for (int f = 0; f < DBFGetFieldCount(table); ++f) {
            char name[12] = {};
            DBFGetFieldInfo(table, f, name, nullptr, nullptr);
            fields << name;
        }
        EXPECT_EQ(fields.join(','), c.fields) << c.name;
        EXPECT_EQ(DBFGetRecordCount(table), c.points) << c.name;
        // A point without ele has none, not a height of 0.
        const int ele = fields.indexOf("ele");
        if (ele >= 0) {
            EXPECT_TRUE(DBFIsAttributeNULL(table, 0, ele)) << c.name;
        }
        DBFClose(table);

        // OgrPoints turns a missing ele into 0 on both sides, so this comparison covers position,
        // order and given heights; the null check above covers the missing ones.
        const auto theirs = OgrPoints({"-al", "-q", dir.filePath("in.gpx"), "track_points"});
        const auto ours = OgrPoints({"-al", "-q", dir.filePath("walkPt.shp")});
        // Checks the case's own point count against GDAL, so that a wrong expectation in the table
        // is not mistaken for agreement.
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(c.points)) << c.name;
        ASSERT_EQ(ours.size(), theirs.size()) << c.name;
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(ours[i][k], theirs[i][k], 1e-9) << c.name << " point " << i << " value " << k;
        // 10:00:02Z is the time of the last point in both cases that have times, so it also shows
        // that later points reach the table.
        const QString times = RunTool("ogrinfo", {"-al", "-q", dir.filePath("walkPt.shp")});
        if (fields.contains("time")) {
            EXPECT_TRUE(times.contains("time (String) = 2012-08-15T10:00:02Z")) << c.name;
        }
    }
}

// The GPX is read by its elements, so its layout does not matter: the file
// on one line, another namespace prefix, CRLF line ends, and a declared
// Shift_JIS encoding give the same sets as the pretty-printed file.
TEST(RoutecastGpxToShape, EveryLayoutGivesTheSameSets)
{
    // The line breaks of the source stand only between elements, so dropping them changes no name
    // or value.
    const auto oneLine = [](std::string text) {
        std::string out;
        for (const char c : text)
            if (c != '\n')
                out += c;
        return out;
    };
    // Turns "<trkpt" into "<g:trkpt" and "</ele>" into "</g:ele>" and binds g to the namespace
    // instead of the default. The word boundary stops "trk" from matching inside "trkseg".
    // Attributes keep their plain names.
    const auto prefixed = [](std::string text) {
        std::string out = QString::fromStdString(text)
                              .replace(QRegularExpression("<(/?)(gpx|wpt|trk|trkseg|trkpt|name|ele|time)\\b"), "<\\1g:\\2")
                              .replace("xmlns=", "xmlns:g=")
                              .toStdString();
        return out;
    };
    const auto crlf = [](std::string text) { return QString::fromStdString(text).replace("\n", "\r\n").toStdString(); };
    // Besides the declaration, one track name becomes Japanese. Without it the text would be pure
    // ASCII and have the same bytes in either encoding, so the declared encoding would not be put
    // to use.
    const auto shiftJis = [](std::string text) {
        std::string out = QString::fromStdString(text)
                              .replace("encoding=\"UTF-8\"", "encoding=\"Shift_JIS\"")
                              .replace("<name>first</name>", "<name>東京駅</name>")
                              .toStdString();
        std::string sjis;
        // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and this
        // lambda returns a string.
        EXPECT_TRUE(platform::Utf8ToCp932(out, sjis));
        return sjis;
    };
    // Converts one layout and returns the ogrinfo listings of the line and point sets joined
    // together. Every layout uses the same file names in a folder of its own, so the layer names
    // in the listings agree and only the contents can differ.
    const auto sets = [](const QString& folder, const std::string& gpx) {
        Write(folder + "/in.gpx", gpx);
        const auto outcome = routecast::ConvertGpxToShape(S(folder + "/in.gpx"), S(folder + "/walk.shp"));
        EXPECT_EQ(outcome.result, RunResult::Done) << routecast::OutcomeMessage(outcome);
        return RunTool("ogrinfo", {"-al", "-q", folder + "/walk.shp"}) + RunTool("ogrinfo", {"-al", "-q", folder + "/walkPt.shp"});
    };
    QTemporaryDir reference;
    const QString expected = sets(reference.path(), kTwoTracks);
    // Two empty listings would compare equal, so the reference must first be shown to hold a real
    // point.
    ASSERT_TRUE(expected.contains("POINT (139.767125 35.681236)"));
    static const struct {
        const char* name;
        std::function<std::string(std::string)> layout;
    } cases[] = {{"one line", oneLine}, {"other prefix", prefixed}, {"CRLF", crlf}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        EXPECT_EQ(sets(dir.path(), c.layout(kTwoTracks)).toStdString(), expected.toStdString()) << c.name;
    }
    QTemporaryDir sjis;
    const QString declared = sets(sjis.path(), shiftJis(kTwoTracks));
    // The Japanese name is the one intended difference, so it is put back to "first" before the
    // comparison.
    EXPECT_EQ(QString(declared).replace("東京駅", "first").toStdString(), expected.toStdString());
    // The replacement above would also pass if the name had come out as "first", so the decoded
    // name is checked on its own.
    EXPECT_TRUE(declared.contains("name (String) = 東京駅")) << declared.toStdString();
}

// Damaged GPX files are refused as unreadable XML, leave no set behind and
// their source as it was; a deep nesting or a long tag costs no more than
// the reader's bounds.
TEST(RoutecastGpxToShape, DamagedFilesAreRefusedWithoutASet)
{
    const std::string whole = kTwoTracks;
    // 300 points opened inside one another, with gpx, trk and trkseg around them, make 303 open
    // elements.
    std::string deep = "<gpx><trk><trkseg>";
    for (int i = 0; i < 300; ++i)
        deep += "<trkpt lat='1' lon='2'>";
    // The first cut ends after "<ele>-3", inside an element's text; the second ends just after the
    // opening quote of a lon attribute. The bytes are a std::string because the binary case starts
    // with a zero byte and gives its length, 5, explicitly.
    static const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside a point", whole.substr(0, whole.find("<ele>-3.25") + 7)},
        {"cut inside a tag", whole.substr(0, whole.find("lon=\"139.767200\"") + 5)},
        {"mismatched end tag", "<gpx><trk><trkseg><trkpt lat='1' lon='2'></trkseg></trk></gpx>"},
        {"second document element", "<gpx><trk><trkseg/></trk></gpx><gpx/>"},
        {"nested past the bound", deep},
        {"blank", "   \n"},
        {"binary", std::string("\x00\x01\xff<\x02", 5)},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        Write(dir.filePath("bad.gpx"), c.bytes);
        const auto outcome = routecast::RunConversion(S(dir.filePath("bad.gpx")), S(dir.filePath("out.shp")));
        EXPECT_EQ(outcome.result, RunResult::SourceNotXml) << c.name;
        // The message must contain the full path of the source, so that a user converting several
        // files can tell which one was refused.
        EXPECT_NE(routecast::OutcomeMessage(outcome).find(S(dir.filePath("bad.gpx"))), std::string::npos) << c.name;
        // The source being the only file listed rules out a .shp, .shx or .dbf as well as a
        // leftover temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bad.gpx"}) << c.name;
        EXPECT_EQ(Bytes(dir.filePath("bad.gpx")).toStdString(), c.bytes) << c.name;
    }
}

// Goes through the reasons for refusing a job one by one and checks the result code, and for some
// the exact message.
TEST(RoutecastGpxToShape, FailuresAreReported)
{
    QTemporaryDir dir;
    // The trkseg is closed by the end tag of gpx, so this is not well-formed XML. The next two
    // files are well formed and fail only because an element is missing.
    Write(dir.filePath("broken.gpx"), "<gpx><trk><trkseg></gpx>");
    Write(dir.filePath("notrk.gpx"), "<gpx><wpt lat='1' lon='2'/></gpx>");
    Write(dir.filePath("noseg.gpx"), "<gpx><trk><name>x</name></trk></gpx>");
    Write(dir.filePath("ok.gpx"), kTwoTracks);

    EXPECT_EQ(routecast::ConvertGpxToShape(S(dir.filePath("broken.gpx")), S(dir.filePath("b.shp"))).result,
              RunResult::SourceNotXml);
    EXPECT_FALSE(QFile::exists(dir.filePath("b.shp")));

    // A waypoint alone does not make a track: the missing trk is named first, and a trk without
    // segments gives the trkseg message below.
    auto outcome = routecast::ConvertGpxToShape(S(dir.filePath("notrk.gpx")), S(dir.filePath("n.shp")));
    EXPECT_EQ(outcome.result, RunResult::MissingTag);
    EXPECT_EQ(routecast::OutcomeMessage(outcome), "trk タグがありません");
    outcome = routecast::ConvertGpxToShape(S(dir.filePath("noseg.gpx")), S(dir.filePath("s.shp")));
    EXPECT_EQ(routecast::OutcomeMessage(outcome), "trkseg タグがありません");

    // The folders no/such do not exist, and the converter is expected to report that rather than
    // create them.
    EXPECT_EQ(routecast::ConvertGpxToShape(S(dir.filePath("ok.gpx")), S(dir.filePath("no/such/x.shp"))).result,
              RunResult::CannotCreate);
    // No ok.txt was written, yet the answer is UnknownSource and not an unreadable source, so the
    // ending decides before the file is opened.
    EXPECT_EQ(routecast::RunConversion(S(dir.filePath("ok.txt")), S(dir.filePath("x.shp"))).result,
              RunResult::UnknownSource);
    EXPECT_EQ(routecast::PointShapePath("/data/walk.shp"), "/data/walkPt.shp");

    // A destination without a name before its ending makes no ".shp" and
    // "Pt.shp" in its folder.
    for (const QString& bare : {dir.filePath(".shp"), QString()}) {
        outcome = routecast::ConvertGpxToShape(S(dir.filePath("ok.gpx")), S(bare));
        EXPECT_EQ(outcome.result, RunResult::CannotCreate) << S(bare);
        EXPECT_NE(routecast::OutcomeMessage(outcome).find("変換先のファイル名がありません。"), std::string::npos);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(".shp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Pt.shp")));
    // With an empty destination the point set would be named plain "Pt.shp" and land in the
    // working directory, hence the relative path.
    EXPECT_FALSE(QFile::exists("Pt.shp"));
}

// One vertex together with the table row that belongs to it.
struct Record {
    // Longitude and latitude in degrees, in the x, y order of Shape files.
    double x, y;
    double ele;
    std::string time, name; // UTF-8
};

// A Shape set with the fields ELE, TIME (upper case) and name.
void MakeShape(const QString& path, int type, const std::vector<std::vector<Record>>& shapes, int tableRecords = -1)
{
    // shapelib replaces the ending of the path itself, so the same name yields the .shp and .shx
    // here and the .dbf on the next line.
    SHPHandle shp = SHPCreate(S(path).c_str(), type);
    // "LDID/19" sets the table's language byte to 19 (0x13), and the texts below are converted to
    // CP932 to agree with it.
    DBFHandle dbf = DBFCreateEx(S(path).c_str(), "LDID/19");
    DBFAddField(dbf, "ELE", FTDouble, 10, 3);
    DBFAddField(dbf, "TIME", FTString, 25, 0);
    DBFAddField(dbf, "name", FTString, 40, 0);
    // Rows are numbered by vertex across the whole file, not by shape: after a line of 3 vertices
    // the next line starts at row 3.
    int record = 0;
    for (const auto& shape : shapes) {
        std::vector<double> x, y;
        for (const Record& r : shape) {
            x.push_back(r.x);
            y.push_back(r.y);
            // A negative tableRecords writes a row for every vertex; otherwise rows stop at that
            // number while the geometry goes on, which makes a table shorter than its points.
            if (tableRecords < 0 || record < tableRecords) {
                DBFWriteDoubleAttribute(dbf, record, 0, r.ele);
                DBFWriteStringAttribute(dbf, record, 1, platform::Utf8ToCp932Lenient(r.time).c_str());
                DBFWriteStringAttribute(dbf, record, 2, platform::Utf8ToCp932Lenient(r.name).c_str());
            }
            ++record;
        }
        // The coordinates are copied into the object, so x and y may go out of scope after each
        // shape. The missing z array leaves the heights at 0; ele travels only in the table.
        SHPObject* object = SHPCreateSimpleObject(type, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        // -1 appends the object as a new record.
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// An empty error text from the helper counts as valid. This checks element order and value formats
// against the GPX schema, which a text comparison of single elements would not.
void ExpectValidGpx(const QString& path)
{
    QString error;
    RunTool("xmllint", {"--noout", "--schema", QStringLiteral(GPX_SCHEMA), path},
            &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// The unicsv rows gpsbabel reads from the GPX.
std::vector<QStringList> Babel(const QString& kind, const QString& path)
{
    // The kind is "-w" for waypoints or "-t" for tracks. Row 0 is the header, so point i is found
    // in row i + 1. Rows are split at every comma, so test names must not contain one.
    const QString out = RunTool("gpsbabel", {kind, "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"});
    std::vector<QStringList> rows;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.trimmed().split(','));
    return rows;
}

TEST(RoutecastShapeToGpx, WaypointsSurviveGpsbabelAndTheSchema)
{
    QTemporaryDir dir;
    const QString shp = dir.filePath("pts.shp");
    // Covers a one-digit latitude, markup in a name, a Japanese name, negative coordinates and
    // empty times.
    MakeShape(shp, SHPT_POINT,
              {{{9.25, 5.5, 12.345, "2012-08-15T14:59:30Z", "A&B"}},
               {{139.767125, 35.681236, -3.5, "", "東京駅"}},
               {{-0.125, -45.25, 0.0, "", "a<b"}}});
    const QString gpx = dir.filePath("out.gpx");
    ASSERT_EQ(routecast::RunConversion(S(shp), S(gpx)).result, RunResult::Done);
    ExpectValidGpx(gpx);
    const QByteArray text = Bytes(gpx);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Ostrel Vane\" version=\"1.1\">\r\n"));
    // Coordinates have six decimals and are padded with blanks, lat to 9 characters and lon to 10,
    // so 5.5 becomes " 5.500000" and 9.25 becomes "  9.250000". The height is rounded to two
    // decimals, 12.345 to 12.35.
    EXPECT_TRUE(text.contains("  <wpt lat=\" 5.500000\" lon=\"  9.250000\">\r\n    <ele>12.35</ele>\r\n"
                              "    <time>2012-08-15T14:59:30Z</time>\r\n    <name>A&amp;B</name>\r\n  </wpt>\r\n"))
        << text.toStdString();
    // This record's time is empty, so the name follows the ele directly, with no empty element
    // between them.
    EXPECT_TRUE(text.contains("<wpt lat=\"35.681236\" lon=\"139.767125\">\r\n    <ele>-3.50</ele>\r\n    <name>東京駅</name>"));
    EXPECT_FALSE(text.contains("<time></time>"));
    EXPECT_FALSE(QFile::exists(gpx + ".tmp"));

    const auto rows = Babel("-w", gpx);
    ASSERT_EQ(rows.size(), 4u);
    // Columns are looked up by their header, because their positions in the unicsv output depend
    // on which fields the points have.
    const int lat = rows[0].indexOf("Latitude"), lon = rows[0].indexOf("Longitude"), name = rows[0].indexOf("Name");
    ASSERT_GE(lat, 0);
    ASSERT_GE(name, 0);
    // Latitude first, the reverse of the x, y order the records were made with.
    const double expected[][2] = {{5.5, 9.25}, {35.681236, 139.767125}, {-45.25, -0.125}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rows[i + 1][lat].toDouble(), expected[i][0], 1e-6);
        EXPECT_NEAR(rows[i + 1][lon].toDouble(), expected[i][1], 1e-6);
    }
    // gpsbabel has turned "&amp;" back into "&"; the quotes are its own CSV quoting.
    EXPECT_EQ(rows[1][name], "\"A&B\"");
    EXPECT_EQ(rows[2][name], "\"東京駅\"");
}

TEST(RoutecastShapeToGpx, TrackPointsReadTheTableByVertexNumber)
{
    QTemporaryDir dir;
    const QString shp = dir.filePath("lines.shp");
    // Two lines of 3 and 2 vertices over a table of only 2 records.
    MakeShape(shp, SHPT_ARC,
              {{{139.1, 35.1, 1, "2012-08-15T10:00:00Z", "p0"}, {139.2, 35.2, 2, "2012-08-15T10:00:01Z", "p1"}, {139.3, 35.3, 3, "2012-08-15T10:00:02Z", "p2"}},
               {{140.1, 36.1, 4, "2012-08-15T10:00:03Z", "p3"}, {140.2, 36.2, 5, "2012-08-15T10:00:04Z", "p4"}}},
              2);
    const QString gpx = dir.filePath("out.gpx");
    ASSERT_EQ(routecast::ConvertShapeToGpx(S(shp), S(gpx)).result, RunResult::Done);
    ExpectValidGpx(gpx);
    const QByteArray text = Bytes(gpx);
    // Each line record becomes one trkseg, so its vertices are not joined to those of the next
    // line.
    EXPECT_EQ(text.count("<trkseg>"), 2);
    // Vertex 1 takes its values from row 1 of the table, although it belongs to shape 0.
    EXPECT_TRUE(text.contains("      <trkpt lat=\"35.200000\" lon=\"139.200000\">\r\n        <ele>2.00</ele>\r\n"
                              "        <time>2012-08-15T10:00:01Z</time>\r\n        <name>p1</name>\r\n      </trkpt>\r\n"));
    // Past the table's end a point has no ele, time or name.
    EXPECT_TRUE(text.contains("      <trkpt lat=\"35.300000\" lon=\"139.300000\">\r\n      </trkpt>\r\n"));

    const auto rows = Babel("-t", gpx);
    // The header and 3 + 2 points, so the vertices past the end of the table still have their
    // positions.
    ASSERT_EQ(rows.size(), 6u);
    const int lat = rows[0].indexOf("Latitude"), lon = rows[0].indexOf("Longitude");
    const double expected[][2] = {{35.1, 139.1}, {35.2, 139.2}, {35.3, 139.3}, {36.1, 140.1}, {36.2, 140.2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(rows[i + 1][lat].toDouble(), expected[i][0], 1e-6);
        EXPECT_NEAR(rows[i + 1][lon].toDouble(), expected[i][1], 1e-6);
    }
}

TEST(RoutecastShapeToGpx, RefusesWhatItCannotConvert)
{
    QTemporaryDir dir;
    const QString polygon = dir.filePath("area.shp");
    // A closed ring, valid in itself; it is refused for its type, not for its data.
    MakeShape(polygon, SHPT_POLYGON, {{{0, 0, 0, "", ""}, {1, 0, 0, "", ""}, {1, 1, 0, "", ""}, {0, 0, 0, "", ""}}});
    EXPECT_EQ(routecast::ConvertShapeToGpx(S(polygon), S(dir.filePath("a.gpx"))).result, RunResult::UnsupportedShape);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.gpx")));
    EXPECT_EQ(routecast::ConvertShapeToGpx(S(dir.filePath("none.shp")), S(dir.filePath("b.gpx"))).result,
              RunResult::SourceUnreadable);

    const QString points = dir.filePath("pts.shp");
    MakeShape(points, SHPT_POINT, {{{1, 2, 0, "", "x"}}});
    const QByteArray before = Bytes(points);
    // Source and destination are the same path. The bytes are compared afterwards because opening
    // the output would already have emptied the source.
    EXPECT_EQ(routecast::RunConversion(S(points), S(points)).result, RunResult::SameFile);
    EXPECT_EQ(Bytes(points), before);
    EXPECT_EQ(routecast::ConvertShapeToGpx(S(points), S(dir.filePath("no/such/c.gpx"))).result,
              RunResult::CannotCreate);

    // A cut geometry file loses its records, not the run, and says so.
    MakeShape(dir.filePath("cut.shp"), SHPT_POINT, {{{1, 2, 0, "", "x"}}, {{3, 4, 0, "", "y"}}});
    // The .shp header takes 100 bytes and a point record 8 + 20, so record 0 ends at byte 128. A
    // length of 130 leaves two bytes of record 1, which makes exactly one record unreadable.
    QFile::resize(dir.filePath("cut.shp"), 130);
    const routecast::Outcome cut = routecast::ConvertShapeToGpx(S(dir.filePath("cut.shp")), S(dir.filePath("cut.gpx")));
    EXPECT_EQ(cut.result, RunResult::SkippedRecords);
    EXPECT_NE(routecast::OutcomeMessage(cut).find(S(dir.filePath("cut.shp")) + "」の読めないレコード 1 件"),
              std::string::npos)
        << routecast::OutcomeMessage(cut);
    // The readable record is still written, which is why the result is SkippedRecords and not a
    // failure to read.
    EXPECT_EQ(Bytes(dir.filePath("cut.gpx")).count("<wpt "), 1);

    // A GPX source whose destination names the source itself.
    Write(dir.filePath("t.gpx"), kTwoTracks);
    EXPECT_EQ(routecast::RunConversion(S(dir.filePath("t.gpx")), S(dir.filePath("t.gpx"))).result, RunResult::SameFile);
    EXPECT_EQ(Bytes(dir.filePath("t.gpx")), QByteArray(kTwoTracks));
}

} // namespace

namespace {

TEST(RoutecastOutputs, FailedOrRefusedOutputsNameTheFileAndNeverSayDone)
{
    QTemporaryDir dir;
    Write(dir.filePath("ok.gpx"), kTwoTracks);
    // This run also makes ok.shp and its table, the sources of the Shape cases below.
    ASSERT_EQ(routecast::RunConversion(S(dir.filePath("ok.gpx")), S(dir.filePath("ok.shp"))).result, RunResult::Done);
    QDir(dir.path()).mkdir("ro");
    // Must exist for "sub/../ok.dbf" to lead back to the source's folder. That spelling differs
    // from the source's path, so comparing the paths as text would not notice that they are one
    // file.
    QDir(dir.path()).mkdir("sub");
    // A default Outcome stands for success, so this is the message that no failing case may
    // produce.
    const std::string done = routecast::OutcomeMessage({});
    static const struct {
        const char* name;
        const char* source;
        const char* destination;
        int sizeLimit;          // 0: none
        bool readOnlyFolder;
        RunResult result;
        const char* named;      // the file the message names; nullptr: none
    } cases[] = {
        {"GPX to a read-only folder", "ok.gpx", "ro/a.shp", 0, true, RunResult::CannotCreate, "ro/a.shp"},
        {"Shape to a read-only folder", "ok.shp", "ro/a.gpx", 0, true, RunResult::CannotCreate, "ro/a.gpx"},
        {"GPX onto a full disk", "ok.gpx", "full.shp", 150, false, RunResult::CannotCreate, "full.shp"},
        {"Shape onto a full disk", "ok.shp", "full.gpx", 150, false, RunResult::CannotCreate, "full.gpx"},
        {"Shape onto its own table", "ok.shp", "sub/../ok.dbf", 0, false, RunResult::SameFile, nullptr},
        {"GPX onto itself", "ok.gpx", "sub/../ok.gpx", 0, false, RunResult::SameFile, nullptr},
    };
    for (const auto& c : cases) {
        const QByteArray before = Bytes(dir.filePath(c.source));
        routecast::Outcome outcome;
        // Wrapped in a lambda so that the same call can run either plainly or under a file size
        // limit.
        const auto run = [&] { outcome = routecast::RunConversion(S(dir.filePath(c.source)), S(dir.filePath(c.destination))); };
        // Made only for the cases that need it, and kept until the end of the turn so that it
        // covers the conversion and the checks after it.
        std::unique_ptr<platform::testing::UnwritablePath> readOnly;
        if (c.readOnlyFolder) {
            readOnly = std::make_unique<platform::testing::UnwritablePath>(dir.filePath("ro"));
            ASSERT_TRUE(readOnly->Ok()) << readOnly->Error();
        }
        // A limit of 150 bytes plays the full disk. The 100-byte .shp header still fits but the
        // first line record of 72 bytes does not, so writing starts and then breaks off.
        if (c.sizeLimit > 0)
            ASSERT_TRUE(platform::testing::WithFileSizeLimit(static_cast<std::uint64_t>(c.sizeLimit), run));
        else
            run();
        EXPECT_EQ(outcome.result, c.result) << c.name;
        const std::string message = routecast::OutcomeMessage(outcome);
        EXPECT_NE(message, done) << c.name;
        if (c.named) {
            EXPECT_NE(message.find(S(dir.filePath(c.named))), std::string::npos) << c.name << ": " << message;
        }
        // A failed or refused run must leave the source as it was, including the cases whose
        // destination is that very file.
        EXPECT_EQ(Bytes(dir.filePath(c.source)), before) << c.name;
    }
}

TEST(RoutecastOutputs, ShapeTablesAreCp932ByTheirLanguageByteAndCpg)
{
    QTemporaryDir dir;
    Write(dir.filePath("ok.gpx"), kTwoTracks);
    ASSERT_EQ(routecast::RunConversion(S(dir.filePath("ok.gpx")), S(dir.filePath("walk.shp"))).result, RunResult::Done);
    for (const char* stem : {"walk", "walkPt"}) {
        // Byte 29 of a DBF header is the language driver; 0x13 marks the text as CP932.
        EXPECT_EQ(static_cast<unsigned char>(Bytes(dir.filePath(QString(stem) + ".dbf"))[29]), 0x13) << stem;
        // Compared whole, so the .cpg holds the name alone, without a line end.
        EXPECT_EQ(Bytes(dir.filePath(QString(stem) + ".cpg")), "CP932") << stem;
    }
}

} // namespace
