#include "viewer/canvas/canvas_geometry.h"

#include "platform/system/folders.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/canvas/tests/independent_tools.h"
#include "viewer/layer/image_obj.h"

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The GRS80 ellipsoid: semi-major axis in metres and inverse flattening. The scale tests give them
// to the canvas as Radius and Factor and to HubenyDistance for the expected value.
constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80InvF = 298.257222101;
const char* const kLonLatGrs80 = "+proj=longlat +ellps=GRS80 +no_defs";
const char* const kWebMercator = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 "
                                 "+y_0=0 +k=1.0 +units=m +nadgrids=@null +no_defs";

// Qt stores an image's resolution in whole dots per metre: 96 dpi gives 3779.5, rounded to 3780,
// which reads back as 96 dpi. One pixel is enough, since the scale tests use the image for its
// resolution.
QImage ImageAtDpi(int dpi)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// A device of one pixel that answers 0 to every other metric, the dots per inch among them. It
// drives the branches that would otherwise divide by a missing resolution; having no paint engine,
// it cannot be drawn on.
class NoResolutionDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        return metric == PdmWidth || metric == PdmHeight ? 1 : 0;
    }
};

// A canvas of width x height pixels at the origin showing the world rectangle.
CanvasGeometry Canvas(int width, int height, double x1, double y1, double x2, double y2, int upPlus = 1)
{
    CanvasGeometry canvas;
    // The orientation goes in before the world rectangle because the stored top and bottom depend
    // on it: corners (10, 20) and (0, 0) give a WorldTop of 20 with 1 and of 0 with 0.
    canvas.UpPlus = upPlus;
    canvas.SetDeviceRect(0, 0, width, height);
    canvas.SetWorldRect(x1, y1, x2, y2);
    return canvas;
}

// Expected edges in the order of the stored fields. In a y-down view top is the smaller y, in a
// north-up view the larger one.
struct Rect {
    double left, top, right, bottom;
};

// Compares the stored fields rather than the result of GetWorldRect, which gives the larger y as
// top in both orientations and so would hide a swapped pair.
void ExpectRect(const CanvasGeometry& canvas, const Rect& expected, const char* name, double tolerance = 1e-9)
{
    EXPECT_NEAR(canvas.WorldLeft, expected.left, tolerance) << name;
    EXPECT_NEAR(canvas.WorldTop, expected.top, tolerance) << name;
    EXPECT_NEAR(canvas.WorldRight, expected.right, tolerance) << name;
    EXPECT_NEAR(canvas.WorldBottom, expected.bottom, tolerance) << name;
}

// The view has 10 pixels per unit. An x of -0.15 is -1.5 pixels and must become -1, where rounding
// down would give -2; -0.05 is -0.5 pixels and becomes 0. North up, a y of -0.15 lies (10 + 0.15)
// * 10 = 101.5 pixels below the top and becomes 101.
TEST(CanvasGeometry, WorldToDeviceTruncatesTowardZeroInBothOrientations)
{
    static const struct {
        const char* name;
        int upPlus;
        double x, y;
        int px, py;
    } cases[] = {
        {"north_up_inside", 1, 2.5, 7.5, 25, 25},
        {"north_up_corner", 1, 10, 0, 100, 100},
        {"just_left_of_the_view_truncates_to_0", 1, -0.05, 5, 0, 50},
        {"further_left_truncates_toward_zero", 1, -0.15, 5, -1, 50},
        {"below_the_view", 1, 5, -0.15, 50, 101},
        {"y_down_inside", 0, 2.5, 7.5, 25, 75},
        {"y_down_above_the_view", 0, 5, -0.15, 50, -1},
    };
    for (const auto& c : cases) {
        const CanvasGeometry canvas = Canvas(100, 100, 0, 0, 10, 10, c.upPlus);
        // No case expects -999, so a call that writes nothing fails the checks.
        int px = -999;
        int py = -999;
        canvas.WorldToDevice(c.x, c.y, &px, &py);
        EXPECT_EQ(px, c.px) << c.name;
        EXPECT_EQ(py, c.py) << c.name;
    }
}

// Pixels may lie outside the view: at 10 pixels per unit, pixel (-5, 105) is world x -0.5 and,
// north up, world y 10 - 10.5 = -0.5.
TEST(CanvasGeometry, DeviceToWorldInvertsWithoutTruncation)
{
    static const struct {
        const char* name;
        int upPlus;
        int px, py;
        double x, y;
    } cases[] = {
        {"north_up", 1, 25, 25, 2.5, 7.5},
        {"y_down", 0, 25, 75, 2.5, 7.5},
        {"outside", 1, -5, 105, -0.5, -0.5},
    };
    for (const auto& c : cases) {
        const CanvasGeometry canvas = Canvas(100, 100, 0, 0, 10, 10, c.upPlus);
        double x = 0;
        double y = 0;
        canvas.DeviceToWorld(c.px, c.py, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(y, c.y) << c.name;
    }
}

// With either rectangle unset there is no ratio to convert with. The contract is that the output
// arguments keep what the caller put in them, so callers have to give them a value first.
TEST(CanvasGeometry, DegenerateCanvasWritesNothing)
{
    static const struct {
        const char* name;
        std::function<CanvasGeometry()> make;
    } cases[] = {
        {"before_any_map", [] { return CanvasGeometry(); }},
        {"no_device_rectangle", [] {
             CanvasGeometry canvas;
             canvas.SetWorldRect(0, 0, 10, 10);
             return canvas;
         }},
        {"no_world_rectangle", [] {
             CanvasGeometry canvas;
             canvas.SetDeviceRect(0, 0, 100, 100);
             return canvas;
         }},
    };
    for (const auto& c : cases) {
        const CanvasGeometry canvas = c.make();
        // Values that no conversion here would plausibly produce, so that an unwanted write shows.
        int px = 7;
        int py = 8;
        canvas.WorldToDevice(1, 1, &px, &py);
        EXPECT_EQ(px, 7) << c.name;
        EXPECT_EQ(py, 8) << c.name;
        double x = 7.5;
        double y = 8.5;
        canvas.DeviceToWorld(1, 1, &x, &y);
        EXPECT_EQ(x, 7.5) << c.name;
        EXPECT_EQ(y, 8.5) << c.name;
    }
}

TEST(CanvasGeometry, FarPointsSaturateInsteadOfOverflowing)
{
    // 100 pixels over 1e-6 units make 1e8 pixels per unit, far past the range of int for the
    // points below. North up, a hugely negative y lies below the view and so saturates at INT_MAX,
    // a hugely positive one at INT_MIN.
    const CanvasGeometry canvas = Canvas(100, 100, 0, 0, 1e-6, 1e-6);
    int px = 0;
    int py = 0;
    canvas.WorldToDevice(HUGE_VAL, -1e300, &px, &py);
    EXPECT_EQ(px, INT_MAX);
    EXPECT_EQ(py, INT_MAX);
    canvas.WorldToDevice(-1e300, HUGE_VAL, &px, &py);
    EXPECT_EQ(px, INT_MIN);
    EXPECT_EQ(py, INT_MIN);
}

// The vertex loops convert with multiplications: every pixel must be the
// one the division gives, above all for points on or next to a pixel edge.
TEST(CanvasGeometry, FastMappingGivesTheDivisionsPixels)
{
    // Views picked for their rounding: round units, degrees, metres with odd fractions, and units
    // so small or so large that the reciprocal used by a multiplication is no longer an ordinary
    // number.
    static const struct {
        const char* name;
        int width, height;
        double x1, y1, x2, y2;
        int upPlus;
    } views[] = {
        {"unit_grid", 100, 100, 0, 0, 10, 10, 1},
        {"unit_grid_y_down", 100, 100, 0, 0, 10, 10, 0},
        {"japan", 1600, 1329, 128, 24.6, 146, 39.6, 1},
        {"street", 1600, 1329, 139.5, 35.55, 139.9, 35.85, 1},
        {"street_y_down", 1600, 1329, 139.5, 35.55, 139.9, 35.85, 0},
        {"plane_metres", 1021, 777, -23456.7, 10000.1, -1234.5, 31000.9, 1},
        {"tiny", 640, 480, 1e-7, 1e-7, 3e-7, 2.5e-7, 1},
        {"subnormal_unit", 100, 100, 0, 0, 1e-320, 1e-320, 1},
        {"huge_unit", 3, 3, -1e308, -1e308, 1e308, 1e308, 1},
    };
    // A fixed seed repeats the same points in every run, so a failure can be reproduced.
    std::mt19937_64 random(68);
    for (const auto& v : views) {
        const CanvasGeometry canvas = Canvas(v.width, v.height, v.x1, v.y1, v.x2, v.y2, v.upPlus);
        const CanvasGeometry::DeviceMapping mapping = canvas.WorldToDeviceMapping();
        std::vector<double> xs, ys;
        // Pixel edges and their neighbours, inside and far outside.
        for (int k = -3 * v.width; k <= 3 * v.width; ++k) {
            const double x = canvas.WorldLeft + k * mapping.ux;
            // The edge itself and the nearest double on each side of it: this is where the
            // smallest rounding difference moves a point to the neighbouring pixel.
            xs.insert(xs.end(), {x, std::nextafter(x, -HUGE_VAL), std::nextafter(x, HUGE_VAL)});
        }
        for (int k = -3 * v.height; k <= 3 * v.height; ++k) {
            const double y = canvas.WorldTop - k * mapping.uy;
            ys.insert(ys.end(), {y, std::nextafter(y, -HUGE_VAL), std::nextafter(y, HUGE_VAL)});
        }
        // Fractions of the view from -2 to 3 place points up to two view sizes beyond either side
        // as well as inside.
        std::uniform_real_distribution<double> across(-2.0, 3.0);
        for (int k = 0; k < 20000; ++k) {
            xs.push_back(canvas.WorldLeft + across(random) * (canvas.WorldRight - canvas.WorldLeft));
            ys.push_back(canvas.WorldBottom + across(random) * (canvas.WorldTop - canvas.WorldBottom));
        }
        // Zero with both signs, values that saturate, infinities, NaN and the smallest subnormal
        // double: the fast path must agree with the division on these too.
        for (double far : {0.0, -0.0, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, double(NAN), 4.9e-324}) {
            xs.push_back(far);
            ys.push_back(far);
        }
        const std::size_t n = std::max(xs.size(), ys.size());
        int differ = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The two lists differ in length, so the indices wrap. The factor 7919 walks the y
            // values in another order than the x values, so that edge points of one axis do not
            // meet just the edge points of the other.
            const double x = xs[i % xs.size()], y = ys[(i * 7919) % ys.size()];
            // Four different starting values: if neither mapping wrote its results, the comparison
            // would still fail.
            int ex = 1, ey = 2, fx = 3, fy = 4;
            mapping(x, y, &ex, &ey);
            mapping.Fast(x, y, &fx, &fy);
            if (ex != fx || ey != fy)
                ADD_FAILURE() << v.name << " at " << x << ", " << y << ": " << fx << ", " << fy << " instead of "
                              << ex << ", " << ey << (++differ > 5 ? " (and more)" : "");
            // Six mismatches describe a view well enough; the sixth message ends in "(and more)"
            // and the next view follows.
            if (differ > 5)
                break;
        }
    }
}

TEST(CanvasGeometry, SetWorldRectTakesCornersInAnyOrder)
{
    static const struct {
        const char* name;
        int upPlus;
        double x1, y1, x2, y2;
        Rect fields; // WorldLeft, WorldTop, WorldRight, WorldBottom
    } cases[] = {
        {"north_up", 1, 10, 20, 0, 0, {0, 20, 10, 0}},
        {"y_down", 0, 10, 20, 0, 0, {0, 0, 10, 20}},
    };
    for (const auto& c : cases) {
        CanvasGeometry canvas;
        canvas.UpPlus = c.upPlus;
        canvas.SetWorldRect(c.x1, c.y1, c.x2, c.y2);
        ExpectRect(canvas, c.fields, c.name);
        double left = 0, top = 0, right = 0, bottom = 0;
        // The getter reports the larger y as top whatever the orientation, unlike the WorldTop
        // field, which is 0 in the y-down case.
        canvas.GetWorldRect(&left, &top, &right, &bottom);
        EXPECT_EQ(left, 0) << c.name;
        EXPECT_EQ(top, 20) << c.name;
        EXPECT_EQ(right, 10) << c.name;
        EXPECT_EQ(bottom, 0) << c.name;
        // Width over height: 10 / 20.
        EXPECT_EQ(canvas.WorldAspect, 0.5) << c.name;

        // A rectangle without width and one without height are both refused, and the earlier
        // rectangle stays in force.
        canvas.SetWorldRect(3, 4, 3, 9);
        canvas.SetWorldRect(3, 4, 8, 4);
        ExpectRect(canvas, c.fields, c.name);
    }
}

// A view entirely past an edge moves by one world width: 200..260 less 360 becomes -160..-100. The
// view 170..190 still shows part of the world and stays, so code that reads the corners must
// expect longitudes beyond 180.
TEST(CanvasGeometry, WrapAroundBringsBackOnlyViewsWhollyBeyondTheWorld)
{
    static const struct {
        const char* name;
        double x1, x2;
        double left, right;
    } cases[] = {
        {"east_of_the_world", 200, 260, -160, -100},
        {"west_of_the_world", -260, -200, 100, 160},
        {"straddling_180", 170, 190, 170, 190},
        {"inside", -10, 10, -10, 10},
    };
    for (const auto& c : cases) {
        CanvasGeometry canvas;
        canvas.UpPlus = 1;
        // The wrap range is set before SetWorldRect, because the shift is applied while the
        // corners are stored.
        canvas.WrapAround = 1;
        canvas.WrapMinX = -180;
        canvas.WrapMaxX = 180;
        canvas.SetWorldRect(c.x1, 0, c.x2, 10);
        EXPECT_EQ(canvas.WorldLeft, c.left) << c.name;
        EXPECT_EQ(canvas.WorldRight, c.right) << c.name;
        // The stored centre is the one asked for; the corners carry the shift.
        EXPECT_EQ(canvas.WorldCenterX, (c.x1 + c.x2) / 2) << c.name;
    }
}

TEST(CanvasGeometry, SetDeviceRectKeepScaleFollowsTheReferenceResolution)
{
    CanvasGeometry canvas;
    canvas.UpPlus = 1;
    canvas.PixelsPerUnitX = 2;
    canvas.PixelsPerUnitY = 2;
    canvas.SetDeviceRectKeepScale(0, 0, 800, 600, 1000, 2000, 1100, 2100);
    EXPECT_EQ(canvas.ViewWidth, 800);
    EXPECT_EQ(canvas.ViewHeight, 600);
    // The centre of the reference rectangle is (1050, 2050). At 2 pixels per unit, 800 x 600
    // pixels cover 400 x 300 units, hence 850..1250 and 1900..2200; the size of the reference
    // rectangle itself does not count.
    ExpectRect(canvas, {850, 2200, 1250, 1900}, "resolution_2");

    static const struct {
        const char* name;
        double ppuX, ppuY;
    } refused[] = {{"no_x_resolution", 0, 2}, {"no_y_resolution", 2, 0}};
    for (const auto& c : refused) {
        // Without a resolution on either axis the whole call is refused: the device size must stay
        // too, or the view and its world rectangle would no longer fit together.
        CanvasGeometry unchanged = Canvas(100, 50, 0, 0, 10, 5);
        unchanged.PixelsPerUnitX = c.ppuX;
        unchanged.PixelsPerUnitY = c.ppuY;
        unchanged.SetDeviceRectKeepScale(0, 0, 800, 600, 1000, 2000, 1100, 2100);
        EXPECT_EQ(unchanged.ViewWidth, 100) << c.name;
        EXPECT_EQ(unchanged.ViewHeight, 50) << c.name;
        ExpectRect(unchanged, {0, 5, 10, 0}, c.name);
    }
}

TEST(CanvasGeometry, SetWorldCenterKeepsTheSize)
{
    CanvasGeometry canvas = Canvas(100, 100, 0, 0, 10, 20, 0);
    // The 10 x 20 rectangle is laid around the new centre: 100 ± 5 and 200 ± 10.
    canvas.SetWorldCenter(100, 200);
    ExpectRect(canvas, {95, 190, 105, 210}, "y_down");
    double x = 0, y = 0;
    canvas.GetWorldCenter(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);

    // A canvas that has no world rectangle has no size to keep, so moving its centre must not
    // create one.
    CanvasGeometry empty;
    empty.SetWorldCenter(5, 5);
    ExpectRect(empty, {0, 0, 0, 0}, "empty_stays_empty");
}

// Zooms on an 800 x 600 view whose world coordinates are its pixels (y down).
TEST(CanvasGeometry, ZoomArithmetic)
{
    // Zooming in halves the view, zooming out makes it one and a half times as large, so the two
    // do not undo each other. Both centre the view on the given point: at (100, 100) the 400 x 300
    // view runs from (-100, -50) to (300, 250). A pan moves the world with the pointer, so 50
    // pixels right take 50 off the left edge. A zoom drag of 30 pixels adds 30 above and below and
    // 30 * 800 / 600 = 40 on each side.
    static const struct {
        const char* name;
        std::function<void(CanvasGeometry&)> zoom;
        Rect expected;
    } cases[] = {
        {"zoom_in_at_the_centre", [](CanvasGeometry& c) { c.ZoomInAt(400, 300); }, {200, 150, 600, 450}},
        {"zoom_out_at_the_centre", [](CanvasGeometry& c) { c.ZoomOutAt(400, 300); }, {-200, -150, 1000, 750}},
        {"zoom_in_off_centre", [](CanvasGeometry& c) { c.ZoomInAt(100, 100); }, {-100, -50, 300, 250}},
        {"pan", [](CanvasGeometry& c) { c.PanByPixels(50, -20); }, {-50, 20, 750, 620}},
        {"pan_released_where_it_started", [](CanvasGeometry& c) { c.PanByPixels(0, 0); }, {0, 0, 800, 600}},
        {"zoom_drag_down_widens", [](CanvasGeometry& c) { c.ZoomDragByPixels(0, 30); }, {-40, -30, 840, 630}},
        {"zoom_drag_up_narrows", [](CanvasGeometry& c) { c.ZoomDragByPixels(0, -30); }, {40, 30, 760, 570}},
        {"margin_widens", [](CanvasGeometry& c) { c.ZoomByMargin(10, 20); }, {-10, -20, 810, 620}},
        // A wheel notch (m = -240, mx = -320) crosses over: |800 - 640| by |600 - 480| about the centre.
        {"margin_crossing_over", [](CanvasGeometry& c) { c.ZoomByMargin(-320, -240); }, {320, 240, 480, 360}},
        {"native_scale_at_a_point", [](CanvasGeometry& c) {
             // At 2 pixels per unit the 800 x 600 pixels show 400 x 300 units around (100, 200).
             c.PixelsPerUnitX = c.PixelsPerUnitY = 2;
             c.ShowNativeScaleAt(100, 200);
         }, {-100, 50, 300, 350}},
        {"native_scale_without_resolution", [](CanvasGeometry& c) { c.ShowNativeScaleAt(100, 200); },
         {0, 0, 800, 600}},
        {"at_centre_twice_the_reference", [](CanvasGeometry& c) {
             // The factor multiplies the reference resolution: 1 * 2 pixels per unit leave 400 x
             // 300 units around the unchanged centre (400, 300).
             c.PixelsPerUnitX = c.PixelsPerUnitY = 1;
             c.ZoomAtCenter(2);
         }, {200, 150, 600, 450}},
        {"at_centre_factor_0", [](CanvasGeometry& c) {
             c.PixelsPerUnitX = c.PixelsPerUnitY = 1;
             c.ZoomAtCenter(0);
         }, {0, 0, 800, 600}},
        // Only the width of the box counts; the view keeps its proportions.
        {"tall_thin_box", [](CanvasGeometry& c) { c.ZoomToBoxWidth(100, 0, 140, 600); }, {100, 285, 140, 315}},
        {"box_without_width", [](CanvasGeometry& c) { c.ZoomToBoxWidth(100, 0, 100, 600); }, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        // Each case starts from the same fresh view, so the resolution one of them sets does not
        // reach the next. The tall box is 40 wide, which gives a height of 40 * 600 / 800 = 30
        // around its middle at 300.
        CanvasGeometry canvas = Canvas(800, 600, 0, 0, 800, 600, 0);
        c.zoom(canvas);
        ExpectRect(canvas, c.expected, c.name);
    }
}

// Builds a transverse Mercator definition for one origin. The longitude is printed with 15
// significant digits so that an origin such as 132.166666666667 keeps its last digit; fewer would
// shift the zone.
std::string PlaneRectangular(double lat0, double lon0)
{
    char definition[200];
    std::snprintf(definition, sizeof definition,
                  "+proj=tmerc +lat_0=%.12g +lon_0=%.15g +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
                  "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
                  lat0, lon0);
    return definition;
}

TEST(CanvasGeometry, ProjectionAgreesWithCs2csInEveryZoneOfJapan)
{
    struct Zone {
        std::string name;
        std::string definition;
        double lon, lat; // a point of the zone
        double x, y;     // a world point of the zone
    };
    // Each zone carries one point for each direction: longitude and latitude near its origin for
    // the forward conversion, and plane coordinates for the inverse one.
    std::vector<Zone> zones;
    static const struct {
        double lat0, lon0;
    } origins[] = {
        {33, 129.5}, {33, 131}, {36, 132.166666666667}, {33, 133.5}, {36, 134.333333333333},
        {36, 136}, {36, 137.166666666667}, {36, 138.5}, {36, 139.833333333333}, {40, 140.833333333333},
        {44, 140.25}, {44, 142.25}, {44, 144.25}, {26, 142}, {26, 127.5},
        {26, 124}, {26, 131}, {20, 136}, {26, 154},
    };
    int number = 1;
    for (const auto& origin : origins) {
        // The point lies off the origin on both axes, so that swapped axes or a wrong central
        // meridian show in the result. The plane coordinates have a negative x, west of the
        // origin.
        zones.push_back({"plane_rectangular_" + std::to_string(number++), PlaneRectangular(origin.lat0, origin.lon0),
                         origin.lon0 + 0.37, origin.lat0 + 0.21, -23456.789, 34567.891});
    }
    for (int zone = 51; zone <= 56; ++zone) {
        // The central meridian of a UTM zone is 6 * zone - 183, which is 141 for zone 54; the
        // point lies 1.3 degrees east of it.
        zones.push_back({"utm_" + std::to_string(zone),
                         "+proj=utm +zone=" + std::to_string(zone)
                             + " +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
                         6.0 * zone - 183 + 1.3, 35.4, 612345.678, 3912345.678});
    }
    for (const Zone& zone : zones) {
        CanvasGeometry canvas;
        canvas.ProjModel = 1;
        canvas.Proj4 = zone.definition;

        double x = zone.lon;
        double y = zone.lat;
        // The conversions overwrite their arguments, longitude and latitude going in and x and y
        // coming out, which is why each direction starts from fresh variables.
        EXPECT_EQ(canvas.LonLatToWorld(&x, &y), 1) << zone.name;
        double expectX = 0, expectY = 0;
        // The expected value comes from a separate program. ASSERT ends the test when that cannot
        // be run, since comparing with the zeros above would only mislead.
        ASSERT_TRUE(testtools::Cs2cs(kLonLatGrs80, zone.definition, zone.lon, zone.lat, &expectX, &expectY))
            << zone.name << ": cs2cs (proj-bin) must be installed";
        // One millimetre, the coordinates being in metres.
        EXPECT_NEAR(x, expectX, 1e-3) << zone.name;
        EXPECT_NEAR(y, expectY, 1e-3) << zone.name;

        double lon = zone.x;
        double lat = zone.y;
        EXPECT_EQ(canvas.WorldToLonLat(&lon, &lat), 1) << zone.name;
        double expectLon = 0, expectLat = 0;
        ASSERT_TRUE(testtools::Cs2cs(zone.definition, kLonLatGrs80, zone.x, zone.y, &expectLon, &expectLat))
            << zone.name;
        // 1e-8 degrees is under a millimetre on the ground.
        EXPECT_NEAR(lon, expectLon, 1e-8) << zone.name;
        EXPECT_NEAR(lat, expectLat, 1e-8) << zone.name;

        // The same through an explicit definition.
        double px = zone.lon;
        double py = zone.lat;
        EXPECT_EQ(canvas.LonLatToProj(zone.definition.c_str(), &px, &py), 1) << zone.name;
        // Exact equality is meant: a definition passed in and the same one stored in the canvas
        // must take the same calculation.
        EXPECT_EQ(px, x) << zone.name;
        EXPECT_EQ(canvas.ProjToLonLat(zone.definition.c_str(), &px, &py), 1) << zone.name;
        // The round trip starts from the projected point that px and py still hold.
        EXPECT_NEAR(px, zone.lon, 1e-9) << zone.name;
    }
}

// The result tells the cases apart: 1 for a geographic system, whose values are already degrees
// and stay as they are; 0 with the values untouched when there is no usable definition; 0 with an
// infinite x when the definition is good but the point cannot be projected. A caller must
// therefore test the result before using the coordinates.
TEST(CanvasGeometry, ProjectionFailuresAndPassThrough)
{
    static const struct {
        const char* name;
        const char* proj4;
        bool forward;
        double x, y;
        int result;
        bool unchanged;
    } cases[] = {
        {"no_system", "", false, 1.5, 2.5, 0, true},
        {"geographic_converts_nothing", kLonLatGrs80, false, 139.5, 35.5, 1, true},
        {"geographic_forward", kLonLatGrs80, true, 139.5, 35.5, 1, true},
        {"unreadable_definition", "+proj=nosuchprojection", false, 1.5, 2.5, 0, true},
        {"point_beyond_the_pole", "+proj=utm +zone=54 +ellps=GRS80", true, 141, 95, 0, false},
    };
    for (const auto& c : cases) {
        CanvasGeometry canvas;
        canvas.Proj4 = c.proj4;
        double x = c.x;
        double y = c.y;
        EXPECT_EQ(c.forward ? canvas.LonLatToWorld(&x, &y) : canvas.WorldToLonLat(&x, &y), c.result) << c.name;
        if (c.unchanged) {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        } else {
            EXPECT_TRUE(std::isinf(x)) << c.name;
        }
    }
    CanvasGeometry canvas;
    double x = 1;
    double y = 2;
    // An empty and a null definition are both refused, and the coordinate keeps its value.
    EXPECT_EQ(canvas.LonLatToProj("", &x, &y), 0);
    EXPECT_EQ(canvas.ProjToLonLat(nullptr, &x, &y), 0);
    EXPECT_EQ(x, 1);
}

TEST(CanvasGeometry, CenterLonLatGivesLatitudeFirst)
{
    CanvasGeometry canvas = Canvas(100, 100, 139, 35, 140, 36);
    canvas.Proj4 = kLonLatGrs80;
    double lat = 0;
    double lon = 0;
    // The latitude is the first argument here, while the conversions take the longitude first. The
    // centre (139.5, 35.5) has two different numbers, so a swap cannot pass.
    EXPECT_EQ(canvas.GetCenterLonLat(&lat, &lon), 1);
    EXPECT_EQ(lat, 35.5);
    EXPECT_EQ(lon, 139.5);
}

TEST(CanvasGeometry, ScaleOfPlainCoordinatesAndDevices)
{
    QImage screen = ImageAtDpi(96);
    DeviceContext screenDc(&screen);
    CanvasGeometry canvas = Canvas(800, 600, 0, 0, 1000, 750);
    // The scale is the number of world units under one centimetre of the device: 96 dpi are 37.795
    // pixels per centimetre, so 1000 units across 800 pixels give 47.24.
    EXPECT_NEAR(canvas.ComputeScale(&screenDc), 1000 * (96 / 2.54) / 800, 1e-9);
    EXPECT_NEAR(canvas.ComputeScale(&screenDc), 47.24, 0.005);
    EXPECT_EQ(canvas.ScreenDpi, 96);
    EXPECT_EQ(canvas.ScreenFactor, 1.0);

    QPrinter printer(QPrinter::HighResolution);
    // Writing to PDF makes the test independent of any installed printer, while the device context
    // still counts as printing.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    DeviceContext printerDc(&printer);
    ASSERT_TRUE(printerDc.IsPrinting());
    EXPECT_NEAR(canvas.ComputeScale(&printerDc), 1000 * (600 / 2.54) / 800, 1e-9);
    EXPECT_EQ(canvas.PrinterDpi, 600);
    // Printer over screen resolution: 600 / 96.
    EXPECT_EQ(canvas.DeviceFactor, 6.25);
    EXPECT_EQ(canvas.ScreenDpi, 96); // the screen's values stay

    // The rectangle brings its own pixel width: 500 units over 1000 pixels at 600 dpi give 118.11.
    EXPECT_NEAR(canvas.ComputeScaleForRect(&printerDc, 0, 0, 500, 100, 1000, 0), 500 * (600 / 2.54) / 1000, 1e-9);
    // Takes no device and must come out at the screen's 96 dpi, although the printer was the last
    // device measured.
    EXPECT_NEAR(canvas.ScaleOfRect(0, 0, 500, 100, 1000, 0), 500 * (96 / 2.54) / 1000, 1e-9);
    // Takes no pixel width, so the view's 800 pixels are used.
    EXPECT_NEAR(canvas.ScaleOfRectOnDC(&screenDc, 0, 0, 500, 100), 500 * (96 / 2.54) / 800, 1e-9);

    NoResolutionDevice blind;
    DeviceContext blindDc(&blind);
    // Two failure values are in use, and callers can meet either: a device without resolution
    // gives -1, while a missing device gives 0 in ComputeScale and ScaleOfRectOnDC but -1 in
    // ComputeScaleForRect. A canvas without a view gives 0.
    static const struct {
        const char* name;
        std::function<double(CanvasGeometry&)> scale;
        double expected;
    } failures[] = {
        {"compute_without_device", [](CanvasGeometry& c) { return c.ComputeScale(nullptr); }, 0},
        {"compute_without_resolution", [&](CanvasGeometry& c) { return c.ComputeScale(&blindDc); }, -1},
        {"rect_without_device", [](CanvasGeometry& c) { return c.ComputeScaleForRect(nullptr, 0, 0, 1, 1, 1, 1); },
         -1},
        {"rect_without_resolution",
         [&](CanvasGeometry& c) { return c.ComputeScaleForRect(&blindDc, 0, 0, 1, 1, 1, 1); }, -1},
        {"on_dc_without_device", [](CanvasGeometry& c) { return c.ScaleOfRectOnDC(nullptr, 0, 0, 1, 1); }, 0},
        {"on_dc_without_resolution", [&](CanvasGeometry& c) { return c.ScaleOfRectOnDC(&blindDc, 0, 0, 1, 1); }, -1},
        {"compute_without_view", [&](CanvasGeometry&) {
             CanvasGeometry noView;
             return noView.ComputeScale(&screenDc);
         }, 0},
    };
    for (const auto& c : failures)
        EXPECT_EQ(c.scale(canvas), c.expected) << c.name;
}

TEST(CanvasGeometry, ScaleOnTheEllipsoid)
{
    QImage screen = ImageAtDpi(96);
    DeviceContext dc(&screen);
    const double pixelsPerCm = 96 / 2.54;
    // Length in metres of the stretch between two longitudes at one latitude, the ground width
    // that a projected view's scale is measured with.
    const auto hubeny = [](double lat, double lon1, double lon2) {
        double d = 0;
        HubenyDistance(lat, lon1, lat, lon2, kGrs80A, kGrs80InvF, &d);
        return d;
    };

    // A system without a definition measures its world values as degrees.
    CanvasGeometry degrees = Canvas(800, 600, 135, 34.5, 136, 35.5);
    degrees.ProjModel = 1;
    degrees.Radius = kGrs80A;
    degrees.Factor = kGrs80InvF;
    // The width is measured along the middle latitude of the view, 35 for 34.5..35.5, from its
    // left to its right longitude.
    EXPECT_NEAR(degrees.ComputeScale(&dc), hubeny(35, 135, 136) * pixelsPerCm / 800, 1e-9);

    // Across the 180 degree meridian in web Mercator: 170 E to 170 W.
    const double x170 = 6378137.0 * 170 * 0.017453292519943295;
    // In spherical Mercator x is the radius times the longitude in radians, so 190 degrees simply
    // lies further right and the view is a continuous 20 degrees wide.
    const double x190 = 6378137.0 * 190 * 0.017453292519943295;
    CanvasGeometry pacific = Canvas(800, 600, x170, 0, x190, 2000000);
    pacific.ProjModel = 1;
    pacific.Proj4 = kWebMercator;
    pacific.Radius = kGrs80A;
    pacific.Factor = kGrs80InvF;
    double lon = 0;
    // Half of the view's height of 2000000; its latitude is where the width is measured. The
    // longitude does not matter for that, hence 0.
    double lat = 1000000;
    pacific.WorldToLonLat(&lon, &lat);
    // The right edge counts as 190 degrees, not as -170, so the width is the 20 degrees the view
    // really shows.
    EXPECT_NEAR(pacific.ComputeScale(&dc), hubeny(lat, 170, 190) * pixelsPerCm / 800, 1e-6);
    EXPECT_NEAR(pacific.ScaleOfRect(x170, 0, x190, 2000000, 800, 0), hubeny(lat, 170, -170) * pixelsPerCm / 800,
                1e-6);
}

TEST(CanvasGeometry, SetScaleReachesTheRequestedScale)
{
    QImage screen = ImageAtDpi(96);
    DeviceContext dc(&screen);
    // Scales are in world units per centimetre: with metres, 250 is 250 m to the centimetre, or
    // 1:25000. The cases cover a zoom on a projected plane, a zoom out in web Mercator and
    // coordinates without any system.
    static const struct {
        const char* name;
        const char* proj4;
        int model;
        double x1, y1, x2, y2;
        double scale;
    } cases[] = {
        {"utm_to_1_25000", "+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs", 1, 380000, 3940000, 400000,
         3955000, 250},
        {"web_mercator_zoom_out", kWebMercator, 1, 15550000, 4250000, 15560000, 4257500, 2000},
        {"plain_coordinates", "", -1, 0, 0, 1000, 750, 10},
    };
    for (const auto& c : cases) {
        CanvasGeometry canvas = Canvas(800, 600, c.x1, c.y1, c.x2, c.y2);
        canvas.ProjModel = c.model;
        canvas.Proj4 = c.proj4;
        canvas.Radius = kGrs80A;
        canvas.Factor = kGrs80InvF;
        double cx = 0, cy = 0;
        // Read before SetScale so that the centre can be compared afterwards.
        canvas.GetWorldCenter(&cx, &cy);
        EXPECT_EQ(canvas.SetScale(&dc, c.scale), TRUE) << c.name;
        // Half a unit is also the deviation at which FindTrialScale accepts a trial value.
        EXPECT_NEAR(canvas.ComputeScale(&dc), c.scale, 0.5) << c.name;
        double nx = 0, ny = 0;
        canvas.GetWorldCenter(&nx, &ny);
        // The centre may move by one pixel of the new view at most, the world width or height
        // being divided by the view's pixels.
        EXPECT_NEAR(nx, cx, canvas.WorldWidth / 800) << c.name;
        EXPECT_NEAR(ny, cy, canvas.WorldHeight / 600) << c.name;
    }
}

TEST(CanvasGeometry, SetScaleRefusals)
{
    QImage screen = ImageAtDpi(96);
    DeviceContext dc(&screen);
    NoResolutionDevice blind;
    DeviceContext blindDc(&blind);
    // The scale the view already has, 47.24; a request that differs from it by 0.9 is treated as
    // reached and changes nothing.
    const double current = 1000 * (96 / 2.54) / 800;
    static const struct {
        const char* name;
        DeviceContext* dc;
        double scale;
    } cases[] = {
        {"below_1", &dc, 0.5},
        {"already_there", &dc, current + 0.9},
        {"nan", &dc, std::nan("")},
        {"no_device", nullptr, 100},
        {"no_resolution", &blindDc, 100},
    };
    for (const auto& c : cases) {
        CanvasGeometry canvas = Canvas(800, 600, 0, 0, 1000, 750);
        EXPECT_EQ(canvas.SetScale(c.dc, c.scale), FALSE) << c.name;
        // A refusal must leave the view as it was, not partly rescaled.
        ExpectRect(canvas, {0, 750, 1000, 0}, c.name);
    }
}

TEST(CanvasGeometry, PointTexts)
{
    // Without a coordinate system both texts fall back to whole numbers at least three characters
    // wide: 139.5 prints as 140, and 35.25 as 35 with a leading blank. With degrees the same point
    // has six decimals, or minutes and seconds.
    static const struct {
        const char* name;
        const char* proj4;
        const char* text;
        const char* dms;
    } cases[] = {
        {"plain", "", "140,  35", "140,  35"},
        {"geographic", kLonLatGrs80, "139.500000, 35.250000", "E139ﾟ30' 0.00\", N35ﾟ15' 0.00\""},
    };
    for (const auto& c : cases) {
        // Pixel (50, 50) of this view is world (139.5, 35.25).
        CanvasGeometry canvas = Canvas(100, 100, 139, 35, 140, 35.5);
        canvas.Proj4 = c.proj4;
        EXPECT_EQ(canvas.FormatPointText(50, 50), c.text) << c.name;
        EXPECT_EQ(canvas.FormatPointDms(50, 50), c.dms) << c.name;
    }

    // Outside the world: longitudes go round, latitudes past the poles name nothing.
    static const struct {
        const char* name;
        double left, bottom, right, top;
        const char* dms;
    } outside[] = {
        {"east of the date line", 211.5, 35, 212.5, 35.5, "W148ﾟ 0' 0.00\", N35ﾟ15' 0.00\""},
        {"west of it", -200.5, -10.5, -199.5, -10, "E160ﾟ 0' 0.00\", S10ﾟ15' 0.00\""},
        {"past the north pole", 139, 122.5, 140, 123, ""},
        {"past the south pole", 139, -95, 140, -94.5, ""},
    };
    for (const auto& c : outside) {
        // The middle pixel of the first view is longitude 212, shown as 212 - 360 = -148, or W148;
        // -200 becomes 160 east. Latitudes 122.75 and -94.75 do not exist on the globe, so the
        // text is empty instead of being wrapped.
        CanvasGeometry canvas = Canvas(100, 100, c.left, c.bottom, c.right, c.top);
        canvas.Proj4 = kLonLatGrs80;
        EXPECT_EQ(canvas.FormatPointDms(50, 50), c.dms) << c.name;
    }

    CanvasGeometry utm = Canvas(100, 100, 380000, 3940000, 400000, 3960000);
    utm.Proj4 = "+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs";
    // Projected coordinates are shown in whole units; the middle of the view is (390000, 3950000).
    EXPECT_EQ(utm.FormatPointText(50, 50), "390000, 3950000");
    double lon = 390000;
    double lat = 3950000;
    utm.WorldToLonLat(&lon, &lat);
    // Only the whole degrees are compared here, to show that the point was converted from metres
    // before it was split.
    EXPECT_EQ(utm.FormatPointDms(50, 50).substr(0, 4), "E139");
    EXPECT_NE(utm.FormatPointDms(50, 50).find(", N35"), std::string::npos);
}

} // namespace

namespace {

// Finds the PROJ definition of a code in the table that ships with the program, whose lines read
// "<code> definition <>". The closing bracket and the blank belong to the key, so that 3016 does
// not match the line of 30169. A missing table or code gives an empty string.
std::string EpsgTableDefinition(int code)
{
    QFile table(platform::ProgramFolder() + "/csv/epsg");
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = "<" + QByteArray::number(code) + "> ";
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().trimmed();
        if (line.startsWith(key))
            return line.mid(key.size()).replace("<>", "").trimmed().toStdString();
    }
    return {};
}

} // namespace

// A map on the Tokyo plane rectangular zone IX (its stored definition carries
// +towgs84) places Tokyo-datum longitudes and latitudes exactly where
// ogr2ogr puts the same points in that zone: one pixel, one millimetre.
TEST(CanvasProjection, TokyoDatumPointsLandOnTheirZoneCoordinates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("points.csv");
    QFile csv(input);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // The column names in the header are the ones the -oo options below name as x and y.
    csv.write("id,lon,lat\n1,139.7671,35.6812\n2,139.2,35.3\n3,140.4,36.4\n");
    csv.close();
    const QString output = dir.filePath("zone9.csv");
    bool ok = false;
    QString error;
    // AS_XY makes ogr2ogr write the converted coordinates as the first two columns, which is where
    // they are read below.
    testtools::RunCapture("ogr2ogr",
                          {"-f", "CSV", "-lco", "GEOMETRY=AS_XY", "-s_srs", "EPSG:4301", "-t_srs", "EPSG:30169", "-oo",
                           "X_POSSIBLE_NAMES=lon", "-oo", "Y_POSSIBLE_NAMES=lat", output, input},
                          &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString() << " (ogr2ogr of gdal-bin is needed)";
    QFile converted(output);
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    // Trimmed first, as the newline at the end of the file would otherwise count as a fifth row.
    const QList<QByteArray> rows = converted.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << "a header and three points";

    // 120000 by 90000 metres on 800 x 600 pixels make 150 metres per pixel on both axes, and the
    // three points fall inside.
    CanvasGeometry canvas = Canvas(800, 600, -60000, 20000, 60000, -70000);
    canvas.ProjModel = 1;
    canvas.Proj4 = EpsgTableDefinition(30169);
    // Makes sure that the definition was found and carries the datum shift this test is about;
    // with an empty one the conversions below would fail for another reason.
    ASSERT_NE(canvas.Proj4.find("+towgs84="), std::string::npos) << canvas.Proj4;
    static const double lonLat[3][2] = {{139.7671, 35.6812}, {139.2, 35.3}, {140.4, 36.4}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("point " + std::to_string(i + 1));
        // Row 0 is the header, so point i stands in row i + 1.
        const QList<QByteArray> fields = rows[i + 1].split(',');
        ASSERT_GE(fields.size(), 2);
        const double zoneX = fields[0].toDouble();
        const double zoneY = fields[1].toDouble();
        double x = lonLat[i][0];
        double y = lonLat[i][1];
        ASSERT_EQ(canvas.LonLatToWorld(&x, &y), 1);
        EXPECT_NEAR(x, zoneX, 1e-3);
        EXPECT_NEAR(y, zoneY, 1e-3);
        int ours[2] = {-1, -1};
        // Starts from other values than the pair above, so that two calls writing nothing would
        // not compare as equal.
        int theirs[2] = {-2, -2};
        canvas.WorldToDevice(x, y, &ours[0], &ours[1]);
        canvas.WorldToDevice(zoneX, zoneY, &theirs[0], &theirs[1]);
        EXPECT_EQ(ours[0], theirs[0]);
        EXPECT_EQ(ours[1], theirs[1]);
        // x and y still hold the projected point, so this checks the way back to the starting
        // longitude and latitude.
        ASSERT_EQ(canvas.WorldToLonLat(&x, &y), 1);
        EXPECT_NEAR(x, lonLat[i][0], 1e-8);
        EXPECT_NEAR(y, lonLat[i][1], 1e-8);
        // Raster layers convert with the definition in hand; the same answer.
        double rx = lonLat[i][0];
        // Fresh copies, because x and y have been overwritten by the conversions above.
        double ry = lonLat[i][1];
        ASSERT_TRUE(CImageObj::LonLatToProj(canvas.Proj4.c_str(), &rx, &ry));
        EXPECT_NEAR(rx, zoneX, 1e-3);
        EXPECT_NEAR(ry, zoneY, 1e-3);
    }
}
