#pragma once
// The NMEA track layer (class code and kind 153, "NMEA0184 Polyline"): one
// line through every fix of a receiver log, in read order, drawn in the
// line styles of the Shape polyline layer through the passes of the GPX
// track layer. Its table has one row; it cannot be edited or selected.
// Open fails (with a message) only when the log cannot be read.
// User-interface thread only.

#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/nmea_logs/nmea_log.h"

class CNMEAPolyline : public CGpsTrackLayer, public NmeaFixSet {
public:
    CNMEAPolyline();
    ~CNMEAPolyline() override;

    BOOL Open(const std::string& path) override;
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    BOOL LoadAttributeGrid(AttributeTableView* table) override;
    void GetAttributeText(GV_DISPINFO* info) override;
    BOOL EditTableSettings(AttributeTableView* table) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return 3; }
    int GetVertexCount(int part) override { return part == 0 ? static_cast<int>(Fixes.size()) : 0; }
    int HitTestObject(CDrawCtrl*, POINT, int*) override { return 0; }
    int GetObjectPosition(int, double*, double*) override { return 0; }
    int DrawSelection(CDrawCtrl*, DeviceContext*, int) override { return 0; }

    // Reads the fixes of the log into the application's view; FALSE only
    // when the file cannot be read.
    BOOL ReadNmeaLog(const std::string& path);
    void FollowView(CDrawCtrl* view) override { FollowLayerView(*this, view); }

protected:
    bool HasTrackPoints() const override { return !Fixes.empty(); }
    std::vector<DevicePart> TrackLinesOnDevice() const override;
};
