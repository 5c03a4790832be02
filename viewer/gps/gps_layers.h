#pragma once
// The GPS layer classes (GPX and NMEA log layers, the serial receiver) join
// the layer factory; the receiver also takes the map view's "GPS受信開始".
class LayerFactory;
void RegisterGpsLayers(LayerFactory& factory);
