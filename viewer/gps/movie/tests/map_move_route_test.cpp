// The movie's route readers, the segment geometry, the frame spacing and
// the work-file element.
#include "viewer/canvas/tests/independent_tools.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/movie/map_move.h"

#include "platform/testing/nmea_line.h"
#include "platform/testing/test_hooks.h"

#include <QDateTime>

#include <pugixml.hpp>

#include <cmath>
#include <numbers>

using namespace gpstest;
using platform::testing::NmeaLine;

namespace {

constexpr double kPi = std::numbers::pi;

class MapMoveRoute : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own folder, which lets tests reuse file
    // names without meeting each other's files.
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // A Shape set made by shapelib's own tools.
    std::string MakeShape(const char* name, const char* type, const std::vector<std::string>& shapes)
    {
        // The tools take the path without its extension, while the layer opens the .shp, so the
        // suffix is added only on return. Each entry of shapes is one shpadd call with its
        // vertices as x y pairs; an empty list leaves a set with no shapes.
        const std::string path = Path(name);
        RunTool("shpcreate " + Quote(path) + " " + type);
        for (const std::string& shape : shapes)
            RunTool("shpadd " + Quote(path) + " " + shape);
        return path + ".shp";
    }

    std::string WriteGpx(const char* name, const std::string& tracks)
    {
        const std::string path = Path(name);
        WriteFile(path, "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\">" + tracks + "</gpx>");
        return path;
    }

    // Removes the folder and its files when the fixture is destroyed, so no path made here may
    // outlive the test.
    QTemporaryDir dir;
};

// std::to_string writes six decimals, so 141.358680 survives whole but anything finer would be
// rounded before the reader sees it.
std::string Point(double lat, double lon, const std::string& inner)
{
    return "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\">" + inner + "</trkpt>";
}

} // namespace

TEST_F(MapMoveRoute, ShapePartsRunTogether)
{
    const std::string path = MakeShape("r", "arc", {"0 0 10 0 10 10", "20 10 30 10"});
    CMapMove layer;
    ASSERT_TRUE(layer.Open(path));
    EXPECT_EQ(layer.RouteKind, 5);
    ASSERT_EQ(layer.Route.size(), 5u);
    EXPECT_DOUBLE_EQ(layer.RouteLength, 40.0);
    // The joint from the first line's end to the second's start is a segment.
    EXPECT_DOUBLE_EQ(layer.Route[3].length, 10.0);
    // A length belongs to the point its segment ends at. Point 3 is the second line's first
    // vertex, so it carries the joint, and point 0 has nothing before it and stays at 0.
    EXPECT_DOUBLE_EQ(layer.Route[3].mapX, 20.0);
    EXPECT_DOUBLE_EQ(layer.Route[0].length, 0.0);
    EXPECT_DOUBLE_EQ(layer.Bounds.left, 0.0);
    EXPECT_DOUBLE_EQ(layer.Bounds.right, 30.0);
    EXPECT_DOUBLE_EQ(layer.Bounds.top, 10.0);
    // Open has already measured the route. Preparing it again must start the sum afresh; adding to
    // the old total would give 80.
    layer.PrepareShapeRoute();
    EXPECT_DOUBLE_EQ(layer.RouteLength, 40.0);
}

TEST_F(MapMoveRoute, UnusableShapeSetsAreRefused)
{
    // One case for each reason to refuse: a type that is not a line, a line with too few vertices
    // to move along, and a set without shapes.
    static const struct {
        const char* name;
        const char* type;
        std::vector<std::string> shapes;
    } cases[] = {
        {"polygon", "polygon", {"0 0 10 0 10 10 0 0"}},
        {"one_vertex_line", "arc", {"5 5"}},
        {"empty_line_set", "arc", {}},
    };
    for (const auto& c : cases) {
        const std::string path = MakeShape(c.name, c.type, c.shapes);
        // The static probe and Open must agree: where the probe answers 255, Open fails with the
        // same kind and leaves no points behind.
        EXPECT_EQ(CMapMove::TestShapeRoute(path), 255) << c.name;
        CMapMove layer;
        EXPECT_FALSE(layer.Open(path)) << c.name;
        EXPECT_EQ(layer.RouteKind, 255) << c.name;
        EXPECT_TRUE(layer.Route.empty()) << c.name;
    }
    // Nothing writes x.dbf, yet it gets 157 where the missing .shp below gets 255, so the two
    // answers tell another extension from an unusable Shape set.
    EXPECT_EQ(CMapMove::TestShapeRoute(Path("x.dbf")), 157);
    EXPECT_EQ(CMapMove::TestShapeRoute(""), 255);
    EXPECT_EQ(CMapMove::TestShapeRoute(Path("missing.shp")), 255);
}

TEST_F(MapMoveRoute, GpxWithoutTrackSaysWhichTagIsMissing)
{
    static const struct {
        const char* name;
        const char* body;
        const char* message;
    } cases[] = {
        {"no_trk", "<wpt lat=\"35\" lon=\"139\"/>", "trk タグがありません"},
        {"no_trkseg", "<trk><name>a</name></trk>", "trkseg タグがありません"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so front() is the first message of this Open and not one left
        // from the case before.
        platform::testing::ScriptedMessageBoxes boxes;
        const std::string path = WriteGpx("t.gpx", c.body);
        CMapMove layer;
        EXPECT_FALSE(layer.Open(path)) << c.name;
        EXPECT_EQ(layer.RouteKind, 157) << c.name;
        ASSERT_FALSE(boxes.Texts().isEmpty()) << c.name;
        EXPECT_EQ(boxes.Texts().front().toStdString(), c.message) << c.name;
    }
    CMapMove layer;
    WriteFile(Path("broken.gpx"), "<gpx><trk>");
    // -99 stands apart from 157: the XML here never closes its tags, so it cannot be said which
    // track tag is missing. The x.txt below, which is never written, gets the same answer.
    EXPECT_EQ(layer.DetectGpxRouteKind(Path("broken.gpx")), -99);
    EXPECT_EQ(layer.DetectGpxRouteKind(Path("x.txt")), -99);
}

TEST_F(MapMoveRoute, TimedTrackReadsByNameFromTheLastTrack)
{
    // The first track is ignored; in the last, `time` comes before `ele`,
    // and `extensions` holds elements that are no points.
    const std::string path = WriteGpx(
        "timed.gpx",
        "<trk><trkseg>" + Point(1, 1, "<ele>1</ele><time>2020-01-01T00:00:00Z</time>") + "</trkseg></trk>"
        "<trk><name>walk</name><trkseg>"
            + Point(35.0, 139.0, "<time>2024-05-01T03:00:00Z</time><ele>12.5</ele>")
            + Point(35.001, 139.0, "<time>2024-05-01T03:00:10Z</time><ele>13</ele>")
            + "</trkseg><extensions><trkpt lat=\"10\" lon=\"10\"/><x lat=\"11\" lon=\"11\"/></extensions>"
              "<trkseg>"
            + Point(35.002, 139.0, "<ele>14</ele><time>2024-05-01T03:00:20Z</time>") + "</trkseg></trk>");
    // Counts the questions: a GPX whose first point has a time and whose spacing is not yet chosen
    // must ask exactly once.
    int asked = 0;
    RouteSpacingChooser previous = SetRouteSpacingChooser([&](const std::string& caption, const std::string&) {
        ++asked;
        EXPECT_EQ(caption, "GPX作図方法選択");
        return 1;
    });
    CMapMove layer;
    ASSERT_TRUE(layer.Open(path));
    // The chooser is shared by all layers and this one holds asked by reference, so the earlier
    // one goes back as soon as Open is done.
    SetRouteSpacingChooser(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(layer.RouteKind, 2);
    // The answer 1 is kept in the layer, where a later Open can find it and need not ask again.
    EXPECT_EQ(layer.DataInterval, 1);
    // Two points from the first trkseg and one from the second; the trkpt under extensions lies
    // outside a trkseg and is not counted.
    ASSERT_EQ(layer.Route.size(), 3u);
    // 12.5 although time precedes ele in this point: a reader going by position would have taken
    // the wrong element.
    EXPECT_DOUBLE_EQ(layer.Route[0].elevation, 12.5);
    EXPECT_DOUBLE_EQ(layer.Route[2].y, 35.002);
    // The file's times are UTC but the route holds local ones. Qt works out the expected hour, so
    // the test passes in whatever zone it runs.
    const QDateTime local = QDateTime(QDate(2024, 5, 1), QTime(3, 0, 0), Qt::UTC).toLocalTime();
    EXPECT_EQ(layer.Route[0].year, 2024);
    EXPECT_EQ(layer.Route[0].hour, local.time().hour());
    ASSERT_TRUE(layer.PrepareTimedRoute(nullptr));
    EXPECT_EQ(layer.Route[1].elapsed, 10);
    // About 111 m in 10 s.
    EXPECT_NEAR(layer.Route[1].speed, 11.09, 0.05);
    // Speed is that of the segment ending at the point, and the first point has none.
    EXPECT_DOUBLE_EQ(layer.Route[0].speed, 0.0);
}

TEST_F(MapMoveRoute, SpacingDecidesHowAGpxIsRead)
{
    const std::string path =
        WriteGpx("s.gpx", "<trk><trkseg>" + Point(35, 139, "<ele>1</ele><time>2024-05-01T03:00:00Z</time>")
                              + Point(35.1, 139, "<ele>1</ele><time>2024-05-01T03:01:00Z</time>") + "</trkseg></trk>");
    int asked = 0;
    // Answers 0, a cancelled question. Only the case that really asks can fail because of it.
    RouteSpacingChooser previous = SetRouteSpacingChooser([&](const std::string&, const std::string&) {
        ++asked;
        return 0;
    });
    // A remembered 2 reads by distance (kind 4) and 1 by time (kind 2), both without a question. 0
    // means not chosen yet and asks; 7 is refused outright, without falling back to the question.
    static const struct {
        const char* name;
        int interval;
        int kind;
        bool opens;
        int asks;
    } cases[] = {
        {"distance_remembered", 2, 4, true, 0},
        {"time_remembered", 1, 2, true, 0},
        {"cancelled", 0, -1, false, 1},
        {"unknown_choice", 7, -1, false, 0},
    };
    for (const auto& c : cases) {
        // The lambda counts on across cases, so the counter starts again for each layer.
        asked = 0;
        CMapMove layer;
        layer.DataInterval = c.interval;
        EXPECT_EQ(static_cast<bool>(layer.Open(path)), c.opens) << c.name;
        EXPECT_EQ(layer.RouteKind, c.kind) << c.name;
        EXPECT_EQ(asked, c.asks) << c.name;
    }
    SetRouteSpacingChooser(previous);
    // A first point without a time is read untimed without asking.
    const std::string untimed = WriteGpx("u.gpx", "<trk><trkseg>" + Point(35, 139, "<ele>1</ele>")
                                                      + Point(35.1, 139, "") + "</trkseg></trk>");
    CMapMove layer;
    ASSERT_TRUE(layer.Open(untimed));
    EXPECT_EQ(layer.RouteKind, 4);
    // The layer settles on distance spacing by itself; the test never set DataInterval.
    EXPECT_EQ(layer.DataInterval, 2);
}

TEST_F(MapMoveRoute, PointWithoutTimeEndsATimedRun)
{
    const std::string path =
        WriteGpx("n.gpx", "<trk><trkseg>" + Point(35, 139, "<ele>1</ele><time>2024-05-01T03:00:00Z</time>")
                              + Point(35.1, 139, "<ele>1</ele>") + "</trkseg></trk>");
    CMapMove layer;
    // Choosing time spacing beforehand skips the question.
    layer.DataInterval = 1;
    ASSERT_TRUE(layer.Open(path));
    // 1900 marks a point that had no time. Open still accepts the route; it is PrepareTimedRoute
    // that refuses it, so its result has to be checked before elapsed times or speeds are used.
    EXPECT_EQ(layer.Route[1].year, 1900);
    EXPECT_FALSE(layer.PrepareTimedRoute(nullptr));
}

TEST_F(MapMoveRoute, LogRouteAsksForItsSpacing)
{
    const std::string path = Path("walk.log");
    // The first GGA has fix quality 0 and no position. After it each GGA and RMC pair shares one
    // time and makes one point: the GGA brings the elevation, the RMC the date, 010524 for 1 May
    // 2024.
    WriteFile(path, NmeaLine("GPGGA,025950,,,,,0,00,,,M,,M,,")
                        + NmeaLine("GPGGA,030000,3500.000,N,13900.000,E,1,08,1.0,10.0,M,0,M,,")
                        + NmeaLine("GPRMC,030000,A,3500.000,N,13900.000,E,0.0,0.0,010524,,")
                        + NmeaLine("GPGGA,030010,3500.060,N,13900.000,E,1,08,1.0,11.0,M,0,M,,")
                        + NmeaLine("GPRMC,030010,A,3500.060,N,13900.000,E,0.0,0.0,010524,,"));
    // For a log, time spacing gives kind 1 where a GPX gives 2; distance spacing gives 4 for both.
    static const struct {
        const char* name;
        int answer;
        int kind;
        bool opens;
    } cases[] = {
        {"time", 1, 1, true},
        {"distance", 2, 4, true},
        {"cancel", 0, -1, false},
    };
    for (const auto& c : cases) {
        RouteSpacingChooser previous = SetRouteSpacingChooser([&](const std::string& caption, const std::string&) {
            EXPECT_EQ(caption, "LOG作図方法選択");
            return c.answer;
        });
        CMapMove layer;
        EXPECT_EQ(static_cast<bool>(layer.Open(path)), c.opens) << c.name;
        SetRouteSpacingChooser(previous);
        EXPECT_EQ(layer.RouteKind, c.kind) << c.name;
        // Unlike a GPX, a log does not keep the answer: DataInterval stays 0 whichever way the
        // question went.
        EXPECT_EQ(layer.DataInterval, 0) << c.name;
        if (!c.opens)
            continue;
        // The epoch before the first fix is dropped.
        ASSERT_EQ(layer.Route.size(), 2u) << c.name;
        // 3500.060 is 35 degrees and 0.060 minutes, and 0.060 / 60 = 0.001.
        EXPECT_NEAR(layer.Route[1].y, 35.001, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(layer.Route[1].elevation, 11.0) << c.name;
        EXPECT_EQ(layer.Route[1].year, 2024) << c.name;
    }
    CMapMove layer;
    layer.DataInterval = 1;
    EXPECT_FALSE(layer.Open(Path("missing.log")));
    EXPECT_EQ(layer.RouteKind, -1);
}

TEST(MapMoveGeometry, DirectionAndHeadingOfEachQuarter)
{
    // Direction runs counter-clockwise from east, heading clockwise from north, so heading is pi/2
    // - direction brought into 0 to 2 pi: south-west gives pi/2 + 3 pi/4 = 5 pi/4. Directions
    // follow atan2 except due south, which is 3 pi/2 and not -pi/2; code comparing directions must
    // allow for both forms.
    static const struct {
        const char* name;
        double dx, dy;
        double direction, heading;
    } cases[] = {
        {"north", 0, 1, kPi / 2, 0},
        {"south", 0, -1, 3 * kPi / 2, kPi},
        {"east", 1, 0, 0, kPi / 2},
        {"west", -1, 0, kPi, 3 * kPi / 2},
        {"north_east", 1, 1, kPi / 4, kPi / 4},
        {"south_east", 1, -1, -kPi / 4, 3 * kPi / 4},
        {"south_west", -1, -1, -3 * kPi / 4, 5 * kPi / 4},
        {"north_west", -1, 1, 3 * kPi / 4, 7 * kPi / 4},
    };
    for (const auto& c : cases) {
        const MoveSegment s = MoveSegmentOf(c.dx, c.dy);
        EXPECT_NEAR(s.direction, c.direction, 1e-12) << c.name;
        EXPECT_NEAR(s.heading, c.heading, 1e-12) << c.name;
        EXPECT_NEAR(s.length, std::hypot(c.dx, c.dy), 1e-12) << c.name;
    }
}

// A route at Sapporo heading north-east, then east, then standing still:
// the headings are geod's, not those of degree differences (54 and more).
TEST_F(MapMoveRoute, GeographicHeadingsAreOnTheEllipsoid)
{
    // The last two points are equal, which makes a segment of zero length with no heading of its
    // own.
    const double lats[] = {43.05, 43.056365, 43.056365, 43.056365};
    const double lons[] = {141.35, 141.358680, 141.370000, 141.370000};
    std::string points;
    for (int i = 0; i < 4; ++i)
        points += Point(lats[i], lons[i], "");
    const std::string path = WriteGpx("ne.gpx", "<trk><trkseg>" + points + "</trkseg></trk>");
    CMapMove layer;
    ASSERT_TRUE(layer.Open(path));
    // The points have no time, so the route is read by distance and no question comes up.
    EXPECT_EQ(layer.RouteKind, 4);
    ASSERT_EQ(layer.Route.size(), 4u);
    layer.PrepareGeoRoute(nullptr);
    // Only segments 1 and 2 move; geod has no useful azimuth for the third, which is checked on
    // its own below.
    for (int i = 1; i < 3; ++i) {
        double azimuth = 0;
        ASSERT_TRUE(testtools::GeodAzimuth("WGS84", layer.Route[i - 1].y, layer.Route[i - 1].x, layer.Route[i].y,
                                           layer.Route[i].x, &azimuth))
            << "geod is needed";
        // geod answers in -180 to 180 degrees and headings run from 0 to 360, so a negative
        // azimuth is turned once round before comparing.
        EXPECT_NEAR(layer.Route[i].heading * 180.0 / kPi, azimuth < 0 ? azimuth + 360 : azimuth, 1e-5) << i;
    }
    // Both steps are about 707 m on the ground, hence 45 degrees. Plain degree differences,
    // 0.00868 east and 0.006365 north, would give about 53.7.
    EXPECT_NEAR(layer.Route[1].heading * 180.0 / kPi, 45.0, 0.01);
    EXPECT_DOUBLE_EQ(layer.Route[3].heading, layer.Route[2].heading) << "standing still keeps the heading";
}

namespace {

// Carries the projection fields for PrepareShapeRoute and draws nothing.
class DegreesCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

} // namespace

// A Shape route on a map in degrees heads as geod says; on a map without a
// system the plane of its units is all there is.
TEST_F(MapMoveRoute, ShapeHeadingsOnTheMapsEllipsoid)
{
    const std::string path = MakeShape("ne", "arc", {"141.35 43.05 141.358680 43.056365"});
    CMapMove layer;
    ASSERT_TRUE(layer.Open(path));
    ASSERT_EQ(layer.Route.size(), 2u);
    DegreesCanvas canvas;
    // The same ellipsoid is given twice, by name in Proj4 and as semi-major axis and inverse
    // flattening in Radius and Factor. Keep them in step with the GRS80 passed to geod below.
    canvas.Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    canvas.ProjModel = 1;
    canvas.Radius = 6378137.0;
    canvas.Factor = 298.257222101;
    layer.PrepareShapeRoute(&canvas);
    double azimuth = 0;
    ASSERT_TRUE(testtools::GeodAzimuth("GRS80", 43.05, 141.35, 43.056365, 141.358680, &azimuth)) << "geod is needed";
    EXPECT_NEAR(layer.Route[1].heading * 180.0 / kPi, azimuth, 1e-5);
    // Without a canvas the same two points give the plane angle, about 53.7 degrees instead of
    // about 45, so the heading must be worked out again and not kept from the call before.
    layer.PrepareShapeRoute();
    EXPECT_NEAR(layer.Route[1].heading * 180.0 / kPi, std::atan2(0.00868, 0.006365) * 180.0 / kPi, 1e-6);
}

TEST(MapMoveFrames, ExactlyTheFrameCountWithTheLastOnTheLastPoint)
{
    // Uneven segments, one shorter than a frame.
    std::vector<MovePoint> route(4);
    // Segments of 7.3, 0.2 and 92.5, together 100.
    const double xs[] = {0, 7.3, 7.5, 100};
    double length = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        route[i].mapX = xs[i];
        if (i > 0) {
            route[i].length = xs[i] - xs[i - 1];
            length += route[i].length;
        }
    }
    // The steps are about 2, 0.33 and 14.3 units. The 0.2 segment is shorter than each of them,
    // and with 7 frames the first step already passes two whole segments.
    static const int counts[] = {50, 300, 7};
    for (int n : counts) {
        const std::vector<MoveFrame> frames = MoveFrameSchedule(route, length, n);
        ASSERT_EQ(static_cast<int>(frames.size()), n) << n;
        // The last frame must sit on the last point itself, index 3, whatever rounding the steps
        // before it gathered.
        EXPECT_DOUBLE_EQ(frames.back().x, 100.0) << n;
        EXPECT_EQ(frames.back().point, 3) << n;
    }
    // Nothing to move along, and below no frames to spread: both give an empty schedule, so
    // callers must not take back() unchecked.
    std::vector<MovePoint> still(2);
    EXPECT_TRUE(MoveFrameSchedule(still, 0.0, 300).empty());
    EXPECT_TRUE(MoveFrameSchedule(route, length, 0).empty());

    // A Shape route's coordinates may overflow or be no numbers: no frames,
    // and no frame count taken from a NaN.
    std::vector<MovePoint> broken = route;
    // The total passed in is still finite here, so the schedule has to notice the bad segment and
    // cannot rely on checking the total. The infinite length is tried with both an infinite and a
    // finite total.
    broken[2].length = std::nan("");
    EXPECT_TRUE(MoveFrameSchedule(broken, length, 30).empty());
    broken[2].length = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(MoveFrameSchedule(broken, broken[2].length, 30).empty());
    EXPECT_TRUE(MoveFrameSchedule(broken, length, 30).empty());
}

TEST(MapMoveFrames, ZoomScalesAreLogSpaced)
{
    // Three frames cover a factor of 1000, so each divides the scale by its cube root, 10. The
    // starting scale is not among the frames; the final one is.
    const std::vector<double> in = ZoomFrameScales(1, 1000000, 1000, 3);
    ASSERT_EQ(in.size(), 3u);
    EXPECT_NEAR(in[0], 100000, 1e-6);
    EXPECT_NEAR(in[1], 10000, 1e-6);
    EXPECT_NEAR(in[2], 1000, 1e-6);
    // Mode 2 holds the same scales the other way round: it starts at 1000 and ends at 100000, one
    // step short of 1000000.
    const std::vector<double> out = ZoomFrameScales(2, 1000000, 1000, 3);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 1000, 1e-6);
    EXPECT_NEAR(out[2], 100000, 1e-6);
    // Equal scales leave nothing to zoom, so no frames come back even though 30 were asked for.
    EXPECT_TRUE(ZoomFrameScales(1, 5000, 5000, 30).empty());
}

TEST(MapMoveXml, RoundTripAndMissingKey)
{
    CXml document;
    CXmlNode root = document.CreateRoot("Layers");
    CMapMove written;
    written.AVISec = 7;
    written.LayerAlias = "walk";
    written.WriteXml(&document, root);
    const CXmlNode element = root.Child("Layer");
    EXPECT_EQ(element.ChildText("PenColor"), "0");
    // Red is the low byte of a COLORREF, so 0x806040 reads back as red 0x40 = 64, green 0x60 = 96,
    // blue 0x80 = 128. A zero colour, as in PenColor above, is written without the prefix.
    EXPECT_EQ(element.ChildText("AVIIconTrColor"), "0x806040");
    EXPECT_EQ(element.ChildText("Index"), "155");
    EXPECT_EQ(element.ChildText("Name"), "Map Move");

    CMapMove read;
    read.ReadXml(element);
    EXPECT_EQ(read.PenColor, 0u);
    EXPECT_EQ(read.AVIIconTrColor, RGB(64, 96, 128));
    EXPECT_EQ(read.AVISec, 7);
    EXPECT_EQ(read.LayerAlias, "walk");

    // Without AVIFps: the keys before it are applied, then the error.
    CXml partial;
    CXmlNode layers = partial.CreateRoot("Layers");
    written.WriteXml(&partial, layers);
    CXmlNode layer = layers.Child("Layer");
    pugi::xml_node(layer.Handle()).remove_child("AVIFps");
    // 42 differs from the 7 that was written, so finding it in target shows this key was applied
    // before the error.
    layer.Child("AVISec").SetText("42");
    CMapMove target;
    target.AVIFps = 25;
    EXPECT_THROW(target.ReadXml(layer), XmlElementMissing);
    EXPECT_EQ(target.AVISec, 42);
    // A failed ReadXml leaves the layer half updated: earlier keys are new, the missing one keeps
    // its old value. Whoever catches the error should not take the layer as unchanged.
    EXPECT_EQ(target.AVIFps, 25);

    // The old default names a Windows folder and is moved to the data folder.
    layer.Child("MP4FileName").SetText("c:\\temp\\move.mp4");
    CMapMove legacy;
    // AVIFps is still missing, so this read throws too, but MP4FileName comes before it and has
    // been replaced by then.
    EXPECT_THROW(legacy.ReadXml(layer), XmlElementMissing);
    EXPECT_EQ(legacy.MP4FileName, CMapMove().MP4FileName);
}

TEST_F(MapMoveRoute, DamagedFilesGiveNoRoute)
{
    platform::testing::ScriptedMessageBoxes boxes;
    const std::string shp = MakeShape("good", "arc", {"0 0 10 0 10 10", "20 10 30 10"});
    const std::string shpBytes = ReadFile(shp);
    const std::string shx = shp.substr(0, shp.size() - 4) + ".shx";
    const std::string shxBytes = ReadFile(shx);
    // A fixed answer, so no case stops to ask for a spacing.
    RouteSpacingChooser previous = SetRouteSpacingChooser([](const std::string&, const std::string&) { return 1; });
    // 100 bytes is just the .shp header, 50 is half of it, and 150 ends inside the first record,
    // which runs to byte 204.
    static const struct {
        const char* name;
        int cut; // bytes of the .shp kept; -1 keeps them all
        bool huge_index; // the .shx points past the end of the .shp
    } shapes[] = {
        {"header_only", 100, false},
        {"record_cut", 150, false},
        {"index_past_the_end", -1, true},
        {"half_header", 50, false},
    };
    for (const auto& c : shapes) {
        const std::string base = Path(c.name);
        WriteFile(base + ".shp", c.cut < 0 ? shpBytes : shpBytes.substr(0, static_cast<std::size_t>(c.cut)));
        std::string index = shxBytes;
        // Index entries follow the 100-byte header, eight bytes each, with the record's offset in
        // the first four. The length given to std::string keeps the final zero byte, which a plain
        // literal would lose.
        if (c.huge_index)
            for (std::size_t i = 100; i + 8 <= index.size(); i += 8)
                index.replace(i, 4, std::string("\x7f\xff\xff\x00", 4));
        WriteFile(base + ".shx", index);
        CMapMove layer;
        const bool opened = layer.Open(base + ".shp");
        // Either outcome is allowed, refusal or a route of two points or more, but nothing
        // between: an opened layer never has too few points, a refused one has none.
        EXPECT_TRUE(!opened || layer.Route.size() >= 2) << c.name;
        if (!opened) {
            EXPECT_TRUE(layer.Route.empty()) << c.name;
        }
    }
    // These must all be refused. The binary log also needs its explicit length, or the string
    // would end at its leading zero byte.
    static const struct {
        const char* name;
        const char* file;
        std::string bytes;
    } others[] = {
        {"gpx_not_xml", "a.gpx", ReadFile(DataPath("not_xml.gpx"))},
        {"gpx_truncated", "b.gpx", ReadFile(DataPath("truncated.gpx"))},
        {"gpx_bad_numbers", "c.gpx",
         "<gpx><trk><trkseg><trkpt lat=\"x\" lon=\"1e999\"><ele>a</ele><time>9999-99-99T99:99:99Z</time></trkpt>"
         "<trkpt/></trkseg></trk></gpx>"},
        {"log_binary", "d.log", std::string("\0\xff$GPGGA,\r\n$$$*ZZ\n\0", 20)},
        {"log_long_line", "e.log", "$GPGGA," + std::string(100000, '9') + "\r\n"},
    };
    for (const auto& c : others) {
        WriteFile(Path(c.file), c.bytes);
        CMapMove layer;
        layer.DataInterval = 1;
        EXPECT_FALSE(layer.Open(Path(c.file))) << c.name;
        EXPECT_TRUE(layer.Route.empty()) << c.name;
    }
    SetRouteSpacingChooser(previous);
}
