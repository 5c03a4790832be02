#include "viewer/canvas/view_clip.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

QImage Render(const std::function<void(QPainter&)>& draw)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// Pixels that differ, with the first of them for the message.
int DifferingPixels(const QImage& a, const QImage& b, std::string* first)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0 && first)
                *first = std::to_string(x) + "," + std::to_string(y);
    return count;
}

void DrawRingsWhole(QPainter& painter, const std::vector<QPolygon>& rings, Qt::FillRule rule)
{
    if (rings.size() == 1) {
        painter.drawPolygon(rings.front(), rule);
        return;
    }
    QPainterPath path;
    path.setFillRule(rule);
    for (const QPolygon& ring : rings) {
        path.addPolygon(QPolygonF(ring));
        path.closeSubpath();
    }
    painter.drawPath(path);
}

// A closed wobbly ring around (cx, cy), counter-clockwise when `reverse`.
QPolygon Ring(double cx, double cy, double radius, int vertices, std::mt19937& random, bool reverse = false)
{
    std::uniform_real_distribution<double> wobble(0.6, 1.0);
    QPolygon ring;
    for (int i = 0; i < vertices; ++i) {
        const int k = reverse ? vertices - i : i;
        const double a = 2 * M_PI * k / vertices;
        const double r = radius * wobble(random);
        ring.append(QPoint(static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy + r * std::sin(a))));
    }
    ring.append(ring.first());
    return ring;
}

QPen Pen(int width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QColor(20, 40, 200));
    pen.setWidth(width);
    pen.setStyle(style);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

struct RingCase {
    const char* name;
    std::vector<QPolygon> rings;
};

std::vector<RingCase> RingCases()
{
    std::mt19937 random(68);
    std::vector<RingCase> cases;
    // An outline many thousand pixels wide, the view somewhere on its edge.
    cases.push_back({"huge", {Ring(3000, 2000, 3100, 4000, random)}});
    // Far beyond what the painter's own coordinates hold without clipping.
    cases.push_back({"enormous", {Ring(-400000, 100000, 420000, 20000, random)}});
    // The view inside a hole: nothing of the fill shows.
    cases.push_back({"hole around view",
                     {Ring(160, 120, 9000, 300, random), Ring(160, 120, 1400, 200, random, true)}});
    // An outer ring with holes crossing the view's edge.
    cases.push_back({"holes on the edge",
                     {Ring(200, 100, 700, 600, random), Ring(0, 120, 90, 50, random, true),
                      Ring(330, 250, 70, 40, random, true)}});
    // A ring that winds around the view's corner.
    cases.push_back({"around a corner",
                     {QPolygon({QPoint(-500, -30), QPoint(40, -30), QPoint(40, 50), QPoint(-30, 50),
                                QPoint(-30, -600), QPoint(-500, -600), QPoint(-500, -30)})}});
    // A self-crossing star: the fill rules differ on it.
    QPolygon star;
    for (int i = 0; i < 5; ++i) {
        const double a = 4 * M_PI * i / 5;
        star.append(QPoint(static_cast<int>(300 + 900 * std::cos(a)), static_cast<int>(100 + 900 * std::sin(a))));
    }
    cases.push_back({"star", {star}});
    return cases;
}

TEST(ViewClip, RingsDrawTheSamePixelsClippedAndWhole)
{
    const QBrush brushes[] = {QBrush(QColor(200, 160, 40)), QBrush(QColor(0, 120, 0), Qt::FDiagPattern),
                              QBrush(Qt::NoBrush)};
    const QPen pens[] = {QPen(Qt::NoPen), Pen(1), Pen(4), Pen(1, Qt::DashLine), Pen(3, Qt::DashDotLine)};
    for (const RingCase& c : RingCases()) {
        for (const Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
            for (const QBrush& brush : brushes) {
                for (const QPen& pen : pens) {
                    const auto setUp = [&](QPainter& painter) {
                        painter.setPen(pen);
                        painter.setBrush(brush);
                        painter.setBackgroundMode(Qt::OpaqueMode);
                        painter.setBackground(QColor(250, 250, 180));
                    };
                    const QImage whole = Render([&](QPainter& p) {
                        setUp(p);
                        DrawRingsWhole(p, c.rings, rule);
                    });
                    const QImage clipped = Render([&](QPainter& p) {
                        setUp(p);
                        DrawRingsClipped(p, c.rings, rule);
                    });
                    std::string first;
                    EXPECT_EQ(DifferingPixels(whole, clipped, &first), 0)
                        << c.name << " rule " << rule << " brush " << brush.style() << " pen " << pen.style()
                        << "/" << pen.width() << " first at " << first;
                }
            }
        }
    }
}

TEST(ViewClip, HoleAroundTheViewLeavesItEmpty)
{
    std::mt19937 random(7);
    const std::vector<QPolygon> rings = {Ring(160, 120, 9000, 300, random), Ring(160, 120, 1400, 200, random, true)};
    for (const Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
        const QImage image = Render([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            DrawRingsClipped(p, rings, rule);
        });
        QImage white(kWidth, kHeight, QImage::Format_RGB32);
        white.fill(Qt::white);
        EXPECT_EQ(DifferingPixels(image, white, nullptr), 0) << rule;
    }
}

// The painter states a line is drawn under, whole and cut.
struct PainterCase {
    const char* name;
    bool antialiased;
    QRect clip; // of the painter, none when null
    double scale;
};
const PainterCase kPainters[] = {
    {"plain", false, QRect(), 1.0},
    {"antialiased", true, QRect(), 1.0},
    {"clipped inside the device", false, QRect(60, 40, 150, 120), 1.0},
    {"scaled", false, QRect(), 0.5},
    {"enlarged", false, QRect(), 3.0},
};

// Each line with each pen under every painter state, whole and through
// DrawPolylineClipped: the same pixels, and the painter's pen as it was.
void ExpectLinesDrawAlike(const std::vector<QPolygon>& lines, const std::vector<QPen>& pens)
{
    for (const PainterCase& state : kPainters) {
        const auto prepare = [&](QPainter& p, const QPen& pen) {
            p.setRenderHint(QPainter::Antialiasing, state.antialiased);
            if (!state.clip.isNull())
                p.setClipRect(state.clip);
            p.scale(state.scale, state.scale);
            p.setPen(pen);
        };
        for (std::size_t k = 0; k < lines.size(); ++k) {
            for (const QPen& pen : pens) {
                // Antialiased, two runs that cross blend their edge twice;
                // the map layers draw without it. The patterns are the case.
                if (state.antialiased && pen.style() == Qt::SolidLine)
                    continue;
                const QImage whole = Render([&](QPainter& p) {
                    prepare(p, pen);
                    p.drawPolyline(lines[k]);
                });
                bool penKept = true;
                const QImage clipped = Render([&](QPainter& p) {
                    prepare(p, pen);
                    DrawPolylineClipped(p, lines[k]);
                    penKept = p.pen() == pen;
                });
                std::string first;
                EXPECT_EQ(DifferingPixels(whole, clipped, &first), 0)
                    << state.name << ": line " << k << " pen " << pen.style() << "/" << pen.width() << " first at "
                    << first;
                EXPECT_TRUE(penKept) << state.name << ": line " << k;
            }
        }
    }
}

TEST(ViewClip, LinesDrawTheSamePixelsClippedAndWhole)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<QPolygon> lines;
    // A long walk in and out of the view, with vertices on one pixel.
    QPolygon walk;
    QPoint at(-200, 100);
    for (int i = 0; i < 3000; ++i) {
        at += QPoint(step(random) / 2 + 1, step(random));
        walk.append(at);
        if (i % 7 == 0)
            walk.append(at);
    }
    lines.push_back(walk);
    // Straight crossings of the whole view, one of them far out.
    lines.push_back(QPolygon({QPoint(-5000, -3000), QPoint(6000, 4000)}));
    lines.push_back(QPolygon({QPoint(-300000, 117), QPoint(400000, 131), QPoint(400000, 5000)}));
    lines.push_back(QPolygon({QPoint(10, -100), QPoint(10, 400), QPoint(300, 400), QPoint(300, -50)}));
    // A line that leaves the view and comes back many times, round each
    // of its sides: the pattern must go on across every gap as before.
    QPolygon zigzag;
    for (int i = 0; i < 60; ++i) {
        const int side = i % 4;
        zigzag.append(QPoint(20 + 5 * i, 30 + i));
        zigzag.append(side == 0   ? QPoint(-90 - i, 40 + 2 * i)
                      : side == 1 ? QPoint(60 + 3 * i, -70 - i)
                      : side == 2 ? QPoint(kWidth + 40 + i, 100 + i)
                                  : QPoint(90 + 2 * i, kHeight + 50 + i));
    }
    lines.push_back(zigzag);
    // Lines whose first and last segments lie beyond the view, drawn
    // towards the left and upwards, where the stroker's caps move the pattern.
    lines.push_back(QPolygon({QPoint(2000, 50), QPoint(1500, 80), QPoint(-100, 150), QPoint(-900, 170)}));
    lines.push_back(QPolygon({QPoint(200, 900), QPoint(180, 700), QPoint(120, -60), QPoint(100, -400)}));
    lines.push_back(QPolygon({QPoint(2000, 50), QPoint(-100, 150), QPoint(-900, 170), QPoint(2000, 50)}));
    // Closed outlines drawn as lines, crossing the view's edges.
    for (const RingCase& ring : RingCases())
        lines.push_back(ring.rings.front());

    // Thin patterns with the caps the styles use, which the stroker puts on
    // a line's first and last segments.
    QPen offset = Pen(1, Qt::DashDotDotLine);
    offset.setDashOffset(7.5);
    offset.setCapStyle(Qt::RoundCap);
    QPen cosmetic = Pen(0, Qt::DashLine);
    cosmetic.setCosmetic(true);
    cosmetic.setCapStyle(Qt::SquareCap);
    ExpectLinesDrawAlike(lines, {Pen(1), Pen(2), Pen(5), Pen(1, Qt::DashLine), Pen(4, Qt::DashDotLine), offset, cosmetic});
}

// A wide patterned pen is dashed by a stroker that steps its pattern over
// the segments beyond the device by its own rule; a line cut to the view
// starts each run with the phase that rule gives. Random walks far beyond
// the view that cross it again and again, every way round its corners.
TEST(ViewClip, WidePatternsDrawTheSamePixelsClippedAndWhole)
{
    std::mt19937 random(85);
    std::vector<QPolygon> lines;
    for (const int reach : {600, 20000}) {
        std::uniform_int_distribution<int> far(-reach, reach);
        std::uniform_int_distribution<int> inX(-20, kWidth + 20);
        std::uniform_int_distribution<int> inY(-20, kHeight + 20);
        for (int k = 0; k < 6; ++k) {
            QPolygon walk;
            for (int i = 0; i < 60; ++i)
                walk.append(i % 6 == 3 ? QPoint(inX(random), inY(random)) : QPoint(far(random), far(random)));
            lines.push_back(walk);
        }
    }
    // Grazing the device's edges and corners, where the stroker's clip and
    // the view's box disagree by a pen width or two.
    QPolygon grazing;
    for (int i = 0; i < 40; ++i) {
        const int d = i % 9 - 4;
        grazing.append(i % 2 ? QPoint(-3000, d - 2 * i) : QPoint(kWidth + d, -3 + d));
        grazing.append(QPoint(d - 1, kHeight + 3000));
    }
    lines.push_back(grazing);
    // Long strokes beside the device at every distance up to past the
    // stroker's own margin (the longest dash times the pen's width), then in.
    QPolygon beside;
    for (int d = 0; d < 160; d += 3) {
        beside.append(QPoint(kWidth + d, d % 2 ? -700 - d : kHeight + 650 + d));
        if (d % 30 == 0)
            beside.append(QPoint(d, kHeight / 2 + d % 50));
    }
    lines.push_back(beside);
    // Straight edges and integral lengths, where a dash may end on a pixel.
    lines.push_back(QPolygon({QPoint(-1000, 50), QPoint(-100, 50), QPoint(-100, 3000), QPoint(100, 3000),
                              QPoint(100, -50), QPoint(200, -50), QPoint(200, 300), QPoint(5000, 300),
                              QPoint(5000, 120), QPoint(-77, 120)}));
    for (const RingCase& ring : RingCases())
        lines.push_back(ring.rings.front());

    // The railway's white core, the plain styles' dashes, with the caps and
    // an offset of their own.
    QPen core = Pen(2);
    core.setDashPattern({4.0, 4.0});
    QPen round = Pen(3, Qt::DashDotDotLine);
    round.setCapStyle(Qt::RoundCap);
    round.setDashOffset(2.25);
    QPen square = Pen(6, Qt::DashLine);
    square.setCapStyle(Qt::SquareCap);
    QPen translucent = Pen(4, Qt::DashDotLine);
    translucent.setColor(QColor(200, 20, 20, 120));
    ExpectLinesDrawAlike(lines, {core, Pen(4, Qt::DashLine), Pen(3, Qt::DotLine), round, square, translucent});
}

TEST(ViewClip, WhatLiesOutsideCostsAFewVertices)
{
    const QRectF box(-10, -10, 340, 260);
    std::mt19937 random(3);
    const QPolygon around = Ring(160, 120, 90000, 20000, random);
    const std::vector<QPolygon> rings = ClipRingsToBox({around}, box);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_LE(rings[0].size(), 16);
    for (const QPoint& p : rings[0])
        EXPECT_TRUE(around.contains(p)); // no vertex is made

    // Out along the top, back in, out and in again: two runs, of the
    // segments that reach the box.
    const QPolygon line({QPoint(-1000, -500), QPoint(-900, -400), QPoint(50, 50), QPoint(60, -900),
                         QPoint(500, -900), QPoint(100, 60), QPoint(120, 70)});
    const std::vector<QPolygon> runs = ClipLineToBox(line, box);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], QPolygon({QPoint(-900, -400), QPoint(50, 50), QPoint(60, -900)}));
    EXPECT_EQ(runs[1], QPolygon({QPoint(500, -900), QPoint(100, 60), QPoint(120, 70)}));
    // A ring beside the box is left out.
    EXPECT_TRUE(ClipRingsToBox({QPolygon({QPoint(500, 0), QPoint(600, 0), QPoint(600, 90)})}, box).empty());
}

} // namespace
