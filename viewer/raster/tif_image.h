#pragma once
// The map layer of one TIFF/GeoTIFF image file (class code 211), and the
// base of the tiled TIFF layers. The image is placed by the world file beside
// it (the path with its last three characters replaced by "tfw") or, without
// one, by its GeoTIFF georeferencing; an image of another type (PNG, JPEG,
// BMP) is placed by its own world file (".pgw", ".jpw", ".bpw") and drawn as
// one directory. Every TIFF directory is a pyramid level: Draw picks the one
// that best fits the view's scale and hands the file, its extent and the
// 0-based directory to the view, which decodes it.
//
// The layer keeps its own coordinate system (read from the GeoTIFF keys for
// the new-map dialog) and never changes the map's. A picture whose system
// is known and differs from the map's is drawn where it belongs: through a
// grid of its points carried into the map's system, the image bent between
// them; one that cannot be carried over is not drawn, and the status bar
// names both systems once. A file that cannot be
// georeferenced fails Open and leaves the layer as it was; so does one of
// more than kMostDirectories directories, one whose strips or tiles hold
// too few bytes for their pixels and a picture the image library refuses,
// each with its reason in OpenFailureText. Nothing is shown to the user by
// the layer itself. User-interface thread only.

#include "viewer/layer/image_obj.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CImageCtrl;

class CTIFImage : public CImageObj {
public:
    // One TIFF directory (page) of the file.
    struct ImageProperty {
        int DirectoryNo = 0; // 1-based, in file order
        std::uint32_t Width = 0;
        std::uint32_t Height = 0;
        double PixelsPerUnitX = 0.0;
        double PixelsPerUnitY = 0.0;
        // Scale at which one image pixel is one device pixel; refreshed by Draw.
        double DisplayScale = 0.0;
    };

    // Far more levels than a pyramid of any picture has.
    static constexpr std::size_t kMostDirectories = 64;

    CTIFImage();
    ~CTIFImage() override;

    std::vector<ImageProperty> Directories;
    std::uint16_t Compression = 0xFFFF; // of the last directory; 0xFFFF before a file was read
    int GcsCode = -1;
    int DatumCode = -1;
    std::string GcsName;

    // Georeferences the file and reads its directories; FALSE (layer
    // unchanged) when neither a world file nor the GeoTIFF reader gives an
    // extent.
    BOOL Open(const std::string& path) override;
    // Draws the directory that fits the scale: its 0-based index; 0 when the
    // layer lies outside the view or has no directory; the directory count
    // when no directory fits.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    // The transparent-colour dialog; TRUE after OK.
    int EditStyle() override;
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    // Keeps the view only: a file raster leaves the map's system alone.
    void AttachView(CDrawCtrl* view) override;

    // Rebuilds Directories from the file; the extent must be set first. An
    // unreadable or refused file leaves the list as it was (OpenFailureText
    // says why a refused one was).
    virtual void ReadDirectories(const std::string& path);

    // The coordinate system of the GeoTIFF FileName: model, codes, names
    // and ellipsoid. Fields whose look-up fails are left as they were.
    void ReadGeoKeys();
    // Size and densities of the 0-based directory n; outputs untouched when
    // there is no such directory.
    void GetDirectoryInfo(int n, int* width, int* height, double* ppuX, double* ppuY) const;

    // The pyramid choice for the view's current scale, refreshing the
    // DisplayScale of the directories walked: the 0-based directory, or the
    // directory count when no band holds the scale. Directories must not be
    // empty.
    int ChooseDirectory(CDrawCtrl* view);

    // The text of the legend sample ("TIF").
    virtual std::string LegendText() const;

    // The world file of an image, by the rule above: the "tfw" name, else the
    // typed name of a picture that is no TIFF; empty when neither exists.
    static std::string FindWorldFile(const std::string& path);

    // A scale as a work file holds it: in the given "%.<precision>f" form when
    // that reads back the same value, else with the digits it needs.
    static std::string ScaleText(double value, int precision);

protected:
    // The pyramid choice; a tile's choice does not look at ProjModel.
    int ChooseBand(CDrawCtrl* view, bool consultProjModel);
    // The transparent colour on the view for the image draws of one Draw;
    // the view's former setting comes back when the scope ends, so that the
    // layers drawn after this one are not keyed.
    class TranslateColorScope {
    public:
        TranslateColorScope(CDrawCtrl* view, BYTE draw, COLORREF colour);
        ~TranslateColorScope();
        TranslateColorScope(const TranslateColorScope&) = delete;
        TranslateColorScope& operator=(const TranslateColorScope&) = delete;

    private:
        CImageCtrl* m_canvas = nullptr;
        BYTE m_draw = 0;
        COLORREF m_colour = 0;
    };
    [[nodiscard]] TranslateColorScope HandOverTranslateColor(CDrawCtrl* view) const;
    // True when the layer extent meets the view's world rectangle.
    bool MeetsView(const CDrawCtrl* view) const;
    // Extent from the world file or the GeoTIFF corners; FALSE when neither
    // reader gives one. `usedGeoTiff` tells which answered.
    BOOL ReadExtent(const std::string& path, double* left, double* top, double* right, double* bottom,
                    bool* usedGeoTiff);
    // The directory list, with or without the Compression tag.
    void BuildDirectories(const std::string& path, bool readCompression);

    // Where the picture lies on a map of another system.
    struct Placement {
        int epsg = -1;     // the map's system this was made for
        std::string proj4;
        std::string path;  // and the file
        bool ready = false;
        bool foreign = false; // the systems differ: draw through grid
        std::string refusal;  // why it cannot be drawn; empty when it can
        std::vector<double> grid; // kPlacementCells + 1 squared points, north row first
        double left = 0, top = 0, right = 0, bottom = 0; // the grid's box on the map
    };
    static constexpr int kPlacementCells = 16;
    // The placement on the view's map, made when the map's system or the
    // file changed.
    const Placement& PlacementOn(const CDrawCtrl* view);
    Placement m_placement;
    // The transparent-colour keys, read only from work files newer than 1020.
    void ReadTranslateColor(CXmlNode layer);
};
