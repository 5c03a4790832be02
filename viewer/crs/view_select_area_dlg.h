#pragma once
// The selected rectangle of the map, in map coordinates and as longitude and
// latitude in degrees, minutes and seconds, converted through the view's
// coordinate system: "↓" turns a corner's map coordinates into degrees, "↑"
// the degrees back into map coordinates, OK takes the four map coordinates.
// The caller copies its rectangle into Left, Top, Right and Bottom, runs
// DoModal and on IDOK copies them back. A view without a coordinate system,
// or a geographic one, leaves the numbers as they are. Seconds are shown
// rounded to hundredths and carried into minutes and degrees, so the fields
// always hold a valid angle.

#include "platform/desktop/template_dialog.h"

class CanvasGeometry;

class CCViewSelectAreaDlg : public platform::TemplateDialog {
public:
    // `view` converts between map coordinates and degrees; it must outlive
    // the dialog.
    explicit CCViewSelectAreaDlg(const CanvasGeometry* view, QWidget* parent = nullptr);

    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;

    // The degrees, minutes and seconds of each edge as last shown or read.
    int LeftDeg = 0, LeftMin = 0;
    double LeftSec = 0.0;
    int TopDeg = 0, TopMin = 0;
    double TopSec = 0.0;
    int RightDeg = 0, RightMin = 0;
    double RightSec = 0.0;
    int BottomDeg = 0, BottomMin = 0;
    double BottomSec = 0.0;

    // Control ids of the upper-left and lower-right corners.
    struct CornerIds {
        int mapX, mapY;          // map coordinate edits
        int toDegrees, toMap;    // "↓" and "↑"
        int lonLetter, latLetter; // hemisphere statics
        int lonDeg, lonMin, lonSec;
        int latDeg, latMin, latSec;
    };
    static constexpr CornerIds kUpperLeft{1215, 1216, 1213, 1214, 1219, 1221, 1197, 1198, 1199, 1200, 1201, 1202};
    static constexpr CornerIds kLowerRight{1211, 1212, 1209, 1210, 1220, 1222, 1203, 1204, 1205, 1206, 1207, 1208};

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    struct Corner;
    Corner UpperLeft();
    Corner LowerRight();
    void ShowDegrees(const Corner& corner);
    void MapToDegrees(const Corner& corner);
    void DegreesToMap(const Corner& corner);

    const CanvasGeometry* view_;
};
