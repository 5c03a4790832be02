#pragma once
// TIFF tiles of five-degree cells over the earth (class code 241): one
// file "cc_rr.tif" per cell directly in the root folder, column cc = 1..72
// from 180 degrees west eastward, row rr = 1..36 from 90 degrees north
// southward (64_11 spans 135 to 140 E, 35 to 40 N). A tile always covers
// exactly its cell; no world file or GeoTIFF key is consulted.

#include "viewer/raster/tiled_tif_image.h"

class CTIFImageD5 : public TiledTifImage {
public:
    explicit CTIFImageD5(int level);

    // The tiles drawn.
    int Draw(CDrawCtrl* view) override;
    // Bounds from the last five characters of the key, in degrees; always FALSE.
    BOOL SelectMesh(const std::string& key) override;
    // Always TRUE.
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    // x longitude, y latitude.
    std::string GetMeshKeyAt(double x, double y) override;
    // Latitude first.
    std::string GetMeshGroupKey(double lat, double lon) override;

    static std::string CellKey(double lat, double lon);

    std::string LegendText() const override { return "TD5"; }

protected:
    bool SavePathFirst() const override { return true; }
};
