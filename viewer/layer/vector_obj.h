#pragma once
// The base of every layer made of vector objects: the Shape layers (and the
// GPX and NMEA layers built on them), the serial GPS receiver layer and the
// route movie layer. It adds the output-device scaling, the Shape facts, the
// queries of the mesh-tiled Shape layers, hit testing and selection drawing,
// and the object and vertex editing that the map view routes to a layer
// whose Editing is 1. Every operation has an inert base (nothing, 0, FALSE,
// "1" or empty; HitTestVertex answers -99, "no vertices to edit"), so the
// view may call any of them on any vector layer.
//
// The display settings of all vector layers are edited here through the
// layer display-settings dialog. The vector branch writes and reads no
// "Layer" element itself: each concrete class writes its own.
//
// Points are device pixels unless marked world; "view" is the map view.

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/base_obj.h"

#include <algorithm>
#include <string>
#include <vector>

// The vertex hit of HitTestVertex and HitTestSegment, kept by the view while
// a vertex is dragged: the vertex itself and its two neighbours (flag 0 when
// there is none), in device pixels.
struct VertexHitRecord {
    VertexDragPoint previous;
    VertexDragPoint vertex;
    VertexDragPoint next;
};

// One object as the object clipboard holds it: a position and a text.
struct ObjectRecord {
    double x = 0.0; // world
    double y = 0.0;
    std::string text;
};

// Extent of a layer's data in its own coordinates, as the Shape file header
// gives it: left = minimum x, top = maximum y, right = maximum x,
// bottom = minimum y.
struct DataBounds {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    // Grows the box to hold `other` (or the point x, y).
    void Include(const DataBounds& other)
    {
        left = std::min(left, other.left);
        right = std::max(right, other.right);
        top = std::max(top, other.top);
        bottom = std::min(bottom, other.bottom);
    }
    void Include(double x, double y) { Include(DataBounds{x, y, x, y}); }
};

class CVectorObj : public CBaseObj {
public:
    CVectorObj() = default;
    ~CVectorObj() override = default;

    int MinObjectSize = 1;  // objects drawn smaller than this many pixels are skipped
    int MinMeshPixels = 50; // a mesh smaller than this on the device is not drawn
    CDrawCtrl* AttachedView = nullptr; // set by the layers that edit objects in the view
    DataBounds Bounds;      // set by the layers when their data opens

    // Shows the display-settings dialog; on OK stores the alias, the visible
    // flag, the scale range, MinObjectSize and MinMeshPixels and answers
    // TRUE; on Cancel changes nothing and answers FALSE.
    BOOL EditDisplaySettings() override;

    // --- Output device and shape facts
    // Keeps dc for the next drawing and rescales pens and markers for it.
    virtual void SetOutputDC(DeviceContext* dc);
    virtual int GetShapeType();
    virtual int GetVertexCount(int object);

    // --- Standard-mesh layers
    virtual std::string GetMesh1Code(double x, double y);
    virtual std::string GetMesh2Code(double x, double y);
    virtual BOOL SelectMesh(const std::string& key);
    virtual BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom);
    virtual std::string GetMeshKey(double x, double y);

    // --- Hit testing and selection
    // Writes the index of the object under the point.
    virtual int HitTestObject(CDrawCtrl* view, POINT point, int* object);
    // World position of an object; nonzero on success.
    virtual int GetObjectPosition(int object, double* x, double* y);
    virtual int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object);
    // As DrawSelection, on the view's window, with the picked vertex marked.
    virtual int ShowSelection(CDrawCtrl* view, int object, int vertex);

    // --- Object editing (world offsets and points)
    virtual void MoveObject(CDrawCtrl* view, int object, double dx, double dy);
    virtual void DeleteObject(int object);
    virtual int CopyObjectPoints(std::vector<TrackPoint>& points, int object);
    // Adds an object from the points; its index.
    virtual int PasteObjectPoints(CDrawCtrl* view, const std::vector<TrackPoint>& points);
    virtual int CopyObjectRecord(ObjectRecord* record, int unused, int object);
    virtual int PasteObjectRecord(const ObjectRecord& record);

    // --- Vertex editing
    // 1 when a vertex of the object is hit, with the vertex and its record
    // written; -99 from the base: the layer has no vertices to edit.
    virtual int HitTestVertex(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit);
    // 1 when a segment is hit, with the insertion place written.
    virtual int HitTestSegment(CDrawCtrl* view, POINT point, int object, int* vertex, VertexHitRecord* hit);
    virtual int MoveVertexTo(CDrawCtrl* view, int object, int vertex, POINT point, VertexHitRecord* hit);
    virtual int MoveVertexBy(CDrawCtrl* view, int object, int vertex, double dx, double dy, VertexHitRecord* hit);
    virtual void InsertVertex(CDrawCtrl* view, POINT point, int object, int vertex);
    // A line left too short is removed whole and *object becomes -9.
    virtual void DeleteVertex(CDrawCtrl* view, int* object, int* vertex, VertexHitRecord* hit);

    // --- New objects (world coordinates); each writes the new index
    virtual void AddPointObject(CDrawCtrl* view, double x, double y, int* object);
    virtual void AddLineObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object);
    virtual void AddCircleObject(CDrawCtrl* view, double left, double top, double right, double bottom,
                                 int* object);
    virtual void AddRectangleObject(CDrawCtrl* view, double x1, double y1, double x2, double y2, int* object);
    virtual void AddTextObject(CDrawCtrl* view, double x, double y, const std::string& text, int* object);
    virtual void AddPolylineObject(CDrawCtrl* view, const std::vector<TrackPoint>& points, int* object);

    // Hubeny distance in metres on GRS80 between two points in degrees;
    // always TRUE. Uses no layer state.
    static BOOL GeoDistance(double lat1, double lon1, double lat2, double lon2, double* distance);

protected:
    // EditDisplaySettings with the dialog arranged for `shapeKind`, the
    // geometry under a text layer (101 point, 102 line, 103 polygon; 0 for
    // every other layer). The text layers override EditDisplaySettings to
    // call it with the kind of their Shape file.
    BOOL RunDisplaySettings(int shapeKind);
};

// Deletes every file in `folder` and, recursively, in its sub-folders; the
// folders stay. Trailing "/" or "\" are ignored. Links are deleted as links
// and never followed. FALSE when the folder cannot be listed or is itself a
// link; files that cannot be deleted are skipped.
BOOL DeleteFolderFiles(const std::string& folder);
