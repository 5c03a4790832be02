// Saving through any GPX layer writes back the whole document read: what the
// layer does not show (waypoints under the track layer, routes, names,
// extensions, metadata) comes out as it went in, as gpsbabel lists it.
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_text.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/shape/tests/layer_test_view.h"

#include <memory>

using namespace gpstest;
using shapetest::TestView;

namespace {

// The listing comes to 3 waypoint, 3 route and 4 track rows, headings included. Points differ in
// what they carry (elevation, symbol, extension, or none of these), so a lost or misplaced value
// shows in a row. Adding or removing a point here changes the count 10 and the object numbers used
// in the tests below.
const char* kEverything = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3" xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1" version="1.1" creator="other">
<metadata><name>k</name><desc>walk</desc></metadata>
<wpt lat="35.100000" lon="139.100000"><ele>5.00</ele><name>W0</name><extensions><gpxx:WaypointExtension><gpxx:Proximity>25</gpxx:Proximity></gpxx:WaypointExtension></extensions></wpt>
<wpt lat="35.150000" lon="139.150000"><name>W1</name><sym>Flag</sym></wpt>
<rte><name>R</name><rtept lat="35.1" lon="139.1"><name>R0</name></rtept><rtept lat="35.2" lon="139.2"><name>R1</name></rtept></rte>
<trk><name>T</name><trkseg>
<trkpt lat="35.200000" lon="139.200000"><ele>12.00</ele><time>2020-01-02T03:04:05Z</time><name>P0</name><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="35.210000" lon="139.210000"><ele>13.00</ele><time>2020-01-02T03:05:05Z</time><name>P1</name><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>131</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="35.220000" lon="139.220000"><ele>14.00</ele><time>2020-01-02T03:06:05Z</time><name>P2</name></trkpt>
</trkseg></trk></gpx>)";

// Runs gpsbabel for waypoints, routes and tracks in turn and puts the option before every row, so
// that "-t 2,..." can be told from "-w 2,..." once the lists stand in one vector. Error output is
// merged in, so a complaint from the tool turns into rows too.
std::vector<std::string> Listing(const std::string& path)
{
    std::vector<std::string> lines;
    for (const char* kind : {"-w", "-r", "-t"}) {
        std::istringstream in(RunTool(std::string("gpsbabel ") + kind + " -i gpx -f " + Quote(path) + " -o unicsv -F - 2>&1"));
        for (std::string line; std::getline(in, line);) {
            // getline takes off the LF of a CR LF row end but leaves the CR, which would spoil
            // comparison with rows spelled out in a test.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(kind + (" " + line));
        }
    }
    return lines;
}

// The three GPX layers, each with an edit that moves the second track point
// 0.01 degrees east; the waypoint and label layers list the waypoints first,
// so that point is their object `pointObject`.
struct LayerKind {
    const char* name;
    std::function<std::unique_ptr<CBaseObj>()> make;
    // Casts down to the class that `make` of the same entry creates, without a check at run time,
    // so it must be given a layer from that entry.
    std::function<void(CBaseObj&)> moveSecondTrackPoint;
};

std::vector<LayerKind> LayerKinds(TestView& view, int pointObject)
{
    return {
        {"track layer", [] { return std::make_unique<CGpxPolyline>(); },
         [&view](CBaseObj& layer) { static_cast<CGpxPolyline&>(layer).MoveVertexBy(&view, 0, 1, 0.01, 0.0, nullptr); }},
        {"waypoint layer", [] { return std::make_unique<CGpxPoint>(); },
         [&view, pointObject](CBaseObj& layer) { static_cast<CGpxPoint&>(layer).MoveObject(&view, pointObject, 0.01, 0.0); }},
        {"label layer", [] { return std::make_unique<CGpxText>(); },
         [&view, pointObject](CBaseObj& layer) { static_cast<CGpxText&>(layer).MoveObject(&view, pointObject, 0.01, 0.0); }},
    };
}

} // namespace

TEST(GpxSaveKeeps, EveryLayerWritesBackWhatItDoesNotHold)
{
    QTemporaryDir dir;
    TestView view {400, 300, 139.0, 35.5, 139.5, 35.0};
    // The source is global and hands out the address of a local view, so it is taken away at the
    // end of the test, before `view` is gone.
    SetGpsViewSource([&] { return &view; });
    // -9999.0 answers that no elevation is known, so elevations seen after a save come from the
    // file.
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});

    // Each layer moves the second track point (P1), after W0 and W1.
    for (const LayerKind& c : LayerKinds(view, 3)) {
        const std::string path = dir.filePath("k.gpx").toStdString();
        // Written afresh in each round, as the previous layer kind left its moved point in the
        // same file.
        WriteFile(path, kEverything);
        const std::vector<std::string> before = Listing(path);
        // Without this count, a gpsbabel that cannot run would give the same error text before and
        // after, and the comparisons would pass on nothing.
        ASSERT_EQ(before.size(), 10u) << c.name;

        std::unique_ptr<CBaseObj> layer = c.make();
        ASSERT_TRUE(layer->Open(path)) << c.name;
        layer->Editing = 1;
        ASSERT_TRUE(layer->Save(&view)) << c.name;
        EXPECT_EQ(Listing(path), before) << c.name;
        // The listing covers waypoints, routes and tracks but not the metadata, so the description
        // is looked for in the raw text.
        const std::string saved = ReadFile(path);
        EXPECT_NE(saved.find("<desc>walk</desc>"), std::string::npos) << c.name;

        c.moveSecondTrackPoint(*layer);
        ASSERT_TRUE(layer->Save(&view)) << c.name;
        const std::vector<std::string> after = Listing(path);
        ASSERT_EQ(after.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i].rfind("-t 2,", 0) == 0) {
                std::string moved = before[i];
                // The commas tie the match to the whole longitude field: ten characters for
                // 139.210000 and two commas make the 12. Adding 0.01 gives 139.220000, and the
                // rest of the row must stay as it was.
                moved.replace(moved.find(",139.210000,"), 12, ",139.220000,");
                EXPECT_EQ(after[i], moved) << c.name;
            } else
                EXPECT_EQ(after[i], before[i]) << c.name;
        }
    }
    SetGpsViewSource(nullptr);
    SetGpsElevationLookup(nullptr);
    SetGpxSaveChooser(GpxSaveChooser {});
}

TEST(GpxSaveKeeps, DeletedAndAddedPointsOnlyChangeThemselves)
{
    QTemporaryDir dir;
    TestView view {400, 300, 139.0, 35.5, 139.5, 35.0};
    SetGpsViewSource([&] { return &view; });
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});
    const std::string path = dir.filePath("k.gpx").toStdString();
    WriteFile(path, kEverything);

    CGpxPoint layer;
    ASSERT_TRUE(layer.Open(path));
    layer.Editing = 1;
    // One point goes and one comes, so the row count stays at 10 and proves little by itself; the
    // rows are compared below.
    layer.DeleteObject(0); // W0
    int object = -1;
    layer.AddPointObject(&view, 139.3, 35.3, &object);
    ASSERT_TRUE(layer.Save(&view));
    std::vector<std::string> listing = Listing(path);
    // W1 moves up to number 1 and the route is untouched. The heading has no altitude column: W0
    // carried the one waypoint elevation, and the lookup gives the added point none.
    const std::vector<std::string> expected = {
        "-w No,Latitude,Longitude,Name,Symbol",
        "-w 1,35.150000,139.150000,\"W1\",\"Flag\"",
        "-r No,Latitude,Longitude,Name",
        "-r 1,35.100000,139.100000,\"R0\"",
        "-r 2,35.200000,139.200000,\"R1\"",
    };
    ASSERT_EQ(listing.size(), 10u);
    // The added waypoint, named by gpsbabel as it has no name of its own.
    EXPECT_EQ(listing[2].rfind("-w 2,35.300000,139.300000,", 0), 0u) << listing[2];
    // With the added point taken out, the first five rows are the waypoint and route lists; the
    // track rows behind them are merely counted.
    listing.erase(listing.begin() + 2);
    EXPECT_EQ(std::vector<std::string>(listing.begin(), listing.begin() + 5), expected);
    SetGpsViewSource(nullptr);
    SetGpsElevationLookup(nullptr);
    SetGpxSaveChooser(GpxSaveChooser {});
}

// An elevation source that answers for every point keeps its hands off what
// the receiver recorded: an edit-free save writes the file back as gpsbabel
// lists it, with the author's name and comments; a moved point and a point
// without an elevation take the source's value.
TEST(GpxSaveKeeps, RecordedElevationsNameAndCommentsOutliveAnAnsweringSource)
{
    // The elevations run from 3 to 9 without a repeat, and none is 42, the answer of the source
    // below. A value read back therefore tells which point it belongs to, or that it was looked
    // up.
    const char* recorded = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="other">
<!-- logged on the morning walk -->
<metadata><name>朝の散歩</name></metadata>
<wpt lat="35.150000" lon="139.150000"><ele>3.00</ele><name>W1</name></wpt>
<trk><name>T</name><trkseg>
<trkpt lat="35.200000" lon="139.200000"><ele>4.00</ele><time>2020-01-02T03:04:05Z</time></trkpt>
<trkpt lat="35.210000" lon="139.210000"><ele>5.00</ele><time>2020-01-02T03:05:05Z</time></trkpt>
<trkpt lat="35.220000" lon="139.220000"><ele>6.00</ele><time>2020-01-02T03:06:05Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="35.230000" lon="139.230000"><ele>7.00</ele><time>2020-01-02T03:07:05Z</time></trkpt>
<trkpt lat="35.240000" lon="139.240000"><ele>8.00</ele><time>2020-01-02T03:08:05Z</time></trkpt>
<trkpt lat="35.250000" lon="139.250000"><ele>9.00</ele><time>2020-01-02T03:09:05Z</time></trkpt>
</trkseg></trk></gpx>)";
    QTemporaryDir dir;
    TestView view {400, 300, 139.0, 35.5, 139.5, 35.0};
    SetGpsViewSource([&] { return &view; });
    SetGpsElevationLookup([] { return [](double, double) { return 42.0; }; });
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});

    // Each layer moves the second track point, after W1.
    for (const LayerKind& c : LayerKinds(view, 2)) {
        const std::string path = dir.filePath("walk.gpx").toStdString();
        WriteFile(path, recorded);
        const std::vector<std::string> before = Listing(path);
        // One waypoint row, six track rows and a heading make 8; further headings are allowed for.
        ASSERT_GE(before.size(), 8u) << c.name;

        std::unique_ptr<CBaseObj> layer = c.make();
        ASSERT_TRUE(layer->Open(path)) << c.name;
        layer->Editing = 1;
        ASSERT_TRUE(layer->Save(&view)) << c.name;
        EXPECT_EQ(Listing(path), before) << c.name;
        const std::string saved = ReadFile(path);
        EXPECT_NE(saved.find("<name>朝の散歩</name>"), std::string::npos) << c.name << "\n" << saved;
        // "walk" is the title taken from the file name, which a nameless file gets, as the end of
        // this test shows. A recorded name must win over it.
        EXPECT_EQ(saved.find("<name>walk</name>"), std::string::npos) << c.name;
        EXPECT_NE(saved.find("<!-- logged on the morning walk -->"), std::string::npos) << c.name;

        c.moveSecondTrackPoint(*layer);
        ASSERT_TRUE(layer->Save(&view)) << c.name;
        GpxFileData data;
        ASSERT_EQ(ReadGpxFile(path, &data), GpxReadStatus::Read) << c.name;
        ASSERT_EQ(data.tracks.size(), 1u) << c.name;
        std::vector<double> eles;
        // The segments are strung together, so 4, 5, 6 and 7, 8, 9 become one list in which the 5
        // alone has turned into 42.
        for (const auto& segment : data.tracks[0].segments)
            for (const GpxFilePoint& point : segment)
                eles.push_back(point.ele);
        EXPECT_EQ(eles, (std::vector<double> {4, 42, 6, 7, 8, 9})) << c.name << ": only the moved point looked up";
        ASSERT_EQ(data.waypoints.size(), 1u) << c.name;
        EXPECT_EQ(data.waypoints[0].ele, 3.0) << c.name;
    }

    // A point that has no elevation gets one.
    const std::string path = dir.filePath("bare.gpx").toStdString();
    WriteFile(path, R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t"><trk><trkseg>
<trkpt lat="35.2" lon="139.2"><ele>4.00</ele></trkpt><trkpt lat="35.3" lon="139.3"/></trkseg></trk></gpx>)");
    // Nothing is edited here: the save itself fills the gap with 42, while the recorded 4.00
    // stays.
    CGpxPolyline bare;
    ASSERT_TRUE(bare.Open(path));
    bare.Editing = 1;
    ASSERT_TRUE(bare.Save(&view));
    GpxFileData data;
    ASSERT_EQ(ReadGpxFile(path, &data), GpxReadStatus::Read);
    // at() throws when the track or segment is absent, so the plain indexing below is reached with
    // both points present.
    ASSERT_EQ(data.tracks.at(0).segments.at(0).size(), 2u);
    EXPECT_EQ(data.tracks[0].segments[0][0].ele, 4.0);
    EXPECT_EQ(data.tracks[0].segments[0][1].ele, 42.0);
    EXPECT_NE(ReadFile(path).find("<name>bare</name>"), std::string::npos) << "a file without a name gets its title";

    SetGpsViewSource(nullptr);
    SetGpsElevationLookup(nullptr);
    SetGpxSaveChooser(GpxSaveChooser {});
}
