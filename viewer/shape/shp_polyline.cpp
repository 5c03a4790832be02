/*
 * Draws the line records of a Shape file in one of several line styles, finds the line near a
 * point, highlights it, and edits and saves the style. Draw creates the pens, RunStylePass picks
 * the drawing method by StyleID, and the pens are deleted again. ForEachViewShape chooses the
 * records and hands each one to a callback together with its device points, which DeviceParts
 * makes from the world coordinates. Hit test and selection put highlight colours and a width into
 * the layer's own members for a while and must put the old values back.
 */
#include "viewer/shape/shp_polyline.h"

#include "platform/desktop/button_ids.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/point_in_polygon.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/shape/shape_parts.h"
#include "viewer/style/dialogs/style_editing.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

CShpPolyline::CShpPolyline()
{
    Index = 102;
    LayerKind = 102;
    LegendImage = 0;
    Name = "Shape Polyline";
    ShapeType = SHPT_ARC;
    FileName = "costline";
    SavePath = GetMapDataFolder() + "JapanMap";
    Style = PolylineLayerStyle();
}

CShpPolyline::~CShpPolyline()
{
    // Draw has already deleted its pens by then, so DeleteStylePens must bear being called with
    // none left.
    DeleteStylePens();
}

BOOL CShpPolyline::Open(const std::string& path)
{
    return OpenLayerData(path);
}

int CShpPolyline::Draw(CDrawCtrl* view)
{
    if (!view)
        return 1;
    const bool printing = SetDrawTarget(view);
    // The pens live only for this drawing, so a style changed between two drawings needs no
    // further step.
    CreateStylePens();
    RunStylePass();
    if (!printing)
        view->BlitBuffer();
    DeleteStylePens();
    return 1;
}

void CShpPolyline::RunStylePass()
{
    // Four styles share DrawDecoratedLines, which therefore has to tell them apart itself. A
    // number not listed draws nothing.
    switch (Style.StyleID) {
    case 0: case 1: case 2: case 3: case 4: DrawPlainLines(); break;
    case 5: DrawDashedCoreLines(); break;
    case 6: case 10: case 11: case 14: DrawDecoratedLines(); break;
    case 7: DrawOffsetLines(); break;
    case 8: DrawThreePenLines(); break;
    case 9: DrawTwoPenLines(); break;
    case 12: DrawFilledDoubleLines(); break;
    case 13: DrawArrowLines(); break;
    default: break;
    }
}

int CShpPolyline::EditStyle()
{
    VectorStyle edited = Style;
    if (RunPolylineStyleDialog(edited) == IDCANCEL)
        return FALSE;
    Style.StyleID = edited.StyleID;
    Style.PenStyle = edited.PenStyle;
    Style.PenWidth = edited.PenWidth;
    Style.PenColor = edited.PenColor;
    Style.PenBWidth = edited.PenBWidth;
    Style.PenBColor = edited.PenBColor;
    Style.PenOption = edited.PenOption;
    return TRUE;
}

void CShpPolyline::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    Style.StyleID = ReadXmlInt(layer, "StyleID");
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBWidth = ReadXmlInt(layer, "PenBWidth", 0, kMaxXmlDrawSize);
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
}

void CShpPolyline::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    // Changes the layer as well as the file: a PenStyle of 5 is 0 from here on, while 4 stays.
    if (Style.PenStyle > 4)
        Style.PenStyle = 0;
    CXmlNode layer = AppendLayerHead(document, parent);
    AppendXmlInt(layer, "StyleID", Style.StyleID);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlInt(layer, "PenBWidth", Style.PenBWidth);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
}

// A null box keeps all parts of two or more points, and a null reduceTo converts every vertex.
// With tailOnly the vertices at the start stay complete and only the tail is thinned. TargetView
// must be set.
std::vector<CShpPolyline::DevicePart> CShpPolyline::DeviceParts(const SHPObject* shape, const QRectF* box,
                                                                const QRectF* reduceTo, bool tailOnly) const
{
    std::vector<DevicePart> parts;
    const std::vector<ShapePartSpan> spans = ShapePartSpans(shape);
    const CanvasGeometry::DeviceMapping toDevice = TargetView->WorldToDeviceMapping();
    const WorldOutside outside = reduceTo ? WorldOutsideOf(toDevice, *reduceTo) : WorldOutside{};
    QPolygon reduced;
    std::vector<int> kept;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const ShapePartSpan& span = spans[k];
        // A part of one point has no segment; it is not drawn.
        if (span.count < 2)
            continue;
        if (box && !PartMeetsBox(*TargetView, shape->padfX + span.start, shape->padfY + span.start, span.count, *box))
            continue;
        DevicePart part;
        // The number of the part in the record, not in the result: if part 1 has a single point,
        // the parts returned carry 0 and 2.
        part.partIndex = static_cast<int>(k);
        // Borrowed, not owned: the parts may be used only as long as the record they came from is
        // held.
        part.shape = shape;
        const double* xs = shape->padfX + span.start;
        const double* ys = shape->padfY + span.start;
        if (outside.valid && tailOnly) {
            // The first head vertices are taken as they are, and kept lists the indices of the
            // later ones that remain. With head 4 and kept {7, 12} the part has 6 points, from
            // vertices 0, 1, 2, 3, 7 and 12.
            const int head = ReduceLineTail(outside, xs, ys, span.count, kept);
            part.points.resize(static_cast<std::size_t>(head) + kept.size());
            for (int i = 0; i < head; ++i)
                toDevice.Fast(xs[i], ys[i], &part.points[i].x, &part.points[i].y);
            for (std::size_t j = 0; j < kept.size(); ++j)
                toDevice.Fast(xs[kept[j]], ys[kept[j]], &part.points[head + j].x, &part.points[head + j].y);
        } else if (outside.valid) {
            // The last vertex stays apart, so that the line keeps its last
            // two as well as its first: it starts, ends and closes as before.
            reduced.clear();
            // The count is at least 1 here, because parts of fewer than two points were skipped
            // above.
            AppendDeviceRing(reduced, toDevice, outside, xs, ys, span.count - 1, false);
            AppendDeviceVertices(reduced, toDevice, xs + span.count - 1, ys + span.count - 1, 1, false);
            part.points.resize(static_cast<std::size_t>(reduced.size()));
            for (qsizetype i = 0; i < reduced.size(); ++i)
                part.points[i] = POINT{reduced[i].x(), reduced[i].y()};
        } else {
            part.points.resize(static_cast<std::size_t>(span.count));
            for (int i = 0; i < span.count; ++i)
                toDevice.Fast(xs[i], ys[i], &part.points[i].x, &part.points[i].y);
        }
        // Compared in world coordinates, so a small open line whose ends fall on the same pixel
        // does not become closed.
        const int last = span.start + span.count - 1;
        part.closed = shape->padfX[span.start] == shape->padfX[last] && shape->padfY[span.start] == shape->padfY[last];
        parts.push_back(std::move(part));
    }
    return parts;
}

int CShpPolyline::ForEachViewShape(const ShapeDrawer& drawShape)
{
    if (!TargetView || !ShpHandle)
        return 0;
    std::vector<int> ids;
    // A given list of records replaces both the test of the layer's bounds and the query of the
    // view.
    if (PassRecords) {
        ids = *PassRecords;
    } else {
        double left = 0, top = 0, right = 0, bottom = 0;
        TargetView->GetWorldRect(&left, &top, &right, &bottom);
        if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
            return 0;
        ids = QueryShapeIds(left, bottom, right, top);
    }
    // Parts are tested against the view grown by all that a style draws
    // beside its line: bands, ticks, semicircles, arrowheads.
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    // With scaled widths of 3 and 5 this is 64 + 2 * 8 = 80 pixels on top of the view.
    const double reach = 64.0 + 2.0 * (ScaledPenWidth + ScaledBackPenWidth);
    const QRectF box = painter ? PaintableBox(*painter, reach) : QRectF();
    // ReducesOutside goes before ReducesTail. With neither, the rectangle stays null and
    // DeviceParts gets no area to reduce to, so every vertex is converted.
    const QRectF device = !painter                ? QRectF()
                        : ReducesOutside          ? PaintableDeviceBox(*painter, reach)
                        : ReducesTail             ? PaintableDeviceBox(*painter, std::max(reach, TailReach))
                                                  : QRectF();
    for (const int id : ids) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), id));
        if (!shape)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        TargetView->WorldToDevice(shape->dfXMin, shape->dfYMin, &x1, &y1);
        TargetView->WorldToDevice(shape->dfXMax, shape->dfYMax, &x2, &y2);
        if (std::abs(static_cast<long long>(x2) - x1) < MinObjectSize
            && std::abs(static_cast<long long>(y2) - y1) < MinObjectSize)
            continue;
        const bool testParts = PartsWorthTesting(*TargetView, shape->dfXMin, shape->dfYMin, shape->dfXMax,
                                                 shape->dfYMax, box);
        // The record is released at the end of this turn, so the callback must not keep the shape
        // or the part's pointer to it.
        drawShape(shape.get(), DeviceParts(shape.get(), testParts ? &box : nullptr,
                                           testParts && !device.isNull() ? &device : nullptr, !ReducesOutside));
    }
    return 1;
}

int CShpPolyline::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view)
        return 0;
    TargetView = view;
    // The candidates come from the box the band reaches (4 pixels), so that
    // a line along an axis, whose own box has no height or width, is found
    // wherever the band covers the point.
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!DeviceBoxToWorld(view, point, 4, left, bottom, right, top))
        return 0;
    const std::vector<int> ids = QueryShapeIds(left, bottom, right, top);
    if (ids.empty())
        return 1;

    const COLORREF penColor = Style.PenColor;
    const COLORREF backColor = Style.PenBColor;
    const int width = ScaledPenWidth;
    // From here to the restoring lines at the end there must be no return, or the layer would keep
    // the highlight colours and width; the loops are left by break for that reason.
    Style.PenColor = view->SelObjLineColor;
    Style.PenBColor = view->SelObjBrushColor;
    ScaledPenWidth = 6;
    constexpr double kPi = std::numbers::pi;
    bool hit = false;
    for (const int id : ids) {
        platform::ShpObjectKeeper shape(ShpHandle ? SHPReadObject(ShpHandle.get(), id) : nullptr);
        if (!shape)
            continue;
        for (const DevicePart& part : DeviceParts(shape.get())) {
            for (std::size_t i = 1; i < part.points.size() && !hit; ++i) {
                const POINT p = part.points[i - 1];
                const POINT c = part.points[i];
                // The angle of the segment, seen from c to p; a quarter turn and three quarters
                // give the offsets to both sides. For p (10,20) and c (50,20) the offsets are
                // (0,-4) and (0,4), so the band covers y from 16 to 24 and the point (30,23) lies
                // in it. On slanted lines truncation narrows the band: 2.83 becomes 2.
                const double a = std::atan2(static_cast<double>(p.y) - c.y, static_cast<double>(p.x) - c.x);
                const POINT d1{TruncToInt(4 * std::cos(a + kPi / 2)), TruncToInt(4 * std::sin(a + kPi / 2))};
                const POINT d2{TruncToInt(4 * std::cos(a + 3 * kPi / 2)), TruncToInt(4 * std::sin(a + 3 * kPi / 2))};
                const POINT band[5] = {{p.x + d1.x, p.y + d1.y}, {c.x + d1.x, c.y + d1.y}, {c.x + d2.x, c.y + d2.y},
                                       {p.x + d2.x, p.y + d2.y}, {p.x + d1.x, p.y + d1.y}};
                hit = PointInPolygon(5, band, point) != 0;
            }
            // The whole part is highlighted, not just the segment that was met. The search stops
            // at this first record, and the object number is left untouched when nothing is hit,
            // though the result is still 1.
            if (hit) {
                if (OutputDC)
                    DrawStyledPolyline(OutputDC, part.points.data(), static_cast<int>(part.points.size()));
                if (object)
                    *object = id;
                break;
            }
        }
        if (hit)
            break;
    }
    Style.PenColor = penColor;
    Style.PenBColor = backColor;
    ScaledPenWidth = width;
    return 1;
}

// Gives the middle of the bounding box, which need not lie on the line: a box from (0,0) to (8,6)
// gives (4,3).
int CShpPolyline::GetObjectPosition(int object, double* x, double* y)
{
    if (!ShpHandle || object < 0)
        return 0;
    platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), object));
    if (!shape)
        return 0;
    if (x)
        *x = (shape->dfXMin + shape->dfXMax) * 0.5;
    if (y)
        *y = (shape->dfYMin + shape->dfYMax) * 0.5;
    return 1;
}

int CShpPolyline::DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object)
{
    if (!view || !dc || !ShpHandle || object < 0)
        return 1;
    TargetView = view;
    // The old values are put back after the drawing whether or not the record could be read.
    const COLORREF penColor = Style.PenColor;
    const COLORREF backColor = Style.PenBColor;
    const int width = ScaledPenWidth;
    Style.PenColor = view->SelObjLineColor;
    Style.PenBColor = view->SelObjBrushColor;
    ScaledPenWidth = 4;
    platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), object));
    if (shape)
        DrawHighlightOfShape(dc, shape.get());
    Style.PenColor = penColor;
    Style.PenBColor = backColor;
    ScaledPenWidth = width;
    return 1;
}

void CShpPolyline::DrawHighlightOfShape(DeviceContext* dc, const SHPObject* shape)
{
    // Parts are drawn one by one, so no stroke joins the end of one to the start of the next.
    for (const DevicePart& part : DeviceParts(shape))
        DrawStyledPolyline(dc, part.points.data(), static_cast<int>(part.points.size()));
}
