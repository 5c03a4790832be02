// The layers draw the same back buffer with the clipping step and without
// it, at zooms from the whole data set down to a street, in maps with y up
// and y down.

#include "platform/system/handles.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polygon_cf.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/style/classify/classify_item.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

using shapetest::TestView;

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 260;

using Part = std::vector<std::pair<double, double>>;

// A wobbly ring of `vertices` around (cx, cy), closed; clockwise (an outer
// ring of a Shape file) unless `hole`.
Part Ring(double cx, double cy, double radius, int vertices, std::mt19937& random, bool hole = false)
{
    // The factor stays below 1, so the ring keeps within `radius` of its centre, and it never
    // comes closer than 0.7 of that. The distances between rings in Polygons build on both limits.
    std::uniform_real_distribution<double> wobble(0.7, 1.0);
    Part ring;
    for (int i = 0; i < vertices; ++i) {
        const double a = (hole ? 1 : -1) * 2 * M_PI * i / vertices;
        const double r = radius * wobble(random);
        ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    // Copies the first point, since a new one at the full turn would get another wobble and leave
    // the ring open. The part has vertices + 1 points.
    ring.push_back(ring.front());
    return ring;
}

// A random walk that drifts to the right: x changes by -0.75 to 1.25 steps per vertex, y by -1 to
// 1. The line doubles back and crosses itself but still gets on, by about 7.5 units for 600
// vertices of step 0.05.
Part Walk(double x, double y, double step, int vertices, std::mt19937& random)
{
    std::uniform_real_distribution<double> d(-step, step);
    Part walk;
    for (int i = 0; i < vertices; ++i) {
        walk.emplace_back(x, y);
        x += d(random) + step / 4;
        y += d(random);
    }
    return walk;
}

// Records of parts, written by shapelib with an integer field "n" (the
// record's number).
std::string WriteShape(const QTemporaryDir& dir, const char* name, int type, const std::vector<std::vector<Part>>& records)
{
    const std::string base = dir.filePath(name).toStdString();
    {
        // The block lets go of the keeper before the path is returned, because the caller opens
        // the file at once.
        platform::ShpKeeper shp(SHPCreate(base.c_str(), type));
        DBFHandle dbf = DBFCreate(base.c_str());
        DBFAddField(dbf, "n", FTInteger, 6, 0);
        for (std::size_t r = 0; r < records.size(); ++r) {
            std::vector<int> starts;
            std::vector<double> xs, ys;
            for (const Part& part : records[r]) {
                starts.push_back(static_cast<int>(xs.size()));
                for (const auto& [x, y] : part) {
                    xs.push_back(x);
                    ys.push_back(y);
                }
            }
            SHPObject* object = SHPCreateObject(type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                                static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
            const int id = SHPWriteObject(shp.get(), -1, object);
            SHPDestroyObject(object);
            DBFWriteIntegerAttribute(dbf, id, 0, static_cast<int>(r));
        }
        DBFClose(dbf);
    }
    return base + ".shp";
}

// Prefecture-like outlines over a 40 x 30 degree world: rings with holes,
// islands, one record larger than the whole world and a ring round a corner.
std::string Polygons(const QTemporaryDir& dir)
{
    // The fixed seed makes every run draw the same numbers. Their order is part of the data: one
    // more draw in the loop changes all the shapes after it.
    std::mt19937 random(68);
    std::uniform_real_distribution<double> cx(125, 150), cy(25, 45), radius(0.5, 4);
    std::vector<std::vector<Part>> records;
    for (int i = 0; i < 24; ++i) {
        const double x = cx(random), y = cy(random), r = radius(random);
        std::vector<Part> parts = {Ring(x, y, r, 3000, random)};
        // The hole reaches r / 3 at most, well inside the outer ring, which stays at least 0.7 r
        // from the centre.
        if (i % 3 == 0)
            parts.push_back(Ring(x, y, r / 3, 800, random, true));
        // The island's nearest possible point is 1.4 r - 0.25 r = 1.15 r away, so it cannot touch
        // the outer ring.
        if (i % 4 == 1)
            parts.push_back(Ring(x + 1.4 * r, y, r / 4, 500, random));
        records.push_back(std::move(parts));
    }
    // The outer ring is at least 28 units from its centre, so from half width 6 inwards none of
    // its edge is in view and only the fill shows. At 0.2 and closer the view lies wholly in the
    // hole.
    records.push_back({Ring(137, 35, 40, 20000, random), Ring(137.6, 35.3, 2, 4000, random, true)});
    // At half width 0.2 the view is about 137.15..137.55 by 35.08..35.36. This L passes to the
    // left of it and above it, so its bounding box covers the view although none of the shape is
    // visible.
    records.push_back({{{136, 34}, {136, 36.2}, {138.5, 36.2}, {138.5, 35.6}, {136.4, 35.6}, {136.4, 34}, {136, 34}}});
    return WriteShape(dir, "areas", SHPT_POLYGON, records);
}

std::string Lines(const QTemporaryDir& dir)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x0(120, 150), y0(25, 45);
    std::vector<std::vector<Part>> records;
    for (int i = 0; i < 10; ++i) {
        std::vector<Part> parts = {Walk(x0(random), y0(random), 0.05, 600, random)};
        // Steps of 0.002 close to the middle of the view give the two closest zooms some detail.
        if (i % 2 == 0)
            parts.push_back(Walk(137.3 - i * 0.01, 35.21, 0.002, 400, random));
        if (i % 5 == 0)
            parts.push_back(Ring(137.4, 35.2, 0.8, 600, random));
        records.push_back(std::move(parts));
    }
    // Both segments have their ends outside the view at every zoom. The first crosses the middle
    // at about y 35.2207 and is seen even at half width 0.02; the second, at about x 137.32, is
    // seen down to 0.2.
    records.push_back({{{100, 35.21}, {170, 35.23}}, {{137.31, 10}, {137.33, 60}}});
    return WriteShape(dir, "lines", SHPT_ARC, records);
}

// Lines that cross the view once and then wander far round it, beyond one
// side after another: one that comes back to close where it started, in
// the view, one that ends far off, and one that starts far off.
std::string TailLines(const QTemporaryDir& dir)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    // Runs a full turn, with the last vertex at the angle of the first. Less the jitter, the
    // smallest loop stays 1.7 from the middle, outside the corners of the view at half width 1.2
    // (about 1.48).
    const auto roundTheView = [&](Part& line, double radius, int vertices) {
        for (int i = 0; i <= vertices; ++i) {
            const double a = 2 * std::numbers::pi * i / vertices;
            line.push_back({137.35 + (radius + jitter(random)) * std::cos(a),
                            35.22 + (radius + jitter(random)) * std::sin(a)});
        }
    };
    Part closed = {{137.35, 35.22}, {137.36, 35.225}};
    roundTheView(closed, 3, 5000);
    // Repeats the first point exactly, which makes the part a closed one.
    closed.push_back({137.35, 35.22});
    Part ending = {{137.34, 35.21}, {137.352, 35.223}};
    roundTheView(ending, 2, 3000);
    Part starting;
    roundTheView(starting, 2.5, 3000);
    starting.push_back({137.353, 35.219});
    starting.push_back({137.345, 35.226});
    return WriteShape(dir, "tails", SHPT_ARC, {{closed}, {ending, starting}});
}

// From the whole world to a few streets, all round one point on the coast.
struct Zoom {
    double halfWidth;
};
// At 0.02 the window spans 0.04 units on 360 pixels, so a tail 3 units away lies some 27000 pixels
// off.
constexpr Zoom kZooms[] = {{25}, {6}, {1.2}, {0.2}, {0.02}};

QImage Draw(const std::function<void(CDrawCtrl*)>& draw, const Zoom& zoom, bool yUp, bool clipped)
{
    const double cx = 137.35, cy = 35.22;
    // Follows the shape of the window, so that both axes have the same scale: half width 25 gives
    // a half height of about 18.06.
    const double hw = zoom.halfWidth, hh = zoom.halfWidth * kHeight / kWidth;
    TestView view(kWidth, kHeight, cx - hw, cy - hh, cx + hw, cy + hh);
    if (!yUp) {
        // The constructor has already set the rectangle with y up, so it is set again once UpPlus
        // has changed.
        view.UpPlus = 0;
        view.SetWorldRect(cx - hw, cy - hh, cx + hw, cy + hh);
    }
    view.Fill(0xFFFFFF);
    SetViewClipping(clipped);
    draw(&view);
    // The switch lies outside the view, so it is turned back on here; otherwise whatever is drawn
    // next would go unclipped.
    SetViewClipping(true);
    return view.Buffer();
}

int Differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Takes 20 pictures: five zooms, two directions of y, with and without clipping. EXPECT lets the
// others run on after a difference, and the message names the zoom that failed.
void ExpectSameDrawn(const std::function<void(CDrawCtrl*)>& draw, const std::string& what)
{
    for (const Zoom& zoom : kZooms) {
        for (const bool yUp : {true, false}) {
            const QImage whole = Draw(draw, zoom, yUp, false);
            const QImage clipped = Draw(draw, zoom, yUp, true);
            EXPECT_EQ(Differing(whole, clipped), 0)
                << what << " at half width " << zoom.halfWidth << (yUp ? " y up" : " y down");
        }
    }
}

// `mode` is the GDI background mode, 1 transparent and 2 opaque. `penStyle` uses the GDI pen
// numbers: 0 solid, 1 dashed, 3 dash-dot.
VectorStyle Fill(int brushStyle, int mode, int penStyle, int penWidth)
{
    VectorStyle style = PolygonLayerStyle();
    style.StyleID = brushStyle;
    style.Brush.lbColor = RGB(200, 120, 40);
    style.BrushBKMode = mode;
    style.BrushBKColor = RGB(240, 240, 160);
    style.PenStyle = penStyle;
    style.PenWidth = penWidth;
    ApplyFillStyle(style);
    return style;
}

TEST(ViewClipLayers, PolygonsDrawTheSameClippedAndWhole)
{
    QTemporaryDir dir;
    const std::string shp = Polygons(dir);
    struct {
        const char* name;
        VectorStyle style;
    } cases[] = {
        {"solid fill, thin outline", Fill(0, 1, 0, 1)},
        {"hatch on an opaque background, wide outline", Fill(3, 2, 0, 3)},
        {"cross hatch, transparent", Fill(6, 1, 0, 1)},
        {"pattern cell ANDed into the map", Fill(9, 1, 0, 1)},
        {"opaque pattern cell", Fill(12, 2, 0, 2)},
        {"dashed outline", Fill(0, 1, 1, 1)},
        {"wide dash-dot outline", Fill(1, 2, 3, 3)},
        {"outline only", Fill(7, 1, 0, 2)},
    };
    for (const auto& c : cases) {
        CShpPolygon layer;
        ASSERT_EQ(layer.Open(shp), TRUE);
        layer.Style = c.style;
        // One layer serves all 20 pictures, so none of them may depend on what an earlier draw
        // left in the layer.
        ExpectSameDrawn([&](CDrawCtrl* view) { layer.Draw(view); }, c.name);
    }
}

TEST(ViewClipLayers, ClassifiedPolygonsDrawTheSameClippedAndWhole)
{
    QTemporaryDir dir;
    CShpPolygonCF layer;
    ASSERT_EQ(layer.Open(Polygons(dir)), TRUE);
    // Polygons writes 26 records, so "n" runs from 0 to 25 and the two classes together cover
    // every one. The value 10 is the end of one class and the start of the other.
    ClassifyItem low;
    low.No = 1;
    low.Text = "%0.0f";
    low.Low = 0;
    low.High = 10;
    low.Style = 2;
    low.Color2 = RGB(255, 0, 0);
    ClassifyItem high = low;
    high.No = 2;
    high.Low = 10;
    high.High = 30;
    high.Style = 0;
    high.Color2 = RGB(0, 0, 255);
    layer.Classification.Settings = {1, 0, "n", kClassifyInteger, 0};
    layer.Classification.ClassItems = {low, high};
    layer.BrushStyleFix = 0;
    layer.BrushColorFix = 0;
    layer.LineColorFix = 0;
    ExpectSameDrawn([&](CDrawCtrl* view) { layer.Draw(view); }, "classified");
}

// Each line style with each pen (style, width) over the file, clipped and whole.
void ExpectLineStylesSame(const std::string& shp, const std::vector<int>& styles,
                          const std::vector<std::pair<int, int>>& pens)
{
    for (const int styleId : styles) {
        for (const auto& [penStyle, width] : pens) {
            // Drawing can store derived widths in Style, as it does with PenBWidth, so each pen
            // gets a new layer and nothing carries over from the width before.
            CShpPolyline layer;
            ASSERT_EQ(layer.Open(shp), TRUE);
            layer.Style = PolylineLayerStyle();
            layer.Style.StyleID = styleId;
            layer.Style.PenStyle = penStyle;
            layer.Style.PenWidth = width;
            layer.Style.PenOption = 3;
            ExpectSameDrawn([&](CDrawCtrl* view) { layer.Draw(view); },
                            "line style " + std::to_string(styleId) + " pen " + std::to_string(penStyle) + "/"
                                + std::to_string(width));
        }
    }
}

// 15 styles with 4 pens make 60 pairs and 1200 pictures; one more pen adds 300.
TEST(ViewClipLayers, EveryLineStyleDrawsTheSameClippedAndWhole)
{
    QTemporaryDir dir;
    ExpectLineStylesSame(Lines(dir), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                         {{0, 1}, {0, 3}, {1, 1}, {3, 2}});
}

// Each line's tail beyond the view is reduced: the lines end and close as
// before, and a wide pattern keeps its phase up to the view.
TEST(ViewClipLayers, LinesWanderingRoundTheViewDrawTheSameClippedAndWhole)
{
    QTemporaryDir dir;
    ExpectLineStylesSame(TailLines(dir), {0, 5, 8, 9}, {{0, 3}, {1, 1}, {1, 4}, {3, 2}});
}

} // namespace
