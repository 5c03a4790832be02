#pragma once
// The fixes of an NMEA 0183 receiver log as the NMEA point and track layers
// hold them: one fix per epoch of the log with a usable position, placed in
// the application's map view, with the ranges, count and ground distance
// the file facts list, and the parts of the facts list and of the work-file
// element both layers share.
//
// Reading fails only when the file cannot be read (with a message); a log
// without a usable fix, or a file that is no log at all, gives no fixes.
// User-interface thread only.

#include "platform/system/win_types.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/layer/base_obj.h"
#include "viewer/layer/vector_obj.h"

#include <string>
#include <vector>

class CDrawCtrl;
class QDialog;
class QTreeWidget;
struct VectorStyle;
namespace platform {
struct NmeaInfo;
}

struct NmeaFix {
    double x = 0.0;   // world (GCJ-02 shifted when the view shows that)
    double y = 0.0;
    double lon = 0.0; // WGS84 degrees as read
    double lat = 0.0;
    double elevation = 0.0; // metres above mean sea level
    std::string time;       // local time text "YYYY-MM-DD hh-mm-ss"
};

struct NmeaFixSet {
    std::vector<NmeaFix> Fixes;
    double LonLeft = 180.0;
    double LonRight = -180.0;
    double LatTop = -90.0;
    double LatBottom = 90.0;
    double EleLow = 0.0;
    double EleHigh = 0.0;
    double Distance = 0.0;
    int DataCount = 0;
    DataBounds WorldBox; // of the fixes' x, y; all 0 without fixes
    GpsPlacing Placing;  // of the fixes' x, y

    // Replaces the fixes by those of the log, placed in `view` (the degrees
    // without one). FALSE, with a message, when the file cannot be read.
    BOOL ReadLog(const std::string& path, CDrawCtrl* view);
    // ReadLog into the application's view for `layer`, which keeps that view
    // and the fixes' extent.
    BOOL ReadLayerLog(CVectorObj& layer, const std::string& path);
    // Puts the fixes again when the view's placing changed since they were
    // placed, with `layer`'s extent; true when they moved.
    bool FollowLayerView(CVectorObj& layer, CDrawCtrl* view);
    // Starts an empty set.
    void Clear();
    // Keeps the epoch when its position is usable; the ranges, the count and
    // the distance follow.
    void AddEpoch(const platform::NmeaInfo& epoch, CDrawCtrl* view);

    // The file facts list; `index` is the layer kind, `fieldCount` its
    // table's field count.
    BOOL FillLogInfoList(QTreeWidget* list, QDialog* owner, const std::string& path, int index, int fieldCount) const;
};

// The "Layer" element of both layers, from "Name" to "BrushBKMode", in the
// order earlier work files have it; "BrushStyle" repeats the StyleID, and
// reading takes the StyleID from it. Reading raises XmlElementMissing for a
// missing key; writing answers the element for the keys a layer adds.
CXmlNode WriteNmeaLayerXml(CXml* document, CXmlNode parent, const CBaseObj& layer, const VectorStyle& style);
void ReadNmeaLayerXml(CXmlNode element, CBaseObj& layer, VectorStyle& style);
