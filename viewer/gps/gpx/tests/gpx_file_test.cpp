/*
 * Checks the GPX reader, the conversion of times to local text and the number formats of the
 * writer, mostly against independent tools instead of stored results. ExpectMatchesOgr carries the
 * main comparison: it opens a file as a CGpxPolyline, lists the same file with ogr2ogr, and
 * compares parts, positions, times, elevations and the total length, with date and geod as further
 * judges. The time zone and the GPS view source belong to the whole process, so a ScopedTz has to
 * be alive while times are converted, and the view source is set back to null after the
 * comparison.
 */
#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>

using namespace gpstest;

namespace {

// The zone is the process's; each case sets TZ and restores it.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone)
    {
        // getenv points into the environment, which the setenv below may change, so the old value
        // is copied first.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library takes up a changed TZ for its local time functions through tzset.
        tzset();
    }
    ~ScopedTz()
    {
        // Nothing was saved when TZ was unset, so removing the variable brings that state back.
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

// The local text of an ogr time ("2019/05/03 10:03:04.5+09"), via date -d.
std::string LocalTextByDate(const std::string& ogrTime)
{
    // Groups 1 to 3 are the date, 4 the time, 5 the signed zone hours and 6 the zone minutes. The
    // fraction is matched without a group, because the layer's text has whole seconds.
    static const QRegularExpression pattern(R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}:\d{2}:\d{2})(?:\.\d+)?([+-]\d{2})?(\d{2})?$)");
    const auto m = pattern.match(QString::fromStdString(ogrTime));
    if (!m.hasMatch())
        return {};
    // A time without a zone counts as UTC.
    const QString zone = m.captured(5).isEmpty() ? QStringLiteral("+00") : m.captured(5);
    // The example above becomes "2019-05-03 10:03:04 +09:00", which date prints as "2019-05-03
    // 10-03-04" under Asia/Tokyo.
    const QString iso = m.captured(1) + "-" + m.captured(2) + "-" + m.captured(3) + " " + m.captured(4) + " " + zone
                        + ":" + (m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6));
    // date prints in the zone of TZ, so the caller's ScopedTz decides the result.
    std::string out = RunTool("date -d " + Quote(iso.toStdString()) + " '+%Y-%m-%d %H-%M-%S' 2>/dev/null");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The points of the layer in the order of the file, with part number.
struct LayerPoint {
    int part;
    // Points into the layer's own parts, so the layer must outlive the list and keep its points
    // unchanged meanwhile.
    const GpxTrackPoint* point;
};

// The part number is the index in Parts, so an empty part adds no entry but still uses up a
// number.
std::vector<LayerPoint> Flatten(const CGpxPolyline& layer)
{
    std::vector<LayerPoint> points;
    for (std::size_t k = 0; k < layer.Parts.size(); ++k)
        for (const GpxTrackPoint& point : layer.Parts[k].points)
            points.push_back({static_cast<int>(k), &point});
    return points;
}

// The parts, points and times of the layer equal ogr's listing of the file.
void ExpectMatchesOgr(const std::string& path)
{
    // Set before Open, since the layer's times are compared as local text; it has to last until
    // date has been asked about the last point.
    ScopedTz tz("Asia/Tokyo");
    SetGpsViewSource([] { return nullptr; });
    CGpxPolyline layer;
    ASSERT_TRUE(layer.Open(path));
    const std::vector<OgrPoint> expected = OgrTrackPoints(path);
    // An empty listing, as from a missing ogr2ogr, would let the loops below pass without
    // comparing a point.
    ASSERT_FALSE(expected.empty()) << path;
    const std::vector<LayerPoint> got = Flatten(layer);
    ASSERT_EQ(got.size(), expected.size()) << path;
    // ogr numbers parts (track_fid, track_seg_id); the layer numbers them in file order.
    std::vector<std::pair<int, int>> ogrParts;
    // Neighbouring points with equal ids fall into one entry: (0,0), (0,0), (0,1), (1,0) gives
    // three parts.
    for (const OgrPoint& p : expected)
        if (ogrParts.empty() || ogrParts.back() != std::make_pair(p.track, p.segment))
            ogrParts.emplace_back(p.track, p.segment);
    int part = -1;
    // No listed point has the ids -1, so the first point already counts as a change and moves part
    // from -1 to 0.
    std::pair<int, int> last{-1, -1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::pair<int, int> key{expected[i].track, expected[i].segment};
        if (key != last) {
            ++part;
            last = key;
        }
        EXPECT_EQ(got[i].part, part) << i;
        EXPECT_NEAR(got[i].point->lon, expected[i].lon, 1e-9) << i;
        EXPECT_NEAR(got[i].point->lat, expected[i].lat, 1e-9) << i;
        if (expected[i].time.empty())
            EXPECT_EQ(got[i].point->time, kNoTimeText) << i;
        else
            EXPECT_EQ(got[i].point->time, LocalTextByDate(expected[i].time)) << i << " " << expected[i].time;
        // An elevation missing from the file is NaN in the layer, which EXPECT_NEAR could not
        // compare.
        if (expected[i].ele.empty())
            EXPECT_TRUE(std::isnan(got[i].point->ele)) << i;
        else
            EXPECT_NEAR(got[i].point->ele, std::stod(expected[i].ele), 1e-9) << i;
    }
    EXPECT_EQ(layer.GroupCount, static_cast<int>(ogrParts.size()));
    EXPECT_EQ(layer.DataCount, static_cast<int>(expected.size()));

    // Distance: geod's geodesic lengths summed per part, without the gaps.
    std::string pairs;
    // A pair is written only when both points share track and segment, so the jump from one part
    // to the next adds no length. geod reads latitude before longitude.
    for (std::size_t i = 1; i < expected.size(); ++i)
        if (expected[i].track == expected[i - 1].track && expected[i].segment == expected[i - 1].segment)
            pairs += std::to_string(expected[i - 1].lat) + " " + std::to_string(expected[i - 1].lon) + " "
                     + std::to_string(expected[i].lat) + " " + std::to_string(expected[i].lon) + "\n";
    QTemporaryDir dir;
    const std::string input = dir.path().toStdString() + "/pairs.txt";
    WriteFile(input, pairs);
    // With -I geod answers each pair with the azimuth, the back azimuth and the distance; only the
    // third is summed.
    std::istringstream lines(RunTool("geod -I +ellps=GRS80 -f %.6f " + input));
    double total = 0;
    std::string az1, az2;
    double d = 0;
    while (lines >> az1 >> az2 >> d)
        total += d;
    ASSERT_GT(total, 0);
    // The layer may differ by a thousandth, which is 1 m on a track of 1 km.
    EXPECT_NEAR(layer.Distance, total, total * 0.001);
    SetGpsViewSource(nullptr);
}

} // namespace

TEST(GpxReader, HandWrittenTracksEqualOgrListing)
{
    ExpectMatchesOgr(DataPath("tracks.gpx"));
}

// The same comparison for files written by gpsbabel and by ogr2ogr, whose layout differs from the
// hand-written fixture.
TEST(GpxReader, FilesOfOtherWritersEqualOgrListing)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    WriteFile(base + "/pts.csv",
              "lat,lon,alt,utc_d,utc_t\n35.0,135.0,10,2020/01/01,00:00:00\n35.001,135.002,11,2020/01/01,00:01:00\n"
              "35.003,135.004,12.5,2020/01/01,00:02:30\n");
    RunTool("gpsbabel -t -i unicsv -f " + base + "/pts.csv -o gpx,gpxver=1.1 -F " + base + "/babel.gpx 2>/dev/null");
    // ReadFile gives an empty text for a file that is not there, so a tool that failed is noticed
    // here, before the comparison.
    ASSERT_FALSE(ReadFile(base + "/babel.gpx").empty());
    ExpectMatchesOgr(base + "/babel.gpx");
    RunTool("ogr2ogr -f GPX " + base + "/ogr.gpx " + DataPath("tracks.gpx") + " tracks track_points 2>/dev/null");
    ASSERT_FALSE(ReadFile(base + "/ogr.gpx").empty());
    ExpectMatchesOgr(base + "/ogr.gpx");
}

// Element names match in any case, but a point needs a numeric lat and lon. Of the four track
// points only the second qualifies: the first has LAT, the third no lon, the fourth lat="x". The
// wpt inside the segment and the route point turn up nowhere.
TEST(GpxReader, TakesOnlyTrackPointsWithPositionsAndIgnoresCase)
{
    GpxFileData data;
    ASSERT_TRUE(ReadGpxText(R"(<GPX><TRK><Name>T</Name><TrkSeg>
        <TRKPT LAT="1" lon="2"/><trkpt lat="3" lon="4"><ELE>5</ELE><Time>2000-01-01T00:00:00Z</Time></trkpt>
        <extensions/><trkpt lat="6"/><trkpt lat="x" lon="1"/><wpt lat="7" lon="8"/></TrkSeg></TRK>
        <wpt lat="9" lon="10"><name>W</name></wpt><rte><rtept lat="1" lon="1"/></rte></GPX>)", &data));
    ASSERT_EQ(data.tracks.size(), 1u);
    EXPECT_EQ(data.tracks[0].name, "T");
    ASSERT_EQ(data.tracks[0].segments.size(), 1u);
    const auto& points = data.tracks[0].segments[0];
    // Attribute names are XML's own and compare exactly: LAT is not lat.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].lat, 3);
    EXPECT_EQ(points[0].ele, 5);
    // The reader keeps the time as written; turning it into local text is a separate step.
    EXPECT_EQ(points[0].time, "2000-01-01T00:00:00Z");
    ASSERT_EQ(data.waypoints.size(), 1u);
    EXPECT_EQ(data.waypoints[0].name, "W");
}

TEST(GpxTime, LocalTextEqualsDate)
{
    const char* zones[] = {"Asia/Tokyo", "Europe/Berlin"};
    // Berlin changes its clocks at 01:00 UTC on both days in 2019. 00:59:59Z on 31 March is
    // 01:59:59 there and one second later is 03:00:00, while 00:30Z and 01:30Z on 27 October both
    // read 02:30.
    const char* times[] = {
        "2019-05-03T01:02:03Z",       "2019-05-03T10:02:03+09:00", "2019-05-03T01:02:03.999Z",
        "2019-03-31T00:59:59Z",       "2019-03-31T01:00:00Z",      "2019-10-27T00:30:00Z",
        "2019-10-27T01:30:00Z",       "2020-02-29T23:59:59-05:30", "2019-12-31T23:30:00.123456789Z",
        "2019-05-03T01:02:03",
    };
    for (const char* zone : zones) {
        ScopedTz tz(zone);
        for (const char* time : times) {
            std::string iso = time;
            // Fractions are cut, not rounded: 01:02:03.999Z is expected to stay at second 03.
            iso = std::regex_replace(iso, std::regex(R"(\.\d+)"), "");
            // The search starts at index 10, behind the date, whose own hyphens would otherwise
            // pass for a zone sign. A time without a zone is taken as UTC.
            if (iso.back() != 'Z' && iso.find('+', 10) == std::string::npos && iso.find('-', 10) == std::string::npos)
                iso += "Z";
            std::string expected = RunTool("date -d " + Quote(iso) + " '+%Y-%m-%d %H-%M-%S'");
            expected.pop_back();
            EXPECT_EQ(GpxTimeToLocalText(time), expected) << zone << " " << time;
        }
    }
}

// A missing time and an impossible one give different texts. 30 February must not roll over into
// March, and a zone offset of 24 hours is out of range.
TEST(GpxTime, MissingAndImpossibleDates)
{
    ScopedTz tz("Europe/Berlin");
    const std::pair<const char*, const char*> cases[] = {
        {"", kNoTimeText},
        {"(null)", kNoTimeText},
        {"2019-00-03T01:02:03Z", kBadTimeText},
        {"2019-02-30T01:02:03Z", kBadTimeText},
        {"2019-05-03T25:00:00Z", kBadTimeText},
        {"2019-05-03T01:02:03+24:00", kBadTimeText},
        {"yesterday", kBadTimeText},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(GpxTimeToLocalText(raw), expected) << raw;
}

TEST(GpxWriter, NumbersAsTheDialectWritesThem)
{
    // Six decimals in nine characters: 5.1 fills only eight and gets a space in front.
    EXPECT_EQ(GpxLonText(5.1), " 5.100000");
    EXPECT_EQ(GpxLatText(35.5), "35.500000");
    EXPECT_EQ(GpxEleText(-0.5), "-0.50");
    // -9999, the answer of a failed elevation lookup, gets no special treatment from the
    // formatter.
    EXPECT_EQ(GpxEleText(-9999), "-9999.00");
}

TEST(GpxReaderDamaged, TruncatedAndNotXmlAreUnreadable)
{
    GpxFileData data;
    for (const char* name : {"truncated.gpx", "not_xml.gpx", "missing.gpx"})
        EXPECT_EQ(ReadGpxFile(DataPath(name), &data), GpxReadStatus::Unreadable) << name;
    EXPECT_EQ(ReadGpxFile(DataPath("tracks.txt"), &data), GpxReadStatus::NotGpx);
    // The explicit length of 11 keeps the zero byte and the five characters after it; without it
    // the string would end at "<gpx>".
    EXPECT_FALSE(ReadGpxText(std::string("<gpx>\0<trk>", 11), &data));
    // Deep nesting and huge numbers do not bring the reader down.
    std::string deep = "<gpx><trk><trkseg>";
    // 1e999 is beyond the range of a double, so these points are dropped while their segment
    // stays, empty.
    for (int i = 0; i < 2000; ++i)
        deep += "<trkpt lat=\"1e999\" lon=\"-1e999\"><ele>nan</ele><time>9999-99-99T99:99:99Z</time></trkpt>";
    deep += "</trkseg></trk></gpx>";
    ASSERT_TRUE(ReadGpxText(deep, &data));
    EXPECT_TRUE(data.tracks[0].segments[0].empty());
    std::string nested = "<gpx><trk><trkseg><trkpt lat=\"35\" lon=\"139\"><ele>";
    // The tags are balanced, so the depth of 300000 elements is what makes the reader refuse this
    // text.
    for (int i = 0; i < 300000; ++i)
        nested += "<ele>";
    nested += "1";
    for (int i = 0; i < 300000; ++i)
        nested += "</ele>";
    nested += "</ele></trkpt></trkseg></trk></gpx>";
    EXPECT_FALSE(ReadGpxText(nested, &data));
}
