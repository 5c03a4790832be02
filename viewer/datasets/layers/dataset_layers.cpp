#include "viewer/datasets/layers/dataset_layers.h"

#include "viewer/datasets/layers/mesh_image_layers.h"
#include "viewer/workspace/layer_factory.h"

namespace {

template <typename Layer>
void Register(LayerFactory& factory)
{
    factory.RegisterDefinedLayer(Layer::MemberTraits().index,
                                 [](int) -> std::unique_ptr<CImageObj> { return std::make_unique<Layer>(); });
}

} // namespace

void RegisterDatasetLayers(LayerFactory& factory)
{
    Register<GSI10MDEM>(factory);
    Register<GSI5MDEM>(factory);
    Register<GSI25KC>(factory);
    Register<GSII25KD>(factory);
    Register<GSICD50MDEM>(factory);
    Register<CGSICD250MDEM>(factory);
    Register<CGSICD1KMDEM>(factory);
    Register<LandsatETM>(factory);
}
