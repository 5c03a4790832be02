/*
 * Keeps a world rectangle and a device rectangle and derives map scales and zooms from the pair.
 * The zooms turn device pixels into world points with DeviceToWorld, or world sizes from the
 * reference resolution, and except for ZoomToBoxWidth pass two corners to SetWorldRect, which
 * rebuilds edges, sizes, centre and aspect together. Scales go the other way: a world width
 * becomes a ground length, which is set against the pixels it covers and the device's pixels per
 * centimetre. Both rectangles must be set before pixel conversions write anything.
 */
#include "viewer/canvas/canvas_geometry.h"

#include "platform/formats/proj_classic.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/canvas/position_text.h"
#include "viewer/canvas/scale_search.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

enum class Direction { Forward, Inverse };

// Converts the point in place. The classic PROJ calls take and return angles in radians, so
// degrees are converted on the way in or out. A definition that PROJ rejects gives 0 with the
// point untouched.
int Convert(const char* definition, Direction direction, double* x, double* y)
{
    platform::projPJ projection = platform::pj_init_plus(definition);
    if (!projection)
        return 0;
    if (direction == Direction::Forward) {
        const platform::projXY xy = platform::pj_fwd({*x * kRadiansPerDegree, *y * kRadiansPerDegree}, projection);
        *x = xy.u;
        *y = xy.v;
    } else {
        const platform::projLP lp = platform::pj_inv({*x, *y}, projection);
        *x = lp.u / kRadiansPerDegree;
        *y = lp.v / kRadiansPerDegree;
    }
    // PROJ marks a point it cannot convert with HUGE_VAL, which is infinite and so gives 0 here.
    // By then the inputs have been overwritten.
    return std::isfinite(*x) ? 1 : 0;
}

} // namespace

// --- Geometry -------------------------------------------------------------

void CanvasGeometry::GetWorldRect(double* left, double* top, double* right, double* bottom) const
{
    *left = WorldLeft;
    *right = WorldRight;
    *top = TopY();
    *bottom = *top - WorldHeight;
}

void CanvasGeometry::SetWorldRect(double x1, double y1, double x2, double y2)
{
    // A zero width or height would make the view degenerate and the aspect meaningless, so the
    // previous view stays.
    if (x1 == x2 || y1 == y2)
        return;
    // Corners (30, 40) and (10, 50) give width 20, height 10, aspect 2 and centre (20, 45); with
    // UpPlus 1 the top is then 50 and the bottom 40.
    WorldWidth = std::fabs(x2 - x1);
    WorldHeight = std::fabs(y1 - y2);
    WorldAspect = WorldWidth / WorldHeight;
    WorldCenterX = (x1 + x2) * 0.5;
    WorldCenterY = (y1 + y2) * 0.5;
    WorldLeft = WorldCenterX - WorldWidth * 0.5;
    WorldRight = WorldCenterX + WorldWidth * 0.5;
    if (UpPlus == 1) {
        WorldTop = WorldCenterY + WorldHeight * 0.5;
        WorldBottom = WorldCenterY - WorldHeight * 0.5;
    } else {
        WorldTop = WorldCenterY - WorldHeight * 0.5;
        WorldBottom = WorldCenterY + WorldHeight * 0.5;
    }
    // Only a view wholly beyond a world edge is brought back; one that still
    // overlaps may straddle the 180 degree meridian.
    if (WrapAround == 1 && (WrapMinX > WorldRight || WorldLeft > WrapMaxX)) {
        // One full turn, given that the limits lie symmetrically about 0. With limits -180 and
        // 180, a view from 190 to 210 moves to -170 to -150.
        const double shift = 2 * WrapMaxX;
        if (WorldLeft > WrapMaxX) {
            WorldLeft -= shift;
            WorldRight -= shift;
        }
        if (WrapMinX > WorldRight) {
            WorldLeft += shift;
            WorldRight += shift;
        }
    }
}

// Moves the view without changing its size. Unlike SetWorldRect it applies no wrap-around, so the
// view may lie beyond a world edge afterwards.
void CanvasGeometry::SetWorldCenter(double x, double y)
{
    if (WorldWidth <= 0 || WorldHeight <= 0)
        return;
    WorldCenterX = x;
    WorldCenterY = y;
    WorldLeft = x - WorldWidth * 0.5;
    WorldRight = x + WorldWidth * 0.5;
    if (UpPlus == 1) {
        WorldTop = y + WorldHeight * 0.5;
        WorldBottom = y - WorldHeight * 0.5;
    } else {
        WorldTop = y - WorldHeight * 0.5;
        WorldBottom = y + WorldHeight * 0.5;
    }
}

void CanvasGeometry::GetWorldCenter(double* x, double* y) const
{
    *x = MidpointX();
    *y = MidpointY();
}

void CanvasGeometry::SetDeviceRect(int left, int top, int right, int bottom)
{
    // An empty rectangle is ignored, which keeps ViewHeight from being a zero divisor below.
    if (left == right || top == bottom)
        return;
    ViewLeft = left;
    ViewTop = top;
    ViewRight = right;
    ViewBottom = bottom;
    ViewWidth = std::abs(right - left);
    ViewHeight = std::abs(bottom - top);
    // The cast prevents integer division: 800 by 600 must give 1.333, not 1.
    ViewAspect = static_cast<double>(ViewWidth) / ViewHeight;
}

void CanvasGeometry::SetDeviceRectKeepScale(int left, int top, int right, int bottom, double x1, double y1,
                                            double x2, double y2)
{
    if (PixelsPerUnitX <= 0 || PixelsPerUnitY <= 0 || left == right || top == bottom || x1 == x2 || y1 == y2)
        return;
    SetDeviceRect(left, top, right, bottom);
    // With a device rectangle from (0, 0) to (800, 600) and 2 pixels per unit, the half sizes are
    // 200 and 150, so the view shows 400 by 300 units.
    const double hw = ((left + right) / 2) / PixelsPerUnitX;
    const double hh = ((top + bottom) / 2) / PixelsPerUnitY;
    const double cx = (x1 + x2) * 0.5;
    const double cy = (y1 + y2) * 0.5;
    SetWorldRect(cx - hw, cy + hh, cx + hw, cy - hh);
    WorldAspect = WorldWidth / WorldHeight;
}

void CanvasGeometry::GetDeviceRect(int* left, int* top, int* right, int* bottom) const
{
    *left = ViewLeft;
    *top = ViewTop;
    *right = ViewRight;
    *bottom = ViewBottom;
}

void CanvasGeometry::GetDeviceCenter(double* x, double* y) const
{
    *x = (ViewRight + ViewLeft) * 0.5;
    *y = (ViewTop + ViewBottom) * 0.5;
}

// --- Projection -------------------------------------------------------------

int CanvasGeometry::LonLatToWorld(double* x, double* y) const
{
    if (Proj4.empty())
        return 0;
    // World units are already degrees here, so the point is left as it is and counts as converted.
    if (IsLongLatDefinition(Proj4))
        return 1;
    return Convert(Proj4.c_str(), Direction::Forward, x, y);
}

int CanvasGeometry::WorldToLonLat(double* x, double* y) const
{
    if (Proj4.empty())
        return 0;
    if (IsLongLatDefinition(Proj4))
        return 1;
    return Convert(Proj4.c_str(), Direction::Inverse, x, y);
}

int CanvasGeometry::LonLatToProj(const char* definition, double* x, double* y) const
{
    if (definition && IsLongLatDefinition(definition))
        return 1;
    return Convert(definition, Direction::Forward, x, y);
}

int CanvasGeometry::ProjToLonLat(const char* definition, double* x, double* y) const
{
    if (definition && IsLongLatDefinition(definition))
        return 1;
    return Convert(definition, Direction::Inverse, x, y);
}

// Both outputs are written even on failure. Without a definition they hold the plain world
// midpoint, so the result must be checked before they are taken as degrees.
int CanvasGeometry::GetCenterLonLat(double* lat, double* lon) const
{
    double x = MidpointX();
    double y = MidpointY();
    const int result = WorldToLonLat(&x, &y);
    *lon = x;
    *lat = y;
    return result;
}

// --- Scale ------------------------------------------------------------------

int CanvasGeometry::MeasureDevice(DeviceContext* dc)
{
    const int dpi = dc->LogicalDpiX();
    if (dpi == 0)
        return 0;
    const double pixelsPerCm = dpi / 2.54;
    if (!dc->IsPrinting()) {
        ScreenPixelsPerCm = pixelsPerCm;
        ScreenDpi = dpi;
        // A screen sets both factors against 96 dpi, while a printer sets only DeviceFactor,
        // against the screen last measured. After a 96-dpi screen, a 600-dpi printer gives 6.25.
        ScreenFactor = DeviceFactor = dpi / 96.0;
    } else {
        PrinterPixelsPerCm = pixelsPerCm;
        PrinterDpi = dpi;
        DeviceFactor = static_cast<double>(PrinterDpi) / ScreenDpi;
    }
    return dpi;
}

double CanvasGeometry::GroundLength(double x1, double x2, double yc, bool wrap) const
{
    // Without a definition the conversions change nothing, and the world
    // values are measured as if they were degrees.
    double lon1 = x1;
    double lat1 = yc;
    double lon2 = x2;
    double lat2 = yc;
    WorldToLonLat(&lon1, &lat1);
    WorldToLonLat(&lon2, &lat2);
    // A view across the date line may run from 170 to -170; the right end becomes 190, so 20
    // degrees are measured instead of 340.
    if (wrap && lon1 > lon2)
        lon2 += 360.0;
    double d = 0.0;
    HubenyDistance(lat1, lon1, lat2, lon2, Radius, Factor, &d);
    return d;
}

// Ground length per pixel times pixels per centimetre. A length of 1000 over 500 pixels at 40
// pixels per centimetre gives 80. With ProjModel -1 the world width itself is the length, and no
// projection is involved.
double CanvasGeometry::ScaleAcross(double x1, double x2, double yc, double pixelsPerCm, double pixelWidth,
                                   bool wrap) const
{
    if (ProjModel == -1)
        return (x2 - x1) * pixelsPerCm / pixelWidth;
    return GroundLength(x1, x2, yc, wrap) * pixelsPerCm / pixelWidth;
}

double CanvasGeometry::ComputeScale(DeviceContext* dc)
{
    if (!dc || ViewWidth < 1)
        return 0;
    if (dc->LogicalDpiX() == 0)
        return -1;
    // MeasureDevice also stores the resolution in the screen or printer fields, so asking for a
    // scale changes which device counts as last measured.
    const double pixelsPerCm = MeasureDevice(dc) / 2.54;
    // TopY less half the height is the middle line for either orientation, as TopY is the larger
    // y.
    return ScaleAcross(WorldLeft, WorldRight, TopY() - WorldHeight / 2, pixelsPerCm, ViewRight - ViewLeft, true);
}

double CanvasGeometry::ComputeScaleForRect(DeviceContext* dc, double x1, double y1, double x2, double y2,
                                           int pixelWidth, int)
{
    if (!dc || ViewWidth < 1 || dc->LogicalDpiX() == 0)
        return -1;
    const double pixelsPerCm = MeasureDevice(dc) / 2.54;
    // The width in pixels is the caller's, not the view's, and a right end west of the left is not
    // carried round by 360 degrees.
    return ScaleAcross(x1, x2, (y1 + y2) / 2, pixelsPerCm, pixelWidth, false);
}

double CanvasGeometry::ScaleOfRect(double x1, double y1, double x2, double y2, int pixelWidth, int) const
{
    return ScaleAcross(x1, x2, (y1 + y2) / 2, ScreenPixelsPerCm, pixelWidth, false);
}

// Spreads the given world width over the full width of the view. SetScale uses it to probe trial
// rectangles without changing the current one.
double CanvasGeometry::ScaleOfRectOnDC(DeviceContext* dc, double x1, double y1, double x2, double y2)
{
    if (!dc || ViewWidth < 1)
        return 0;
    if (dc->LogicalDpiX() == 0)
        return -1;
    const double pixelsPerCm = MeasureDevice(dc) / 2.54;
    return ScaleAcross(x1, x2, (y1 + y2) / 2, pixelsPerCm, ViewRight - ViewLeft, true);
}

BOOL CanvasGeometry::SetScale(DeviceContext* dc, double s)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(s >= 1) || !dc || ViewWidth < 1 || dc->LogicalDpiX() == 0)
        return FALSE;
    const double pixelsPerCm = MeasureDevice(dc) / 2.54;
    const double current =
        ScaleAcross(WorldLeft, WorldRight, TopY() - WorldHeight / 2, pixelsPerCm, ViewRight - ViewLeft, true);
    if (!(current >= 1) || std::fabs(current - s) < 1)
        return FALSE;

    const double cx = MidpointX();
    const double cy = MidpointY();
    const double w = WorldWidth;
    const double h = WorldHeight;
    // Scale need not grow in proportion to world width, because ground length depends on the
    // projection. Each trial therefore resizes the current rectangle by t / current and measures
    // the result: with current 100, a trial of 200 measures a rectangle twice as wide and high.
    const auto scaleOf = [&](double t) {
        const double hw = w * t / current / 2;
        const double hh = h * t / current / 2;
        return ScaleOfRectOnDC(dc, cx - hw, cy + hh, cx + hw, cy - hh);
    };
    double trial = 0.0;
    // The world rectangle has not been touched yet, so a failed search leaves the view as it was.
    if (!FindTrialScale(s, scaleOf, &trial))
        return FALSE;

    double x = cx;
    double y = cy;
    // The device centre is a whole pixel, so the point under it can differ from the midpoint by
    // half a pixel. If DeviceToWorld writes nothing, the midpoint stands.
    DeviceToWorld((ViewLeft + ViewRight) / 2, (ViewTop + ViewBottom) / 2, &x, &y);
    const double hw = w * trial / current / 2;
    const double hh = h * trial / current / 2;
    SetWorldRect(x - hw, y + hh, x + hw, y - hh);
    return TRUE;
}

// --- Zoom -------------------------------------------------------------------
// Each starts from the midpoint of the corners, so that a degenerate canvas,
// whose DeviceToWorld writes nothing, stays as it is.

void CanvasGeometry::ZoomAtCenter(double factor)
{
    if (PixelsPerUnitX <= 0 || PixelsPerUnitY <= 0 || factor == 0)
        return;
    const int dcx = (ViewLeft + ViewRight) / 2;
    const int dcy = (ViewTop + ViewBottom) / 2;
    double cx = MidpointX();
    double cy = MidpointY();
    DeviceToWorld(dcx, dcy, &cx, &cy);
    // The factor applies to the reference resolution, not to the current view, so repeating a
    // factor does not zoom further. For a device from 0 to 800 at 2 pixels per unit, factor 2
    // gives a half width of 100 units.
    const double hw = dcx / PixelsPerUnitX / factor;
    const double hh = dcy / PixelsPerUnitY / factor;
    SetWorldRect(cx - hw, cy + hh, cx + hw, cy - hh);
}

// The margins are in pixels of the current view: 80 on each side of an 800-pixel view shows 960
// pixels' worth of world, 1.2 times as much. Negative margins narrow it.
void CanvasGeometry::ZoomByMargin(int mx, int my)
{
    double x1 = MidpointX();
    double y1 = MidpointY();
    double x2 = x1;
    double y2 = y1;
    DeviceToWorld(ViewLeft - mx, ViewTop - my, &x1, &y1);
    DeviceToWorld(ViewRight + mx, ViewBottom + my, &x2, &y2);
    SetWorldRect(x1, y1, x2, y2);
}

void CanvasGeometry::PanByPixels(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    double x1 = MidpointX();
    double y1 = MidpointY();
    double x2 = x1;
    double y2 = y1;
    // The offsets are subtracted so that the map follows the pointer: a drag of 100 to the right
    // puts the world of pixel -100 at the left edge.
    DeviceToWorld(-dx, -dy, &x1, &y1);
    DeviceToWorld(ViewWidth - dx, ViewHeight - dy, &x2, &y2);
    SetWorldRect(x1, y1, x2, y2);
}

void CanvasGeometry::ZoomDragByPixels(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The horizontal margin is scaled by the aspect to keep the proportions, apart from truncation
    // to whole pixels. For 800 by 400, a dy of 10 gives 20, hence 840 by 420.
    const int mx = TruncToInt(dy * ViewAspect);
    double x1 = MidpointX();
    double y1 = MidpointY();
    double x2 = x1;
    double y2 = y1;
    DeviceToWorld(ViewLeft - mx, ViewTop - dy, &x1, &y1);
    DeviceToWorld(ViewRight + mx, ViewBottom + dy, &x2, &y2);
    SetWorldRect(x1, y1, x2, y2);
}

// Moves each edge of the view by a quarter of the view size (inwards for
// direction 1, outwards for -1), shifted so that (sx, sy) becomes the centre.
void CanvasGeometry::ZoomAt(int sx, int sy, int direction)
{
    const int cx = (ViewLeft + ViewRight) / 2;
    const int cy = (ViewTop + ViewBottom) / 2;
    // In an 800 by 600 view, direction 1 at (500, 300) gives qx 200 and corners at x 300 and 700:
    // half the width, centred on 500. Direction -1 gives -100 and 1100, 1.5 times the width, so
    // zooming in and then out does not restore the view.
    const double qx = direction * cx / 2.0;
    const double qy = direction * cy / 2.0;
    double x1 = MidpointX();
    double y1 = MidpointY();
    double x2 = x1;
    double y2 = y1;
    DeviceToWorld(TruncToInt(ViewLeft + qx - (cx - sx)), TruncToInt(ViewTop + qy - (cy - sy)), &x1, &y1);
    DeviceToWorld(TruncToInt(ViewRight - qx - (cx - sx)), TruncToInt(ViewBottom - qy - (cy - sy)), &x2, &y2);
    SetWorldRect(x1, y1, x2, y2);
}

void CanvasGeometry::ZoomInAt(int sx, int sy)
{
    ZoomAt(sx, sy, 1);
}

void CanvasGeometry::ZoomOutAt(int sx, int sy)
{
    ZoomAt(sx, sy, -1);
}

void CanvasGeometry::ShowNativeScaleAt(int sx, int sy)
{
    if (PixelsPerUnitX <= 0 || PixelsPerUnitY <= 0)
        return;
    double cx = MidpointX();
    double cy = MidpointY();
    DeviceToWorld(sx, sy, &cx, &cy);
    // Half the view's pixels at the reference resolution: 800 pixels at 2 per unit show 400 units,
    // centred on the given point.
    const double hw = ViewWidth * 0.5 / PixelsPerUnitX;
    const double hh = ViewHeight * 0.5 / PixelsPerUnitY;
    SetWorldRect(cx - hw, cy + hh, cx + hw, cy - hh);
}

void CanvasGeometry::ZoomToBoxWidth(int x1, int y1, int x2, int y2)
{
    // The corners below start at 0 rather than at the midpoint, so a degenerate view has to leave
    // before they are used.
    if (IsDegenerate())
        return;
    double p1x = 0;
    double p1y = 0;
    double p2x = 0;
    double p2y = 0;
    DeviceToWorld(x1, y1, &p1x, &p1y);
    DeviceToWorld(x2, y2, &p2x, &p2y);
    const double width = std::fabs(p2x - p1x);
    // A box dragged straight up or down has no width; it would collapse the
    // view to nothing.
    if (width == 0)
        return;
    // The height comes from the view's aspect, not from the box: a width of 100 at aspect 2 gives
    // 50. The box's own height affects only the centre, and WorldAspect stays valid unchanged.
    const double height = width / WorldAspect;
    const double cx = (p1x + p2x) * 0.5;
    const double cy = (p1y + p2y) * 0.5;
    // Set directly, without the wrap-around of SetWorldRect.
    WorldLeft = cx - width / 2;
    WorldRight = cx + width / 2;
    if (UpPlus == 0) {
        WorldTop = cy - height / 2;
        WorldBottom = cy + height / 2;
    } else {
        WorldTop = cy + height / 2;
        WorldBottom = cy - height / 2;
    }
    // With SetWorldRect bypassed, the centre and sizes must be stored here to agree with the
    // edges, as SetWorldCenter and the scale methods build on them.
    WorldCenterX = cx;
    WorldCenterY = cy;
    WorldWidth = width;
    WorldHeight = height;
}

// --- Texts ------------------------------------------------------------------

std::string CanvasGeometry::FormatPointText(int px, int py) const
{
    double x = 0;
    double y = 0;
    DeviceToWorld(px, py, &x, &y);
    return FormatWorldText(x, y, Proj4);
}

std::string CanvasGeometry::FormatPointDms(int px, int py) const
{
    double x = 0;
    double y = 0;
    DeviceToWorld(px, py, &x, &y);
    if (Proj4.empty())
        return FormatPlainText(x, y);
    // Beyond the poles there is no place to name; beyond the date line the
    // longitude goes round, as the ground does.
    if (!WorldToLonLat(&x, &y) || !std::isfinite(x) || !std::isfinite(y) || std::fabs(y) > 90.0)
        return {};
    // The remainder brings the longitude into -180 to 180, so 190 is written as -170.
    return FormatLonLatDms(std::remainder(x, 360.0), y);
}

BOOL CanvasGeometry::DegToDms(double deg, int* d, int* m, double* s)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::DegToDms(deg, d, m, s);
}
