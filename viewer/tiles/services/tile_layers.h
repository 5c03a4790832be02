#pragma once
// Registration of the web tile background layers with the layer factory:
// CGSIMap (30), CGSIOrt (31), COSMVector (35), CBingPhoto (26),
// CBingVector (27), CBingHybrid (28), CGaodeVector (32) and CBaiduVector
// (33), each made with the level it is given, and the Japan index map
// MapIndex (0). Installs the selection and settings dialogs for the
// frame's defined-layer commands.

class LayerFactory;

void RegisterTileLayers(LayerFactory& factory);
