/*
 * Turns a line style record into pen and brush values, and segment end points into the pixel
 * shapes drawn along them; nothing is painted here. The map, highlight and legend functions each
 * switch on StyleID and fill plain pen records, which ToQPen later converts to Qt pens with the
 * dash lengths from DashPixels. The geometry functions take an angle from atan2, work in double
 * and reduce to whole pixels when they build a point. No state is kept between calls, so they can
 * be called in any order.
 */
#include "viewer/shape/line_styles.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/trunc_int.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

POINT Offset(POINT q, double r, double angle)
{
    return POINT{q.x + TruncToInt(r * std::cos(angle)), q.y + TruncToInt(r * std::sin(angle))};
}

POINT Add(POINT a, POINT b)
{
    return POINT{a.x + b.x, a.y + b.y};
}

double Length(POINT p1, POINT p2)
{
    const double dx = static_cast<double>(p1.x) - p2.x;
    const double dy = static_cast<double>(p1.y) - p2.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The k-th of n evenly spaced positions from p1 (k = 0 is p1 itself).
POINT Along(POINT p1, POINT p2, int n, int k)
{
    // The step stays in double and is multiplied by k, so rounding does not build up along the
    // segment. n must not be zero; callers pass a DecorationCount, which is at least 1. With k
    // below n the position stays short of p2.
    const double sx = (static_cast<double>(p2.x) - p1.x) / n;
    const double sy = (static_cast<double>(p2.y) - p1.y) / n;
    return POINT{TruncToInt(p1.x + k * sx), TruncToInt(p1.y + k * sy)};
}

// The count of ticks or discs: one every `spacing` pixels and one more.
int DecorationCount(POINT p1, POINT p2, double unit, double factor)
{
    // A unit of zero or less would break the division below, so a single decoration at p1 is the
    // answer.
    if (unit <= 0.0)
        return 1;
    // A length of 20 with unit 4 and factor 0.5 gives 20 / 4 * 0.5 + 1 = 3.5, so 3 ticks about 6.7
    // pixels apart. The added 1 makes even a zero-length segment carry one.
    return TruncToInt(std::fabs(Length(p1, p2) / unit * factor) + 1.0);
}

POINT FromClipper(const ClipperLib::IntPoint& p)
{
    // Keeps the low 32 bits of Clipper's wider coordinate. Going through unsigned leaves negative
    // values intact: -5 becomes 0xFFFFFFFB and then -5 again.
    return POINT{static_cast<std::int32_t>(static_cast<std::uint32_t>(p.X)),
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(p.Y))};
}

} // namespace

StylePen CosmeticPen(int style, int width, COLORREF color)
{
    return StylePen{StylePenKind::Cosmetic, style, width, color, 0};
}

StylePen FlatGeometricPen(int style, int width, COLORREF color)
{
    return StylePen{StylePenKind::FlatGeometric, style, width, color, 0};
}

StylePen DashedCorePen(int width, int dash)
{
    // The pen style stays 0 because the dashes of this kind come from the dash field, which
    // DashPixels reads instead of the style.
    return StylePen{StylePenKind::DashedCore, 0, width, RGB(255, 255, 255), dash};
}

StylePen PenStylePen(int styleId, int penStyle, int width, COLORREF color)
{
    if (styleId == 0)
        return CosmeticPen(penStyle, width, color);
    if (styleId >= 1 && styleId <= 4)
        return FlatGeometricPen(penStyle, width, color);
    return penStyle == 0 ? CosmeticPen(0, width, color) : FlatGeometricPen(penStyle, width, color);
}

std::vector<double> DashPixels(const StylePen& pen)
{
    switch (pen.kind) {
    case StylePenKind::DashedCore:
        return {double(pen.dash), double(pen.dash)};
    case StylePenKind::Cosmetic:
        // The platform draws wide cosmetic pens solid whatever their style.
        if (pen.width > 1)
            return {};
        switch (pen.style) {
        case 1: return {18, 6};
        case 2: return {3, 3};
        case 3: return {9, 6, 3, 6};
        case 4: return {9, 3, 3, 3, 3, 3};
        default: return {};
        }
    case StylePenKind::FlatGeometric: {
        // Geometric dashes are multiples of the pen's width.
        const double w = std::max(pen.width, 1);
        // With width 4, style 3 gives 12, 4, 4, 4 pixels.
        switch (pen.style) {
        case 1: return {3 * w, w};
        case 2: return {w, w};
        case 3: return {3 * w, w, w, w};
        case 4: return {3 * w, w, w, w, w, w};
        default: return {};
        }
    }
    case StylePenKind::None:
        break;
    }
    return {};
}

QPen ToQPen(const StylePen& pen)
{
    // Style 5 means no line for whatever kind of pen, so it is tested before the kind is looked
    // at.
    if (!pen.IsSet() || pen.style == 5)
        return QPen(Qt::NoPen);
    // Qt treats width 0 as a special one-pixel pen; raising it to 1 also keeps the dash division
    // below from dividing by zero.
    const int width = std::max(pen.width, 1);
    QPen qpen(ColorFromRef(pen.color));
    qpen.setWidth(width);
    if (pen.kind == StylePenKind::Cosmetic) {
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    } else {
        // Flat caps keep dashes and gaps at their stated lengths; round caps would extend each
        // dash by half the pen width at both ends.
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    }
    const std::vector<double> dashes = DashPixels(pen);
    if (!dashes.empty()) {
        // Qt measures dashes in pen widths; the styles give them in pixels.
        QList<qreal> pattern;
        // A 12 on, 4 off dash at width 4 becomes the pattern 3, 1.
        for (double d : dashes)
            pattern.append(d / width);
        qpen.setDashPattern(pattern);
    }
    return qpen;
}

int CoreWidth(int w, double e)
{
    // Half of w, rounded up, plus e. For w = 8 and e = 1 that is 4 + 1 = 5, within the limit of 6
    // below.
    int core = TruncToInt((w - w / 2) + e);
    // Leaves at least e of the outer pen visible on each side. For w = 5 and e = 1 the sum is 4,
    // but the limit cuts it to 3.
    if (core > w - 2 * e)
        core = TruncToInt(w - 2 * e);
    return core;
}

int CentreWidth(int w, int core)
{
    // The centre line is as wide as the edge left on one side of the core: w = 8 with core 5 gives
    // 1. A result of 0 still draws, since ToQPen raises it to 1.
    return (w - core) / 2;
}

int DecorationUnit(int k, int deviceDpiY, int screenDpi)
{
    if (screenDpi == 0)
        return k;
    // A size of 8 at 600 dpi against a 96 dpi screen gives 50. The product is taken in double, so
    // it cannot overflow an int.
    return static_cast<int>(std::lround(static_cast<double>(k) * deviceDpiY / screenDpi));
}

MapPens MapStylePens(const VectorStyle& style, int W, double s)
{
    MapPens result;
    // The stored width passes through unchanged unless style 7 or 12 finds it zero and derives
    // one.
    result.backWidth = style.PenBWidth;
    StylePens& p = result.pens;
    const COLORREF color = style.PenColor;
    const COLORREF back = style.PenBColor;
    switch (style.StyleID) {
    case 0: case 1: case 2: case 3: case 4:
        p.first = PenStylePen(style.StyleID, style.PenStyle, W, color);
        break;
    case 5: {
        // The outer line is widened by s on each side and the white core is half of it. With W = 2
        // and s = 1 the line is 4 wide, the core 2 and each dash and gap 8. The core has to be
        // drawn after the line or it would be covered.
        const int w = TruncToInt(W + 2 * s);
        p.first = FlatGeometricPen(0, w, color);
        p.second = DashedCorePen(TruncToInt(w - 0.5 * w), 2 * w);
        break;
    }
    case 6: case 10: case 14:
        p.first = FlatGeometricPen(0, W, color);
        break;
    case 7:
        p.first = PenStylePen(7, style.PenStyle, W, color);
        p.brush = back;
        // The sum is cut to whole pixels before it is halved: W = 3 and s = 1 give 5 / 2 = 2.
        if (style.PenBWidth == 0)
            result.backWidth = TruncToInt(W + 2 * s) / 2;
        break;
    case 8: case 9: {
        const int w = TruncToInt(W + 2 * s);
        const int core = CoreWidth(w, s);
        p.first = FlatGeometricPen(0, w, color);
        p.second = FlatGeometricPen(0, core, back);
        if (style.StyleID == 8)
            p.third = CosmeticPen(0, CentreWidth(w, core), color);
        break;
    }
    case 11: case 13:
        p.first = FlatGeometricPen(0, W, color);
        p.brush = color;
        break;
    case 12:
        p.first = PenStylePen(12, style.PenStyle, W, color);
        p.second = FlatGeometricPen(0, W, back);
        p.brush = back;
        if (style.PenBWidth == 0)
            result.backWidth = 4 * W;
        break;
    default:
        break;
    }
    return result;
}

StylePens HighlightStylePens(const VectorStyle& style, int W)
{
    StylePens p;
    const COLORREF color = style.PenColor;
    const COLORREF back = style.PenBColor;
    const int w = W + 2; // a fixed increment, where the map uses 2s
    switch (style.StyleID) {
    case 0: case 1: case 2: case 3: case 4:
        p.first = PenStylePen(style.StyleID, style.PenStyle, W, color);
        break;
    case 5:
        p.first = FlatGeometricPen(0, w, color);
        p.second = DashedCorePen(TruncToInt(w - 0.5 * w), 2 * w);
        break;
    case 7:
        // PenStyle is ignored here, so a dashed style 7 line gets a solid highlight, unlike on the
        // map.
        p.first = FlatGeometricPen(0, w, color);
        p.brush = back;
        break;
    case 8: case 9: {
        // The same rule as CoreWidth with an increment of 1. W = 4 gives w = 6, core 4 and centre
        // 1; W = 6 gives w = 8, core 5 and centre 1.
        const int core = std::min(w - w / 2 + 1, w - 2);
        p.first = FlatGeometricPen(0, w, color);
        p.second = FlatGeometricPen(0, core, back);
        if (style.StyleID == 8)
            p.third = CosmeticPen(0, (w - core) / 2, color);
        break;
    }
    case 6: case 10: case 14:
        p.first = FlatGeometricPen(0, W, color);
        break;
    case 11: case 13:
        p.first = FlatGeometricPen(0, W, color);
        p.brush = color;
        break;
    case 12:
        // No second pen: the highlight band is filled without an outline.
        p.first = FlatGeometricPen(0, W, color);
        p.brush = back;
        break;
    default:
        break;
    }
    return p;
}

// The layer's PenWidth is never read: widths are fixed or depend on s alone, so layers of
// different widths get equally thick samples.
StylePens LegendStylePens(const VectorStyle& style, double s)
{
    StylePens p;
    const COLORREF color = style.PenColor;
    const COLORREF back = style.PenBColor;
    switch (style.StyleID) {
    case 0:
        // At width 2 DashPixels returns no dashes for a cosmetic pen, so pen styles 1 to 4 show as
        // a solid sample.
        p.first = CosmeticPen(style.PenStyle, 2, color);
        break;
    case 1: case 2: case 3: case 4:
        p.first = FlatGeometricPen(style.PenStyle, 2, color);
        break;
    case 5: {
        const int w = TruncToInt(4 * s);
        p.first = FlatGeometricPen(0, w, color);
        p.second = DashedCorePen(TruncToInt(w - 0.5 * w), 2 * w);
        break;
    }
    case 6: case 10: case 14:
        p.first = FlatGeometricPen(0, TruncToInt(2 * s), color);
        break;
    case 7:
        p.first = FlatGeometricPen(0, TruncToInt(s), color);
        p.brush = back;
        break;
    case 8: case 9: {
        // Style 8 gets one more unit to make room for its centre line. With s = 1 it is 5 wide
        // with core 3 and centre 1, while style 9 is 4 wide with core 2.
        const int w = TruncToInt((style.StyleID == 8 ? 5 : 4) * s);
        const int core = CoreWidth(w, s);
        p.first = FlatGeometricPen(0, w, color);
        p.second = FlatGeometricPen(0, core, back);
        if (style.StyleID == 8)
            p.third = CosmeticPen(0, CentreWidth(w, core), color);
        break;
    }
    case 11: case 13:
        p.first = FlatGeometricPen(0, TruncToInt(2 * s), color);
        p.brush = color;
        break;
    case 12:
        p.first = FlatGeometricPen(0, TruncToInt(s), color);
        p.second = FlatGeometricPen(0, TruncToInt(s), back);
        p.brush = back;
        break;
    default:
        break;
    }
    return p;
}

std::vector<POINT> SegmentBand(POINT p1, POINT p2, int width)
{
    // Integer halving makes an odd width one pixel narrower: 5 gives h = 2 and a band 4 across.
    const int h = width / 2;
    const double a = std::atan2(static_cast<double>(p2.y) - p1.y, static_cast<double>(p2.x) - p1.x);
    // Each offset is rounded once and used at both ends, so the long sides stay parallel to the
    // segment. From (0,0) to (10,0) with width 4, o1 is (0,2) and o2 is (0,-2).
    const POINT o1{TruncToInt(h * std::cos(a + kPi / 2)), TruncToInt(h * std::sin(a + kPi / 2))};
    const POINT o2{TruncToInt(h * std::cos(a - kPi / 2)), TruncToInt(h * std::sin(a - kPi / 2))};
    return {Add(p1, o1), Add(p2, o1), Add(p2, o2), Add(p1, o2), Add(p1, o1)};
}

std::vector<StyleLine> CrossingTicks(POINT p1, POINT p2, int unit)
{
    const double L = unit;
    // This angle points backwards, from p2 to p1. The ticks reach to both sides, so the direction
    // does not change their shape.
    const double a = std::atan2(static_cast<double>(p1.y) - p2.y, static_cast<double>(p1.x) - p2.x);
    const POINT e1{TruncToInt(L * std::cos(a + kPi / 2)), TruncToInt(L * std::sin(a + kPi / 2))};
    const POINT e2{TruncToInt(L * std::cos(a + 3 * kPi / 2)), TruncToInt(L * std::sin(a + 3 * kPi / 2))};
    const int n = DecorationCount(p1, p2, L, 0.5);
    std::vector<StyleLine> ticks;
    for (int k = 0; k < n; ++k) {
        const POINT q = k == 0 ? p1 : Along(p1, p2, n, k);
        ticks.push_back({Add(q, e1), Add(q, e2)});
    }
    return ticks;
}

std::vector<StyleLine> SideTicks(POINT p1, POINT p2, int unit, int option)
{
    std::vector<StyleLine> ticks;
    if (option != 0 && option != 1)
        return ticks;
    const double L = unit;
    // Subtracting half a turn makes the backward angle point along the direction of travel. As y
    // grows downwards, adding a quarter turn then leads to the right.
    const double a = std::atan2(static_cast<double>(p1.y) - p2.y, static_cast<double>(p1.x) - p2.x) - kPi;
    const double side = option == 1 ? a + kPi / 2 : a + 3 * kPi / 2;
    // Doubled after rounding, so a tick is twice the rounded half-length that CrossingTicks uses.
    // At 45 degrees L = 5 gives 3 and then 6, where rounding 7.07 directly would give 7.
    const POINT t{2 * TruncToInt(L * std::cos(side)), 2 * TruncToInt(L * std::sin(side))};
    const int n = DecorationCount(p1, p2, L, 0.5);
    for (int k = 0; k < n; ++k) {
        const POINT q = k == 0 ? p1 : Along(p1, p2, n, k);
        ticks.push_back({q, Add(q, t)});
    }
    return ticks;
}

std::vector<StylePie> HalfDiscs(POINT p1, POINT p2, int radius, int option)
{
    std::vector<StylePie> pies;
    if (option != 0 && option != 1)
        return pies;
    const double R = radius;
    const double a = std::atan2(static_cast<double>(p1.y) - p2.y, static_cast<double>(p1.x) - p2.x);
    // f leads from a centre forwards to the disc's edge, b backwards.
    const POINT f{TruncToInt(R * std::cos(a - kPi)), TruncToInt(R * std::sin(a - kPi))};
    const POINT b{TruncToInt(R * std::cos(a)), TruncToInt(R * std::sin(a))};
    // The factor aims at one disc per four radii. A length of 80 with R = 5 gives 5 discs, 16
    // pixels apart.
    const int n = DecorationCount(p1, p2, R, 0.25);
    for (int k = 0; k < n; ++k) {
        // The first centre is moved forward by one radius so that its disc begins at p1 instead of
        // reaching back past it.
        const POINT c = k == 0 ? Add(p1, f) : Along(p1, p2, n, k);
        StylePie pie;
        pie.square = RECT{TruncToInt(c.x - R), TruncToInt(c.y - R), TruncToInt(c.x + R), TruncToInt(c.y + R)};
        // The arc runs counter-clockwise, so going from front to back passes over the left side;
        // swapping the ends for option 1 selects the right.
        pie.start = option == 0 ? Add(c, f) : Add(c, b);
        pie.end = option == 0 ? Add(c, b) : Add(c, f);
        pies.push_back(pie);
    }
    return pies;
}

std::vector<StyleBezier> Waves(POINT p1, POINT p2, int lambda)
{
    std::vector<StyleBezier> waves;
    if (p1 == p2 || lambda <= 0)
        return waves;
    const double a = std::atan2(static_cast<double>(p1.y) - p2.y, static_cast<double>(p1.x) - p2.x);
    const double amplitude = lambda;
    // Only whole waves are drawn, stretched to fill the segment: length 30 with lambda 8 gives 3
    // waves of 10 pixels each.
    const int n = TruncToInt(Length(p1, p2) / lambda);
    if (n < 1)
        return waves;
    const double sx = (static_cast<double>(p2.x) - p1.x) / n;
    const double sy = (static_cast<double>(p2.y) - p1.y) / n;
    POINT p0 = p1;
    for (int k = 1; k <= n; ++k) {
        StyleBezier wave;
        wave.p0 = p0;
        // The control points lie a quarter and half of the way along the wave, pushed to opposite
        // sides, which gives the curve its S shape.
        wave.c1 = POINT{TruncToInt(p0.x + sx / 4 + amplitude * std::cos(a + kPi / 2)),
                        TruncToInt(p0.y + sy / 4 + amplitude * std::sin(a + kPi / 2))};
        wave.c2 = POINT{TruncToInt(p0.x + sx / 2 + amplitude * std::cos(a + 3 * kPi / 2)),
                        TruncToInt(p0.y + sy / 2 + amplitude * std::sin(a + 3 * kPi / 2))};
        // Measured from p1 and not from the previous end, so rounding errors do not add up. The
        // next wave starts at this very point, which leaves no gap.
        wave.p3 = POINT{TruncToInt(p1.x + k * sx), TruncToInt(p1.y + k * sy)};
        waves.push_back(wave);
        p0 = wave.p3;
    }
    return waves;
}

std::vector<std::vector<POINT>> ArrowHeads(POINT p1, POINT p2, double L, int kind)
{
    std::vector<std::vector<POINT>> heads;
    const double a = std::atan2(static_cast<double>(p2.y) - p1.y, static_cast<double>(p2.x) - p1.x);
    // base turns the segment's angle so that it points from the tip back over the line: a full
    // turn at p1, half a turn at p2. The wings open 18 degrees to each side, and the notch at 0.8
    // L hollows the back.
    auto atEnd = [&](POINT tip, double base) {
        const POINT wa = Offset(tip, L, a + base - 0.1 * kPi);
        const POINT wb = Offset(tip, L, a + base + 0.1 * kPi);
        const POINT notch = Offset(tip, 0.8 * L, a + base);
        heads.push_back({wa, tip, wb, notch, wa});
    };
    // The head is centred on the midpoint, with tip and wings on a circle of radius L / 2. For L =
    // 10 around (50,0), facing right, the tip is (55,0), the wings are (45,2) and (45,-2), and the
    // notch is (47,0).
    auto midway = [&](double direction) {
        const double mx = (p1.x + p2.x) * 0.5;
        const double my = (p1.y + p2.y) * 0.5;
        auto at = [&](double r, double angle) {
            return POINT{TruncToInt(mx + r * std::cos(angle)), TruncToInt(my + r * std::sin(angle))};
        };
        const POINT tip = at(0.5 * L, a + direction);
        const POINT wa = at(0.5 * L, a + direction + 0.8 * kPi);
        const POINT notch = at(0.25 * L, a + direction + kPi);
        const POINT wb = at(0.5 * L, a + direction + 1.2 * kPi);
        heads.push_back({tip, wa, notch, wb, tip});
    };
    switch (kind) {
    case 0: atEnd(p1, 2 * kPi); break;
    case 1: atEnd(p2, kPi); break;
    case 2: atEnd(p1, 2 * kPi); atEnd(p2, kPi); break;
    case 3: midway(kPi); break;
    case 4: midway(0.0); break;
    default: break;
    }
    return heads;
}

int ArrowSegmentStart(int n, int option)
{
    if (n < 2)
        return -1;
    if (n == 2 || option == 0)
        return 0;
    if (option == 1)
        return n - 2;
    // Other options pick a middle segment: 6 points give 2, and 5 points give 3. With 3 points the
    // formula gives 2, which the limit below brings back to 1.
    const int m = n % 2 == 0 ? (n - 1) / 2 : (n - 1) / 2 + 1;
    // Three points would name the segment from the last point onwards.
    return std::min(m, n - 2);
}

OffsetBandRings OffsetBand(const std::vector<POINT>& part, bool closed, int offset, int shapeVertices)
{
    OffsetBandRings rings;
    ClipperLib::Path path;
    path.reserve(part.size());
    for (const POINT& p : part)
        path.emplace_back(p.x, p.y);
    ClipperLib::ClipperOffset offsetter(2.0, 0.25);
    if (!closed) {
        offsetter.AddPath(path, ClipperLib::jtRound, ClipperLib::etOpenButt);
        ClipperLib::Paths solution;
        offsetter.Execute(solution, offset);
        if (solution.empty())
            return rings;
        // The outline must have at least two points per vertex of the whole record, so 10 vertices
        // need 20. A simpler outline is dropped and the part is handled as closed. The clamp stops
        // a negative count from turning into a huge unsigned one.
        if (solution[0].size() >= 2 * static_cast<std::size_t>(std::max(shapeVertices, 0))) {
            for (const auto& p : solution[0])
                rings.points.push_back(FromClipper(p));
            rings.counts.push_back(static_cast<int>(solution[0].size()));
            return rings;
        }
        // Without this the open path would still be in the offsetter and be offset together with
        // the closed one.
        offsetter.Clear();
    }
    offsetter.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths outer;
    ClipperLib::Paths inner;
    offsetter.Execute(outer, offset);
    offsetter.Execute(inner, -offset);
    // The inner ring vanishes when the shape is too narrow, such as a 10-pixel square shrunk by 6.
    // No band is returned then, not even the outer ring.
    if (outer.empty() || inner.empty())
        return rings;
    for (const auto& p : outer[0])
        rings.points.push_back(FromClipper(p));
    // Running the inner ring backwards makes it wind against the outer one, so a winding fill
    // leaves it as a hole.
    for (auto it = inner[0].rbegin(); it != inner[0].rend(); ++it)
        rings.points.push_back(FromClipper(*it));
    // The counts follow the order in which the rings were appended; a caller needs them to split
    // the flat point list.
    rings.counts = {static_cast<int>(outer[0].size()), static_cast<int>(inner[0].size())};
    return rings;
}
