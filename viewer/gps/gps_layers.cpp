/*
 * Ties the layer type numbers 151 to 157 to functions that each build a fresh, empty GPS layer,
 * handing ownership to the caller through a unique_ptr. Types 155 and 156 also get a map view
 * command, which acts on a layer that already exists.
 */
#include "viewer/gps/gps_layers.h"

#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_text.h"
#include "viewer/gps/movie/map_move.h"
#include "viewer/gps/nmea_logs/nmea_point.h"
#include "viewer/gps/nmea_logs/nmea_polyline.h"
#include "viewer/gps/receiver/gps_com.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/view/layer_command.h"

void RegisterGpsLayers(LayerFactory& factory)
{
    factory.RegisterFileLayer(151, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CGpxPoint>(); });
    factory.RegisterFileLayer(152, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CGpxPolyline>(); });
    factory.RegisterFileLayer(153, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CNMEAPolyline>(); });
    factory.RegisterFileLayer(154, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CNmeaPoint>(); });
    factory.RegisterFileLayer(155, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CMapMove>(); });
    // The number 155 must be the one CMapMove is registered under. The pointer form of
    // dynamic_cast gives null for a layer of another class, so the command then does nothing
    // instead of throwing.
    SetLayerCommand(62043, 155, [](CBaseObj& layer, CMapView* view) {
        if (auto* movie = dynamic_cast<CMapMove*>(&layer))
            movie->StartMovie(view);
    });
    factory.RegisterFileLayer(156, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CGPSCom>(); });
    SetLayerCommand(62118, 156, [](CBaseObj& layer, CMapView* view) {
        if (auto* receiver = dynamic_cast<CGPSCom*>(&layer))
            receiver->ToggleReceiving(view);
    });
    factory.RegisterFileLayer(157, [](int) -> std::unique_ptr<CBaseObj> { return std::make_unique<CGpxText>(); });
}
