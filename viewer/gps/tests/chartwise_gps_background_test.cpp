// Chartwise with GPX and NMEA layers over Beijing while the background
// changes between OpenStreetMap (WGS 84) and Gaode (GCJ-02): every shown
// point follows the background to gcoord's place, and an edit after the
// change is stored through gcoord's inverse.
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/tests/gcoord_checker.h"
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/nmea_logs/nmea_point.h"
#include "viewer/gps/nmea_logs/nmea_polyline.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/tiles/services/gaode_vector.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/tile_layers.h"

using namespace gpstest;

namespace {

// One GPS layer's points: where the file has them and where the view shows them.
struct LayerPoints {
    // Used in the failure messages to tell which layer a point belongs to.
    std::string layer;
    // Runs parallel to shown: the same index means the same point, with longitude first in both.
    std::vector<GeoPoint> stored;
    std::vector<GeoPoint> shown;
};

// Fixture for one window with a background and four GPS layers. ShowBackground switches the
// background, Points collects the layers' coordinates and ExpectShownIn compares them with gcoord.
// The layer pointers must be set before either of the last two is called.
class ChartwiseGpsBackground : public SampleMapTest {
protected:
    void SetUp() override
    {
        SampleMapTest::SetUp();
        RegisterTileLayers(factory);
        // No tile leaves the machine: both services point at a closed port.
        WriteFile(dir.path().toStdString() + "/Chartwise.ini",
                  "[Open Street Map]\r\nURL=http://127.0.0.1:9/\r\n[Gaode Map Vector]\r\nURL=http://127.0.0.1:9/\r\n");
    }
    void TearDown() override
    {
        // The chooser is held outside the fixture, so the one from ShowBackground would otherwise
        // go on answering in later tests.
        SetDefinedLayerChooser({});
        SampleMapTest::TearDown();
        TileFetcher::ShutDown();
    }

    // The chooser set here answers in place of the dialog when the command runs; it captures
    // copies, so it stays usable after the return. A failed ASSERT only leaves this function,
    // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void ShowBackground(const WebTileTraits& traits)
    {
        const int index = traits.index;
        const std::string name = traits.name;
        SetDefinedLayerChooser([index, name] { return DefinedLayerChoice {index, name}; });
        ASSERT_TRUE(window->Commands().Execute(57601));
        ASSERT_EQ(window->Legend()->DefinedLayer()->Name, name);
        CMapView& view = *window->View();
        double x = 116.392, y = 39.91;
        // Converts in place and only after the change, so that the new background is the one used.
        view.LonLatToWorld(&x, &y);
        view.SetWorldCenter(x, y);
        view.RedrawAll = 1;
        view.repaint();
        QApplication::processEvents();
    }

    // The parameters are copies because WorldToLonLat overwrites its arguments. The result is in
    // the coordinate system of the current background, not necessarily WGS 84.
    GeoPoint Shown(double x, double y) const
    {
        window->View()->WorldToLonLat(&x, &y);
        return {x, y};
    }

    std::vector<LayerPoints> Points() const
    {
        std::vector<LayerPoints> all;
        // The reference is used only until the next emplace_back, which may move the vector's
        // elements.
        LayerPoints& waypoints = all.emplace_back(LayerPoints {"GPX Point", {}, {}});
        for (const GpxPointRecord& p : gpxPoints->Points) {
            waypoints.stored.push_back({p.lon, p.lat});
            waypoints.shown.push_back(Shown(p.x, p.y));
        }
        // All parts are joined into one sequence; which part a point belongs to does not matter
        // for the comparison.
        LayerPoints& track = all.emplace_back(LayerPoints {"GPX Polyline", {}, {}});
        for (const TrackPart& part : gpxTrack->Parts)
            for (const GpxTrackPoint& p : part.points) {
                track.stored.push_back({p.lon, p.lat});
                track.shown.push_back(Shown(p.x, p.y));
            }
        // Both layers are taken through their common base NmeaFixSet, so one loop serves them, and
        // the pointer comparison picks the name.
        for (const NmeaFixSet* set : {static_cast<const NmeaFixSet*>(nmeaPoints),
                                      static_cast<const NmeaFixSet*>(nmeaTrack)}) {
            LayerPoints& fixes = all.emplace_back(LayerPoints {set == nmeaTrack ? "NMEA Polyline" : "NMEA Point", {}, {}});
            for (const NmeaFix& p : set->Fixes) {
                fixes.stored.push_back({p.lon, p.lat});
                fixes.shown.push_back(Shown(p.x, p.y));
            }
        }
        return all;
    }

    // Every shown point where gcoord puts its stored one in `system`.
    void ExpectShownIn(const char* system, const char* when)
    {
        for (const LayerPoints& layer : Points()) {
            // The stored points are already WGS 84, so for that system they are compared directly,
            // without gcoord.
            const std::vector<GeoPoint> want =
                std::string(system) == "WGS84" ? layer.stored : Gcoord(layer.stored, "WGS84", system);
            ASSERT_EQ(want.size(), layer.shown.size()) << layer.layer;
            // An empty layer would pass the loop below without a single comparison.
            ASSERT_FALSE(want.empty()) << layer.layer;
            // GCJ-02 moves points in Beijing by hundreds of metres, so half a metre separates the
            // two systems clearly.
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_LE(Metres(layer.shown[i], want[i]), 0.5) << when << ": " << layer.layer << " point " << i;
        }
    }

    // Plain pointers to layers made through the legend; the fixture does not delete them.
    CGpxPoint* gpxPoints = nullptr;
    CGpxPolyline* gpxTrack = nullptr;
    CNmeaPoint* nmeaPoints = nullptr;
    CNMEAPolyline* nmeaTrack = nullptr;
};

} // namespace

TEST_F(ChartwiseGpsBackground, PointsFollowTheBackgroundAndEditsAreStoredInWgs84)
{
    ASSERT_TRUE(GcoordReady());
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    // Answer 1 saves over the layer's own file, so the function that would supply a new name
    // returns an empty one.
    SetGpxSaveChooser(GpxSaveChooser {[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});

    window = std::make_unique<CMainFrame>(nullptr, QSize(1200, 900));
    window->Legend()->SetLayerFactory(&factory);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    window->View()->RebuildViewBuffer();
    ASSERT_NO_FATAL_FAILURE(ShowBackground(COSMVector::MemberTraits()));

    const std::string gpx = dir.path().toStdString() + "/beijing.gpx";
    WriteFile(gpx, kBeijingGpx);
    const std::string log = dir.path().toStdString() + "/beijing.log";
    // TrackLog takes latitude first, unlike the longitude-first GeoPoint.
    WriteFile(log, TrackLog({{39.905, 116.385}, {39.908, 116.390}, {39.912, 116.396}}));
    CLegendView& legend = *window->Legend();
    // Has to be arranged before CreateLayerFromFile, which asks in a dialog how to open the file.
    // The same GPX is opened twice, once as points and once as a line, and likewise the log.
    PressInNextDialog(QStringLiteral("GPX点"));
    gpxPoints = dynamic_cast<CGpxPoint*>(legend.CreateLayerFromFile(gpx));
    PressInNextDialog(QStringLiteral("GPX線"));
    gpxTrack = dynamic_cast<CGpxPolyline*>(legend.CreateLayerFromFile(gpx));
    PressInNextDialog(QStringLiteral("NMEA点"));
    nmeaPoints = dynamic_cast<CNmeaPoint*>(legend.CreateLayerFromFile(log));
    PressInNextDialog(QStringLiteral("NMEA線"));
    nmeaTrack = dynamic_cast<CNMEAPolyline*>(legend.CreateLayerFromFile(log));
    ASSERT_TRUE(gpxPoints && gpxTrack && nmeaPoints && nmeaTrack);
    ExpectShownIn("WGS84", "read over OpenStreetMap");

    ASSERT_NO_FATAL_FAILURE(ShowBackground(CGaodeVector::MemberTraits()));
    ExpectShownIn("GCJ02", "after the change to Gaode");

    // One waypoint nudged by about a metre and the layer saved over its file.
    CMapView& view = *window->View();
    gpxPoints->Editing = 1;
    // Moves waypoint 0 by 1.2 and -0.8 world units, together about 1.44.
    gpxPoints->MoveObject(&view, 0, 1.2, -0.8);
    const GpxPointRecord moved = gpxPoints->Points[0];
    ASSERT_TRUE(gpxPoints->Save(&view));
    gpxPoints->Editing = 0;
    // The view shows GCJ-02 now, so the position on screen goes through gcoord's inverse to get
    // what the file should hold.
    const GeoPoint wantStored = Gcoord({Shown(moved.x, moved.y)}, "GCJ02", "WGS84").at(0);
    GpxFileData data;
    ASSERT_EQ(ReadGpxFile(gpx, &data), GpxReadStatus::Read);
    EXPECT_LE(Metres({data.waypoints[0].lon, data.waypoints[0].lat}, wantStored), 0.5);
    EXPECT_LE(Metres({data.waypoints[0].lon, data.waypoints[0].lat}, {116.391300, 39.907336}), 3.0)
        << "a nudge of a metre or two, not the offset of the background";
    // Compared as text, to the last digit: a needless trip to GCJ-02 and back could change the
    // decimals.
    const std::string text = ReadFile(gpx);
    EXPECT_NE(text.find(R"(lat="39.915000" lon="116.404000")"), std::string::npos) << "the untouched waypoint as read";

    ASSERT_NO_FATAL_FAILURE(ShowBackground(COSMVector::MemberTraits()));
    // Covers the moved waypoint too: its new stored position must match the place where it is
    // shown.
    ExpectShownIn("WGS84", "back on OpenStreetMap");
    Screenshot(*window, "gps_back_on_osm.png");
}
