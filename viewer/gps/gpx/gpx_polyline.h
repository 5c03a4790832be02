#pragma once
// The GPX track layer (class code and kind 152, "GPX Polyline"): the track
// segments of a GPX file as line parts in memory, drawn in the line styles
// of the Shape polyline layer, listed one row per part in the attribute
// table, edited in the map view and written back as GPX after an
// elevation lookup for the points that have none or that the user moved.
//
// Each part remembers the `trk` it was read from, so that saving keeps the
// file's tracks with their names; parts made by editing join the last track.
// Points keep the time text of the file and write it back unchanged.
//
// Open fails (with a message, and the legend then discards the layer) when a
// ".gpx" file cannot be read as XML; "上書保存" writes only over a file that
// was read as GPX. User-interface thread only.

#include "viewer/canvas/map_coordinate_system.h"
#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/shape/shp_polyline.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class CDrawCtrl;
class CElevation;

// One point of a track part.
struct GpxTrackPoint {
    double x = 0.0;   // world (GCJ-02 shifted when the view shows that)
    double y = 0.0;
    double lon = 0.0; // WGS84 as read, or from the view after editing
    double lat = 0.0;
    double ele = NAN; // metres; NaN when none is known
    std::string time;      // local time text; empty for points made by editing
    std::string fileTime;  // the file's text, written back
    int source = -1;       // GpxFilePoint::source of the file read
    bool moved = false;    // put elsewhere by the user: its recorded ele no longer holds
};

// One track segment: one row of the table, one editable object.
struct TrackPart {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    int track = 0; // index into TrackNames
    std::vector<GpxTrackPoint> points;

    DataBounds Box() const { return DataBounds{left, top, right, bottom}; }
    void SetBox(const DataBounds& box)
    {
        left = box.left;
        right = box.right;
        top = box.top;
        bottom = box.bottom;
    }
};

// The save question and the save-file dialog, replaceable for tests.
struct GpxSaveQuestion {
    std::string title;
    std::string prompt;
};
struct GpxSaveChooser {
    // 1 overwrite, 2 save under a new name, anything else cancel.
    std::function<int(const GpxSaveQuestion&)> choose;
    // The chosen path; empty when the user cancelled.
    std::function<std::string()> newPath;
};
GpxSaveChooser SetGpxSaveChooser(GpxSaveChooser chooser);
const GpxSaveChooser& GetGpxSaveChooser();

// The application's map view, which a layer takes when it reads its file
// (the projection and the GCJ-02 flag); by default the main window's view.
using GpsViewSource = std::function<CDrawCtrl*()>;
GpsViewSource SetGpsViewSource(GpsViewSource source);
CDrawCtrl* GpsApplicationView();

// The elevation lookup of a save: one per fill, made by the factory
// (by default a CElevation on the user's settings); replaceable for tests.
using ElevationLookup = std::function<double(double lon, double lat)>;
using ElevationLookupFactory = std::function<ElevationLookup()>;
ElevationLookupFactory SetGpsElevationLookup(ElevationLookupFactory factory);

// --- Shared by the GPX layers ----------------------------------------------

// The file a GPX layer opened, and the one way every GPX layer opens it.
struct GpxLayerFile {
    bool ReadAsGpx = false;     // the file was read as a GPX document
    std::string SourceDocument; // the document read, written back around the layer's data

    // Reads `path` into `data` and keeps its document. FALSE when the file
    // cannot be read as XML, with the message in `failureText` for the
    // caller to tell; TRUE with nothing read (ReadAsGpx false) for a path
    // that does not end in "gpx".
    BOOL OpenGpxFile(const std::string& path, GpxFileData* data, std::string* failureText);
};

// The map position of a file position: shifted to GCJ-02 first when the
// view shows that, then projected. Without a view, the degrees.
void GpxMapPosition(CDrawCtrl* view, double lat, double lon, double* x, double* y);
// The file position of a map position made by editing: the inverse of
// GpxMapPosition, so that the file keeps WGS 84 over a GCJ-02 background.
// Without a view, the map position itself.
void GpxFilePosition(CDrawCtrl* view, double x, double y, double* lat, double* lon);

// The placing a GPS layer's points were put in: the view's projection and
// its China offset scheme (none, or GCJ-02, which the Baidu view shares).
class GpsPlacing {
public:
    void Take(const CDrawCtrl* view);
    // True, with the view's placing taken, when points placed earlier sit
    // in another placing than the view's (or in none: read without a view)
    // and must be put again.
    bool Outdated(const CDrawCtrl* view);

private:
    bool m_taken = false;
    MapCoordinateSystem m_system;
};

// One point's elevation to refresh.
struct GpxElevationSlot {
    double lon = 0.0;
    double lat = 0.0;
    double* ele = nullptr;
};
// Whether a save looks up a point's elevation: it has none, or the user
// moved or added the point.
inline bool NeedsElevation(double ele, bool moved)
{
    return moved || std::isnan(ele);
}
// A fresh elevation for every slot through one lookup, with the status pane
// and progress bar; a failed lookup keeps the value. Esc stops it (false).
bool FillGpxElevations(CDrawCtrl* view, const ElevationLookup& lookup, const std::vector<GpxElevationSlot>& targets);
ElevationLookup MakeGpsElevationLookup();

// The save flow of a GPX layer: the three-way choice, the target, the fill,
// then the document. FALSE when nothing was written, with the reason in
// the layer's SaveFailureText for the caller to tell.
BOOL SaveGpxLayer(CBaseObj& layer, bool readAsGpx, const std::function<bool()>& fill,
                  const std::function<GpxFileData()>& document);

// The file properties list: its columns, its rows, and the final sizing.
void BeginGpxInfoList(QTreeWidget* list, QDialog* owner, const std::string& path);
void AddGpxInfoRow(QTreeWidget* list, const QStringList& cells);
void EndGpxInfoList(QTreeWidget* list);
QString GpxTypeText(int index);
// The whole list of a file of points (GPX waypoints or labels, an NMEA log):
// its kind, count, extent, elevation range and path length.
struct PointFileFacts {
    const char* heading = "GPX File:";
    const char* extension = "gpx";
    int type = 0;
    QString typeText;
    int fieldCount = 0;
    int dataCount = 0;
    double lonLeft = 0.0;
    double lonRight = 0.0;
    double latTop = 0.0;
    double latBottom = 0.0;
    double eleLow = 0.0;
    double eleHigh = 0.0;
    double distance = 0.0;
};
void FillPointFileInfoList(QTreeWidget* list, QDialog* owner, const std::string& path, const PointFileFacts& facts);

// The attribute table of a GPX layer: virtual, one header row, one fixed
// column; widths as stored in the view or measured from the headers and
// the first row.
BOOL LoadGpxAttributeGrid(AttributeTableView* view, const std::string& alias, const std::string& path,
                          const std::vector<std::string>& headers, int rows,
                          const std::vector<std::string>& firstRow);
BOOL EditGpxTableSettings(AttributeTableView* table, const std::string& alias, const std::string& path,
                          const std::vector<std::string>& headers);

// The frame and the eight line passes of the GPS track layers, which keep
// their lines in memory: Draw tests the layer's bounds against the view,
// and every pass draws each line TrackLinesOnDevice gives as a line of its
// own, in the layer's style.
class CGpsTrackLayer : public CShpPolyline {
public:
    // 0 when there is nothing to draw, the view misses the layer or the
    // layer is smaller than MinObjectSize on the device; else 1.
    int Draw(CDrawCtrl* view) override;

    int DrawPlainLines() override;
    int DrawDashedCoreLines() override;
    int DrawOffsetLines() override;
    int DrawThreePenLines() override;
    int DrawTwoPenLines() override;
    int DrawFilledDoubleLines() override;
    int DrawArrowLines() override;
    int DrawDecoratedLines() override;

protected:
    virtual bool HasTrackPoints() const = 0;
    // The lines of two points or more in TargetView's device points.
    virtual std::vector<DevicePart> TrackLinesOnDevice() const = 0;

private:
    // The frame of every pass: each line on the device drawn inside one
    // painter state; 0 without a painter or a view.
    int DrawEachLine(const std::function<void(QPainter*, const DevicePart&)>& drawLine);
};

class CGpxPolyline : public CGpsTrackLayer, public GpxLayerFile {
public:
    CGpxPolyline();
    ~CGpxPolyline() override;

    std::vector<TrackPart> Parts;
    std::vector<std::string> TrackNames;
    double LonLeft = 180.0;
    double LonRight = -180.0;
    double LatTop = -90.0;
    double LatBottom = 90.0;
    double EleLow = 9999.0;
    double EleHigh = -9999.0;
    double Distance = 0.0;
    int GroupCount = 0;
    int DataCount = 0;
    GpsPlacing Placing; // of the points' x, y

    BOOL Open(const std::string& path) override;
    BOOL Save(CDrawCtrl* view) override { return SaveGpx(view); }
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    BOOL LoadAttributeGrid(AttributeTableView* table) override;
    void GetAttributeText(GV_DISPINFO* info) override;
    BOOL EditTableSettings(AttributeTableView* table) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return 3; }
    int GetVertexCount(int part) override;

    // As OpenGpxFile, the reason of a failure in OpenFailureText.
    BOOL ReadGpx(const std::string& path);
    BOOL SaveGpx(CDrawCtrl* view);
    void FollowView(CDrawCtrl* view) override;
    // An elevation for every point without one and every point the user
    // moved or added, one lookup object for the whole fill; a recorded
    // elevation is kept, as is the value where the lookup fails. Esc
    // cancels (false).
    bool FillElevations(CDrawCtrl* view);
    bool FillElevations(CDrawCtrl* view, const ElevationLookup& lookup);
    // The document the layer would write to `path`.
    GpxFileData ToFileData() const;
    // The track length over the parts, in metres, without the gaps between them.
    double PartsDistance() const;

    // --- Editing (map view, device pixels unless world) -------------------
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    int GetObjectPosition(int object, double* x, double* y) override;
    int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object) override;
    int ShowSelection(CDrawCtrl* view, int object, int vertex) override;
    void MoveObject(CDrawCtrl* view, int object, double dx, double dy) override;
    void DeleteObject(int object) override;
    int CopyObjectPoints(std::vector<TrackPoint>& points, int object) override;
    int PasteObjectPoints(CDrawCtrl* view, const std::vector<TrackPoint>& points) override;
    int HitTestVertex(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit) override;
    int HitTestSegment(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit) override;
    int MoveVertexTo(CDrawCtrl* view, int object, int vertex, POINT point, VertexHitRecord* hit) override;
    int MoveVertexBy(CDrawCtrl* view, int object, int vertex, double dx, double dy, VertexHitRecord* hit) override;
    void InsertVertex(CDrawCtrl* view, POINT point, int object, int vertex) override;
    void DeleteVertex(CDrawCtrl* view, int* object, int* vertex, VertexHitRecord* hit) override;
    void AddLineObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object) override;
    void AddCircleObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object) override;
    void AddRectangleObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object) override;
    void AddPolylineObject(CDrawCtrl* view, const std::vector<TrackPoint>& points, int* object) override;

protected:
    bool HasTrackPoints() const override { return !Parts.empty(); }
    // Each part of two points or more is a line.
    std::vector<DevicePart> TrackLinesOnDevice() const override;

private:
    // Every point's map position from its file position, and the boxes.
    void PlaceParts(CDrawCtrl* view);
    std::vector<POINT> DevicePoints(CDrawCtrl* view, const TrackPart& part) const;
    double PickTolerance() const { return 4.0 * ScreenScale; }
    void Recount();
    void WidenLayerBox(const TrackPart& part);
    GpxTrackPoint PointAt(CDrawCtrl* view, double x, double y) const;
    void MovePoint(CDrawCtrl* view, GpxTrackPoint& point, double x, double y) const;
    static void FitPartBox(TrackPart& part);
    bool ValidPart(int part) const { return part >= 0 && part < static_cast<int>(Parts.size()); }
};
