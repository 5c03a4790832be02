#pragma once
// The GPS layer classes (GPX tracks) join the layer factory.
class LayerFactory;
void RegisterGpsLayers(LayerFactory& factory);
