#pragma once
// The GPX label layer (class code and kind 157, "GPX Text"): the points of a
// GPX file as text labels in the style of the Shape text layer, one value of
// each drawn (FieldNo 0 longitude, 1 latitude, 2 elevation, else the text:
// a waypoint's name, else the local time). Edited in the map view and saved
// back as GPX: points read from tracks into their tracks, waypoints and
// added labels (their text as the name) as waypoints.
//
// Text boxes (the layer extent, the hit test) are measured with the map
// view's font. User-interface thread only.

#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/shape/labels/shp_text.h"

#include <string>
#include <vector>

class CGpxText : public GpxPointLayer<CShpText> {
public:
    CGpxText();
    ~CGpxText() override;

    int Draw(CDrawCtrl* view) override;
    std::vector<std::string> ListFieldNames() const override;
    BOOL DrawLabels() override;

    BOOL ReadGpx(const std::string& path) override;
    // What a label draws by FieldNo; a text of more than 256 UTF-16 units is
    // drawn as its first 256 and "…" (the point keeps it whole).
    QString DrawnText(const GpxPointRecord& label) const;
    // The text box of a label at device (px, py): centred across the point,
    // its bottom on it; right and bottom edges outside.
    QRect TextBox(CDrawCtrl* view, const GpxPointRecord& label) const;

    // --- Editing ------------------------------------------------------------
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object) override;
    void AddTextObject(CDrawCtrl* view, double x, double y, const std::string& text, int* object) override;

protected:
    void FitBounds(CDrawCtrl* view) override;

private:
    void DrawOneLabel(CDrawCtrl* view, DeviceContext* dc, const GpxPointRecord& label, const LabelSettings& settings);
};
