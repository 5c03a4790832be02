#pragma once
// The GPS layer classes (GPX and NMEA log layers) join the layer factory.
class LayerFactory;
void RegisterGpsLayers(LayerFactory& factory);
