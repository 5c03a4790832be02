#include "viewer/gps/gps_layers.h"

#include "viewer/gps/gpx_polyline.h"
#include "viewer/workspace/layer_factory.h"

void RegisterGpsLayers(LayerFactory& factory)
{
    factory.RegisterFileLayer(152, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CGpxPolyline>(); });
}
