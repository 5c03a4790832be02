/*
 * Lays out the dialog and converts each corner of the rectangle between map coordinates and
 * degrees. Both corners run through the same code: a Corner ties a set of control ids to the
 * members it edits. On opening, the fields are filled from the edges; after that the two buttons
 * of a corner read one half of its fields and rewrite the other. Typing alone changes no member,
 * so degrees count only once they have been sent up. OK reads the map fields a last time.
 */
#include "viewer/crs/view_select_area_dlg.h"

#include "platform/system/number_text.h"
#include "viewer/canvas/canvas_geometry.h"
#include "viewer/canvas/position_text.h"
#include "viewer/crs/format_text.h"

#include <array>
#include <cmath>

namespace {

using platform::ControlKind;
namespace style = platform::style;
using Ids = CCViewSelectAreaDlg::CornerIds;

constexpr Ids kUL = CCViewSelectAreaDlg::kUpperLeft;
constexpr Ids kLR = CCViewSelectAreaDlg::kLowerRight;

// The texts in which the two group boxes differ; their layout is otherwise shared.
struct CornerTexts {
    const char* title;
    const char* xLabel;
    const char* yLabel;
    const char* lonLabel;
    const char* latLabel;
};

// One group box: map coordinates with their buttons, then the degree rows.
constexpr std::array<platform::DialogControl, 25> CornerControls(const Ids& ids, int top, const CornerTexts& t)
{
    // Vertical positions are relative to `top`, so one table serves both boxes. The array size
    // must follow the number of rows: a surplus row does not compile, while a missing one would
    // leave an empty control at the end.
    return {{
        {IDC_STATIC, ControlKind::GroupBox, t.title, 7, top, 246, 84},
        {IDC_STATIC, ControlKind::Static, t.xLabel, 14, top + 14, 52, 8},
        {ids.mapX, ControlKind::Edit, "", 66, top + 12, 84, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "メートル/度", 153, top + 14, 36, 8},
        {IDC_STATIC, ControlKind::Static, t.yLabel, 14, top + 30, 52, 8},
        {ids.mapY, ControlKind::Edit, "", 66, top + 28, 84, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "メートル/度", 153, top + 30, 36, 8},
        {ids.toDegrees, ControlKind::PushButton, "↓", 200, top + 12, 22, 12},
        {ids.toMap, ControlKind::PushButton, "↑", 226, top + 12, 22, 12},
        {IDC_STATIC, ControlKind::Static, t.lonLabel, 14, top + 50, 40, 8},
        {ids.lonLetter, ControlKind::Static, "E", 56, top + 50, 10, 8},
        {ids.lonDeg, ControlKind::Edit, "", 68, top + 48, 32, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "度", 102, top + 50, 10, 8},
        {ids.lonMin, ControlKind::Edit, "", 114, top + 48, 24, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "分", 140, top + 50, 10, 8},
        {ids.lonSec, ControlKind::Edit, "", 152, top + 48, 44, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "秒", 198, top + 50, 10, 8},
        {IDC_STATIC, ControlKind::Static, t.latLabel, 14, top + 66, 40, 8},
        {ids.latLetter, ControlKind::Static, "N", 56, top + 66, 10, 8},
        {ids.latDeg, ControlKind::Edit, "", 68, top + 64, 32, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "度", 102, top + 66, 10, 8},
        {ids.latMin, ControlKind::Edit, "", 114, top + 64, 24, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "分", 140, top + 66, 10, 8},
        {ids.latSec, ControlKind::Edit, "", 152, top + 64, 44, 12, style::AlignRight},
        {IDC_STATIC, ControlKind::Static, "秒", 198, top + 66, 10, 8},
    }};
}

// Joins both corner groups and the two closing buttons: 25 + 25 + 2 = 52. The first box covers 7
// to 91, the second 96 to 180, and the buttons start at 187, so a taller box means moving what
// lies below it.
constexpr std::array<platform::DialogControl, 52> AllControls()
{
    const auto upper = CornerControls(kUL, 7, {"左上：", "左投影座標：", "上投影座標：", "左経度：", "上緯度："});
    const auto lower = CornerControls(kLR, 96, {"右下：", "右投影座標：", "下投影座標：", "右経度：", "下緯度："});
    std::array<platform::DialogControl, 52> all{};
    std::size_t n = 0;
    for (const auto& control : upper)
        all[n++] = control;
    for (const auto& control : lower)
        all[n++] = control;
    all[n++] = {IDOK, ControlKind::DefPushButton, "OK", 145, 187, 50, 14};
    all[n++] = {IDCANCEL, ControlKind::PushButton, "キャンセル", 203, 187, 50, 14};
    return all;
}

// Built at compile time, where writing beyond the 52 entries is an error and not a silent overrun.
constexpr auto kControls = AllControls();

constexpr platform::DialogTemplate kTemplate{194, "選択範囲の緯度経度", 260, 208, "MS UI Gothic", 9, kControls};

// The callers skip empty fields before coming here, so that an emptied field is not taken as a
// number.
double Number(const QString& text)
{
    return platform::LeadingDecimal(text.toStdString());
}

} // namespace

// A corner: its control ids and the members it edits.
struct CCViewSelectAreaDlg::Corner {
    const Ids& ids;
    // References, so assigning through a Corner changes the dialog's own members, even when the
    // Corner itself is const. The x side holds longitude, the y side latitude.
    double& x;
    double& y;
    int& lonDeg;
    int& lonMin;
    double& lonSec;
    int& latDeg;
    int& latMin;
    double& latSec;
};

CCViewSelectAreaDlg::CCViewSelectAreaDlg(const CanvasGeometry* view, QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent), view_(view)
{
    // The Corner is made anew at each click and lives only for that call.
    OnClicked(kUL.toDegrees, [this] { MapToDegrees(UpperLeft()); });
    OnClicked(kUL.toMap, [this] { DegreesToMap(UpperLeft()); });
    OnClicked(kLR.toDegrees, [this] { MapToDegrees(LowerRight()); });
    OnClicked(kLR.toMap, [this] { DegreesToMap(LowerRight()); });
}

CCViewSelectAreaDlg::Corner CCViewSelectAreaDlg::UpperLeft()
{
    // The values are matched by position, so their order must follow the struct: ids, both map
    // coordinates, then the three longitude and the three latitude parts.
    return {kUpperLeft, Left, Top, LeftDeg, LeftMin, LeftSec, TopDeg, TopMin, TopSec};
}

CCViewSelectAreaDlg::Corner CCViewSelectAreaDlg::LowerRight()
{
    return {kLowerRight, Right, Bottom, RightDeg, RightMin, RightSec, BottomDeg, BottomMin, BottomSec};
}

// The edges must be set before the dialog opens. The degrees are computed from the members, not
// from the map texts rounded to six decimals.
bool CCViewSelectAreaDlg::OnInitDialog()
{
    for (const Corner& corner : {UpperLeft(), LowerRight()}) {
        SetDlgItemText(corner.ids.mapX, QString::fromStdString(FormatText("%.6f", corner.x)));
        SetDlgItemText(corner.ids.mapY, QString::fromStdString(FormatText("%.6f", corner.y)));
        ShowDegrees(corner);
    }
    return true;
}

void CCViewSelectAreaDlg::ShowDegrees(const Corner& corner)
{
    // Works on copies, because the conversion overwrites its arguments and the corner must keep
    // its map coordinates.
    double lon = corner.x;
    double lat = corner.y;
    // What the conversion leaves in the numbers is shown, converted or not.
    if (view_)
        view_->WorldToLonLat(&lon, &lat);
    // The sign goes into the letter and the number fields show the magnitude: -35.5 as a longitude
    // becomes W with 35 30 0.00. Zero counts as east and north.
    SetDlgItemText(corner.ids.lonLetter, lon >= 0 ? "E" : "W");
    SetDlgItemText(corner.ids.latLetter, lat >= 0 ? "N" : "S");
    // Rounding comes with the carry, so 139.999999 gives 140 0 0.00 and not 139 59 60.00.
    const DmsParts x = DmsForDisplay(lon);
    const DmsParts y = DmsForDisplay(lat);
    corner.lonDeg = x.d;
    corner.lonMin = x.m;
    corner.lonSec = x.s;
    corner.latDeg = y.d;
    corner.latMin = y.m;
    corner.latSec = y.s;
    SetDlgItemText(corner.ids.lonDeg, QString::fromStdString(FormatText("%d", x.d)));
    SetDlgItemText(corner.ids.lonMin, QString::fromStdString(FormatText("%d", x.m)));
    SetDlgItemText(corner.ids.lonSec, QString::fromStdString(FormatText("%.2f", x.s)));
    SetDlgItemText(corner.ids.latDeg, QString::fromStdString(FormatText("%d", y.d)));
    SetDlgItemText(corner.ids.latMin, QString::fromStdString(FormatText("%d", y.m)));
    SetDlgItemText(corner.ids.latSec, QString::fromStdString(FormatText("%.2f", y.s)));
}

// Each map field is taken by itself: an empty one leaves its coordinate at the last value, and the
// degrees are then shown for the pair. The map texts are not rewritten.
void CCViewSelectAreaDlg::MapToDegrees(const Corner& corner)
{
    if (const QString x = GetDlgItemText(corner.ids.mapX); !x.isEmpty())
        corner.x = Number(x);
    if (const QString y = GetDlgItemText(corner.ids.mapY); !y.isEmpty())
        corner.y = Number(y);
    ShowDegrees(corner);
}

// Reads the six degree fields, applies the signs, converts and writes the map fields. Everything
// is read before a member changes, so an incomplete corner stays exactly as it was.
void CCViewSelectAreaDlg::DegreesToMap(const Corner& corner)
{
    const auto read = [this](int degId, int minId, int secId, int* d, int* m, double* s) {
        const QString dt = GetDlgItemText(degId), mt = GetDlgItemText(minId), st = GetDlgItemText(secId);
        if (dt.isEmpty() || mt.isEmpty() || st.isEmpty())
            return false;
        *d = platform::LeadingInteger(dt.toStdString());
        *m = platform::LeadingInteger(mt.toStdString());
        *s = Number(st);
        return true;
    };
    // Locals hold the parts until both halves are complete; otherwise a missing latitude would
    // leave a new longitude behind.
    int lonD = 0, lonM = 0, latD = 0, latM = 0;
    double lonS = 0.0, latS = 0.0;
    if (!read(corner.ids.lonDeg, corner.ids.lonMin, corner.ids.lonSec, &lonD, &lonM, &lonS)
        || !read(corner.ids.latDeg, corner.ids.latMin, corner.ids.latSec, &latD, &latM, &latS))
        return;
    // The letters are static texts, so the sign is the one last shown by ShowDegrees and cannot be
    // typed as a letter. Anything but E or N counts as negative.
    const double lonSign = GetDlgItemText(corner.ids.lonLetter).compare("E", Qt::CaseInsensitive) == 0 ? 1.0 : -1.0;
    const double latSign = GetDlgItemText(corner.ids.latLetter).compare("N", Qt::CaseInsensitive) == 0 ? 1.0 : -1.0;
    // 139 50 30.5 with E gives 139 + 0.833333 + 0.008472 = 139.841806. Parts are summed without a
    // range check, so 75 minutes add 1.25 degrees.
    double lon = (lonM / 60.0 + lonD + lonS / 3600.0) * lonSign;
    double lat = (latM / 60.0 + latD + latS / 3600.0) * latSign;
    // The parts are stored as typed, without the letter's sign, before the conversion replaces
    // `lon` and `lat`.
    corner.lonDeg = lonD;
    corner.lonMin = lonM;
    corner.lonSec = lonS;
    corner.latDeg = latD;
    corner.latMin = latM;
    corner.latSec = latS;
    // Without a view the signed degrees themselves become the map coordinates.
    if (view_)
        view_->LonLatToWorld(&lon, &lat);
    corner.x = lon;
    corner.y = lat;
    // The members hold the full result only until the fields are read again; from then on they
    // have the six decimals shown here.
    SetDlgItemText(corner.ids.mapX, QString::fromStdString(FormatText("%.6f", corner.x)));
    SetDlgItemText(corner.ids.mapY, QString::fromStdString(FormatText("%.6f", corner.y)));
}

// Takes the four map fields and ignores the degree fields. An empty field keeps its member, so
// emptying one does not set an edge to zero. The members are filled before the dialog ends,
// because the caller reads them afterwards.
void CCViewSelectAreaDlg::OnOK()
{
    for (const Corner& corner : {UpperLeft(), LowerRight()}) {
        if (const QString x = GetDlgItemText(corner.ids.mapX); !x.isEmpty())
            corner.x = Number(x);
        if (const QString y = GetDlgItemText(corner.ids.mapY); !y.isEmpty())
            corner.y = Number(y);
    }
    EndDialog(IDOK);
}
