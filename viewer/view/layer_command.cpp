/*
 * Keeps one process-wide table from command id to a layer kind and a callable, and runs an entry
 * over the root rows of a view's legend.
 */
#include "viewer/view/layer_command.h"

#include "viewer/layer/base_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/map_view.h"

#include <map>
#include <utility>

namespace {
struct Registered {
    int layerKind = 0;
    LayerCommand command;
};

std::map<UINT, Registered>& Registry()
{
    // Built on first use, so a module may register even during static initialisation.
    static std::map<UINT, Registered> registry;
    return registry;
}
} // namespace

void SetLayerCommand(UINT id, int layerKind, LayerCommand command)
{
    if (command)
        Registry()[id] = {layerKind, std::move(command)};
    else
        Registry().erase(id);
}

int RunLayerCommand(UINT id, CMapView* view)
{
    const auto found = Registry().find(id);
    if (!view || !view->Legend || found == Registry().end())
        return 0;
    const Registered& entry = found->second;
    int reached = 0;
    // Counting down keeps the remaining row numbers valid if the command removes the row it was
    // given.
    for (int row = view->Legend->topLevelItemCount() - 1; row >= 0; --row) {
        CBaseObj* layer = CLegendView::LayerOf(view->Legend->topLevelItem(row));
        if (layer && layer->LayerKind == entry.layerKind) {
            entry.command(*layer, view);
            ++reached;
        }
    }
    return reached;
}
