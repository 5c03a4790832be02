#include "viewer/legend/legend_view.h"

#include "platform/testing/test_hooks.h"
#include "viewer/legend/tests/legend_fixtures.h"

namespace legendtest {
namespace {

class LegendLayersTest : public LegendTest {
protected:
    void SetUp() override
    {
        LegendTest::SetUp();
        // The legend already holds the address of factory_, so classes registered after the base
        // SetUp are still found.
        for (int code : {101, 102, 103, 151, 152, 153, 154, 211, 212, 213}) {
            // The code is captured by value because the factory runs the lambda after this loop
            // has ended. File name and alias start empty, so the values checked later must have
            // been set while the legend created the layer.
            factory_.RegisterFileLayer(code, [code](int) {
                return std::make_unique<RecordingLayer>(code, std::string(), std::string());
            });
        }
        for (int index : {0, 30})
            factory_.RegisterDefinedLayer(index, [index](int) { return std::make_unique<GridBackground>(index); });
    }

    // Averaging opposite edges gives the centre whichever of top and bottom is larger: edges 133.5
    // and 137.5 give 135.5.
    void CentreOfView(double* x, double* y) const
    {
        *x = (host_.view.WorldLeft + host_.view.WorldRight) / 2;
        *y = (host_.view.WorldTop + host_.view.WorldBottom) / 2;
    }
};

TEST_F(LegendLayersTest, CreateLayerFromFileByExtension)
{
    // The shape cases need real files, since one extension leads to codes 101, 102, 103 or no
    // layer depending on the geometry inside. The other cases use paths that need not exist.
    const std::string pointZ = workspacetest::MakeShape(dir_, "spots", R"({"type":"Point","coordinates":[139.7,35.6,12.5]})");
    const std::string multi = workspacetest::MakeShape(dir_, "many", R"({"type":"MultiPoint","coordinates":[[139.7,35.6],[139.8,35.7]]})");
    const std::string line = workspacetest::MakeShape(dir_, "roads", R"({"type":"LineString","coordinates":[[139.7,35.6],[139.8,35.7]]})");
    const std::string polygon = workspacetest::MakeShape(dir_, "parks", R"({"type":"Polygon","coordinates":[[[139,35],[140,35],[140,36],[139,35]]]})");
    static const struct {
        const char* name;
        std::string path;
        // What TestHost answers when asked for points or lines: the GPX file with 2 becomes code
        // 152, the log with 1 becomes 154, and 0 gives up the layer.
        int choice;
        int code; // 0: no layer
        // The file name without folder and last extension only, so "v2.ortho.ecw" keeps its inner
        // dot and gives "v2.ortho".
        const char* alias;
    } cases[] = {
        {"tif_in_upper_case", "/maps/sheet.TIF", 0, 211, "sheet"},
        {"tiff_gives_nothing", "/maps/sheet.tiff", 0, 0, ""},
        {"ecw", "/maps/v2.ortho.ecw", 0, 212, "v2.ortho"},
        {"point_z_shape_is_a_point_layer", pointZ, 0, 101, "spots"},
        {"multipoint_shape_gives_nothing", multi, 0, 0, ""},
        {"line_shape", line, 0, 102, "roads"},
        {"polygon_shape", polygon, 0, 103, "parks"},
        {"gpx_as_lines", "/gps/walk.gpx", 2, 152, "walk"},
        {"gpx_cancelled", "/gps/walk.gpx", 0, 0, ""},
        {"nmea_as_points", "/gps/car.log", 1, 154, "car"},
        {"layer_that_does_not_open", "/maps/broken.tif", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Emptying the legend first lets each case expect exactly 0 or 1 live layers and items.
        legend_->ClearLayers();
        host_.choice = c.choice;
        // Created anew for each case and before the call, so Texts() holds just this case's
        // messages.
        platform::testing::ScriptedMessageBoxes boxes;
        CBaseObj* layer = legend_->CreateLayerFromFile(c.path);
        // Fatal on purpose: the checks below dereference the layer when one is expected.
        ASSERT_EQ(layer != nullptr, c.code != 0) << c.name;
        // A file the layer refuses is named with the layer's reason.
        EXPECT_EQ(boxes.Texts(), c.path.find("broken") != std::string::npos
                                     ? QStringList {"「" + QString::fromStdString(c.path) + "」は壊れています。"}
                                     : QStringList {})
            << c.name;
        EXPECT_EQ(g_liveLayers, c.code != 0 ? 1 : 0) << c.name << ": a layer that is not used is deleted";
        EXPECT_EQ(legend_->topLevelItemCount(), c.code != 0 ? 1 : 0) << c.name;
        if (!layer)
            continue;
        EXPECT_EQ(layer->Index, c.code) << c.name;
        EXPECT_EQ(layer->FileName, c.path) << c.name;
        EXPECT_EQ(layer->LayerAlias, c.alias) << c.name;
        EXPECT_EQ(legend_->GetCurrentLayer(), layer) << c.name;
    }
    legend_->SetLayerFactory(nullptr);
    EXPECT_EQ(legend_->CreateLayerFromFile("/maps/sheet.tif"), nullptr) << "no class registered: nothing";
}

TEST_F(LegendLayersTest, FirstDefinedLayerCentresOnItsDefaultCentre)
{
    // Coordinates 0, 0 stand for "no centre given", so the layer's own 135.5, 35.25 is used.
    ASSERT_EQ(legend_->SetDefinedLayer(0, 0, 0), TRUE);
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    auto* layer = dynamic_cast<GridBackground*>(CLegendView::LayerOf(legend_->topLevelItem(0)));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(legend_->DefinedLayer(), layer);
    // GridBackground sets its kind to its index, here 0, so 99 can only have been assigned
    // afterwards by the legend.
    EXPECT_EQ(layer->LayerKind, 99);
    EXPECT_EQ(layer->LayerAlias, "日本索引図");
    double x = 0, y = 0;
    CentreOfView(&x, &y);
    EXPECT_NEAR(x, 135.5, 1e-9);
    EXPECT_NEAR(y, 35.25, 1e-9);
    EXPECT_EQ(host_.view.EPSG, 4326) << "the view takes the layer's coordinate system";
    EXPECT_NEAR(host_.view.WorldRight - host_.view.WorldLeft, 4.0, 1e-9) << "400 pixels at 100 per degree";
    // The scales are built once, and at that moment the view must be set to window output.
    EXPECT_EQ(layer->buildCalls, 1);
    EXPECT_TRUE(layer->builtWithWindowDC);
    EXPECT_TRUE(host_.slider.isEnabled());
    EXPECT_EQ(host_.slider.minimum(), 1);
    EXPECT_EQ(host_.slider.maximum(), 8);
    EXPECT_EQ(host_.slider.value(), 3);
    EXPECT_EQ(host_.statusBar.GetPaneText(host_.statusBar.CommandToIndex(ID_INDICATOR_DEFINED_LAYER)),
              QStringLiteral("日本索引図"));
    EXPECT_EQ(host_.dialogBar.windowTitle(), QStringLiteral("日本索引図"));

    // A given centre wins over the layer's own.
    legend_->ClearLayers();
    // With the legend emptied again this is once more a first defined layer, so only the given
    // coordinates differ from the case above.
    ASSERT_EQ(legend_->SetDefinedLayer(0, 138.2, 36.7), TRUE);
    CentreOfView(&x, &y);
    EXPECT_NEAR(x, 138.2, 1e-9);
    EXPECT_NEAR(y, 36.7, 1e-9);

    // Nothing is registered for 31. The request fails without touching the defined layer already
    // present, so the count stays 1.
    EXPECT_EQ(legend_->SetDefinedLayer(31, 0, 0), FALSE) << "a class that is not available";
    EXPECT_EQ(legend_->topLevelItemCount(), 1);
}

TEST_F(LegendLayersTest, DefinedLayerStaysTheBottomItem)
{
    // The insertions below use the highlight left by SetDefinedLayer, a highlight on the top item,
    // and InsertLayerAtTop. None of them may put a layer beneath the defined one.
    legend_->SetDefinedLayer(0, 0, 0);
    Add("/d/a.shp", "a");
    legend_->setCurrentItem(legend_->topLevelItem(0));
    Add("/d/b.shp", "b");
    legend_->InsertLayerAtTop(std::make_unique<RecordingLayer>(102, "/d/c.shp", "c"));
    Add("/d/d.shp", "d");
    EXPECT_EQ(CLegendView::LayerOf(legend_->GetLastRootItem()), legend_->DefinedLayer());
    EXPECT_EQ(Aliases().back(), "日本索引図");
}

TEST_F(LegendLayersTest, DefinedLayerCheckBoxDrivesTheLevelSlider)
{
    legend_->SetDefinedLayer(0, 0, 0);
    QTreeWidgetItem* item = legend_->GetLastRootItem();
    // The state is set on the item alone; the legend has to notice the item's change and pass it
    // on to the layer and the slider.
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(host_.slider.isEnabled());
    EXPECT_EQ(legend_->DefinedLayer()->View, 0);
    item->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(host_.slider.isEnabled());

    legend_->DeleteLayerItem(item);
    // The layer has been deleted with its item, so the legend must give null here rather than a
    // dangling pointer. `item` is invalid from here on too.
    EXPECT_EQ(legend_->DefinedLayer(), nullptr);
    EXPECT_FALSE(host_.slider.isEnabled());
    EXPECT_EQ(g_liveLayers, 0);
}

TEST_F(LegendLayersTest, ReplacingTheDefinedLayerKeepsTheMapCentre)
{
    legend_->SetDefinedLayer(0, 0, 0);
    Add("/d/a.shp", "a");
    // Differs from the default centre 135.5, 35.25 of GridBackground, so a replacement that
    // recentred the map would show.
    host_.view.SetWorldCenter(136.5, 36.2);
    legend_->ReplaceDefinedLayer(30);
    ASSERT_EQ(legend_->topLevelItemCount(), 2);
    // Two are "a" and the new background; three would mean that the old one leaked.
    EXPECT_EQ(g_liveLayers, 2) << "the old defined layer is deleted";
    CImageObj* layer = legend_->DefinedLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Name, "地理院地図");
    EXPECT_EQ(layer->LayerKind, 99);
    EXPECT_EQ(CLegendView::LayerOf(legend_->GetLastRootItem()), layer);
    double x = 0, y = 0;
    CentreOfView(&x, &y);
    EXPECT_NEAR(x, 136.5, 1e-9);
    EXPECT_NEAR(y, 36.2, 1e-9);
    EXPECT_EQ(host_.button.text(), QStringLiteral("地理院地図"));
    EXPECT_TRUE(host_.slider.isEnabled());

    // Neither number is registered. Comparing pointers below proves that the same object stayed,
    // not an equal one built again.
    legend_->ReplaceDefinedLayer(34);
    legend_->ReplaceDefinedLayer(31);
    EXPECT_EQ(legend_->DefinedLayer(), layer) << "nothing changes without a class";
    EXPECT_EQ(g_liveLayers, 2);

    // Without a defined layer the replacement is added at the bottom.
    legend_->DeleteLayerItem(legend_->GetLastRootItem());
    legend_->ReplaceDefinedLayer(0);
    ASSERT_NE(legend_->DefinedLayer(), nullptr);
    EXPECT_EQ(legend_->DefinedLayer()->Name, "日本索引図");
    EXPECT_EQ(Aliases(), (Names{"a", "日本索引図"}));
}

} // namespace
} // namespace legendtest
