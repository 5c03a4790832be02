/*
 * Ties layer indexes to creator functions in the factory. Registering builds no layer here; the
 * creator makes a new object when it is called.
 */
#include "viewer/datasets/layers/dataset_layers.h"

#include "viewer/datasets/layers/map_cd_sheet_layers.h"
#include "viewer/datasets/layers/mesh_image_layers.h"
#include "viewer/datasets/layers/world_dem_layers.h"
#include "viewer/layers/layer_factory.h"

namespace {

template <typename Layer>
void Register(LayerFactory& factory, int index)
{
    // The creator ignores its int argument, since the class is already fixed by the template
    // parameter.
    factory.RegisterDefinedLayer(index, [](int) -> std::unique_ptr<CImageObj> { return std::make_unique<Layer>(); });
}

template <typename Layer>
void Register(LayerFactory& factory)
{
    // MemberTraits is static, so the index is known without constructing a layer.
    Register<Layer>(factory, Layer::MemberTraits().index);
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
    Register<GSI200CDKC>(factory);
    Register<GSI50CDKC>(factory);
    Register<GSI25CDKC>(factory);
    Register<GSI200CDKM>(factory);
    Register<GSI50CDKM>(factory);
    Register<GSI25CDKM>(factory);
    Register<GSI200CDKS>(factory);
    Register<GSI50CDKS>(factory);
    Register<GSI25CDKS>(factory);
    // The index of these three is given here by hand instead of being taken from MemberTraits; it
    // has to differ from the indexes above.
    Register<CSrtm90mDem>(factory, 17);
    Register<CEtopo1Dem>(factory, 36);
    Register<CAlos30mDem>(factory, 37);
}
