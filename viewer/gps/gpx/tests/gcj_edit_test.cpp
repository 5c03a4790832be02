// Edits over a GCJ-02 background are stored in WGS 84: the moved points
// against gcoord's inverse of the shift, every other point as read.
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/tests/gcoord_checker.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/shape/tests/layer_test_view.h"

using namespace gpstest;
using shapetest::TestView;

namespace {

// Waypoints, then track points, as gpsbabel lists them.
std::string Listing(const std::string& path)
{
    // gpsbabel reads the file independently of the code under test. The "--" line keeps waypoints
    // and track points apart, and error output is included so that a failed run shows in the
    // listing.
    return RunTool("gpsbabel -w -i gpx -f " + Quote(path) + " -o unicsv -F - 2>&1") + "--\n"
           + RunTool("gpsbabel -t -i gpx -f " + Quote(path) + " -o unicsv -F - 2>&1");
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, so the entries match the rows of the listing.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(GcjEdit, MovedPointsGoBackThroughTheInverseShiftAndOthersStayAsRead)
{
    ASSERT_TRUE(GcoordReady());

    QTemporaryDir dir;
    TestView view {400, 300, 116.3, 40.0, 116.5, 39.85};
    // The shift is switched on before any file is opened, so the layers hold shifted display
    // positions from the start.
    view.GCJ = 1;
    // The hooks replace the application's view, elevation source and save dialog, so that opening
    // and saving run unattended.
    SetGpsViewSource([&] { return &view; });
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});

    static const struct {
        const char* name;
        bool track;
    } cases[] = {{"waypoint layer, one waypoint moved", false}, {"track layer, one vertex moved", true}};
    for (const auto& c : cases) {
        const std::string path = dir.filePath(c.track ? "t.gpx" : "w.gpx").toStdString();
        WriteFile(path, kBeijingGpx);
        const std::string before = Listing(path);
        double x = 0, y = 0;
        // The two layer types share only their base here; it keeps either one alive for the common
        // Save and checks below.
        std::unique_ptr<CBaseObj> owner;
        if (c.track) {
            auto layer = std::make_unique<CGpxPolyline>();
            ASSERT_TRUE(layer->Open(path)) << c.name;
            layer->Editing = 1;
            // The vertex goes 0.0001 degrees east and 0.0002 south as displayed. Its new x and y
            // are read before the layer passes to owner, which no longer exposes Parts.
            layer->MoveVertexBy(&view, 0, 1, 0.0001, -0.0002, nullptr);
            x = layer->Parts[0].points[1].x;
            y = layer->Parts[0].points[1].y;
            owner = std::move(layer);
        } else {
            auto layer = std::make_unique<CGpxPoint>();
            ASSERT_TRUE(layer->Open(path)) << c.name;
            layer->Editing = 1;
            layer->MoveObject(&view, 0, 0.0001, -0.0002);
            x = layer->Points[0].x;
            y = layer->Points[0].y;
            owner = std::move(layer);
        }
        ASSERT_TRUE(owner->Save(&view)) << c.name;

        // The expected position is the displayed one taken back to WGS 84 by gcoord, so the code's
        // own inverse is not checked against itself.
        const std::vector<GeoPoint> wgs = Gcoord({{x, y}}, "GCJ02", "WGS84");
        ASSERT_EQ(wgs.size(), 1u) << c.name;
        GpxFileData data;
        ASSERT_EQ(ReadGpxFile(path, &data), GpxReadStatus::Read) << c.name;
        const GpxFilePoint& moved = c.track ? data.tracks[0].segments[0][1] : data.waypoints[0];
        // Half a metre leaves room for rounding and for small differences between the two
        // inverses. The shift in Beijing is several hundred metres, so the 100 metre check below
        // clearly separates converted from unconverted output.
        EXPECT_LE(Metres({moved.lon, moved.lat}, wgs[0]), 0.5) << c.name;
        // Not the display position written as if it were WGS 84.
        EXPECT_GT(Metres({moved.lon, moved.lat}, {x, y}), 100.0) << c.name;
        const std::string text = ReadFile(path);
        // The text is searched, not parsed values, so even a change in the number of decimals of
        // an untouched point would fail.
        for (const char* untouched : {R"(lat="39.915000" lon="116.404000")", R"(lat="39.900000" lon="116.380000")",
                                      R"(lat="39.920000" lon="116.400000")"})
            EXPECT_NE(text.find(untouched), std::string::npos) << c.name << ": " << untouched;

        // Only the moved point's row of the listing differs.
        const std::vector<std::string> was = Lines(before);
        const std::vector<std::string> now = Lines(Listing(path));
        // Equal row counts are required first because the loop indexes both lists; they also show
        // that no point was lost or added.
        ASSERT_EQ(now.size(), was.size()) << c.name;
        int changed = 0;
        // Each comparison adds 0 or 1, so the sum is the number of rows that differ.
        for (std::size_t i = 0; i < was.size(); ++i)
            changed += now[i] != was[i];
        EXPECT_EQ(changed, 1) << c.name << "\n" << before;
    }
    // The view source holds a reference to the local view, so it is cleared before that view goes
    // out of scope.
    SetGpsViewSource(nullptr);
    SetGpsElevationLookup(nullptr);
    SetGpxSaveChooser(GpxSaveChooser {});
}
