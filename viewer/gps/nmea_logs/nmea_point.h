#pragma once
// The NMEA point layer (class code and kind 154, "NMEA0184 Point"): one
// symbol per fix of a receiver log, drawn with the symbol styles of the
// Shape point layer through the frame of the GPX waypoint layer, listed one
// row per fix. It cannot be edited or selected. Its "Layer" element keeps
// the symbol style after the line-style keys; an element without them (as
// earlier work files have) loads with the default symbol.
// Open fails (with a message) only when the log cannot be read.
// User-interface thread only.

#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/nmea_logs/nmea_log.h"

class CNmeaPoint : public CGpsPointLayer, public NmeaFixSet {
public:
    CNmeaPoint();
    ~CNmeaPoint() override;

    BOOL Open(const std::string& path) override;
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    BOOL LoadAttributeGrid(AttributeTableView* table) override;
    void GetAttributeText(GV_DISPINFO* info) override;
    BOOL EditTableSettings(AttributeTableView* table) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetVertexCount(int) override { return 1; }
    int HitTestObject(CDrawCtrl*, POINT, int*) override { return 0; }
    int GetObjectPosition(int, double*, double*) override { return 0; }
    int DrawSelection(CDrawCtrl*, DeviceContext*, int) override { return 0; }

    // Reads the fixes of the log into the application's view; FALSE only
    // when the file cannot be read.
    BOOL ReadNmeaLog(const std::string& path);
    void FollowView(CDrawCtrl* view) override { FollowLayerView(*this, view); }

protected:
    std::size_t GpsPointCount() const override { return Fixes.size(); }
    void GpsPointWorld(std::size_t point, double* x, double* y) const override
    {
        *x = Fixes[point].x;
        *y = Fixes[point].y;
    }

private:
    QString CellText(int column, int row) const;
};
