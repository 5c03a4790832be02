// Chartwise with each tile background at its finest level over cities far
// from the layer's default centre: the level draws there as it does at
// home, and zooming in past it still stops the drawing.
#include "viewer/tiles/services/baidu_vector.h"
#include "viewer/tiles/services/gaode_vector.h"
#include "viewer/tiles/services/gsi_map.h"
#include "viewer/tiles/services/gsi_ort.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/tests/chartwise_tile_window.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/frame/main_frame.h"
#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Latitude stands before longitude; both are doubles, so swapped values in an initializer would
// still compile.
struct City {
    const char* name;
    double lat, lon;
};

const City kTokyo {"Tokyo", 35.681, 139.767};
const City kSendai {"Sendai", 38.268, 140.870};
const City kSapporo {"Sapporo", 43.062, 141.354};
const City kBeijing {"Beijing", 39.908, 116.397};
const City kGuangzhou {"Guangzhou", 23.129, 113.264};

// Takes each layer in turn to its finest level over several cities, where it must count as
// drawable, then zooms in and expects the opposite.
TEST(ChartwiseLastLevel, FinestLevelDrawsWhereverTheViewIs)
{
    // No tile leaves the machine: every service points at a closed port.
    QByteArray ini;
    // Each section is named after a layer, so a layer added to the cases below needs its name here
    // too.
    for (const char* section : {"地理院地図", "地理院オルソ画像", "Open Street Map", "Gaode Map Vector", "Baidu Map Vector"})
        ini += QByteArray("[") + section + "]\r\nURL=http://127.0.0.1:9/\r\n";

    // Holds references to the traits, which stay valid because MemberTraits returns a long-lived
    // object. The Japanese and world layers are tried over Japan, the other two over China.
    const struct {
        const WebTileTraits& traits;
        std::vector<City> cities;
    } cases[] = {
        {CGSIMap::MemberTraits(), {kTokyo, kSendai, kSapporo}},
        {CGSIOrt::MemberTraits(), {kTokyo, kSendai, kSapporo}},
        {COSMVector::MemberTraits(), {kTokyo, kSendai, kSapporo}},
        {CGaodeVector::MemberTraits(), {kBeijing, kGuangzhou}},
        {CBaiduVector::MemberTraits(), {kBeijing, kGuangzhou}},
    };

    {
        // Declared before the window and so destroyed after it, which keeps message boxes scripted
        // while the window closes.
        platform::testing::ScriptedMessageBoxes boxes;
        tilewindow::ChartwiseTileWindow window(ini);
        ASSERT_TRUE(window.Ready());
        CMainFrame& frame = window.Frame();
        CMapView& view = *frame.View();
        for (const auto& c : cases) {
            frame.ApplyDefinedLayerChoice(DefinedLayerChoice {c.traits.index, c.traits.name}, true);
            // Fetched again after each choice, because the choice sets which layer is the defined
            // one.
            CImageObj* defined = frame.Legend()->DefinedLayer();
            ASSERT_NE(defined, nullptr) << c.traits.name;
            ASSERT_EQ(defined->Name, c.traits.name);
            for (const City& city : c.cities) {
                const std::string where = std::string(c.traits.name) + " over " + city.name;
                // Goes back to the finest level for each city, since the previous round ended
                // zoomed in past it.
                defined->SetLevel(defined->GetLevelCount());
                double x = city.lon, y = city.lat;
                view.LonLatToWorld(&x, &y);
                view.SetWorldCenter(x, y);
                view.SnapToDefinedLevel();
                // Centres the city again, so that it is in the middle whatever the snap did to the
                // position.
                view.SetWorldCenter(x, y);
                view.RedrawAll = 1;
                view.Invalidate();
                // Paints at once and does not wait for the event loop, so the checks below see the
                // state after drawing.
                view.repaint();
                QApplication::processEvents();
                // Snapping and drawing must not have moved the layer to a coarser level.
                EXPECT_EQ(defined->GetLevel(), defined->GetLevelCount()) << where;
                EXPECT_TRUE(view.LayerDrawsAtScale(defined, true))
                    << where << ": scale " << view.Scale << " m/cm, finest " << defined->GetMinScale();

                // Four times finer than the last level's tiles is past it.
                view.ZoomAtCenter(4.0);
                // The zoom changed the scale, so the view is drawn afresh before the layer is
                // asked again.
                view.RedrawAll = 1;
                view.Invalidate();
                view.repaint();
                QApplication::processEvents();
                EXPECT_FALSE(view.LayerDrawsAtScale(defined, true)) << where << " zoomed in past the last level";
            }
        }
    }
}

} // namespace
