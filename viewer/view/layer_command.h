#pragma once
// Map view commands that act on layers of a module above the workspace (the
// route movie's "62043", the serial receiver's "62118"). The module
// registers, per command id, the kind of layer the command reaches and what
// it does to each; the view runs it over the legend's root layers. A command
// nobody registered reaches no layer.

#include "platform/system/win_types.h"

#include <functional>

class CBaseObj;
class CMapView;

using LayerCommand = std::function<void(CBaseObj& layer, CMapView* view)>;

// Replaces what command id does; an empty command removes it.
void SetLayerCommand(UINT id, int layerKind, LayerCommand command);

// Runs command id on each root layer of its kind, from the last root up;
// returns how many layers it reached.
int RunLayerCommand(UINT id, CMapView* view);
