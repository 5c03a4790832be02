#pragma once
// The fifteen line styles of the polyline layers (StyleID 0 to 14) as data
// and geometry, without a layer: the pens and brush that each style draws
// with on the map, in a highlight and in the legend, the derived widths of
// the road styles, and the device-pixel geometry of the segment decorations
// (bands, ticks, half discs, arrowheads, waves) and of the offset bands of
// the double-line styles. CShpPolyline draws with them; the GPS and NMEA
// track layers reuse them through it.
//
// Widths are device pixels; s is the device scale (screen dpi / 96 on the
// screen, printer dpi / screen dpi when printing). Points are device pixels
// with y growing downwards; "left" is the traveller's left on the screen.

#include "platform/system/win_types.h"
#include "viewer/style/dialogs/vector_style.h"

#include <QPen>

#include <optional>
#include <vector>

// How a pen is made: a cosmetic pen (round ends; a dash style only at width
// 1, wider ones draw solid), a geometric pen with flat ends and round joins,
// or the white user-dashed core of the railway style.
enum class StylePenKind { None, Cosmetic, FlatGeometric, DashedCore };

struct StylePen {
    StylePenKind kind = StylePenKind::None;
    int style = 0; // platform pen style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    int width = 0;
    COLORREF color = 0;
    int dash = 0; // DashedCore: dash and gap length in pixels

    bool IsSet() const { return kind != StylePenKind::None; }
    friend bool operator==(const StylePen&, const StylePen&) = default;
};

// The drawing objects of one style: three pens and the style brush (a solid
// colour, none when empty).
struct StylePens {
    StylePen first;
    StylePen second;
    StylePen third;
    std::optional<COLORREF> brush;
    friend bool operator==(const StylePens&, const StylePens&) = default;
};

StylePen CosmeticPen(int style, int width, COLORREF color);
StylePen FlatGeometricPen(int style, int width, COLORREF color);
StylePen DashedCorePen(int width, int dash);
// The "PenStyle pen": for StyleID 0 always cosmetic, for 1 to 4 always flat
// geometric, otherwise cosmetic when PenStyle is 0 and flat geometric else.
StylePen PenStylePen(int styleId, int penStyle, int width, COLORREF color);

// The dash lengths of a pen in device pixels, alternately on and off; empty
// for a solid pen.
std::vector<double> DashPixels(const StylePen& pen);
// The pen as the painter draws it; Qt::NoPen for an empty record.
QPen ToQPen(const StylePen& pen);

// Core width of the road styles for an outer width w and an increment e,
// and the width of their centre line.
int CoreWidth(int w, double e);
int CentreWidth(int w, int core);
// A decoration size of k screen pixels on a device of `deviceDpiY` vertical
// dots per inch, rounded to the nearest pixel.
int DecorationUnit(int k, int deviceDpiY, int screenDpi);

// The pens of the map drawing for W = PenWidth x s. Styles 7 and 12 also
// answer the PenBWidth that a zero PenBWidth becomes (else the value given).
struct MapPens {
    StylePens pens;
    int backWidth = 0;
};
MapPens MapStylePens(const VectorStyle& style, int scaledWidth, double s);
// The pens of the highlight of one line; W is 6 in the hit test, 4 in the
// selection drawing.
StylePens HighlightStylePens(const VectorStyle& style, int scaledWidth);
// The pens of the legend sample.
StylePens LegendStylePens(const VectorStyle& style, double s);

// --- Segment geometry ---------------------------------------------------

struct StyleLine {
    POINT from;
    POINT to;
    friend bool operator==(const StyleLine&, const StyleLine&) = default;
};

struct StylePie {
    RECT square;
    POINT start; // the radial ends, counter-clockwise from start to end
    POINT end;
};

struct StyleBezier {
    POINT p0;
    POINT c1;
    POINT c2;
    POINT p3;
};

// The five-point band of width e along a segment, first point repeated.
std::vector<POINT> SegmentBand(POINT p1, POINT p2, int width);
// Ticks across the segment every < 2L pixels, the first at p1, about 2L long.
std::vector<StyleLine> CrossingTicks(POINT p1, POINT p2, int unit);
// Ticks of about 2L on one side: option 0 left, 1 right, else none.
std::vector<StyleLine> SideTicks(POINT p1, POINT p2, int unit, int option);
// Half discs of radius R: option 0 on the left, 1 on the right, else none.
std::vector<StylePie> HalfDiscs(POINT p1, POINT p2, int radius, int option);
// One cubic curve per wave of length lambda, each with its first hump on
// the left; none when the segment is shorter than one wave or has no
// length. The amplitude is lambda, so that the screen look (amplitude 8 for
// waves of 8 pixels) scales with the device's resolution.
std::vector<StyleBezier> Waves(POINT p1, POINT p2, int lambda);
// The arrowheads of kind 0 to 4 (0 at p1 backwards, 1 at p2 forwards, 2
// both, 3 and 4 midway backwards and forwards) with wings of length L;
// five-point polygons, none for another kind.
std::vector<std::vector<POINT>> ArrowHeads(POINT p1, POINT p2, double unit, int kind);
// The first point of the segment that carries the arrowhead of a part of n
// points for PenOption `option`; -1 when the part has no segment.
int ArrowSegmentStart(int pointCount, int option);

// The double-line band of one part offset by B pixels to each side: one
// ring for an open part (when the offset line is a proper outline of the
// whole shape), else the outer ring and the reversed inner ring of the
// closed part. `shapeVertices` is the vertex count of the whole record.
// Empty when the offset gives nothing.
struct OffsetBandRings {
    std::vector<POINT> points;
    std::vector<int> counts; // one count per ring
    bool empty() const { return counts.empty(); }
};
OffsetBandRings OffsetBand(const std::vector<POINT>& part, bool closed, int offset, int shapeVertices);
