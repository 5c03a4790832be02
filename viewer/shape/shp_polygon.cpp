/*
 * Turns the polygon records of a Shape file into filled, outlined rings on the painter of
 * OutputDC, and handles their style, legend symbol, hit test and XML settings. A drawing sets pen
 * and brush once in BeginPolygonDraw, goes from DrawPolygons through the record query and a size
 * test to DrawShape, which converts and paints the rings, and ends in EndPolygonDraw. DrawShape
 * selects no pen or brush and maps through TargetView, so both must be in place before it runs,
 * for hit test and selection too. A changed Style.StyleID needs ApplyFillStyle before the next
 * drawing.
 */
#include "viewer/shape/shp_polygon.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/message_box.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/shape/line_styles.h"
#include "viewer/shape/shape_parts.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/style/pickers/fill_pattern_strip.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cstdlib>
#include <cstring>

namespace {

// A number outside 0 to 5 gives no brush, so such a polygon keeps its outline and loses only its
// fill.
Qt::BrushStyle HatchOf(LONG hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// A null context or one without a device counts as not raster, which sends SelectStyle to the
// branch that needs no reading back of pixels.
bool IsRasterDevice(DeviceContext* dc)
{
    const QPaintDevice* device = dc ? dc->Device() : nullptr;
    return device && (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap);
}

// Both coordinate arrays are entered at span.start, so that indices inside the ring run from 0 to
// span.count - 1. KeepDegenerate gets the source count because the ring may hold fewer points once
// repeated or outside vertices have been left out.
QPolygon RingPolygon(const SHPObject* shape, const ShapePartSpan& span, const CanvasGeometry::DeviceMapping& toDevice,
                     const WorldOutside& outside, bool drop)
{
    QPolygon ring;
    AppendDeviceRing(ring, toDevice, outside, shape->padfX + span.start, shape->padfY + span.start, span.count,
                     drop);
    KeepDegenerate(ring, span.count);
    return ring;
}

} // namespace

CShpPolygon::CShpPolygon()
{
    Name = "Shape Polygon";
    Index = 103;
    LayerKind = 103;
    LegendImage = 0;
    ShapeType = SHPT_POLYGON;
    SavePath = GetMapDataFolder() + "JapanMap";
    FileName = "japan_ver62";
    const VectorStyle initial = PolygonLayerStyle();
    SetPen(initial.PenStyle, initial.PenWidth, initial.PenColor, initial.PenBColor, initial.PenOption);
    SetBrush(initial.Brush);
    SetBrushBackground(initial.BrushBKMode, initial.BrushBKColor);
    // None of the setters above is handed the fill style, yet SelectStyle tests StyleID before it
    // looks at the brush, so it is copied on its own.
    Style.StyleID = initial.StyleID;
}

CShpPolygon::~CShpPolygon() = default;

bool CShpPolygon::IsPolygonType(int shapeType)
{
    return shapeType == SHPT_POLYGON || shapeType == SHPT_POLYGONZ || shapeType == SHPT_POLYGONM;
}

BOOL CShpPolygon::Open(const std::string& path)
{
    return OpenLayerData(path);
}

int CShpPolygon::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    // The target is set before the pass opens: from here on the drawing goes through OutputDC and
    // TargetView, not through the argument.
    const bool printing = SetDrawTarget(view);
    BeginPolygonDraw();
    // Another type cannot come from a polygon file; the layer draws nothing
    // and says nothing, as a message at every drawing would block the map.
    if (!IsPolygonType(ShapeType)) {
        EndPolygonDraw();
        return 0;
    }
    DrawPolygons();
    if (!printing)
        view->BlitBuffer();
    EndPolygonDraw();
    return 1;
}

QImage CShpPolygon::PatternCellImage(const VectorStyle& style, int cell)
{
    return FillPatternCell(cell, style.Brush.lbColor, style.BrushBKColor, style.BrushBKMode);
}

// Changes pen, brush, brush origin, background and possibly the composition mode without saving
// them; the caller brackets the call with save and restore. Only a legend pen of style 0 is
// cosmetic, all others are geometric.
void CShpPolygon::SelectStyle(QPainter* painter, DeviceContext* dc, int penWidth, bool legendPen) const
{
    if (legendPen && Style.PenStyle == 0)
        painter->setPen(ToQPen(CosmeticPen(0, penWidth, Style.PenColor)));
    else
        painter->setPen(ToQPen(FlatGeometricPen(Style.PenStyle, penWidth, Style.PenColor)));
    painter->setBrushOrigin(0, 0); // patterns and hatches line up across polygons

    const int fill = Style.StyleID;
    // Styles up to 7 take the brush held in Style.Brush; from 8 on the number selects a strip
    // cell, so 8 gives cell 0 and 11 gives cell 3.
    if (fill <= 7) {
        switch (Style.Brush.lbStyle) {
        case BS_SOLID: painter->setBrush(ColorFromRef(Style.Brush.lbColor)); break;
        case BS_HATCHED: painter->setBrush(QBrush(ColorFromRef(Style.Brush.lbColor), HatchOf(Style.Brush.lbHatch))); break;
        default: painter->setBrush(Qt::NoBrush); break;
        }
        // The background shows only in the gaps of a hatch; a solid brush has none. In opaque mode
        // the gaps hide the map beneath.
        if (Style.BrushBKMode == TRANSPARENT) {
            painter->setBackgroundMode(Qt::TransparentMode);
        } else {
            painter->setBackgroundMode(Qt::OpaqueMode);
            painter->setBackground(ColorFromRef(Style.BrushBKColor));
        }
        return;
    }

    painter->setBrush(Qt::NoBrush);
    // Only the upper end needs a test, as styles below 8 have already returned and the cell number
    // cannot be negative here.
    if (fill - 8 >= kFillPatternCellCount)
        return; // a style no dialog offers, from an edited work file: no fill
    QImage pattern = PatternCellImage(Style, fill - 8);
    if (pattern.isNull())
        return; // the strip reports its own loss, once

    // White has all bits set, so ANDing it leaves the map as it is: 0xFFFFFF over 0x80C0FF stays
    // 0x80C0FF, while a black pixel gives 0. An opaque background skips this step and the cell
    // covers the map.
    if (Style.BrushBKMode == TRANSPARENT) {
        if (IsRasterDevice(dc)) {
            // Every pixel becomes the pen or brush colour AND the map beneath.
            painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        } else {
            // A printer cannot be read back: white pattern pixels are left out.
            pattern = pattern.convertToFormat(QImage::Format_ARGB32);
            // The mask ignores alpha, so 0xFFFFFFFF counts as white. Writing 0 sets alpha to 0 as
            // well, which takes effect only because the image was first converted to a format with
            // an alpha channel.
            for (int y = 0; y < pattern.height(); ++y)
                for (int x = 0; x < pattern.width(); ++x)
                    if ((pattern.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                        pattern.setPixel(x, y, 0);
        }
    }
    painter->setBrush(QBrush(pattern));
}

void CShpPolygon::BeginPolygonDraw()
{
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (!painter)
        return;
    // A pass still open is closed first, so a second Begin without an End does not pile up saved
    // states. The painter is fetched from OutputDC again at the end, so OutputDC must stay the
    // same during a pass.
    if (m_passOpen)
        painter->restore();
    painter->save();
    m_passOpen = true;
    SelectStyle(painter, OutputDC, ScaledPenWidth, false);
}

void CShpPolygon::EndPolygonDraw()
{
    if (!m_passOpen)
        return;
    // The flag is cleared even when the painter has gone, so that a later Begin does not restore a
    // state it never saved.
    m_passOpen = false;
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (painter)
        painter->restore();
}

// Needs a set TargetView and a painter that already carries its pen: the reach of the pen, the
// dropping of repeated pixels and the clipping of the outline are all worked out from the
// painter's state.
void CShpPolygon::DrawShape(QPainter* painter, const SHPObject* shape) const
{
    const std::vector<ShapePartSpan> spans = ShapePartSpans(shape);
    if (spans.empty())
        return;
    // Of a record many times the view, or beside it, only the rings that
    // reach it are converted; the others stay empty, so that the record
    // keeps its form.
    const QRectF box = PaintableBox(*painter, PenReach(*painter));
    const bool testParts = PartsWorthTesting(*TargetView, shape->dfXMin, shape->dfYMin, shape->dfXMax,
                                             shape->dfYMax, box);
    const bool drop = DropsRepeatedPixels(*painter, true);
    const CanvasGeometry::DeviceMapping toDevice = TargetView->WorldToDeviceMapping();
    // Runs far outside are reduced before conversion where the outline is
    // clipped too; a patterned one goes round the whole rings.
    const WorldOutside outside = ClipsRingOutline(*painter) ? WorldOutsideOf(toDevice, box) : WorldOutside();
    // One slot for each part, skipped ones included, so that rings[k] always belongs to spans[k].
    std::vector<QPolygon> rings(spans.size());
    bool any = false;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const ShapePartSpan& span = spans[k];
        if (span.count == 0
            || (testParts
                && !PartMeetsBox(*TargetView, shape->padfX + span.start, shape->padfY + span.start, span.count,
                                 box)))
            continue;
        rings[k] = RingPolygon(shape, span, toDevice, outside, drop);
        any = true;
    }
    if (!any)
        return;
    // With several rings the windings add up: an outer ring of +1 and a hole of -1 give 0 and stay
    // empty, while a second ring in the same direction gives 2 and is filled. The rule follows the
    // parts of the record, not the rings that were converted.
    DrawRingsClipped(*painter, rings, spans.size() == 1 ? Qt::OddEvenFill : Qt::WindingFill);
}

int CShpPolygon::DrawPolygons()
{
    if (!TargetView)
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    // World y grows upwards, so top must not lie below bottom. A rectangle without width or height
    // still passes.
    if (left > right || top < bottom)
        return 0;
    return DrawPolygonsIn(left, top, right, bottom);
}

int CShpPolygon::DrawPolygonsIn(double left, double top, double right, double bottom)
{
    if (!OutputDC || !ShpHandle)
        return 1;
    return DrawPolygonRecords(QueryShapeIds(left, bottom, right, top));
}

int CShpPolygon::DrawPolygonRecords(const std::vector<int>& ids)
{
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (!painter || !ShpHandle || !TargetView)
        return 1;
    for (const int id : ids) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), id));
        if (!shape)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        TargetView->WorldToDevice(shape->dfXMin, shape->dfYMin, &x1, &y1);
        TargetView->WorldToDevice(shape->dfXMax, shape->dfYMax, &x2, &y2);
        // A record is left out when either side is too small: with a minimum of 3, a box of 200 by
        // 2 pixels is not drawn. The difference is taken in long long, since -2000000000 and
        // 2000000000 lie further apart than an int can hold.
        if (std::llabs(static_cast<long long>(x2) - x1) < MinObjectSize
            || std::llabs(static_cast<long long>(y2) - y1) < MinObjectSize)
            continue;
        DrawShape(painter, shape.get());
    }
    return 1;
}

void CShpPolygon::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    painter->save();
    SelectStyle(painter, dc, 2, true);
    // At scale 1 a rectangle of left 10, top 10, right 50, bottom 30 becomes 8, 14, 46, 30, and
    // the corners passed to Qt are (8, 14) and (45, 29), because a QRect built from two points
    // includes both.
    const double s = ScreenScale;
    const int left = TruncToInt(rect.left - 2 * s);
    const int top = TruncToInt(rect.top + 4 * s);
    const int right = TruncToInt(rect.right - 4 * s);
    const int bottom = rect.bottom;
    // The platform's rectangle ends before its right and bottom edges.
    painter->drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    painter->restore();
}

int CShpPolygon::EditStyle()
{
    VectorStyle edited = Style;
    if (RunPolygonStyleDialog(edited) == IDCANCEL)
        return FALSE;
    Style.PenStyle = edited.PenStyle;
    Style.PenWidth = edited.PenWidth;
    Style.PenColor = edited.PenColor;
    Style.StyleID = edited.StyleID;
    Style.Brush.lbColor = edited.Brush.lbColor;
    Style.BrushBKColor = edited.BrushBKColor;
    Style.BrushBKMode = edited.BrushBKMode;
    // The kind of brush and its hatch are not among the fields taken back, so the brush has to be
    // brought into line with the new StyleID here.
    ApplyFillStyle(Style);
    return TRUE;
}

void CShpPolygon::WriteXml(CXml* document, CXmlNode parent)
{
    WritePolygonStyleXml(AppendLayerHead(document, parent));
}

void CShpPolygon::WritePolygonStyleXml(CXmlNode layer) const
{
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    // The fill style goes out under the key "BrushStyle"; Style.Brush.lbStyle and lbHatch are not
    // written, and ReadPolygonStyleXml relies on ApplyFillStyle for them.
    AppendXmlInt(layer, "BrushStyle", Style.StyleID);
    AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
    AppendXmlColor(layer, "BrushBKColor", Style.BrushBKColor);
    AppendXmlInt(layer, "BrushBKMode", Style.BrushBKMode);
}

void CShpPolygon::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    ReadPolygonStyleXml(layer);
}

void CShpPolygon::ReadPolygonStyleXml(CXmlNode layer)
{
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    // Read without a range, unlike PenWidth, which is why SelectStyle checks the cell number
    // itself.
    Style.StyleID = ReadXmlInt(layer, "BrushStyle");
    Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
    Style.BrushBKColor = ReadXmlColor(layer, "BrushBKColor");
    Style.BrushBKMode = ReadXmlInt(layer, "BrushBKMode");
    ApplyFillStyle(Style);
}

// Counts the edges that cross the horizontal through the point to its left; an odd count means
// inside. For the square (0,0), (0,10), (10,10), (10,0) and the point (5,5), the edge at x = 0
// counts and the one at x = 10 does not, so the result is true.
bool CShpPolygon::PointInRings(const SHPObject* shape, double x, double y)
{
    if (!shape || !shape->padfX || !shape->padfY)
        return false;
    const double* px = shape->padfX;
    const double* py = shape->padfY;
    bool inside = false;
    for (const ShapePartSpan& span : ShapePartSpans(shape)) {
        const int start = span.start;
        const int end = span.start + span.count;
        for (int i = start, j = end - 1; i < end; j = i++) {
            // The lower end of an edge is excluded and the upper one included, so a vertex shared
            // by two rising edges counts once. A horizontal edge never passes, which keeps the
            // division below away from zero.
            const bool spans = (py[i] < y && y <= py[j]) || (py[j] < y && y <= py[i]);
            if (spans && px[i] + (y - py[i]) / (py[j] - py[i]) * (px[j] - px[i]) < x)
                inside = !inside;
        }
    }
    return inside;
}

// Sets pen and brush only, so the caller saves the painter first and restores it afterwards.
void CShpPolygon::SelectSelectionStyle(QPainter* painter, CDrawCtrl* view) const
{
    painter->setPen(ToQPen(CosmeticPen(Style.PenStyle, 1, view->SelObjLineColor)));
    painter->setBrush(ColorFromRef(view->SelObjBrushColor));
}

int CShpPolygon::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view)
        return 0;
    TargetView = view;
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!DeviceBoxToWorld(view, point, 1, left, bottom, right, top))
        return 0;
    const std::vector<int> ids = QueryShapeIds(left, bottom, right, top);
    if (ids.empty() || !ShpHandle)
        return 0;
    double wx = 0, wy = 0;
    view->DeviceToWorld(point.x, point.y, &wx, &wy);
    // Without a painter the search still runs and reports the object; only the highlight is left
    // out.
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (painter) {
        painter->save();
        SelectSelectionStyle(painter, view);
    }
    for (const int id : ids) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), id));
        if (!shape || !PointInRings(shape.get(), wx, wy))
            continue;
        // Written only for a record that holds the point. As the method returns 1 for candidates
        // alone, the caller must preset the value to tell a miss from a hit.
        if (object)
            *object = id;
        if (painter)
            DrawShape(painter, shape.get());
    }
    if (painter)
        painter->restore();
    return 1;
}

// Gives the centre of the record's bounding box, which for a bent polygon can lie outside it: x
// from 0 to 10 and y from 0 to 4 give (5, 2). Either pointer may be null.
int CShpPolygon::GetObjectPosition(int object, double* x, double* y)
{
    if (!ShpHandle || object < 0)
        return FALSE;
    platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), object));
    if (!shape)
        return FALSE;
    if (x)
        *x = (shape->dfXMin + shape->dfXMax) / 2;
    if (y)
        *y = (shape->dfYMin + shape->dfYMax) / 2;
    return TRUE;
}

int CShpPolygon::DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!view || !painter || !ShpHandle || object < 0)
        return 1;
    // DrawShape converts through TargetView, while the output goes to the given context, not to
    // OutputDC.
    TargetView = view;
    platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), object));
    if (!shape)
        return 1;
    painter->save();
    SelectSelectionStyle(painter, view);
    DrawShape(painter, shape.get());
    painter->restore();
    return 1;
}
