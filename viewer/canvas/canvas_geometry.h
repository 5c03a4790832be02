#pragma once
// The world/device transform of the map canvas, without a window: the world
// rectangle the view shows, the device rectangle it is shown in, the
// reference resolution, the wrap-around of a world map, the map's coordinate
// system with the conversions to and from longitude/latitude, the scale in
// metres of ground per centimetre of the output device, and the zooms.
//
// Every layer converts every vertex and image corner through WorldToDevice,
// so its formula and its truncation toward zero are part of the contract.
// While the rectangles are degenerate (before a map is read) the transforms
// write nothing; callers initialise their outputs. Projection calls return
// 1 on success and 0 on failure; a point PROJ cannot convert leaves HUGE_VAL
// in the outputs. Single-threaded: the user-interface thread owns it.

#include "platform/system/win_types.h"
#include "viewer/canvas/map_coordinate_system.h"
#include "viewer/canvas/trunc_int.h"

#include <cmath>
#include <string>

class DeviceContext;

class CanvasGeometry : public MapCoordinateSystem {
public:
    // World wrap-around in x (a world map whose x repeats every 360 degrees).
    int WrapAround = 0;
    double WrapMinX = 0.0; // world x of longitude -180 of the background layer
    double WrapMaxX = 0.0; // world x of longitude +180
    double WrapMinY = 0.0; // world y of latitude -85 (held, not used here)
    double WrapMaxY = 0.0; // world y of latitude +85

    // WorldTop is the world y at the top edge: the larger y when UpPlus = 1,
    // the smaller when UpPlus = 0. WorldLeft < WorldRight.
    double WorldLeft = 0.0;
    double WorldBottom = 0.0;
    double WorldRight = 0.0;
    double WorldTop = 0.0;
    double WorldWidth = 0.0;
    double WorldHeight = 0.0;
    double WorldCenterX = 0.0; // centre as last set (not corrected by wrap-around)
    double WorldCenterY = 0.0;

    int ViewLeft = 0;
    int ViewBottom = 0;
    int ViewRight = 0;
    int ViewTop = 0;
    int ViewWidth = 0;
    int ViewHeight = 0;
    double ViewAspect = 0.0;  // ViewWidth / ViewHeight
    double WorldAspect = 0.0; // WorldWidth / WorldHeight

    // Reference resolution in device pixels per world unit; 0 or less: none.
    double PixelsPerUnitX = 0.0;
    double PixelsPerUnitY = 0.0;

    // The devices last measured. The screen starts at the 96-dpi reference
    // until a screen device has been measured.
    double ScreenPixelsPerCm = 96.0 / 2.54;
    double PrinterPixelsPerCm = 0.0;
    int ScreenDpi = 96;
    int PrinterDpi = 0;
    double ScreenFactor = 1.0; // screen dpi / 96
    double DeviceFactor = 1.0; // screen dpi / 96, or printer dpi / screen dpi
    double Scale = 0.0;        // metres per cm, stored by the view at each drawing pass

    // --- Geometry -------------------------------------------------------
    bool IsDegenerate() const
    {
        return ViewWidth == 0 || ViewHeight == 0 || WorldRight == WorldLeft || WorldTop == WorldBottom;
    }

    // WorldToDevice with its divisors worked out once, for the vertex loops
    // of the drawing passes; the same formula, so the same pixels.
    struct DeviceMapping {
        double left = 0.0, top = 0.0, ux = 0.0, uy = 0.0;
        int viewLeft = 0, viewTop = 0;
        bool degenerate = true;
        double rx = 0.0, ry = 0.0; // 1 / ux, 1 / uy; 0 where only the division is safe
        void operator()(double x, double y, int* px, int* py) const
        {
            if (degenerate)
                return;
            // Differences are taken in double so that a far point saturates
            // instead of overflowing.
            *px = TruncToInt(viewLeft - std::trunc((left - x) / ux));
            *py = TruncToInt(viewTop - std::trunc((y - top) / uy));
        }
        // The same pixels as operator(), mostly without its divisions.
        void Fast(double x, double y, int* px, int* py) const
        {
            if (degenerate)
                return;
            *px = TruncToInt(viewLeft - TruncQuotient(left - x, ux, rx));
            *py = TruncToInt(viewTop - TruncQuotient(y - top, uy, ry));
        }
        // trunc(d / u), from d * r (r = 1 / u) where that provably gives the
        // same: d * r is within 3 units in the last place of d / u, both
        // rounded, so when no integer lies within 2^-50 |q| (and an absolute
        // 2^-30 for underflow) of q, both truncate alike. Else, and for far,
        // infinite or NaN values, the division decides.
        static double TruncQuotient(double d, double u, double r)
        {
            const double q = d * r;
            const double size = std::fabs(q);
            if (size < 0x1p30) {
                const double t = static_cast<double>(static_cast<long long>(q));
                const double fraction = std::fabs(q - t); // exact
                const double margin = size * 0x1p-50 + 0x1p-30;
                if (fraction > margin && fraction < 1.0 - margin)
                    return t;
            }
            return std::trunc(d / u);
        }
    };
    DeviceMapping WorldToDeviceMapping() const
    {
        if (IsDegenerate())
            return {};
        DeviceMapping mapping{WorldLeft, WorldTop, (WorldRight - WorldLeft) / ViewWidth,
                              (WorldTop - WorldBottom) / ViewHeight, ViewLeft, ViewTop, false};
        // A subnormal divisor or reciprocal loses the precision the bound
        // counts on; r = 0 sends every vertex to the division.
        const auto reciprocal = [](double u) {
            const double r = 1.0 / u;
            return std::isnormal(u) && std::isnormal(r) ? r : 0.0;
        };
        mapping.rx = reciprocal(mapping.ux);
        mapping.ry = reciprocal(mapping.uy);
        return mapping;
    }

    void WorldToDevice(double x, double y, int* px, int* py) const { WorldToDeviceMapping()(x, y, px, py); }

    void DeviceToWorld(int px, int py, double* x, double* y) const
    {
        if (IsDegenerate())
            return;
        *x = WorldLeft + (px - ViewLeft) * (WorldRight - WorldLeft) / ViewWidth;
        *y = WorldTop + (ViewTop - py) * (WorldTop - WorldBottom) / ViewHeight;
    }

    // Left, the larger y, right, the smaller y, whatever the orientation.
    void GetWorldRect(double* left, double* top, double* right, double* bottom) const;
    // Two opposite corners in any order; nothing when they share an x or a y.
    void SetWorldRect(double x1, double y1, double x2, double y2);
    void SetWorldCenter(double x, double y);
    void GetWorldCenter(double* x, double* y) const;
    void SetDeviceRect(int left, int top, int right, int bottom);
    // Device rectangle, and the world rectangle that the reference resolution
    // gives it around the centre of (x1, y1)-(x2, y2).
    void SetDeviceRectKeepScale(int left, int top, int right, int bottom, double x1, double y1, double x2,
                                double y2);
    void GetDeviceRect(int* left, int* top, int* right, int* bottom) const;
    void GetDeviceCenter(double* x, double* y) const;

    // --- Projection -----------------------------------------------------
    // In and out in place: longitude/latitude in degrees, world in Proj4's units.
    int LonLatToWorld(double* x, double* y) const;
    int WorldToLonLat(double* x, double* y) const;
    int LonLatToProj(const char* definition, double* x, double* y) const;
    int ProjToLonLat(const char* definition, double* x, double* y) const;
    // Latitude first.
    int GetCenterLonLat(double* lat, double* lon) const;

    // --- Scale (metres per centimetre of the device) ---------------------
    // 0 without a device or a view, -1 for a device without resolution.
    double ComputeScale(DeviceContext* dc);
    // -1 without a device, a view or a resolution. pixelHeight is not used.
    double ComputeScaleForRect(DeviceContext* dc, double x1, double y1, double x2, double y2, int pixelWidth,
                               int pixelHeight);
    // Measured with the screen last measured; pixelHeight is not used.
    double ScaleOfRect(double x1, double y1, double x2, double y2, int pixelWidth, int pixelHeight) const;
    double ScaleOfRectOnDC(DeviceContext* dc, double x1, double y1, double x2, double y2);
    // Sets the world rectangle about the point under the device centre so
    // that the view shows the scale on dc. FALSE for scales below 1, when the
    // view is already within 1 of it, and when the search fails.
    BOOL SetScale(DeviceContext* dc, double scale);

    // --- Zoom -----------------------------------------------------------
    // PixelsPerUnit x factor device pixels per world unit about the device centre.
    void ZoomAtCenter(double factor);
    // Shows the world of the device rectangle widened by mx, my pixels on each side.
    void ZoomByMargin(int mx, int my);
    // The release arithmetic of the mouse tools, in device pixels.
    void PanByPixels(int dx, int dy);
    void ZoomDragByPixels(int dx, int dy); // dy drives it; dragging down widens
    void ZoomInAt(int sx, int sy);
    void ZoomOutAt(int sx, int sy);
    void ShowNativeScaleAt(int sx, int sy);
    // Centre and width of the box from (x1, y1) to (x2, y2); the view's
    // proportions stay. Nothing when the box has no width.
    void ZoomToBoxWidth(int x1, int y1, int x2, int y2);

    // --- Texts ----------------------------------------------------------
    std::string FormatPointText(int px, int py) const;
    std::string FormatPointDms(int px, int py) const;
    static BOOL DegToDms(double deg, int* d, int* m, double* s);

protected:
    // Stores the device's resolution in the screen or printer fields; the
    // dpi, or 0 when the device has none.
    int MeasureDevice(DeviceContext* dc);
    // Ground length in metres of the horizontal line from (x1, yc) to (x2, yc);
    // with wrap, 360 is added to the right longitude when it is west of the left.
    double GroundLength(double x1, double x2, double yc, bool wrap) const;
    // Scale of a world width x1..x2 at yc on pixelWidth pixels of pixelsPerCm.
    double ScaleAcross(double x1, double x2, double yc, double pixelsPerCm, double pixelWidth, bool wrap) const;
    void ZoomAt(int sx, int sy, int direction);
    double MidpointX() const { return (WorldLeft + WorldRight) * 0.5; }
    double MidpointY() const { return (WorldTop + WorldBottom) * 0.5; }
    double TopY() const { return WorldTop > WorldBottom ? WorldTop : WorldBottom; }
};
