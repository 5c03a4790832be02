#pragma once
// Background layers over folders of ready-made world elevation tiles: ALOS
// 30 m (1 x 1 degree tiles in 5 x 5 degree folders, "N035E135_N040E140/
// N035E139.ecw"), SRTM 90 m and the ETOPO1 index map (5 x 5 degree tiles
// "64_05.tif", column from 180 W, row from 60 N or 90 N). Nothing is
// downloaded: a missing tile is whitened.
//
// The world wraps around: a view across the 180 degree meridian draws the
// tiles on both sides at the places the view shows, the keys brought back
// into the world's columns. ECW tiles (the ALOS default) cannot be decoded
// here; the layer whitens them and tells once per run which FileType serves
// GeoTIFF tiles instead. Shape exports report a set they could not write.

#include "platform/formats/tile_path_finder.h"
#include "viewer/layer/image_obj.h"

#include <functional>
#include <string>

class CWorldDemLayer : public CImageObj {
public:
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    void WriteAllMeshShape() override;
    void WriteViewMeshShape() override;

    // The exports without their dialogs: the number of tiles written, or -1
    // when the set could not be written.
    virtual int WriteAllTiles(const std::string& path) = 0;
    virtual int WriteViewTiles(const std::string& path) = 0;

protected:
    void SetWgs84();
    void SetWebMercator();
    // The layer's name and code, its tile folder below the map data folder
    // (the tiles come from there alone), the tiles' file type, and the scale
    // range from minScale.
    void SetTileFolder(const char* name, int index, const char* folder, const char* fileType, double minScale);
    // WorldMinX/WorldMaxX: the x of 180 W and 180 E at that latitude.
    void SetWorldBounds(double latitude);
    // The projection a map-definition file chose by EPSG (3857 or 4326;
    // another keeps the built-in one), with the world bounds at the tiles'
    // northern edge in it.
    void ApplyMapIniProjection(double edgeLatitude);
    // Reads the map-definition section, takes its projection so, and selects
    // the tile of the centre (latitude first) as the current mesh.
    void ReadMapIniAtCentre(double edgeLatitude);
    // Makes the current mesh the lon/lat rectangle, at the place a view that
    // goes on past 180 degrees shows it (longitudes may lie beyond +-180).
    void PlaceLonLat(double west, double north, double east, double south);
    // Longitude and latitude of a layer point; x beyond the world gives a
    // longitude beyond +-180, continuous with the view.
    void ContinuousLonLat(double x, double y, double* lon, double* lat) const;
    // The attached view's corners so; false without a view.
    bool ViewLonLat(double* west, double* north, double* east, double* south) const;
    // Width of the world in layer units.
    double WorldPeriod() const;
    // Hands the current mesh to the view and draws `found` (empty: missing,
    // whitened); true when it counts as drawn.
    bool DrawTile(CDrawCtrl* view, const std::string& found, const std::string& built);
    // Image size and density from the default tile; false when it is missing.
    // `unreadable` tells that the file exists but cannot be measured.
    bool ReadDefaultTile(const std::string& path, bool* unreadable);
    // ReadDefaultTile on `found`, telling the user when it is missing (named
    // by `built`, where it was looked for) or cannot be measured.
    void CheckDefaultTile(const std::string& found, const std::string& built);
    virtual const char* DoneMessage() const { return "作成が完了しました"; }

    TilePathFinder m_finder; // renewed by every walk
};

class CAlos30mDem : public CWorldDemLayer {
public:
    CAlos30mDem();

    int Draw(CDrawCtrl* view) override;
    BOOL SelectMesh(const std::string& key) override;
    std::string GetMeshKeyAt(double x, double y) override;
    // (latitude, longitude) -> the tile name.
    std::string GetMeshGroupKey(double lat, double lon) override;
    static std::string GetGroupName(double lat, double lon);

    int WriteAllTiles(const std::string& path) override;
    int WriteViewTiles(const std::string& path) override;
    // The tile path of a point, as built.
    std::string TilePath(double lat, double lon) const;

protected:
    const char* DoneMessage() const override { return "ファイルが作成しました"; }

private:
    // Whole-degree tile rows and columns of the view, continuous across 180.
    bool ViewTiles(int* north, int* south, int* west, int* east) const;
    // Each tile of the view, north to south and west to east, made the
    // current mesh; `visit` gets its row and its column brought into the
    // world (whole degrees).
    void ForEachViewTile(const std::function<void(int lat, int lon)>& visit);
    // Told once per folder while the program runs.
    void ReportEcwTiles(CDrawCtrl* view) const;
};

// The 5 x 5 degree tile keys of SRTM (rows from 60 N) and ETOPO1 (from 90 N).
class CFiveDegreeDem : public CWorldDemLayer {
public:
    int Draw(CDrawCtrl* view) override;
    BOOL SelectMesh(const std::string& key) override;
    std::string GetMeshKeyAt(double x, double y) override;

    int WriteAllTiles(const std::string& path) override;
    int WriteViewTiles(const std::string& path) override;

    static int ColumnOf(double lon);
    int RowOf(double lat) const;
    static std::string Key(int column, int row);
    // The column brought into 1..72.
    static int WrapColumn(int column);

protected:
    explicit CFiveDegreeDem(double northEdge, const char* numberField);
    // Makes the current mesh the tile at (column, row), columns unwrapped.
    void PlaceTile(int column, int row);
    bool ViewTiles(int* startColumn, int* endColumn, int* startRow, int* endRow) const;
    // Each tile of the view row by row from the north, made the current
    // mesh; `visit` gets its key.
    void ForEachViewTile(const std::function<void(const std::string& key)>& visit);

    double m_northEdge;
    const char* m_numberField;
};

class CSrtm90mDem : public CFiveDegreeDem {
public:
    CSrtm90mDem();
    // (latitude, longitude) -> the key.
    std::string GetMeshGroupKey(double lat, double lon) override;
};

class CEtopo1Dem : public CFiveDegreeDem {
public:
    CEtopo1Dem();
    // (longitude, latitude) -> the key.
    std::string GetMeshGroupKey(double lon, double lat) override;
    int WriteAllTiles(const std::string& path) override;
};
