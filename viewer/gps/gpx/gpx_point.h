#pragma once
// The GPX waypoint layer (class code and kind 151, "GPX Point"): every
// waypoint and every track point of a GPX file, in document order, drawn
// with the symbol styles of the Shape point layer, listed one row per point
// and edited in the map view.
//
// Each point remembers where it was read from, so that saving writes track
// points back into their track and segment with their time text, and
// waypoints with their name and time; points added on the map become
// waypoints. User-interface thread only.

#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/shape/shp_point.h"

#include <cmath>
#include <string>
#include <vector>

struct GpxPointRecord {
    double x = 0.0;   // world (GCJ-02 shifted when the view shows that)
    double y = 0.0;
    double lon = 0.0; // WGS84 as read, or from the view after editing
    double lat = 0.0;
    double ele = NAN; // metres; NaN when none is known
    std::string text; // the waypoint's name, else the local time text
    // Origin in the file: track < 0 is a waypoint (or a point added).
    int track = -1;
    int segment = -1;
    std::string fileTime; // as in the file
    std::string name;     // waypoints
    int source = -1;      // GpxFilePoint::source of the file read
    bool moved = false;   // put elsewhere by the user: its recorded ele no longer holds
};

// The points of a GPX file as the waypoint and label layers hold them, with
// what they need to write them back where they were read.
struct GpxPointSet : GpxLayerFile {
    std::vector<GpxPointRecord> Points;
    // The file's tracks (names, number of segments), kept for saving.
    std::vector<std::string> TrackNames;
    std::vector<int> TrackSegments;
    int DataCount = 0;
    double LonLeft = 180.0;
    double LonRight = -180.0;
    double LatTop = -90.0;
    double LatBottom = 90.0;
    double EleLow = 9999.0;
    double EleHigh = -9999.0;
    double Distance = 0.0;
    GpsPlacing Placing; // of the points' x, y

    // Every point of the file in document order, placed in the view. A
    // waypoint's text is its name, else its local time; a point without
    // a time gets `noTimeText`. Fails as OpenGpxFile, with the reason in
    // `failureText`.
    BOOL ReadPoints(const std::string& path, CDrawCtrl* view, const std::string& noTimeText,
                    std::string* failureText);
    // Every point's map position from its file position.
    void PlacePoints(CDrawCtrl* view);
    // Track points go back into their track and segment, waypoints and
    // points added on the map as waypoints.
    GpxFileData ToFileData() const;
    std::vector<GpxElevationSlot> ElevationTargets();
    // The length of the line through all points in list order.
    double PathDistance() const;
    // The file facts list of a GPX layer of kind `index`.
    PointFileFacts PointFacts(int index, int fieldCount) const;
    void WidenLonLat(double lon, double lat);
    bool ValidPoint(int object) const { return object >= 0 && object < static_cast<int>(Points.size()); }

    // The table both layers list: FID, longitude, latitude, elevation and
    // time, one row per point now held.
    static const std::vector<std::string>& TableHeaders();
    static QString PointCellText(const GpxPointRecord& point, int column, int row);
    BOOL LoadPointGrid(AttributeTableView* table, const std::string& alias, const std::string& path) const;
    void PointAttributeText(GV_DISPINFO* info) const;
};

// The frame of the GPS point layers, which keep their points in memory: the
// Shape point passes draw every point in order at its world position, with
// no index query and no per-point visibility test.
class CGpsPointLayer : public CShpPoint {
public:
    // 0 when there is no point or the layer lies outside the view, else 1.
    int Draw(CDrawCtrl* view) override;

protected:
    virtual std::size_t GpsPointCount() const = 0;
    virtual void GpsPointWorld(std::size_t point, double* x, double* y) const = 0;
    std::vector<POINT> DevicePointsInView(bool pointTypesOnly) const final;
};

// What the waypoint and label layers share over the layer that draws them
// (the GPS point frame, the Shape text layer): opening, file facts, the
// table, saving, and the editing that acts on the points alone. The layer
// reads its points and sets its bounds in ReadGpx.
template <class Base>
class GpxPointLayer : public Base, public GpxPointSet {
public:
    BOOL Open(const std::string& path) override;
    BOOL Save(CDrawCtrl* view) override { return SaveGpx(view); }
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    BOOL LoadAttributeGrid(AttributeTableView* table) override;
    void GetAttributeText(GV_DISPINFO* info) override;
    BOOL EditTableSettings(AttributeTableView* table) override;
    int GetVertexCount(int) override { return 1; }

    virtual BOOL ReadGpx(const std::string& path) = 0;
    BOOL SaveGpx(CDrawCtrl* view);
    void FollowView(CDrawCtrl* view) override;
    bool FillElevations(CDrawCtrl* view, const ElevationLookup& lookup);

    // --- Editing ------------------------------------------------------------
    int GetObjectPosition(int object, double* x, double* y) override;
    int ShowSelection(CDrawCtrl* view, int object, int vertex) override;
    // The bounds only ever widen.
    void MoveObject(CDrawCtrl* view, int object, double dx, double dy) override;
    void DeleteObject(int object) override;

protected:
    // The layer's extent over the points as placed in `view`.
    virtual void FitBounds(CDrawCtrl* view) = 0;
    void WidenBounds(double x, double y);
    // A point made on the map, saved as a waypoint of that name; the view
    // is drawn again.
    void AddPoint(CDrawCtrl* view, double x, double y, const std::string& name, int* object);
};

class CGpxPoint : public GpxPointLayer<CGpsPointLayer> {
public:
    CGpxPoint();
    ~CGpxPoint() override;

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    BOOL ReadGpx(const std::string& path) override;

    // --- Editing ------------------------------------------------------------
    // The nearest point of the whole layer once the 10-pixel box about the
    // click meets the layer's bounds; equal distances keep the earlier one.
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    void AddPointObject(CDrawCtrl* view, double x, double y, int* object) override;

protected:
    void FitBounds(CDrawCtrl* view) override;
    std::size_t GpsPointCount() const override { return Points.size(); }
    void GpsPointWorld(std::size_t point, double* x, double* y) const override
    {
        *x = Points[point].x;
        *y = Points[point].y;
    }
};
