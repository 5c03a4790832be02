// Edits over a GCJ-02 background are stored in WGS 84: the moved points
// against gcoord's inverse of the shift, every other point as read.
#include "viewer/gps/gpx_point.h"
#include "viewer/gps/gpx_polyline.h"
#include "viewer/gps/tests/gps_test_tools.h"
#include "viewer/datasets/tests/npm_checker.h"
#include "viewer/shape/tests/layer_test_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace gpstest;
using shapetest::TestView;

namespace {

// Moves one point of a GPX layer lying over a GCJ-02 background, saves the layer and checks what
// reaches the file. The waypoint layer and the track layer take the same path: write the sample,
// list it with gpsbabel, open, move, save, read back. The expected position comes from gcoord run
// in Node.js, so the shift is checked against a separate implementation. The view source,
// elevation lookup and save chooser are global hooks, set before a layer is opened and cleared at
// the end.
const char* kBeijing = R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="39.907336" lon="116.391300"><name>A</name></wpt>
<wpt lat="39.915000" lon="116.404000"><name>B</name></wpt>
<trk><trkseg>
<trkpt lat="39.900000" lon="116.380000"/>
<trkpt lat="39.910000" lon="116.390000"/>
<trkpt lat="39.920000" lon="116.400000"/>
</trkseg></trk></gpx>)";

// [lon, lat] in WGS 84 of each GCJ-02 [lon, lat], by gcoord.
QJsonArray GcoordInverse(const QJsonArray& points)
{
    // With -e there is no script path in process.argv, so argv[1] is the package folder given
    // after the code. The points go through standard input.
    QProcess node;
    node.start("node", {"-e",
                        "const g = require(process.argv[1]);"
                        "const p = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                        "console.log(JSON.stringify(p.map(q => g.transform(q, g.GCJ02, g.WGS84))));",
                        npmchecker::PackageFolder("gcoord")});
    node.write(QJsonDocument(points).toJson());
    // The script reads its input to the end; without this close it would wait until the timeout.
    node.closeWriteChannel();
    // The checks don't return from here, since a fatal assertion needs a void function. If node
    // fails to print JSON the result is an empty array, which the caller's size check stops at.
    EXPECT_TRUE(node.waitForFinished(30000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
}

// Metres between two points near Beijing.
double Metres(double lat1, double lon1, double lat2, double lon2)
{
    // Length of one degree, about 111195 m. Near latitude 39.9 a degree of longitude is cut to
    // about 0.767 of that, so 0.0001 degrees east is some 8.5 m.
    const double k = 6371000.0 * M_PI / 180.0;
    return std::hypot((lat1 - lat2) * k, (lon1 - lon2) * k * std::cos(lat1 * M_PI / 180.0));
}

// Waypoints, then track points, as gpsbabel lists them.
std::string Listing(const std::string& path)
{
    // The "--" row keeps the two parts apart, and 2>&1 puts an error message of the tool into the
    // listing, where it shows up in a comparison.
    return RunTool("gpsbabel -w -i gpx -f " + Quote(path) + " -o unicsv -F - 2>&1") + "--\n"
           + RunTool("gpsbabel -t -i gpx -f " + Quote(path) + " -o unicsv -F - 2>&1");
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(GcjEdit, MovedPointsGoBackThroughTheInverseShiftAndOthersStayAsRead)
{
    if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
        GTEST_FAIL() << "Node.js with npm is needed for the check against gcoord";
    QString error;
    ASSERT_TRUE(npmchecker::Ensure("gcoord", "1.0.8", &error)) << error.toStdString();

    QTemporaryDir dir;
    TestView view {400, 300, 116.3, 40.0, 116.5, 39.85};
    view.GCJ = 1;
    // The hook hands out the address of a local, so it must be cleared before the test returns.
    SetGpsViewSource([&] { return &view; });
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});

    static const struct {
        const char* name;
        bool track;
    } cases[] = {{"waypoint layer, one waypoint moved", false}, {"track layer, one vertex moved", true}};
    for (const auto& c : cases) {
        const std::string path = dir.filePath(c.track ? "t.gpx" : "w.gpx").toStdString();
        WriteFile(path, kBeijing);
        // Taken before the edit, because saving overwrites this same file.
        const std::string before = Listing(path);
        double x = 0, y = 0;
        std::unique_ptr<CBaseObj> owner;
        if (c.track) {
            auto layer = std::make_unique<CGpxPolyline>();
            ASSERT_TRUE(layer->Open(path)) << c.name;
            layer->Editing = 1;
            // Part 0, vertex 1 moves about 24 m, far more than the 0.5 m allowed below, so a move
            // that was lost can't pass.
            layer->MoveVertexBy(&view, 0, 1, 0.0001, -0.0002, nullptr);
            // The position in memory is still GCJ-02. It is read here because the move into owner
            // leaves layer null.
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

        const QJsonArray wgs = GcoordInverse(QJsonArray {QJsonArray {x, y}});
        ASSERT_EQ(wgs.size(), 1) << c.name;
        const double wantLon = wgs[0].toArray()[0].toDouble();
        const double wantLat = wgs[0].toArray()[1].toDouble();
        GpxFileData data;
        ASSERT_EQ(ReadGpxFile(path, &data), GpxReadStatus::Read) << c.name;
        const GpxFilePoint& moved = c.track ? data.tracks[0].segments[0][1] : data.waypoints[0];
        EXPECT_LE(Metres(moved.lat, moved.lon, wantLat, wantLon), 0.5) << c.name;
        // Not the display position written as if it were WGS 84.
        EXPECT_GT(Metres(moved.lat, moved.lon, y, x), 100.0) << c.name;
        // Compared as text, so the digits must survive too, not just the values. These are the
        // points that neither case moves.
        const std::string text = ReadFile(path);
        for (const char* untouched : {R"(lat="39.915000" lon="116.404000")", R"(lat="39.900000" lon="116.380000")",
                                      R"(lat="39.920000" lon="116.400000")"})
            EXPECT_NE(text.find(untouched), std::string::npos) << c.name << ": " << untouched;

        // Only the moved point's row of the listing differs.
        const std::vector<std::string> was = Lines(before);
        const std::vector<std::string> now = Lines(Listing(path));
        ASSERT_EQ(now.size(), was.size()) << c.name;
        // Counts differing rows over waypoints and track points alike, so a shift applied to a
        // neighbour or to the other kind of point is caught as well.
        int changed = 0;
        for (std::size_t i = 0; i < was.size(); ++i)
            changed += now[i] != was[i];
        EXPECT_EQ(changed, 1) << c.name << "\n" << before;
    }
    SetGpsViewSource(nullptr);
    SetGpsElevationLookup(nullptr);
    SetGpxSaveChooser(GpxSaveChooser {});
}
