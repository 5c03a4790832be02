/*
 * Connects map index numbers to the code that builds the matching background layer.
 * RegisterTileLayers gives the factory a creator for each index, and a creator makes its layer
 * only when it is called with a level. The same call installs two callbacks that open the dialogs
 * for choosing and editing defined layers, with the window active at that moment as their parent.
 */
#include "viewer/tiles/services/tile_layers.h"

#include "viewer/layers/def_map_sel_dlg.h"
#include "viewer/layers/def_map_set_dlg.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/tiles/services/baidu_vector.h"
#include "viewer/tiles/services/bing_tile_layer.h"
#include "viewer/tiles/ecl_tile.h"
#include "viewer/tiles/services/gaode_vector.h"
#include "viewer/tiles/services/google_map.h"
#include "viewer/tiles/services/gsi_map.h"
#include "viewer/tiles/services/gsi_ort.h"
#include "viewer/tiles/map_index.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/yahoo_japan.h"
#include "viewer/tiles/services/yahoo_world.h"

#include <QApplication>

namespace {

// Layer must offer a static MemberTraits() and a constructor taking the level. The index comes
// from the static traits, so registering needs no layer object, and the lambda captures nothing
// that could go out of scope.
template <typename Layer>
void Register(LayerFactory& factory)
{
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
    Register<CGaodeVector>(factory);
    Register<CBaiduVector>(factory);
    Register<CGooglePhoto>(factory);
    Register<CGoogleVector>(factory);
    Register<CYahooPhoto>(factory);
    Register<CYahooVector>(factory);
    Register<CYahooHybrid>(factory);
    Register<CYahooWorldRaster>(factory);
    Register<CYahooWorldVector>(factory);
    Register<CYahooWorldHybrid>(factory);
    factory.RegisterDefinedLayer(CEclTile::kIndex,
                                 [](int level) -> std::unique_ptr<CImageObj> { return std::make_unique<CEclTile>(level); });
    // The index map has no levels, so the level passed by the factory is dropped.
    factory.RegisterDefinedLayer(0, [](int) -> std::unique_ptr<CImageObj> { return std::make_unique<MapIndex>(); });
    // The frame's defined-layer commands choose through this module's dialog.
    SetDefinedLayerChooser([] {
        DefinedLayerChoice choice;
        // If the dialog yields no row, the choice goes back as it was default-constructed.
        if (const auto row = ChooseDefinedLayer(QApplication::activeWindow())) {
            choice.index = row->index;
            choice.name = row->name;
        }
        return choice;
    });
    SetDefinedLayerSettingsEditor([] { EditDefinedLayerSettings(QApplication::activeWindow()); });
}
