/*
 * Registers tile layer classes with the layer factory, each under the index in its MemberTraits,
 * so that the factory can create a layer from an index and a level.
 */
#include "viewer/tiles/tile_layers.h"

#include "viewer/tiles/bing_tile_layer.h"
#include "viewer/tiles/gsi_map.h"
#include "viewer/tiles/gsi_ort.h"
#include "viewer/tiles/osm_vector.h"
#include "viewer/workspace/layer_factory.h"

namespace {

template <typename Layer>
void Register(LayerFactory& factory)
{
    // The lambda captures nothing; a call builds a new layer that its caller owns.
    factory.RegisterDefinedLayer(Layer::MemberTraits().index,
                                 [](int level) -> std::unique_ptr<CImageObj> { return std::make_unique<Layer>(level); });
}

} // namespace

void RegisterTileLayers(LayerFactory& factory)
{
    Register<CGSIMap>(factory);
    Register<CGSIOrt>(factory);
    Register<COSMVector>(factory);
    Register<CBingPhoto>(factory);
    Register<CBingVector>(factory);
    Register<CBingHybrid>(factory);
}
