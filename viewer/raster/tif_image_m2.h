#pragma once
// TIFF tiles of the Japanese standard regional mesh (class code 221): one
// file per cell at the layer's MeshLevel (1: 40' x 1 degree, 2: 5' x 7.5',
// 25: the five-times mesh 2.5' x 3.75', 3: 30" x 45"), in the tree
//   root/5339.tif                      level 1
//   root/5339/533946.tif               level 2
//   root/5339/533946/53394600.tif      level 25
//   root/5339/533946/53394611.tif      level 3
// Each Draw probes the cells in view and draws the tiles that exist, none
// while a cell is smaller on the device than MinMeshPixels. Keys exist for
// latitudes 20/3 to 200/3 and longitudes 100 to 200 degrees (upper bounds
// excluded); outside them the walk probes nothing.

#include "viewer/raster/tiled_tif_image.h"

#include <functional>
#include <initializer_list>
#include <string>

// The regional mesh cells of one MeshLevel: their keys, bounds and the walk
// over the cells of a view, for the TIFF, ECW and MrSID mesh layers.
class MeshCells {
public:
    explicit MeshCells(int meshLevel) : MeshLevel(meshLevel) {}
    int MeshLevel = 0;

    // x longitude, y latitude; empty for another level or outside the keys'
    // domain.
    std::string KeyAt(double lon, double lat) const;
    // Cell bounds in degrees; false for another level or a short key.
    bool Bounds(const std::string& key, double* left, double* top, double* right, double* bottom) const;
    // Walks the cells of the view with `visit`(the parts of the cell file's
    // path below the root, the finest key), which answers whether it drew.
    // The count drawn; 0 for another level or cells smaller than minPixels
    // on the device.
    using Visit = std::function<bool(std::initializer_list<std::string> parts, const std::string& finest)>;
    int Walk(CDrawCtrl* view, int minPixels, const std::string& extension, const Visit& visit) const;
};

class CTIFImageM2 : public TiledTifImage {
public:
    explicit CTIFImageM2(int meshLevel);

    // The tiles drawn.
    int Draw(CDrawCtrl* view) override;
    // Cell bounds of the key at MeshLevel, in degrees, as the extent; FALSE
    // for another level or a key too short for it.
    BOOL SelectMesh(const std::string& key) override;
    // x longitude, y latitude: the key at MeshLevel; empty for another level
    // or outside the keys' domain.
    std::string GetMeshKeyAt(double x, double y) override;
    // Latitude first, as the mesh code reads: first- and second-level codes.
    std::string GetMeshGroupKey(double lat, double lon) override;
    std::string GetMeshKey(double lat, double lon) override;

    // The keys of a point; empty outside the domain.
    static std::string FirstLevelCode(double lat, double lon);
    static std::string SecondLevelCode(double lat, double lon);
    static std::string FiveTimesCode(double lat, double lon);
    static std::string ThirdLevelCode(double lat, double lon);

    std::string LegendText() const override; // "TM" and the level
};
