#pragma once
// Registers the Shape layer classes with the layer factory by class code.

class LayerFactory;

void RegisterShapeLayers(LayerFactory& factory);
