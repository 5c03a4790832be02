#pragma once
// The electronic national land tiles as a background layer (CEclTile,
// "電子国土", 12): map images of 300 x 369 pixels that cover squares of d
// by d seconds of arc in JGD2000 longitude and latitude, where the data
// level d is 960, 480, 120 or 15 for the layer's levels 1 to 4. A tile is
// named by its south-west corner in hundredths of a second,
// "<X>-<Y>-img" (50304000-12768000-img), and cached as
// <SavePath>/<d>/<X>/<key>.<type>.
//
// The tiles are asked for below the profile value "Settings"/"EclDataAddress"
// (scheme and host followed by the path before "data/"), read at every level
// change; it has no built-in value, and while it is unset no tile is asked
// for. The map ini's URL is not used. Only tiles within lon 122..154, lat
// 20..46 exist.

#include "viewer/layer/image_obj.h"

#include <string>
#include <vector>

class CEclTile : public CImageObj {
public:
    explicit CEclTile(int level);
    ~CEclTile() override;

    static constexpr int kIndex = 12;
    static const char* const kName;

    int Draw(CDrawCtrl* view) override;
    int GetLevel() override;
    int GetLevelCount() override;
    void SetLevel(int level) override;
    // FALSE for a text that is not a tile key.
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    std::string GetMeshKeyAt(double x, double y) override;
    // Level 4 below 200 m per screen centimetre, 3 below 1000, 2 below 2000,
    // 1 below 10000 (1 and up); the level is set again even when it stays.
    int FitLevelToScale(double scale) override;
    int ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                      int* columns, int* rows) override;
    std::string GetMeshGroupKey(double x, double y) override;
    std::string GetMeshKey(double x, double y) override;
    // The tiles of the view as a polygon Shape set; MeshCode is the key
    // without "-img". Refused above CWebTileLayer::MaxShapeRecords, asked
    // above 100000 tiles.
    void WriteViewMeshShape() override;

    int DataLevel() const { return ZoomLevel; }
    std::string CachePath(double lon, double lat) const;
    std::string TileUrlAt(double lon, double lat) const;
    static std::string DataAddress();

private:
    void ApplyDataLevel(int level);
    // South-west corner of the tile holding the coordinate, in 1/100".
    int Origin(double degrees) const;
    double Side() const { return ZoomLevel / 3600.0; }
};
