#pragma once
// The coordinate system of a map or of a raster layer, as the canvas, the
// layers and the new-map dialog pass it on: the kind of system, its EPSG code
// and names for the user, the ellipsoid that distances are measured on, and
// the PROJ definition that converts its coordinates to longitude/latitude.

#include <string>

struct MapCoordinateSystem {
    int ProjModel = -1;      // 1 projected, 2 geographic, -1 plain coordinates
    int EPSG = -1;           // -1 none; 1901 a system without an EPSG code
    std::string ProjName;    // shown to the user
    std::string DatumName;   // shown to the user
    double Radius = -1.0;    // semi-major axis, metres
    double Factor = -1.0;    // inverse flattening; negative for a sphere
    int ProjZone = -1;       // zone of a plane rectangular or UTM system
    std::string Proj4;       // empty: none; "+proj=longlat..." is geographic
    int UpPlus = 0;          // 1 when y grows northwards, 0 when it grows down
    int GCJ = 0;             // view only: data shown in GCJ-02 offset coordinates
};
