#pragma once
// Registration of the Shape layer classes with the layer factory.

class LayerFactory;

void RegisterShapeLayers(LayerFactory& factory);
