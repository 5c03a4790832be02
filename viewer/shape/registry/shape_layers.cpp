/*
 * Ties eleven numeric codes to creators, each of which makes a new layer object when it is called
 * and hands over its ownership. The creators capture nothing, so they stay valid after this
 * function returns.
 */
#include "viewer/shape/registry/shape_layers.h"

#include "viewer/layers/layer_factory.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/mesh/shp_point_m2.h"
#include "viewer/shape/mesh/shp_polygon_m2.h"
#include "viewer/shape/mesh/shp_polyline_m2.h"
#include "viewer/shape/mesh/shp_text_m2.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_point_cf.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polygon_cf.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/shape/shp_polyline_cf.h"

void RegisterShapeLayers(LayerFactory& factory)
{
    factory.RegisterFileLayer(101, [](int) { return std::make_unique<CShpPoint>(); });
    factory.RegisterFileLayer(102, [](int) { return std::make_unique<CShpPolyline>(); });
    factory.RegisterFileLayer(103, [](int) { return std::make_unique<CShpPolygon>(); });
    factory.RegisterFileLayer(104, [](int) { return std::make_unique<CShpText>(); });
    // Codes 106 to 109 pass the mesh level on to the constructor; the mesh tests build
    // CShpPolygonM2 with 1, 2, 3 and 25. The other creators take the same argument only to share
    // one signature and ignore it. Code 105 is not registered here.
    factory.RegisterFileLayer(106, [](int level) { return std::make_unique<CShpPointM2>(level); });
    factory.RegisterFileLayer(107, [](int level) { return std::make_unique<CShpPolylineM2>(level); });
    factory.RegisterFileLayer(108, [](int level) { return std::make_unique<CShpPolygonM2>(level); });
    factory.RegisterFileLayer(109, [](int level) { return std::make_unique<CShpTextM2>(level); });
    factory.RegisterFileLayer(201, [](int) { return std::make_unique<CShpPointCF>(); });
    factory.RegisterFileLayer(202, [](int) { return std::make_unique<CShpPolylineCF>(); });
    factory.RegisterFileLayer(203, [](int) { return std::make_unique<CShpPolygonCF>(); });
}
