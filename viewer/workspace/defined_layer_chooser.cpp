/*
 * Holds one chooser for the whole program, empty until set; setting returns the previous one so a
 * caller can restore it.
 */
#include "viewer/workspace/defined_layer_chooser.h"

#include <utility>

namespace {

DefinedLayerChooser& Installed()
{
    static DefinedLayerChooser chooser;
    return chooser;
}

} // namespace

DefinedLayerChooser SetDefinedLayerChooser(DefinedLayerChooser chooser)
{
    return std::exchange(Installed(), std::move(chooser));
}

const DefinedLayerChooser& GetDefinedLayerChooser() { return Installed(); }
