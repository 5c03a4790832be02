#pragma once
// TIFF tiles cut along a square metric grid (class code 231): 100 km cells
// at level 1 ("root/m001p000.tif"), 10 km cells at level 2
// ("root/m001p000/m0002p0006.tif"). A cell is named by the signed indices
// of its x and y: "p" n spans [n s, (n + 1) s), "m" n spans [-n s, -(n - 1) s).
// The grid is laid in the map's own coordinates.

#include "viewer/raster/tiled_tif_image.h"

class CTIFImageM10 : public TiledTifImage {
public:
    explicit CTIFImageM10(int level);

    // The tiles drawn; nothing at a level other than 1 and 2.
    int Draw(CDrawCtrl* view) override;
    // An 8-character key: its 100 km cell, TRUE; a 10-character key: its
    // 10 km cell, FALSE; any other key: no change, FALSE.
    BOOL SelectMesh(const std::string& key) override;
    // The 10 km key at both levels.
    std::string GetMeshKeyAt(double x, double y) override;
    std::string GetMeshGroupKey(double x, double y) override; // 100 km key
    std::string GetMeshKey(double x, double y) override;      // 10 km key

    static std::string Key100km(double x, double y);
    static std::string Key10km(double x, double y);

    std::string LegendText() const override { return MeshLevel == 2 ? "TM10" : "TM100"; }

protected:
    bool SavePathFirst() const override { return true; }
    // The grid is in map coordinates already.
    BOOL CellExtent(const std::string& key, double* left, double* top, double* right, double* bottom) override;
};
