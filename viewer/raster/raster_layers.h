#pragma once
// Registers the raster layer classes of this module with the layer factory
// by their class codes: 211 CTIFImage, 212 CECWView, 213 CMrSidView (also
// JPEG 2000), 221 CTIFImageM2, 222 CECWViewM2 and 223 CMrSidViewM2 (MeshLevel argument),
// 231 CTIFImageM10 and 241 CTIFImageD5 (level argument).

class LayerFactory;

void RegisterRasterLayers(LayerFactory& factory);
