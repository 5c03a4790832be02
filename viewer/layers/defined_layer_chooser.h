#pragma once
// The defined-layer selection dialog as the main frame's commands 57601 and
// 1002 use it: shown modally, it gives the chosen catalogue index and name,
// or index -1 when the user cancelled or chose nothing. The web-tile module
// installs its dialog here at start-up; while none is installed the two
// commands are unavailable. User-interface thread.

#include <functional>
#include <string>

struct DefinedLayerChoice {
    int index = -1; // DefinedLayerIndex; -1 nothing chosen
    std::string name;
};

using DefinedLayerChooser = std::function<DefinedLayerChoice()>;

// Replaces the dialog (an empty function removes it); returns the one replaced.
DefinedLayerChooser SetDefinedLayerChooser(DefinedLayerChooser chooser);
const DefinedLayerChooser& GetDefinedLayerChooser();

// The defined-layer settings dialog of command 62072 (it writes the map ini
// itself and returns nothing); installed like the chooser, and while none is
// installed the command is unavailable.
using DefinedLayerSettingsEditor = std::function<void()>;
DefinedLayerSettingsEditor SetDefinedLayerSettingsEditor(DefinedLayerSettingsEditor editor);
const DefinedLayerSettingsEditor& GetDefinedLayerSettingsEditor();
