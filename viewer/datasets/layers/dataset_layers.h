#pragma once
// Registration of the national data-set background layers with the layer
// factory: the GSI mesh image layers (10, 11, 13, 14, 15, 16, 38) and the
// Landsat mosaic (29).

class LayerFactory;

void RegisterDatasetLayers(LayerFactory& factory);
