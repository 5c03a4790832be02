// The factory makes each registered data-set layer by its index, named as
// the catalogue names it.
#include "viewer/datasets/layers/dataset_layers.h"

#include "viewer/datasets/layers/tests/layer_fixture.h"
#include "viewer/layers/defined_layer_catalog.h"
#include "viewer/layers/layer_factory.h"

namespace {

class DatasetLayersTest : public layertest::LayerTest {};

TEST_F(DatasetLayersTest, SheetAndWorldTileLayersAreMadeByTheirIndex)
{
    LayerFactory factory;
    RegisterDatasetLayers(factory);
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 36, 37}) {
        SCOPED_TRACE(index);
        const std::unique_ptr<CImageObj> layer = factory.CreateDefinedLayer(index, 0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Index, index);
        EXPECT_EQ(layer->Name, FindDefinedLayerRow(index)->name);
    }
}

} // namespace
