#pragma once
// MapIndex: the Japan index map "日本索引図" (DefinedLayerIndex 0), one
// overview image per first-level mesh read from the "MapIndex" folder of
// the map data. No levels, no downloads; JGD2011 geographic.
//
// Its mesh codes carry their own tolerance of 1e-7 on both levels, so they
// may differ from the regional mesh codes of the data-set layers just below
// an edge.

#include "platform/formats/tile_path_finder.h"
#include "viewer/layer/image_obj.h"

#include <string>
#include <vector>

class MapIndex : public CImageObj {
public:
    MapIndex();

    int Draw(CDrawCtrl* view) override;
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    std::string GetMeshKeyAt(double x, double y) override;
    // Rows south first, each west to east; missing images are listed too.
    int ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                      int* columns, int* rows) override;
    std::string GetMeshGroupKey(double x, double y) override;
    std::string GetMeshKey(double x, double y) override;
    void WriteViewMeshShape() override;

    // Writes the first-level meshes of the view into the Shape set at
    // `path`; the number written, or -1 when the set could not be written.
    int WriteViewMeshes(const std::string& path);
    // The image of first-level mesh `code`, as built.
    std::string ImagePath(const std::string& code) const;

    static std::string FirstLevelCode(double lon, double lat);
    static std::string SecondLevelCode(double lon, double lat);

private:
    TilePathFinder m_finder; // renewed by every draw
};
