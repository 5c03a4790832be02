/*
 * Gives the layer factory one creator for each file layer class code. A creator returns a new
 * object owned by its caller; the mesh and level classes receive the factory's integer, while the
 * three single-file classes ignore it.
 */
#include "viewer/raster/raster_layers.h"

#include "viewer/layers/layer_factory.h"
#include "viewer/raster/ecw_view_m2.h"
#include "viewer/raster/region_raster_view.h"
#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_d5.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/raster/tif_image_m2.h"

void RegisterRasterLayers(LayerFactory& factory)
{
    factory.RegisterFileLayer(211, [](int) { return std::make_unique<CTIFImage>(); });
    // 212 and 213 must stay equal to the Index that the CECWView and CMrSidView constructors set.
    factory.RegisterFileLayer(212, [](int) { return std::make_unique<CECWView>(); });
    factory.RegisterFileLayer(213, [](int) { return std::make_unique<CMrSidView>(); });
    factory.RegisterFileLayer(222, [](int level) { return std::make_unique<CECWViewM2>(level); });
    factory.RegisterFileLayer(223, [](int level) { return std::make_unique<CMrSidViewM2>(level); });
    factory.RegisterFileLayer(221, [](int level) { return std::make_unique<CTIFImageM2>(level); });
    factory.RegisterFileLayer(231, [](int level) { return std::make_unique<CTIFImageM10>(level); });
    factory.RegisterFileLayer(241, [](int level) { return std::make_unique<CTIFImageD5>(level); });
}
