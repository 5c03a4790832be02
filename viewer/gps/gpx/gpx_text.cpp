/*
 * Shows the points of a GPX file as text labels and lets them be picked, highlighted and added.
 * ReadGpx loads the points, then FitBounds joins their text boxes into the layer extent, which
 * drawing and picking use to reject early, so it has to be fitted after loading. Draw sets the
 * target and passes through DrawLabels to DrawOneLabel, which both highlight paths also use.
 * TextBox serves the extent and the hit test alike, so a label is picked by the same box that was
 * measured for it.
 */
#include "viewer/gps/gpx/gpx_text.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A label is a few words on the map; measuring and laying out a name of
// megabytes would take gigabytes. What is cut is marked as cut.
QString ShownText(const std::string& text)
{
    constexpr qsizetype kLongestLabel = 256;
    // Only the start is decoded: three bytes give at least one UTF-16 unit,
    // so this many bytes always hold more than the label shows.
    constexpr std::size_t kBytesDecoded = 4 * (kLongestLabel + 1);
    std::size_t bytes = std::min(text.size(), kBytesDecoded);
    // UTF-8 continuation bytes have the form 10xxxxxx. If the cut at byte 1028 falls on the second
    // byte of a character, it moves back to 1027 and leaves that character out whole.
    while (bytes < text.size() && bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes; // not inside a character
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes));
    if (shown.size() <= kLongestLabel)
        return shown;
    // A character outside the basic plane takes two UTF-16 units. If the 256th unit is the first
    // of such a pair, only 255 are kept, so that no half character is drawn.
    shown.truncate(shown.at(kLongestLabel - 1).isHighSurrogate() ? kLongestLabel - 1 : kLongestLabel);
    return shown + QStringLiteral("…");
}

QString Fixed(const char* format, double value)
{
    return QString::asprintf(format, value);
}

double ShownEle(double ele)
{
    // NaN marks a missing elevation and would print as "nan".
    return std::isnan(ele) ? 0.0 : ele;
}

} // namespace

CGpxText::CGpxText()
{
    Index = 157;
    LayerKind = 157;
    LegendImage = 0;
    Name = "GPX Text";
    ShapeType = 1;
    FieldCount = 4;
    FieldName = "標高";
    // FieldNo indexes ListFieldNames and selects the case in DrawnText, so 2 has to agree with the
    // FieldName set above it.
    FieldNo = 2;
    FileName.clear();
    SavePath.clear();
}

CGpxText::~CGpxText() = default;

std::vector<std::string> CGpxText::ListFieldNames() const
{
    return {"経度", "緯度", "標高", "時間"};
}

QRect CGpxText::TextBox(CDrawCtrl* view, const GpxPointRecord& label) const
{
    int px = 0, py = 0;
    view->WorldToDevice(label.x, label.y, &px, &py);
    const QFontMetrics metrics(view->font());
    // The halved width is an integer, so an odd width loses a pixel. A text 41 wide and 12 high at
    // (100, 50) covers x 80 to 119 and y 38 to 49.
    const int cx = metrics.horizontalAdvance(ShownText(label.text));
    const int cy = metrics.height();
    // QRect's right and bottom are inclusive: one short of the box's edges.
    return QRect(QPoint(px - cx / 2, py - cy), QPoint(px + cx / 2 - 1, py - 1));
}

BOOL CGpxText::ReadGpx(const std::string& path)
{
    CDrawCtrl* view = GpsApplicationView();
    AttachedView = view;
    const BOOL read = ReadPoints(path, view, std::string(), &OpenFailureText);
    // This runs even after a failed read; with no points it leaves Bounds as they are.
    FitBounds(view);
    return read;
}

void CGpxText::FitBounds(CDrawCtrl* view)
{
    for (std::size_t i = 0; i < Points.size(); ++i) {
        // Without a view nothing can be measured, and the label counts as its bare point.
        double left = Points[i].x, top = Points[i].y, right = Points[i].x, bottom = Points[i].y;
        if (view) {
            const QRect box = TextBox(view, Points[i]);
            // The added 1 turns QRect's inclusive last pixel back into the outer edge: rows 38 to
            // 49 give edges 38 and 50.
            view->DeviceToWorld(box.left(), box.bottom() + 1, &left, &bottom);
            view->DeviceToWorld(box.right() + 1, box.top(), &right, &top);
        }
        const DataBounds label{std::min(left, right), std::max(top, bottom), std::max(left, right),
                               std::min(top, bottom)};
        // The first label replaces the old extent; including it would keep whatever area was there
        // before.
        if (i == 0) {
            Bounds = label;
        } else {
            Bounds.Include(label);
        }
        // Boxes measured at the opening scale round to its pixels; the
        // points themselves must stay inside, or zooming in culls them.
        WidenBounds(Points[i].x, Points[i].y);
    }
}

// --- Drawing ----------------------------------------------------------------

QString CGpxText::DrawnText(const GpxPointRecord& label) const
{
    switch (FieldNo) {
    case 0: return Fixed("%.6f", label.lon);
    case 1: return Fixed("%.6f", label.lat);
    case 2: return Fixed("%.1f", ShownEle(label.ele));
    default: return ShownText(label.text);
    }
}

int CGpxText::Draw(CDrawCtrl* view)
{
    if (!view)
        return 1;
    FollowView(view);
    // The target has to be set before DrawLabels, which reads TargetView and OutputDC and draws
    // nothing without them. A printer is drawn to directly and has no buffer to copy to the
    // screen.
    const bool printing = SetDrawTarget(view);
    DrawLabels();
    if (!printing)
        view->BlitBuffer();
    return 1;
}

void CGpxText::DrawOneLabel(CDrawCtrl* view, DeviceContext* dc, const GpxPointRecord& label,
                            const LabelSettings& settings)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    int escapement = 0;
    LONG height = 0;
    const QFont font = DeviceFont(settings, &escapement, &height);
    // A device that reports no resolution counts as a screen. Offsets are meant for ScreenDpi and
    // scale with the device: 4 becomes 8 at twice that resolution.
    const int dpiX = dc->LogicalDpiX() > 0 ? dc->LogicalDpiX() : ScreenDpi;
    int px = 0, py = 0;
    view->WorldToDevice(label.x, label.y, &px, &py);
    painter->save();
    WriteLabel(*painter, font, escapement, px + dpiX * settings.OffsetX / ScreenDpi,
               py + dpiX * settings.OffsetY / ScreenDpi, DrawnText(label), settings, height);
    painter->restore();
}

BOOL CGpxText::DrawLabels()
{
    if (!TargetView || !OutputDC || Points.empty() || !ViewMeetsBounds())
        return FALSE;
    const LabelSettings settings = LayerLabelSettings();
    for (const GpxPointRecord& label : Points)
        DrawOneLabel(TargetView, OutputDC, label, settings);
    return TRUE;
}

// --- Editing ----------------------------------------------------------------

int CGpxText::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view || !object)
        return 0;
    double x = 0.0, y = 0.0;
    view->DeviceToWorld(point.x, point.y, &x, &y);
    // This cheap test spares measuring each text for a click outside the extent.
    if (x < Bounds.left || x > Bounds.right || y < Bounds.bottom || y > Bounds.top)
        return 0;
    *object = -1;
    for (std::size_t i = 0; i < Points.size(); ++i) {
        if (!TextBox(view, Points[i]).contains(point.x, point.y))
            continue;
        *object = static_cast<int>(i);
        LabelSettings settings = LayerLabelSettings();
        // The settings are a local copy, so the highlight colour needs no undoing.
        settings.TextColor = view->SelObjLineColor;
        if (OutputDC)
            DrawOneLabel(view, OutputDC, Points[i], settings);
        return 1;
    }
    return 0;
}

int CGpxText::DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object)
{
    if (!view || !dc || !ValidPoint(object))
        return 0;
    // The highlight is upright in one fixed face, whatever the layer's font.
    LabelSettings settings = LayerLabelSettings();
    settings.Font.lfFaceName = "MS UI Gothic";
    settings.Font.lfEscapement = 0;
    settings.Font.lfItalic = 0;
    settings.Font.lfUnderline = 0;
    settings.Font.lfStrikeOut = 0;
    settings.TextColor = view->SelObjLineColor;
    // OutputDC points at dc for this one call and is then put back, so that a highlight does not
    // redirect the layer's later drawing.
    DeviceContext* output = OutputDC;
    OutputDC = dc;
    DrawOneLabel(view, dc, Points[static_cast<std::size_t>(object)], settings);
    OutputDC = output;
    return 1;
}

void CGpxText::AddTextObject(CDrawCtrl* view, double x, double y, const std::string& text, int* object)
{
    AddPoint(view, x, y, text, object);
}
