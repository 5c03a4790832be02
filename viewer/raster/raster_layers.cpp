#include "viewer/raster/raster_layers.h"

#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_d5.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/raster/tif_image_m2.h"
#include "viewer/workspace/layer_factory.h"

void RegisterRasterLayers(LayerFactory& factory)
{
    factory.RegisterFileLayer(211, [](int) { return std::make_unique<CTIFImage>(); });
    factory.RegisterFileLayer(221, [](int level) { return std::make_unique<CTIFImageM2>(level); });
    factory.RegisterFileLayer(231, [](int level) { return std::make_unique<CTIFImageM10>(level); });
    factory.RegisterFileLayer(241, [](int level) { return std::make_unique<CTIFImageD5>(level); });
}
