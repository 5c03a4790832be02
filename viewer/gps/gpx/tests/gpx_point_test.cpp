/*
 * Checks the GPX layer that shows waypoints and track points as one list: its table, facts,
 * drawing, hit test, edits, saving and work file element. Most tests build a Fixture, which writes
 * GPX text to a temporary file, installs the view and elevation hooks, opens the layer and marks
 * it as being edited. Results are judged by geod, gpsbabel, ogrinfo and xmllint or by reading the
 * saved file back. The hooks are shared by the whole process, so the fixture resets them when it
 * goes, and a test that saves first installs a chooser that answers for the user.
 */
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/tiles/china_offsets.h"

#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

using namespace gpstest;
using shapetest::TestView;

namespace {

// A layer opened from a copy of a fixture, editable, over a view whose world
// units are degrees (one degree is 100 pixels).
struct Fixture {
    // Members are destroyed in reverse order, so the layer goes before the view it draws on, and
    // the folder with its file goes last.
    QTemporaryDir dir;
    std::string path;
    TestView view{400, 300, 139.0, 35.0, 143.0, 38.0};
    CGpxPoint layer;

    // gcj switches on the view's shift for China.
    explicit Fixture(const std::string& gpx, int gcj = 0)
    {
        path = dir.path().toStdString() + "/f.gpx";
        WriteFile(path, gpx);
        // Set before Open, because the points get their map position x and y when the file is
        // read.
        view.GCJ = gcj;
        // The hook holds the address of this fixture's view, so it is valid only while the fixture
        // lives.
        SetGpsViewSource([this] { return &view; });
        // Each lookup answers -9999, which stands for a failure, so saving cannot fill in
        // elevations from real terrain data.
        SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
        EXPECT_TRUE(layer.Open(path));
        layer.Editing = 1;
    }
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the hook is gone before
        // the view it refers to.
        SetGpsViewSource(nullptr);
        SetGpsElevationLookup(nullptr);
        SetGpxSaveChooser(GpxSaveChooser{});
    }
    // Row 0 is the header and row n the point with index n - 1.
    std::string Cell(int row, int col)
    {
        GV_DISPINFO info;
        info.row = row;
        info.col = col;
        layer.GetAttributeText(&info);
        return info.text;
    }
    // Device y grows downwards from latitude 38: (140, 36) lands on pixel (100, 200).
    POINT Device(double x, double y)
    {
        POINT p{};
        view.WorldToDevice(x, y, &p.x, &p.y);
        return p;
    }
};

// Two waypoints, then a track of three points.
const char* kWaypointsThenTrack = R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="35.5" lon="139.5"><ele>10</ele><name>山頂</name></wpt>
<wpt lat="35.6" lon="139.7"><time>2019-05-03T01:02:03Z</time></wpt>
<trk><name>T</name><trkseg>
<trkpt lat="36.0" lon="140.0"><ele>-3.5</ele><time>2019-05-03T01:02:03Z</time></trkpt>
<trkpt lat="36.5" lon="140.5"/>
<trkpt lat="37.0" lon="141.25"><ele>120.25</ele></trkpt>
</trkseg></trk></gpx>)";

// Named and timed waypoints around a two-segment track.
const char* kMixed = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="35.100000" lon="139.100000"><ele>5.00</ele><name>駅</name></wpt>
<trk><name>歩き</name>
<trkseg><trkpt lat="35.200000" lon="139.200000"><ele>12.00</ele><time>2020-01-02T03:04:05Z</time></trkpt>
<trkpt lat="35.210000" lon="139.210000"><ele>-1.50</ele><time>2020-01-02T03:05:05Z</time></trkpt></trkseg>
<trkseg><trkpt lat="35.300000" lon="139.300000"><time>2020-01-02T04:00:00Z</time></trkpt>
<trkpt lat="35.310000" lon="139.310000"><ele>30.00</ele><time>2020-01-02T04:01:00Z</time></trkpt></trkseg>
</trk>
<wpt lat="35.400000" lon="139.400000"><time>2020-01-02T05:00:00Z</time></wpt>
</gpx>)";

// Joins three views of one file: gpsbabel's waypoints, gpsbabel's tracks and ogrinfo's track
// points. Error output is merged in, so a complaint about a file that one of the tools dislikes
// also changes the text. grep drops ogrinfo's lines about opening the file.
std::string Listings(const std::string& path)
{
    const std::string p = Quote(path);
    return RunTool("gpsbabel -w -i gpx -f " + p + " -o unicsv -F - 2>&1") + "\n--\n"
           + RunTool("gpsbabel -t -i gpx -f " + p + " -o unicsv -F - 2>&1") + "\n--\n"
           + RunTool("ogrinfo -ro -al " + p + " track_points 2>&1 | grep -v -e '^INFO' -e 'using driver'");
}

// xmllint reports "validates" for a good file and "fails to validate" for a bad one, which does
// not contain the searched word. No output at all counts as a failure too.
bool Validates(const std::string& path)
{
    const std::string xsd = GpxSchemaPath();
    return RunTool("xmllint --noout --schema " + Quote(xsd) + " " + Quote(path) + " 2>&1").find("validates")
           != std::string::npos;
}

} // namespace

TEST(GpxPoint, OpenListsEveryPointInDocumentOrder)
{
    // Needed before the layer opens: the table expects 01:02:03Z as 10-02-03, nine hours on.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Fixture f(kWaypointsThenTrack);
    ASSERT_EQ(f.layer.Points.size(), 5u);
    EXPECT_EQ(f.layer.DataCount, 5);
    EXPECT_EQ(f.layer.RecordCount, 5);
    EXPECT_EQ(f.layer.Index, 151);
    EXPECT_EQ(f.layer.LayerKind, 151);

    // The distance runs over all four legs, the waypoint-to-track one too.
    std::string legs;
    // Five points give four legs, each written with latitude first, as geod reads it.
    for (std::size_t i = 1; i < f.layer.Points.size(); ++i)
        legs += QString::asprintf("%.8f %.8f %.8f %.8f\n", f.layer.Points[i - 1].lat, f.layer.Points[i - 1].lon,
                                  f.layer.Points[i].lat, f.layer.Points[i].lon)
                    .toStdString();
    const std::string input = f.dir.path().toStdString() + "/legs.txt";
    WriteFile(input, legs);
    double geodesic = 0.0;
    // The -f format makes geod print decimal azimuths. Its usual degrees and minutes could not be
    // read into the doubles below, and the loop would end at the first leg.
    std::istringstream out(RunTool("geod -I +ellps=WGS84 -f %.4f < " + Quote(input)));
    double az1 = 0, az2 = 0, d = 0;
    while (out >> az1 >> az2 >> d)
        geodesic += d;
    // Guards against a geod that printed nothing, since a sum of 0 would also make the tolerance
    // below 0.
    ASSERT_GT(geodesic, 100000.0);
    EXPECT_NEAR(f.layer.Distance, geodesic, geodesic * 0.001);

    // The table: coordinates, elevations, a name or a local time.
    const std::vector<std::vector<std::string>> rows = {
        {"FID", "経度", "緯度", "標高", "時間"},
        {"1", "139.50000000", "35.50000000", "10.00", "山頂"},
        {"2", "139.70000000", "35.60000000", "0.00", "2019-05-03 10-02-03"},
        {"3", "140.00000000", "36.00000000", "-3.50", "2019-05-03 10-02-03"},
        {"4", "140.50000000", "36.50000000", "0.00", kNoTimeText},
        {"5", "141.25000000", "37.00000000", "120.25", kNoTimeText},
    };
    // The last column prefers the name, then the local time, then kNoTimeText; the name of the
    // track is not used for its points. A missing elevation shows as 0.00.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(f.Cell(r, c), rows[r][c]) << r << "," << c;
    // Rows past the last point and below the header give an empty text.
    EXPECT_EQ(f.Cell(6, 1), "");
    EXPECT_EQ(f.Cell(-1, 1), "");

    QTreeWidget list;
    ASSERT_TRUE(f.layer.FillInfoList(&list, nullptr));
    ASSERT_EQ(list.topLevelItemCount(), 12);
    const std::vector<std::pair<int, QString>> facts = {
        {2, "151"}, {3, "4"}, {4, "5"}, {5, "139.500000"}, {6, "141.250000"}, {7, "37.000000"}, {8, "35.500000"},
        {9, "-3.5"}, {10, QString::asprintf("%4.1f", 120.25)}};
    // Rows 5 to 8 are left, right, top and bottom, rows 9 and 10 the lowest and highest elevation.
    // 120.25 lies halfway between two values of one decimal, so the expected text comes from the
    // same kind of format instead of a fixed rounding.
    for (const auto& [row, value] : facts)
        EXPECT_EQ(list.topLevelItem(row)->text(3), value) << row;
    EXPECT_EQ(list.topLevelItem(2)->text(4), "GPX POINT");
    EXPECT_EQ(list.topLevelItem(4)->text(2), "Data Count");
}

TEST(GpxPoint, EmptyLayerShowsEmptyBox)
{
    Fixture f(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg/></trk></gpx>)");
    QTreeWidget list;
    f.layer.FillInfoList(&list, nullptr);
    EXPECT_EQ(list.topLevelItem(4)->text(3), "0");
    // Without points the box stays inside out, left at 180 and right at -180, the state in which a
    // first point would replace all four sides.
    EXPECT_EQ(list.topLevelItem(5)->text(3), "180.000000");
    EXPECT_EQ(list.topLevelItem(6)->text(3), "-180.000000");
    EXPECT_EQ(list.topLevelItem(7)->text(3), "-90.000000");
    EXPECT_EQ(list.topLevelItem(8)->text(3), "90.000000");
    int object = 7;
    // With no points the hit test, the selection and the drawing all answer 0.
    EXPECT_EQ(f.layer.HitTestObject(&f.view, POINT{10, 10}, &object), 0);
    EXPECT_EQ(f.layer.DrawSelection(&f.view, f.view.GetBackBufferDC(), 0), 0);
    EXPECT_EQ(f.layer.Draw(&f.view), 0);
}

// x and y hold the shifted position for the map, while the table, the bounds in degrees and the
// saved file stay in the coordinates that were read.
TEST(GpxPoint, GcjShiftMovesOnlyTheMapPosition)
{
    Fixture f(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="39.9" lon="116.4"/></gpx>)", 1);
    double lat = 0, lon = 0;
    Wgs84ToGcj02(39.9, 116.4, &lat, &lon);
    // Makes sure the place is one where the shift is not zero, or the checks below would prove
    // nothing.
    ASSERT_NE(lon, 116.4);
    EXPECT_DOUBLE_EQ(f.layer.Points[0].x, lon);
    EXPECT_DOUBLE_EQ(f.layer.Points[0].y, lat);
    EXPECT_EQ(f.Cell(1, 1), "116.40000000");
    EXPECT_EQ(f.layer.LonLeft, 116.4);
    // Answer 1 writes to the layer's own file, so the path function is only a placeholder here.
    SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});
    ASSERT_TRUE(f.layer.Save(&f.view));
    EXPECT_NE(ReadFile(f.path).find("lat=\"39.9\" lon=\"116.4\""), std::string::npos);
}

TEST(GpxPoint, DrawsMarkersAtEveryPointAndNothingForPictures)
{
    Fixture f(kWaypointsThenTrack);
    f.layer.Symbol.PointType = 1;
    f.layer.Symbol.MarkerPointID = 2; // square
    f.layer.Symbol.MarkerSize = 4;
    f.layer.Style.Brush.lbColor = RGB(0, 0, 255);
    // A white ground, so that a blue pixel can come only from a marker.
    f.view.Fill(qRgb(255, 255, 255));
    f.view.SetOutputDC(f.view.GetBackBufferDC());
    EXPECT_EQ(f.layer.Draw(&f.view), 1);
    for (const GpxPointRecord& point : f.layer.Points) {
        // The centre of each marker is checked, which works because the square is filled with the
        // brush colour.
        const POINT p = f.Device(point.x, point.y);
        EXPECT_EQ(f.view.Pixel(p.x, p.y), shapetest::Rgb(RGB(0, 0, 255))) << point.lon;
    }
    f.layer.Symbol.PointType = 5;
    // Wiped again, or the markers of the first drawing would still be there.
    f.view.Fill(qRgb(255, 255, 255));
    f.layer.Draw(&f.view);
    const POINT p = f.Device(140.0, 36.0);
    EXPECT_EQ(f.view.Pixel(p.x, p.y), 0xFFFFFFu);
    // A view beside the points draws nothing.
    f.view.SetWorldRect(100.0, 10.0, 104.0, 7.0);
    // The view now spans longitudes 100 to 104 and latitudes 7 to 10, while the points begin at
    // 139.5 and 35.5.
    EXPECT_EQ(f.layer.Draw(&f.view), 0);
}

TEST(GpxPoint, SaveWithoutEditsKeepsWhatWasRead)
{
    Fixture f(kMixed);
    const std::string before = Listings(f.path);
    // Proves that the tools ran and saw the name; two equal error texts would otherwise pass as an
    // unchanged file.
    ASSERT_NE(before.find("駅"), std::string::npos);
    SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});
    ASSERT_TRUE(f.layer.Save(&f.view));
    EXPECT_EQ(Listings(f.path), before);
    EXPECT_TRUE(Validates(f.path));
    EXPECT_NE(ReadFile(f.path).find("<ele>-1.50</ele>"), std::string::npos);

    // A point added on the map goes out as a waypoint without a name.
    int object = -1;
    f.layer.AddPointObject(&f.view, 140.0, 36.0, &object);
    // The file has two waypoints and four track points, so the new point gets index 6 and the
    // count becomes 7.
    EXPECT_EQ(object, 6);
    EXPECT_EQ(f.layer.DataCount, 7);
    ASSERT_TRUE(f.layer.Save(&f.view));
    EXPECT_TRUE(Validates(f.path));
    GpxFileData data;
    ASSERT_EQ(ReadGpxFile(f.path, &data), GpxReadStatus::Read);
    // The new waypoint follows the two that were read, and the track keeps its two segments
    // although the layer holds one flat list.
    ASSERT_EQ(data.waypoints.size(), 3u);
    EXPECT_EQ(data.waypoints[2].lon, 140.0);
    EXPECT_EQ(data.waypoints[2].name, "");
    ASSERT_EQ(data.tracks.size(), 1u);
    EXPECT_EQ(data.tracks[0].segments.size(), 2u);
}

// There is no limit on the distance: a click that reaches the bounds of the layer finds the
// nearest point, however far away it is.
TEST(GpxPoint, HitTestPicksTheNearestAndKeepsTheEarlierOnTies)
{
    Fixture f(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="36" lon="140"/><wpt lat="36" lon="140"/><wpt lat="37" lon="142"/></gpx>)");
    f.layer.Symbol.PointType = 1;
    f.view.SetOutputDC(f.view.GetBackBufferDC());
    f.layer.SetOutputDC(f.view.GetBackBufferDC());
    struct Case {
        POINT click;
        int result;
        int object;
    } cases[] = {
        {f.Device(140.0, 36.0), 1, 0},   // two at the same place: the earlier
        {f.Device(140.4, 36.1), 1, 0},   // far from both, inside the bounds
        {f.Device(141.8, 36.9), 1, 2},
        {f.Device(139.5, 36.5), 0, -5}, // box misses the bounds: index untouched
    };
    // The index starts at -5, a value no hit can give, which shows whether the call wrote to it.
    // The second click is 40 pixels beside the points at (140, 36) and still finds the first of
    // them; the last is 50 pixels left of the bounds.
    for (const Case& c : cases) {
        int object = -5;
        EXPECT_EQ(f.layer.HitTestObject(&f.view, c.click, &object), c.result) << c.click.x;
        EXPECT_EQ(object, c.object) << c.click.x;
    }
}

TEST(GpxPoint, DeleteRenumbersAndMovesOnlyWiden)
{
    Fixture f(kWaypointsThenTrack);
    f.layer.DeleteObject(1);
    ASSERT_EQ(f.layer.Points.size(), 4u);
    EXPECT_EQ(f.layer.Points[1].lon, 140.0);
    // The FID column is the position in the list, so the points behind a deleted one move up by a
    // number.
    EXPECT_EQ(f.Cell(2, 0), "2");
    EXPECT_EQ(f.Cell(2, 1), "140.00000000");
    EXPECT_EQ(f.layer.DataCount, 5); // the file facts keep the count as read
    // Indexes outside the list are ignored.
    f.layer.DeleteObject(-1);
    f.layer.DeleteObject(9);
    EXPECT_EQ(f.layer.Points.size(), 4u);

    // A copy of the box as it is before the moves, to compare with afterwards.
    const DataBounds read = f.layer.Bounds;
    // Point 3 is the easternmost and northernmost, so moving it from 141.25 to 142.25 pushes out
    // the right and top sides.
    f.layer.MoveObject(&f.view, 3, 1.0, 0.5);
    EXPECT_EQ(f.layer.Bounds.right, read.right + 1.0);
    EXPECT_EQ(f.layer.Bounds.top, read.top + 0.5);
    EXPECT_EQ(f.layer.LonRight, 142.25);
    // Moving it back does not shrink the box: moves widen the bounds and do not recompute them.
    f.layer.MoveObject(&f.view, 3, -1.0, -0.5);
    EXPECT_EQ(f.layer.Bounds.right, read.right + 1.0);
    EXPECT_EQ(f.layer.LonRight, 142.25);

    // Stale rows and positions of gone points are harmless.
    for (int i = 0; i < 4; ++i)
        f.layer.DeleteObject(0);
    // Rows 1 and 2 did exist before the deletions, as they may in a table that has not been
    // refreshed.
    for (int row : {1, 2, 5})
        EXPECT_EQ(f.Cell(row, 3), "");
    double x = 0, y = 0;
    EXPECT_EQ(f.layer.GetObjectPosition(0, &x, &y), 0);
    EXPECT_EQ(f.layer.ShowSelection(&f.view, 0, -1), 0);
    f.layer.MoveObject(&f.view, 0, 1, 1);
}

// Writes a layer, reads the element into a second layer and writes that again; equal texts show
// that reading lost nothing the writer puts out. This runs for each point type from 1 to 4.
TEST(GpxPoint, WorkFileElementRoundTripsPerPointType)
{
    for (int type = 1; type <= 4; ++type) {
        CGpxPoint layer;
        layer.FileName = "data/a.gpx";
        layer.LayerAlias = "点";
        layer.Symbol.PointType = type;
        // Zero and 255 cover both forms of a colour in the file: "0" without a prefix and "0xff"
        // with one.
        layer.Style.PenColor = 0;
        layer.Style.Brush.lbColor = 255;
        layer.Symbol.IconFileName = "/icons/a.ico";
        CXml document;
        CXmlNode layers = document.CreateRoot("Layers");
        layer.WriteXml(&document, layers);
        const CXmlNode element = layers.Child("Layer");
        EXPECT_EQ(element.ChildText("Name"), "GPX Point");
        EXPECT_EQ(element.ChildText("Index"), "151");
        EXPECT_EQ(element.ChildText("PointType"), std::to_string(type));
        if (type == 1) {
            EXPECT_EQ(element.ChildText("LineColor"), "0");
            EXPECT_EQ(element.ChildText("BrushColor"), "0xff");
        }
        CGpxPoint back;
        back.ReadXml(element);
        EXPECT_EQ(back.FileName, "data/a.gpx");
        CXml again;
        back.WriteXml(&again, again.CreateRoot("Layers"));
        EXPECT_EQ(again.ToText(), document.ToText()) << type;

        // Each key of the type is required.
        std::string text = document.ToText();
        // Cuts from the opening tag to the end of its line, which removes the whole element
        // because the text has it on one line.
        const auto at = text.find("<PointID>");
        ASSERT_NE(at, std::string::npos);
        text.erase(at, text.find('\n', at) - at);
        CXml without;
        ASSERT_TRUE(without.LoadText(text));
        CGpxPoint missing;
        // A missing key has to raise the exception instead of leaving a default value in the
        // layer.
        EXPECT_THROW(missing.ReadXml(without.GetRoot().Child("Layer")), XmlElementMissing) << type;
    }
}
