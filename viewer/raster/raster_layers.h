#pragma once
// Registers the raster layer classes of this module with the layer factory
// by their class codes: 211 CTIFImage, 221 CTIFImageM2 (MeshLevel argument),
// 231 CTIFImageM10 and 241 CTIFImageD5 (level argument).

class LayerFactory;

void RegisterRasterLayers(LayerFactory& factory);
