// Chartwise with the sample map: a receiver log added as a track layer, its
// one-row table, and a missing log that adds nothing.
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/nmea_logs/nmea_polyline.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include "platform/desktop/grid_ctrl.h"
#include "viewer/table/grid_view.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <cmath>

using namespace gpstest;

namespace {

// Counts the tree items that carry a layer; items for which LayerOf gives null are passed over.
int LayerCount(CLegendView& legend)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(&legend); *it; ++it)
        count += CLegendView::LayerOf(*it) ? 1 : 0;
    return count;
}

class ChartwiseNmea : public SampleMapTest {};

} // namespace

TEST_F(ChartwiseNmea, LogAddedAsTrackOverTheSampleMap)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    // A walk about the station, back to its start.
    std::vector<std::pair<double, double>> walk;
    // i runs to 24 inclusive, which makes 25 fixes; the last has an angle of 2 pi and so falls on
    // the first again.
    for (int i = 0; i <= 24; ++i) {
        const double a = i * 3.14159265358979 / 12.0;
        // Latitude comes first, as TrackLog expects it.
        walk.emplace_back(35.6825 + 0.003 * std::sin(a), 139.7685 + 0.004 * std::cos(a) * (1 + 0.3 * std::sin(2 * a)));
    }
    const std::string source = dir.path().toStdString() + "/walk.log";
    WriteFile(source, TrackLog(walk));
    PressInNextDialog(QStringLiteral("NMEA線"));
    auto* layer = dynamic_cast<CNMEAPolyline*>(frame.Legend()->CreateLayerFromFile(source));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->LayerAlias, "walk");
    EXPECT_EQ(layer->DataCount, 25);

    view.SetWorldRect(139.762, 35.688, 139.775, 35.677);
    view.RedrawAll = 1;
    view.Invalidate();
    QApplication::processEvents();
    view.repaint();
    QApplication::processEvents();
    Screenshot(frame, "nmea_track.png");
    int x = 0, y = 0;
    // Fix 6 has the angle pi / 2, the northern end of the walk at 35.6855, inside the rectangle
    // shown. The mask below drops the alpha byte, so that just the red of the line is compared.
    view.WorldToDevice(layer->Fixes[6].x, layer->Fixes[6].y, &x, &y);
    EXPECT_EQ(view.BackBuffer().pixel(x, y) & 0xFFFFFF, 0xFF0000u);

    CGridView* table = frame.AttributeTable();
    ASSERT_TRUE(table->ShowLayerTable(layer));
    // The heading and one row for the whole track, not one for each fix.
    EXPECT_EQ(table->GetGridCtrl()->GetRowCount(), 2);

    // Counted after the track was added, so a half-made item from the missing log would show as a
    // difference.
    const int before = LayerCount(*frame.Legend());
    PressInNextDialog(QStringLiteral("NMEA点"));
    EXPECT_EQ(frame.Legend()->CreateLayerFromFile(dir.path().toStdString() + "/missing.log"), nullptr);
    EXPECT_EQ(LayerCount(*frame.Legend()), before);
}
