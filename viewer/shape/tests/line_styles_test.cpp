/*
 * Checks how line styles become pens and how decorations are laid along a segment. The pen tests
 * fill in a polyline layer's Style, give it an output device, call CreateStylePens and read Pens;
 * the device has to come first because widths and dashes scale with its resolution. The other
 * tests pass pixel points straight to free functions and check the shapes returned. Device y grows
 * downwards, so "above" a line means a smaller y.
 */
#include "viewer/shape/line_styles.h"

#include "viewer/canvas/device_context.h"
#include "viewer/shape/shp_polyline.h"

#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Only the resolution matters here, not the 4 by 4 size. Qt stores it as whole dots per metre, so
// 96 dpi becomes 96 / 0.0254 = 3779.5, rounded to 3780.
QImage ImageAtDpi(int dpi)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

TEST(LineStyles, MapPensByStyleWidthAndResolution)
{
    // Widths and dashes are in device pixels. The outer pen of styles 5, 8 and 9 is the pen width
    // plus one scaled pixel on each side: width 1 gives 1 + 2 = 3 at 96 dpi and 2 + 2 * 2 = 6 at
    // 192 dpi. A width of 0 means that the pen is not set, and an empty dash list stands for a
    // solid pen as well as for an unset one.
    static const struct {
        const char* name;
        int style;
        int penStyle;
        int penWidth;
        int dpi; // 0: a 600-dpi printer after a 96-dpi screen
        int first, second, third;
        std::vector<double> firstDashes;
        std::vector<double> secondDashes;
    } cases[] = {
        {"solid", 0, 0, 1, 96, 1, 0, 0, {}, {}},
        {"style 0 keeps a cosmetic dot at width 1", 0, 2, 1, 96, 1, 0, 0, {3, 3}, {}},
        {"style 0 draws a wide dotted pen solid", 0, 2, 3, 96, 3, 0, 0, {}, {}},
        {"dash is geometric: three widths on, one off", 1, 1, 2, 96, 2, 0, 0, {6, 2}, {}},
        {"dash-dot-dot", 4, 4, 3, 96, 3, 0, 0, {9, 3, 3, 3, 3, 3}, {}},
        {"dash on a 192-dpi screen", 1, 1, 2, 192, 4, 0, 0, {12, 4}, {}},
        {"railway: 3 wide, white core 1 with 6-pixel dashes", 5, 0, 1, 96, 3, 1, 0, {}, {6, 6}},
        {"railway at 192 dpi", 5, 0, 1, 192, 6, 3, 0, {}, {12, 12}},
        {"cableway", 6, 0, 2, 96, 2, 0, 0, {}, {}},
        {"motorway width 1: core cut to w - 2s", 8, 0, 1, 96, 3, 1, 1, {}, {}},
        {"motorway width 4", 8, 0, 4, 96, 6, 4, 1, {}, {}},
        {"motorway at 192 dpi", 8, 0, 1, 192, 6, 2, 2, {}, {}},
        {"motorway on a 600-dpi printer", 8, 0, 1, 0, 18, 5, 6, {}, {}},
        {"road width 10: outer 12, core 7", 9, 0, 10, 96, 12, 7, 0, {}, {}},
        {"boundary: line and band outline", 12, 0, 2, 96, 2, 2, 0, {}, {}},
        {"station with a dashed pen", 7, 1, 2, 96, 2, 0, 0, {6, 2}, {}},
        {"no such style", 15, 0, 1, 96, 0, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        CShpPolyline layer;
        layer.Style.StyleID = c.style;
        layer.Style.PenStyle = c.penStyle;
        layer.Style.PenWidth = c.penWidth;
        // Each case shows the layer a 96-dpi screen before its real output, and the expected
        // widths are scaled against 96: a pen of 2 becomes 2 * 192 / 96 = 4.
        QImage screen = ImageAtDpi(96);
        DeviceContext screenDC(&screen);
        layer.SetOutputDC(&screenDC);
        QImage image = ImageAtDpi(c.dpi == 0 ? 96 : c.dpi);
        QPrinter printer(QPrinter::HighResolution);
        // Fixed at 600 so that the expected widths do not hang on a default resolution; PDF output
        // needs no installed printer.
        printer.setResolution(600);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Declared after the image and the printer, so the contexts are destroyed first and do not
        // outlive the devices they paint on.
        DeviceContext imageDC(&image);
        DeviceContext printerDC(&printer);
        layer.SetOutputDC(c.dpi == 0 ? &printerDC : &imageDC);
        layer.CreateStylePens();
        const StylePens& pens = layer.Pens;
        EXPECT_EQ(pens.first.IsSet() ? pens.first.width : 0, c.first) << c.name;
        EXPECT_EQ(pens.second.IsSet() ? pens.second.width : 0, c.second) << c.name;
        EXPECT_EQ(pens.third.IsSet() ? pens.third.width : 0, c.third) << c.name;
        EXPECT_EQ(DashPixels(pens.first), c.firstDashes) << c.name;
        EXPECT_EQ(DashPixels(pens.second), c.secondDashes) << c.name;
        if (c.style == 5) {
            EXPECT_EQ(pens.second.color, RGB(255, 255, 255)) << c.name;
        }
        layer.DeleteStylePens();
        EXPECT_FALSE(layer.Pens.first.IsSet()) << c.name;
    }
}

TEST(LineStyles, DerivedBackWidthIsKept)
{
    // A back width of 0 asks for a derived one, which CreateStylePens writes back into the style.
    // With W = 2 and s = 1, style 12 gives 4 * 2 = 8 and style 7 gives (2 + 2) / 2 = 2.
    static const struct {
        const char* name;
        int style;
        int penWidth;
        int penBWidth;
        int expected;
    } cases[] = {
        {"boundary derives 4 W", 12, 2, 0, 8},
        {"station derives (W + 2s) / 2", 7, 2, 0, 2},
        {"a set offset stays", 12, 2, 5, 5},
        {"other styles leave it", 9, 2, 0, 0},
    };
    for (const auto& c : cases) {
        CShpPolyline layer;
        layer.Style.StyleID = c.style;
        layer.Style.PenWidth = c.penWidth;
        layer.Style.PenBWidth = c.penBWidth;
        QImage screen = ImageAtDpi(96);
        DeviceContext dc(&screen);
        layer.SetOutputDC(&dc);
        layer.CreateStylePens();
        EXPECT_EQ(layer.Style.PenBWidth, c.expected) << c.name;
        // At 96 dpi the scale is 1, so the scaled width equals the one in the style and a single
        // expected value serves both checks.
        EXPECT_EQ(layer.ScaledBackPenWidth, c.expected) << c.name;
    }
}

TEST(LineStyles, HighlightUsesAFixedIncrement)
{
    VectorStyle style = PolylineLayerStyle();
    style.StyleID = 8;
    // W = 6 in the hit test: outer 8, core min(8 - 4 + 1, 6) = 5, centre 1.
    const StylePens pens = HighlightStylePens(style, 6);
    EXPECT_EQ(pens.first.width, 8);
    EXPECT_EQ(pens.second.width, 5);
    EXPECT_EQ(pens.third.width, 1);
    style.StyleID = 12;
    // The highlight of style 12 has no second pen, unlike the pens made for drawing; the band's
    // colour comes back as the brush instead.
    EXPECT_FALSE(HighlightStylePens(style, 4).second.IsSet());
    EXPECT_EQ(HighlightStylePens(style, 4).brush, style.PenBColor);
}

TEST(LineStyles, QtPenCarriesThePixelDashes)
{
    const QPen pen = ToQPen(FlatGeometricPen(1, 4, RGB(255, 0, 0)));
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
    EXPECT_EQ(pen.width(), 4);
    // Qt measures dashes in pen widths: 12 and 4 pixels at width 4.
    EXPECT_EQ(pen.dashPattern(), (QList<qreal>{3.0, 1.0}));
    // A core 2 pixels wide with 8-pixel dashes: 8 / 2 = 4 pen widths on and 4 off.
    const QPen core = ToQPen(DashedCorePen(2, 8));
    EXPECT_EQ(core.dashPattern(), (QList<qreal>{4.0, 4.0}));
    EXPECT_EQ(core.color(), QColor(255, 255, 255));
    // An unset pen has to map to NoPen explicitly, since a default QPen draws a solid black line.
    EXPECT_EQ(ToQPen(StylePen{}).style(), Qt::NoPen);
    EXPECT_EQ(ToQPen(CosmeticPen(5, 1, 0)).style(), Qt::NoPen);
}

TEST(LineStyles, TicksAlongASegment)
{
    // Crossing ticks: 13 on 100 pixels, the first across the start point.
    const std::vector<StyleLine> ticks = CrossingTicks({0, 50}, {100, 50}, 4);
    ASSERT_EQ(ticks.size(), 13u);
    // The tick is centred on the line and reaches 4 pixels to each side, hence 8 from end to end.
    EXPECT_EQ(ticks[0].from.x, 0);
    EXPECT_EQ(std::abs(ticks[0].from.y - ticks[0].to.y), 8);
    // The step of 7.69 is cut to 7, not rounded to 8.
    EXPECT_EQ(ticks[1].from.x, 7); // 100 / 13 apart

    static const struct {
        const char* name;
        int option;
        int sign; // of the tick's y on a left-to-right line: -1 above, +1 below
    } sides[] = {{"0 puts ticks above (left of travel)", 0, -1}, {"1 puts them below", 1, 1}};
    for (const auto& c : sides) {
        const std::vector<StyleLine> side = SideTicks({0, 50}, {100, 50}, 4, c.option);
        // Without this check an empty result would pass, as the loop below would test nothing.
        ASSERT_FALSE(side.empty()) << c.name;
        for (const StyleLine& t : side) {
            EXPECT_EQ(t.from.y, 50) << c.name;
            // A side tick starts on the line and is twice the size of 4 long, so it ends at y 42
            // for option 0 and at 58 for option 1.
            EXPECT_EQ(t.to.y - t.from.y, 8 * c.sign) << c.name;
        }
    }
    EXPECT_TRUE(SideTicks({0, 50}, {100, 50}, 4, 2).empty());
}

TEST(LineStyles, HalfDiscsOnTheChosenSide)
{
    const std::vector<StylePie> left = HalfDiscs({0, 50}, {100, 50}, 4, 0);
    // Fewer than 4R between centres: trunc(100 / 16 + 1) = 7 discs.
    ASSERT_EQ(left.size(), 7u);
    // With R = 4 the centre lies at x 4, so the square around the disc begins at 4 - 4 = 0.
    EXPECT_EQ(left[0].square.left, 0); // the first centre is R ahead of the start
    // Counter-clockwise from the forward end to the backward end: over the top.
    EXPECT_GT(left[1].start.x, left[1].end.x);
    // The other side swaps start and end, so the same counter-clockwise sweep now runs underneath
    // the line.
    const std::vector<StylePie> right = HalfDiscs({0, 50}, {100, 50}, 4, 1);
    EXPECT_LT(right[1].start.x, right[1].end.x);
    EXPECT_TRUE(HalfDiscs({0, 50}, {100, 50}, 4, 3).empty());
}

TEST(LineStyles, WavesPerSegment)
{
    // The count is the length divided by lambda, cut to a whole number: 5 / 8 gives none, 20 / 8
    // gives 2, and the diagonal of 48 and 64 is 80 long, so 80 / 8 gives 10. A segment of no
    // length yields no waves.
    static const struct {
        const char* name;
        POINT p1, p2;
        int lambda;
        std::size_t waves;
    } cases[] = {
        {"shorter than one wave", {0, 0}, {5, 0}, 8, 0},
        {"no length", {3, 3}, {3, 3}, 8, 0},
        {"20 pixels: two waves of 10", {0, 20}, {20, 20}, 8, 2},
        {"diagonal of 80", {0, 0}, {48, 64}, 8, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Waves(c.p1, c.p2, c.lambda).size(), c.waves) << c.name;

    // The two waves are stretched from 8 to 10 pixels so that the last one ends exactly on the
    // segment's end.
    const std::vector<StyleBezier> two = Waves({0, 20}, {20, 20}, 8);
    EXPECT_EQ(two[0].p3.x, 10);
    EXPECT_EQ(two[1].p3.x, 20);
    EXPECT_LT(two[0].c1.y, 20); // first hump on the left of travel (above)
    EXPECT_GT(two[0].c2.y, 20);
    // The amplitude grows with the wave length, not with its square: a
    // printer's 50-pixel wave has its control points 50 pixels off the line.
    const std::vector<StyleBezier> printed = Waves({0, 500}, {200, 500}, 50);
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(500 - printed[0].c1.y, 50);
    // Scales a size from the screen's to the printer's resolution: 8 * 600 / 96 = 50, the wave
    // length used just above.
    EXPECT_EQ(DecorationUnit(8, 600, 96), 50);
}

TEST(LineStyles, ArrowHeads)
{
    const POINT p1{0, 50};
    const POINT p2{100, 50};
    // Option 0 puts a head at p1, 1 at p2 and 2 at both; 3 and 4 put one at the middle, pointing
    // to p1 and p2. Other values give none.
    const auto forward = ArrowHeads(p1, p2, 10, 1);
    ASSERT_EQ(forward.size(), 1u);
    ASSERT_EQ(forward[0].size(), 5u);
    EXPECT_EQ(forward[0][1], p2); // the tip
    // The outline is closed by repeating its first point.
    EXPECT_EQ(forward[0][0], forward[0][4]);
    EXPECT_LT(forward[0][0].x, 100); // wings behind the tip
    // Each wing is 10 long, so it stands 10 * sin 18 = 3.09, about 3 pixels, off the line.
    EXPECT_EQ(std::abs(forward[0][0].y - forward[0][2].y), 6); // 18 degrees to each side
    const auto back = ArrowHeads(p1, p2, 10, 0);
    EXPECT_EQ(back[0][1], p1);
    EXPECT_GT(back[0][0].x, 0);
    EXPECT_EQ(ArrowHeads(p1, p2, 10, 2).size(), 2u);
    const auto midForward = ArrowHeads(p1, p2, 10, 4);
    // In the middle heads the tip is point 0, while in the end heads it is point 1. Half of 10 is
    // 5, so it lies at 50 + 5 = 55, or at 45 when pointing back.
    EXPECT_EQ(midForward[0][0], (POINT{55, 50})); // the tip half a wing ahead of the middle
    const auto midBack = ArrowHeads(p1, p2, 10, 3);
    EXPECT_EQ(midBack[0][0], (POINT{45, 50}));
    EXPECT_TRUE(ArrowHeads(p1, p2, 10, 5).empty());
    EXPECT_TRUE(ArrowHeads(p1, p2, 10, -1).empty());
}

TEST(LineStyles, ArrowSegmentRule)
{
    // The result is the index of the segment's first point, or -1 when there is no segment. The
    // next point must exist too, so it is at most points - 2: three points give 1, the segment
    // from point 1 to point 2.
    static const struct {
        const char* name;
        int points;
        int option;
        int start;
    } cases[] = {
        {"one point has no segment", 1, 1, -1},
        {"two points: the only segment", 2, 4, 0},
        {"first segment", 6, 0, 0},
        {"last segment", 6, 1, 4},
        {"middle of an even count", 6, 4, 2},
        {"middle of five", 5, 3, 3},
        {"middle of three stays inside the part", 3, 4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArrowSegmentStart(c.points, c.option), c.start) << c.name;
}

TEST(LineStyles, OffsetBands)
{
    // Bounding box of one ring. All rings share one point list, so a ring is picked by its first
    // index and its count.
    auto bounds = [](const std::vector<POINT>& points, int from, int count) {
        // Starts inside out, so the first point sets all four sides.
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = from; i < from + count; ++i) {
            r.left = std::min(r.left, points[i].x);
            r.top = std::min(r.top, points[i].y);
            r.right = std::max(r.right, points[i].x);
            r.bottom = std::max(r.bottom, points[i].y);
        }
        return r;
    };
    // An open line: one outline 8 pixels to each side, flat at the ends.
    const OffsetBandRings open = OffsetBand({{10, 50}, {90, 50}}, false, 8, 2);
    ASSERT_EQ(open.counts.size(), 1u);
    // The box keeps x from 10 to 90, while y spreads to 50 - 8 = 42 and 50 + 8 = 58.
    EXPECT_EQ(bounds(open.points, 0, open.counts[0]), (RECT{10, 42, 90, 58}));

    // A closed line: a ring of width 2B around it, the inside left empty.
    const std::vector<POINT> square = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}};
    // The square repeats its first point at the end. The outer ring comes first, at 20 - 4 = 16
    // and 80 + 4 = 84.
    const OffsetBandRings closed = OffsetBand(square, true, 4, 5);
    ASSERT_EQ(closed.counts.size(), 2u);
    EXPECT_EQ(bounds(closed.points, 0, closed.counts[0]), (RECT{16, 16, 84, 84}));
    // The inner ring starts where the outer one's points stop, and lies at 20 + 4 = 24 and 80 - 4
    // = 76.
    EXPECT_EQ(bounds(closed.points, closed.counts[0], closed.counts[1]), (RECT{24, 24, 76, 76}));

    // Too small to have an inside: nothing.
    EXPECT_TRUE(OffsetBand({{0, 0}, {4, 0}, {4, 4}, {0, 0}}, true, 8, 4).empty());
}

} // namespace
