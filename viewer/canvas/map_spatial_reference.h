#pragma once
// A map's or a raster's coordinate system as GDAL's spatial reference, for
// drawing a raster of another system where it belongs and for naming the
// system beside an exported image. Coordinates keep the map's order: x
// east (longitude), y north (latitude), whatever the EPSG axis order.

#include "platform/system/handles.h"

#include <string>

// From the EPSG code when there is one (not 1901, which marks a system
// without a code), else from the PROJ definition; null when neither gives
// a system.
platform::SpatialReferenceKeeper MapSpatialReference(int epsg, const std::string& proj4);

// "EPSG:6677 JGD2011 / Japan Plane Rectangular CS IX", or the name alone
// for a system without a code, for messages.
std::string SpatialReferenceLabel(OGRSpatialReferenceH srs);

// The system as a .prj file holds it (ESRI's WKT); empty when it has none.
std::string PrjText(OGRSpatialReferenceH srs);
