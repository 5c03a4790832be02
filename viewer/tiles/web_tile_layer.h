#pragma once
// CWebTileLayer: what the web tile background layers share. Each member
// (COSMVector, CGSIMap, CGSIOrt, the Bing, Gaode, Baidu, Yahoo and Google
// layers) is this class with its own WebTileTraits: pyramid levels over a
// zoom range (or fixed zooms), the tile numbering, the tile keys and their
// rounding, the folder cache (<SavePath>/<letter><zoom>/<folder key>/<tile
// key>.<type>), the drawing of cached tiles with the download of the
// missing ones, the level-scale bands that follow the view's scale, the
// listing of cache files for image export and the tile grid as a Shape set.
//
// A member is built in its constructor: the traits' values, then the map
// ini's section of its Name over them, then its level. Service addresses
// are the traits' defaults unless the map ini's URL replaces them. A level
// outside 1 .. level count is taken as the nearest level. Everything runs
// on the user-interface thread; only the downloads run on workers (see
// CImageObj::FinishTileDownloads).

#include "viewer/layer/image_obj.h"
#include "viewer/tiles/tile_keys.h"

class QWidget;

#include <cstdint>
#include <string>
#include <vector>

// How a point on a tile border is given a tile by GetMeshKey.
enum class TileKeyRounding {
    WorldEdge,     // towards the central meridian and away from the equator
    BoundaryNudge, // a thousandth of a tile before a border counts as the next tile
};

enum class TileListForm {
    IndexRange, // the key range of the corners; rows outside the pyramid count without a path
    Walk,       // tile steps from the south-west tile; rows outside repeat the nearest row
};

enum class LevelBandRule {
    ClosedAbove, // level k holds entry(k + 1) < s <= entry(k)
    Strict,      // level k holds entry(k + 1) < s < entry(k)
};

enum class TileFileTypeRule {
    FromIni, // the traits' type unless the map ini's FileType replaces it
    Fixed,   // always the traits' type
    ByZoom,  // "jpg" up to zoom 13, "png" above
};

enum class TileUrlForm {
    PngWithServerLetter, // <base><z>/<x>/<y>.png; an http host starting with "a" rotates a, b, c
    Typed,               // <base><z>/<x>/<y>.<file type>
    Own,                 // the member builds it (MakeTileUrl)
};

// Where tile numbers start and which way they grow.
enum class TileNumbering {
    NorthWest, // columns east from longitude -180, rows south from the north edge; columns wrap round the world
    Origin,    // columns east from longitude 0, rows north from the equator; tiles outside the ranges are left out
    Equator,   // columns east from longitude -180 and wrapping, rows north from the equator (row -1 just south of it)
};

enum class TileRangeRule {
    Pyramid,   // 0 .. 2^zoom - 1 both ways
    CornerBox, // from the tile of the box's south-west corner to that of its north-east corner, at the server zoom
};

enum class LevelScaleForm {
    Midpoints, // inner entries lie halfway between the scales of neighbouring levels
    OwnLevel,  // every entry is its level's own scale
};

enum class TileDownloadRoute {
    System, // CImageObj::RunUrlDownloads
    Curl,   // CImageObj::RunTileDownloads
};

struct WebTileTraits {
    int index;
    const char* name; // UTF-8; the ini section and the catalogue name
    int legendImage;
    int zoomOffset; // zoom = level + zoomOffset
    int levelCount;
    double west, east, south, north; // extent in degrees
    int wrapAround;
    const char* cacheFolder; // under the map-data root
    char letter;             // cache sub-folder letter: V, R or H
    const char* fileType;
    TileFileTypeRule fileTypeRule;
    int minimumBytes; // a smaller cached file is fetched again
    const char* defaultUrl;
    const char* attribution;
    TileKeyRounding rounding;
    TileListForm listForm;
    LevelBandRule bandRule;
    tiles::LonLatClamp clamp; // for the centre key and the level-scale table
    bool testExtentInDraw;    // a view outside the extent draws nothing
    bool minScaleFollowsLevel; // MinScale = level minimum scale at every level change
    TileDownloadRoute route;
    bool ownMeshShapeExport; // else CImageObj's exports
    TileUrlForm urlForm;
    double centreLon = 139.741354; // default centre in degrees
    double centreLat = 35.658099;
    int gcj = 0; // 1: the tiles are drawn in GCJ-02 offset coordinates
    LevelScaleForm levelScaleForm = LevelScaleForm::Midpoints;
    TileNumbering numbering = TileNumbering::NorthWest;
    double resolutionAtZoom0 = tiles::kEquatorLength / tiles::kTileSize; // metres per pixel
    int serverZoomOffset = 0; // the zoom a service is asked for, above the layer's
    TileRangeRule rangeRule = TileRangeRule::Pyramid;
    tiles::LonLatClamp rangeBox {}; // for TileRangeRule::CornerBox
    bool fetchDuringMovie = false;  // missing tiles are fetched also while a route movie runs
    // Members whose levels jump between fixed zooms: levelCount zooms, and
    // the level minimum scale of each level (metres per screen centimetre).
    const int* levelZooms = nullptr;
    const double* levelMinScales = nullptr;
    // Without the table the level never follows the view's scale.
    bool levelScaleTable = true;
    int imageWidth = tiles::kTileSize; // the tile size the work file records
    int imageHeight = tiles::kTileSize;
};

class CWebTileLayer : public CImageObj {
public:
    ~CWebTileLayer() override;

    int Draw(CDrawCtrl* view) override;
    int GetLevel() override;
    int GetLevelCount() override;
    void SetLevel(int level) override;
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    std::string GetMeshKeyAt(double x, double y) override;
    int FitLevelToScale(double scale) override;
    void BuildLevelScales(CDrawCtrl* view) override;
    int GetMaxScale() override;
    int GetMinScale() override;
    int ListMeshFiles(double left, double top, double right, double bottom, std::vector<std::string>& files,
                      int* columns, int* rows) override;
    std::string GetMeshGroupKey(double x, double y) override;
    std::string GetMeshKey(double x, double y) override;
    // The tile grid as a polygon Shape set ("MeshCode", "MeshNo"). A grid
    // that a Shape set cannot hold (2 GB per file) is refused with a
    // message; above 100000 tiles the user is asked first.
    void WriteAllMeshShape() override;
    void WriteViewMeshShape() override;

    const WebTileTraits& Traits() const { return m_traits; }
    // Extent in the layer's coordinates (Web Mercator metres).
    double ExtentWest = 0.0;
    double ExtentEast = 0.0;
    double ExtentSouth = 0.0;
    double ExtentNorth = 0.0;
    double MapSize = 0.0; // pixels across the current level

    // Cache file of a tile (column already wrapped) at the current zoom.
    std::string CachePath(int column, int row) const;
    // Most records a mesh Shape set can hold.
    static std::int64_t MaxShapeRecords();
    // Whether a mesh Shape set of `count` records is to be written: above
    // MaxShapeRecords it is refused with a message, above 100000 the user is
    // asked first when `ask` is set.
    static bool AcceptMeshCount(std::int64_t count, bool ask, QWidget* owner);

protected:
    // A non-empty `defaultUrl` stands for the traits' one (a member whose
    // default address is itself a setting).
    CWebTileLayer(const WebTileTraits& traits, int level, const std::string& defaultUrl = {});

    // Download address of the tile at column `wrapped`, row `row` of the
    // current zoom; `column` is the column as the view shows it. Empty when
    // the service is not set up: the tile is then not asked for.
    virtual std::string MakeTileUrl(int column, int wrapped, int row);
    // The two world points half a screen centimetre (`half` pixels) either
    // side of the default centre at `zoom` whose ground distance is that
    // level's scale.
    virtual void LevelScalePoints(int zoom, double half, double* x1, double* y1, double* x2, double* y2) const;
    int ServerZoom() const { return ZoomLevel + m_traits.serverZoomOffset; }
    // Column and row, numbered from the origin, of the tile that holds the
    // point (degrees) at a server zoom; FALSE when it cannot be projected.
    BOOL OriginTileIndex(double lon, double lat, int serverZoom, int* column, int* row) const;

    // The plane a member numbered from the origin counts its tiles in: from
    // degrees of the view, from world coordinates and back. The layer's
    // projection unless the service uses a plane of its own; then the
    // member's constructor sets the level again, as the base constructor
    // cannot reach these.
    virtual BOOL LonLatToTilePlane(double* x, double* y) const;
    virtual void WorldToTilePlane(double* x, double* y) const;
    virtual void TilePlaneToWorld(double* x, double* y) const;

private:
    void ApplyLevel(int level);
    int ZoomFor(int level) const
    {
        return m_traits.levelZooms ? m_traits.levelZooms[level - 1] : level + m_traits.zoomOffset;
    }
    void TileAt(double x, double y, TileKeyRounding rounding, int* column, int* row) const;
    int ListByRange(double left, double top, double right, double bottom, std::vector<std::string>& files,
                    int* columns, int* rows);
    int ListByWalk(double left, double top, double right, double bottom, std::vector<std::string>& files,
                   int* columns, int* rows);
    bool FromOrigin() const { return m_traits.numbering == TileNumbering::Origin; }
    bool RowsNorthward() const { return m_traits.numbering != TileNumbering::NorthWest; }
    // Writes the tiles of the column and row ranges; `wrapCodes` names each
    // tile by the tile that is really there.
    void WriteMeshShape(int firstColumn, int lastColumn, int firstRow, int lastRow, bool ask, bool wrapCodes);

    WebTileTraits m_traits;
};
