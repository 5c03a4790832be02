#pragma once
// The base of every layer that shows images: the background layers over web
// tile services and national map data sets, the Japan index map, and the
// TIFF/GeoTIFF, ECW and MrSID/JPEG 2000 file layers. It adds the layer's own
// coordinate system (a background layer dictates the map's while it is
// shown), the display levels of the background layers, the mesh (tile or
// map sheet) being drawn, the tile download jobs, the layer's section of the
// map-definition ini file, and the georeferencing and image file helpers
// that the raster layers and the image export share.
//
// Each level, mesh and export operation has an inert base (-1, 0, FALSE,
// empty or "1") that the classes with levels or meshes override. The
// "Layer" element of the work file is written and read here for the
// background layers; every key of it is required when reading.
//
// The constructor reads nothing from the ini file itself; it only tells the
// user once when "Chartwise.ini" is missing from the map-data folder.
// Subclass constructors set their built-in values, then call
// ReadMapIniSection so that the file overrides them.

#include "viewer/layer/base_obj.h"
#include "viewer/layer/ini_file.h"
#include "viewer/layer/tile_job.h"

#include <memory>
#include <string>
#include <vector>

class QProgressBar;
class QStatusBar;

class CImageObj : public CBaseObj {
public:
    // Per-image facts that a subclass keeps in ImageProperties.
    struct ImageProperty {
        virtual ~ImageProperty() = default;
    };

    CImageObj();
    ~CImageObj() override;

    std::vector<std::unique_ptr<ImageProperty>> ImageProperties;
    int ZoomLevel = 1;  // zoom or pyramid number of the current level (TIFF directory when drawn)
    int LevelCount = 1; // work-file key "RangeNum"
    int Level = 0;      // current level, 1 = coarsest; key "Range"
    int PixelWidth = 0; // pixel size of the current image
    int PixelHeight = 0;
    int ImageWidth = 0; // nominal pixel size of one mesh image
    int ImageHeight = 0;
    double MeshLeft = 0.0; // world bounds of the current mesh, set by SelectMesh
    double MeshTop = 0.0;
    double MeshRight = 0.0;
    double MeshBottom = 0.0;
    // The current mesh's grid of world points when it is turned or bent
    // against the map (CDrawCtrl::SetImageGrid); set by SelectMesh.
    std::vector<double> MeshGrid;
    std::string UrlTemplate; // service URL template (ini "URL")
    std::string FileType;    // extension without the dot, at most 3 characters
    std::string Attribution; // credit text drawn by the view for the background layer
    std::vector<double> LevelScales; // one scale per level, level 1 first, decreasing

    // The layer's coordinate system, with the meaning of MapCoordinateSystem.
    int ProjModel = 0;
    int EPSG = -1;
    std::string ProjName;
    std::string DatumName; // "JGD2011", "JGD2000" and "Tokyo" mark the Japanese datums
    double Radius = 6378137.0;    // GRS80
    double Factor = 298.257222101;
    int ProjZone = 0;
    std::string Proj4;
    int UpPlus = 1; // 1 when y grows northwards
    int GCJ = 0;

    BYTE HasDefaultCentre = 0;
    double CentreX = 139.7413544; // default centre, longitude and latitude
    double CentreY = 35.658099;
    std::string MeshCode; // key of the mesh at the default centre or last selected
    double PixelsPerUnitX = 0.0;
    double PixelsPerUnitY = 0.0;
    int DrawnCount = 0;
    int WrapAround = 0; // 1 when world x repeats (web maps)
    double WorldMinX = 0.0;
    double WorldMaxX = 0.0;
    double GroundResolution = 0.0;
    int MaxCol = 0;
    int MinCol = 0;
    int MaxRow = 0;
    int MinRow = 0;
    double MinObjectSize = 1.0;
    int MinMeshPixels = 50; // a mesh image smaller than this on the device is not drawn
    BYTE DrawTranslateColor = 0;
    COLORREF TranslateColor = 0xffffff;
    std::string TileUrl;
    std::vector<TileJob> TileJobs;
    std::chrono::milliseconds TileTimeout {kTileTimeout}; // given to each queued job
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    CDrawCtrl* AttachedView = nullptr;
    CIniFile MapIni;

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    // The display-settings dialog over the layer's fields (the cache folder
    // as the path of a background layer); TRUE after OK.
    BOOL EditDisplaySettings() override;

    // --- Levels and meshes
    virtual int GetLevel();      // -1: the layer has no levels
    virtual int GetLevelCount(); // -1
    virtual void SetLevel(int level);
    // Parses the key and stores that mesh's bounds in MeshLeft..MeshBottom.
    virtual BOOL SelectMesh(const std::string& key);
    virtual BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right,
                               double* bottom);
    virtual std::string GetMeshKeyAt(double x, double y);
    // The new level when the scale moves the layer to another one, else 0.
    virtual int FitLevelToScale(double scale);
    virtual void BuildLevelScales(CDrawCtrl* view);
    virtual int GetMaxScale(); // -1
    virtual int GetMinScale(); // -1
    // Binds the layer to the view and gives the view the layer's coordinate
    // system, reference resolution and wrap-around; neither redraws nor
    // rescales the view.
    virtual void AttachView(CDrawCtrl* view);
    // Appends the image path of every mesh that meets the rectangle, row by
    // row; the number of paths.
    virtual int ListMeshFiles(double left, double top, double right, double bottom,
                              std::vector<std::string>& files, int* columns, int* rows);
    virtual std::string GetMeshGroupKey(double x, double y); // "1"
    virtual std::string GetMeshKey(double x, double y);      // "1"
    // The mesh grid as a polygon Shape set chosen by the user, one polygon
    // per mesh with its key: the 10 km grid over Japan, every mesh of the
    // current level, the meshes that meet the view. They show their own
    // dialogs and messages; a failure to write leaves no file of the set.
    virtual void WriteMesh10kmShape();
    virtual void WriteAllMeshShape();
    virtual void WriteViewMeshShape();
    // "p"/"m" and the absolute 10 km cell index of x, then of y, "%04d" each
    // (p0012m0003); a negative coordinate is in cell -ceil(|v| / 10000).
    static std::string FormatMesh10kmKey(double x, double y);
    // The cell of such a key; FALSE for a text that is not one.
    static BOOL ParseMesh10kmKey(const std::string& key, double* left, double* top, double* right,
                                 double* bottom);

    // --- Tile downloads
    // Draws the cached tile CurrentFile (or the cached file of the same name
    // with another three-letter extension, which CurrentFile then names) into
    // MeshLeft..MeshBottom of AttachedView. A file smaller than minimumBytes
    // or not decodable is deleted; FALSE when nothing was drawn and the tile
    // should be downloaded.
    BOOL DrawCachedTile(int minimumBytes);
    // Queues the download of TileUrl into CurrentFile for the current mesh.
    void QueueTileDownload();
    // Downloads every queued tile, at most eight at a time, waits for all,
    // then draws them in queue order on this thread (a missing tile's area
    // is whitened) and empties the queue. Blocks the caller; silent.
    void RunTileDownloads();
    // The same through DownloadUrlToFile, then invalidates the view.
    void RunUrlDownloads();
    // Ends a drawing pass's downloads. On the window of a view that
    // downloads tiles in the background, the queued tiles are drawn as
    // missing (whitened) and handed to the TileFetcher, which asks the view
    // to redraw once they arrive; the call does not wait. Any other pass
    // (a print, an image export, a movie frame) runs the worker's downloads
    // and waits for them (RunTileDownloads, RunUrlDownloads). Empties the
    // queue.
    void FinishTileDownloads(TileWorker worker);

    // Applies the layer's section (named by Name) of the map-definition ini
    // file over the built-in values; absent keys leave them.
    void ReadMapIniSection();

    // --- Georeferencing and image files
    // Extent from the ".tfw" beside the image (its last three characters
    // replaced); PixelWidth and PixelHeight from the image. FALSE when there
    // is no world file.
    BOOL ReadWorldFileExtent(const std::string& path, double* left, double* top, double* right,
                             double* bottom);
    // The six lines of a world file for the image over the rectangle, named
    // with ".tfw" in place of the image's extension.
    static BOOL WriteWorldFile(const std::string& path, double left, double top, double right, double bottom);
    // The same, named by image type: ".bpw", ".tfw", ".jpw", ".pgw", else
    // the extension's first and last letter and "w" (a.gif gives a.gfw).
    static BOOL WriteTypedWorldFile(const std::string& path, double left, double top, double right,
                                    double bottom);
    // GeoTIFF pixel scale and tie point of MeshLeft..MeshBottom over
    // PixelWidth x PixelHeight, written into the TIFF in place.
    BOOL WriteGeoTiffTiepoint(const std::string& path);
    // Model coordinates of the raster corners (0, 0) and (width, length); a
    // TIFF without georeferencing gives its pixel corners.
    static BOOL ReadGeoTiffExtent(const std::string& path, double* left, double* top, double* right,
                                  double* bottom);
    // Japan plane rectangular zone (1..19) whose box holds the point strictly
    // inside, the first in zone order; 0 outside all.
    static int FindPlaneZone(double lon, double lat);
    // Origin of zone 1..19 in degrees; FALSE and outputs untouched otherwise.
    static BOOL GetPlaneZoneOrigin(int zone, double* lat, double* lon);
    // "E139ﾟ30' 0.00"" and "N35ﾟ15' 0.00""; W and S for values <= 0.
    static void FormatLonLatDms(double lon, double lat, std::string& lonText, std::string& latText);
    // Degrees in, units of the definition out, and back. A geographic
    // definition passes the values through. FALSE, with x and y untouched,
    // when the definition or the point cannot be converted.
    static BOOL LonLatToProj(const char* definition, double* x, double* y);
    static BOOL ProjToLonLat(const char* definition, double* x, double* y);
    // Column and row of a world point in the current image; nothing without
    // a pixel size.
    void WorldToPixel(double x, double y, int* column, int* row);
    // Width, height and bit count (bands for ECW) by the file's extension.
    static BOOL GetImageFileSize(const std::string& path, int* width, int* height, int* bitCount);
    // File name with extension; empty for a null path.
    static std::string GetNameAndExtension(const char* path);
    // The pixel rectangle of the source written in the type of the target's
    // extension; FALSE, with nothing written, when the rectangle does not lie
    // inside the image or a file cannot be read or written.
    static BOOL CropImageFile(const std::string& source, const std::string& target, int x, int y, int width,
                              int height);
    // The source resampled to width x height; a size below 1 is refused with
    // a message.
    static BOOL ResizeImageFile(const std::string& source, const std::string& target, int width, int height);

    // --- Joining of exported map cells (area_image_export.cpp). Failures
    // are shown in message boxes; 0 or FALSE then.
    // The list file: "24", columns, rows, then one cell path per line,
    // bottom row first, west to east.
    static int ComposeFromList(const char* listPath, const char* outputPath);
    // Joins the cell BMPs row by row without holding the whole picture.
    static int ComposeBmpMosaic(char** files, int columns, int rows, const char* outputPath);
    static int ComposeTiffMosaic(char** files, int columns, int rows, const char* outputPath);
    // Reads any supported type and writes the type of the target's extension.
    static BOOL ConvertImageFile(const char* source, const char* target);
    // Deletes every file in the folder and its subfolders (which stay).
    static BOOL DeleteFolderFiles(const char* folder);

protected:
    // The rule of the level-based background layers: LevelScales holds the
    // band limits in decreasing order; a scale strictly between entries i
    // and i+1 is level i+1, above the first level 1, below the last
    // LevelCount. A scale equal to an entry keeps the current level.
    int FitLevelToBands(double scale);
};

// The two georeferencing helpers of a layer for callers that hold none: a
// layer object would look for the map-definition ini file, which an image
// export does not need. The layer's members delegate to them.
// Extent from the ".tfw" beside the image and the image's pixel size
// (left unchanged when the image cannot be measured); FALSE without a world file.
BOOL ReadWorldFileExtentOf(const std::string& path, double* left, double* top, double* right, double* bottom,
                           int* pixelWidth, int* pixelHeight);
// GeoTIFF pixel scale and tie point of the rectangle over pixelWidth x
// pixelHeight, written into the TIFF in place; FALSE for a size of 0.
BOOL WriteGeoTiffTiepointOf(const std::string& path, double left, double top, double right, double bottom,
                            int pixelWidth, int pixelHeight);
// The coordinate system's GeoTIFF keys (model, raster type where none is
// set, and the EPSG code of the geographic or projected system), written
// into the TIFF in place; FALSE when the file cannot be rewritten.
BOOL WriteGeoTiffSystemOf(const std::string& path, int epsg, bool geographic);
