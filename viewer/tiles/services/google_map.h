#pragma once
// The Google map service as background layers: its satellite view
// (CGooglePhoto, "Google Map Raster", 18) and its road map (CGoogleVector,
// "Google Map Vector", 19). They fetch no tiles: the pyramid of the level's
// zoom is cut into blocks of 2560 x 2560 pixels (10 x 10 tiles, numbered
// from the north-west corner, truncated towards zero). For a block the view
// needs and the cache lacks, a one-line page that embeds the service's map
// centred on the block is rendered to a 2960 x 2960 image by an outside
// renderer, and the block is cut from it at (110, 116) into the cache as
// <SavePath>/<letter><zoom>/<folder key>/<block key>.jpg.
//
// The renderer is the absolute program path "Settings"/"GoogleRenderer",
// run without a shell as
//   <renderer> --headless --hide-scrollbars --window-size=2960,2960
//              --screenshot=<image.png> file://<page>
// and killed after "Settings"/"GoogleRendererTimeout" seconds (60 unset).
// The page's address is "Settings"/"GoogleEmbedEndpoint" (scheme and host)
// with the embed token "Settings"/"GoogleEmbedToken". None of them has a
// built-in value; while one is unset, or the renderer is not an absolute path
// to a program, blocks not cached are left white. Page and image lie in a
// private temporary folder per block, removed after the run; only an image
// of the full size from a run that ended with code 0 is cut.
//
// Six levels jump between fixed zooms; the view's zoom never moves them.
// Rendering runs on the user-interface thread and blocks it, one block
// after the other.

#include "viewer/tiles/web_tile_layer.h"

#include <QString>

#include <string>
#include <vector>

class CGoogleLayer : public CWebTileLayer {
public:
    static constexpr int kBlockSize = 2560;
    static constexpr int kRenderSize = 2960;
    static constexpr int kCropLeft = 110;
    static constexpr int kCropTop = 116;

    int Draw(CDrawCtrl* view) override;
    void SetLevel(int level) override;
    BOOL SelectMesh(const std::string& key) override;
    std::string GetMeshKeyAt(double x, double y) override;
    std::string GetMeshGroupKey(double x, double y) override;
    std::string GetMeshKey(double x, double y) override;
    int ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                      int* columns, int* rows) override;

    // Longitude and latitude of the middle of the block whose north-west
    // corner is (x, y) in the layer's coordinates.
    void BlockCentre(double x, double y, double* lon, double* lat) const;
    // The page that shows the service's map centred on the point.
    std::string PageText(double lon, double lat) const;
    std::string BlockCachePath(int column, int row) const;
    int LastBlock() const { return MaxCol; }

    static QString Renderer(); // empty unless an absolute path is set

protected:
    CGoogleLayer(const WebTileTraits& traits, int level, bool satellite);

private:
    void ApplyBlocks();
    void BlockAt(double x, double y, int* column, int* row) const;
    // Renders the block into its cache file; true when the file is there.
    bool RenderBlock(double lon, double lat, const std::string& cacheFile);

    bool m_satellite;
};

class CGooglePhoto : public CGoogleLayer {
public:
    explicit CGooglePhoto(int level);
    static const WebTileTraits& MemberTraits();
};

class CGoogleVector : public CGoogleLayer {
public:
    explicit CGoogleVector(int level);
    static const WebTileTraits& MemberTraits();
};
