#pragma once
// Registration of the national data-set background layers with the layer
// factory: the GSI mesh image layers (10, 11, 13, 14, 15, 16, 38), the
// Landsat mosaic (29), the map-CD sheets (1-9) and the world elevation
// tiles (17 SRTM, 36 ETOPO1, 37 ALOS).

class LayerFactory;

void RegisterDatasetLayers(LayerFactory& factory);
