#pragma once
// What the tiled TIFF layers share (regional mesh, five-degree and grid
// tilings): a folder tree of tiles under the root folder SavePath, one
// tile opened and drawn at a time with the pyramid choice of CTIFImage,
// and the "Layer" element of a tiled layer. During a Draw the extent, the
// directories and FileName follow the tile being drawn; afterwards they hold
// the last tile found and the bounds of the last cell selected.
//
// The work file names a tiled layer by its root folder: FileName is only
// the last tile a Draw found and stays empty until one is, so the work-file
// reader checks SavePath (LayerPathToCheck) before it creates the layer.

#include "platform/formats/tile_path_finder.h"
#include "viewer/raster/tif_image.h"

#include <initializer_list>
#include <string>

// SelectMesh(key) on the layer and the bounds it leaves there; SelectMesh's
// answer.
BOOL SelectedMeshBounds(CImageObj& layer, const std::string& key, double* left, double* top, double* right,
                        double* bottom);
// The view's world rectangle in degrees; false where a corner has none.
bool ViewLonLatRect(CDrawCtrl* view, double* left, double* top, double* right, double* bottom);
// Whether a rectangle in world coordinates is narrower or lower on the
// device than minPixels, whichever way the map's y runs.
bool CellIsSmallOnDevice(CDrawCtrl* view, int minPixels, double left, double top, double right, double bottom);

class TiledTifImage : public CTIFImage {
public:
    // MeshLevel: the tiling level, kept and saved as "Meshu".
    explicit TiledTifImage(int meshLevel);

    int MeshLevel = 0;

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    // The directories without the Compression tag.
    void ReadDirectories(const std::string& path) override;
    // The bounds SelectMesh leaves.
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;

    // Makes the tile the current image: FileName, extent (world file, else
    // GeoTIFF corners, else the cell of `key`) and directories. FALSE when
    // the tile can be georeferenced by neither reader.
    BOOL OpenTile(const std::string& path, const std::string& key);
    // Draws the tile just opened: the chosen directory, 0 when it lies
    // outside the view or has no directory, the directory count when no
    // directory fits the scale.
    int DrawTile(CDrawCtrl* view);

protected:
    // Opens and draws the tile of the cell `key` at the path `parts` below
    // SavePath, where it exists. CurrentFile names the tile, found or not,
    // and the cell is selected afterwards. Whether it was drawn.
    bool DrawCellTile(CDrawCtrl* view, std::initializer_list<std::string> parts, const std::string& key);
    // True: "SavePath" comes before "LayerAlias" in the element.
    virtual bool SavePathFirst() const { return false; }
    // The cell of a key in map coordinates, for a tile without
    // georeferencing; FALSE when the key names no cell.
    virtual BOOL CellExtent(const std::string& key, double* left, double* top, double* right, double* bottom);
    // The device size of a rectangle given in longitude/latitude.
    bool LonLatCellIsSmall(CDrawCtrl* view, double left, double top, double right, double bottom) const;
    bool WorldCellIsSmall(CDrawCtrl* view, double left, double top, double right, double bottom) const;

    TilePathFinder m_finder;
};
