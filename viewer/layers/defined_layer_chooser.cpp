/*
 * Keeps two process-wide slots, each a function-local static that starts empty on first use, so
 * installing does not depend on static initialisation order. The setters swap the new function in
 * and hand back the old one for later restoring.
 */
#include "viewer/layers/defined_layer_chooser.h"

#include <utility>

namespace {

DefinedLayerChooser& Installed()
{
    static DefinedLayerChooser chooser;
    return chooser;
}

DefinedLayerSettingsEditor& InstalledEditor()
{
    static DefinedLayerSettingsEditor editor;
    return editor;
}

} // namespace

DefinedLayerChooser SetDefinedLayerChooser(DefinedLayerChooser chooser)
{
    return std::exchange(Installed(), std::move(chooser));
}

const DefinedLayerChooser& GetDefinedLayerChooser() { return Installed(); }

DefinedLayerSettingsEditor SetDefinedLayerSettingsEditor(DefinedLayerSettingsEditor editor)
{
    return std::exchange(InstalledEditor(), std::move(editor));
}

const DefinedLayerSettingsEditor& GetDefinedLayerSettingsEditor() { return InstalledEditor(); }
