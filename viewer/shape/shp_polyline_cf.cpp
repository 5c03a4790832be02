/*
 * Draws a line layer class by class by lending the plain layer's passes another style and record
 * list. Draw either hands over to the base class or sorts the records into classes and runs
 * DrawRecords for the leftover records, then for the classes. DrawRecords builds the pens from the
 * current Style and picks a class pass by StyleID; that pass sets PassRecords through a
 * RecordScope and calls the base pass, except that style 7 builds its own band. Style, Pens and
 * PassRecords are shared state, so Style must be set before the pens are made, and Draw puts the
 * saved Style back.
 */
#include "viewer/shape/shp_polyline_cf.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/style/classify/polyline_classify_dlg.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

// Points the passes at a record list for one call.
class RecordScope {
public:
    // The slot's former value is kept before the body overwrites it. The list is borrowed, not
    // copied, so it has to outlive the scope.
    RecordScope(const std::vector<int>*& slot, const std::vector<int>& ids) : m_slot(slot), m_previous(slot)
    {
        m_slot = &ids;
    }
    // Runs when a pass leaves by an exception too. A slot left set would make the next plain
    // drawing use these records instead of the view's.
    ~RecordScope() { m_slot = m_previous; }
    // A copy would restore the slot a second time when it ends.
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

private:
    const std::vector<int>*& m_slot;
    const std::vector<int>* m_previous;
};

constexpr double kQuarterTurn = 1.570796326794895;
constexpr double kThreeQuarterTurns = 4.712388980384685;

} // namespace

CShpPolylineCF::CShpPolylineCF()
{
    Name = "Shape Polyline Classfy";
    Index = 202;
    LayerKind = 202;
    LegendImage = 17;
    ShapeType = SHPT_ARC;
    Style.PenColor = RGB(0, 0, 0);
    // A COLORREF keeps red in its lowest byte, so this is red and green without blue: yellow.
    Style.PenBColor = 0x00FFFF;
}

CShpPolylineCF::~CShpPolylineCF()
{
    Classification.ClearRecords();
}

// Starts from a copy of the layer's style and overwrites what is not fixed. With LineWidthFix 1
// and LineColorFix 0, a red class of Size 3 in a black layer of width 5 is drawn red and 5 wide.
VectorStyle CShpPolylineCF::ClassStyle(const ClassifyItem& item) const
{
    VectorStyle style = Style;
    if (LineStyleFix == 0)
        style.PenStyle = item.Style;
    if (LineWidthFix == 0)
        style.PenWidth = item.Size;
    if (LineColorFix == 0)
        style.PenColor = item.Color;
    if (LineBWidthFix == 0)
        style.PenBWidth = item.Width2;
    if (LineBColorFix == 0)
        style.PenBColor = item.Color2;
    // Comes after the choices above, since PenStyle may just have been taken from the class, and
    // the pens and the pass both go by StyleID.
    style.StyleID = style.PenStyle;
    return style;
}

void CShpPolylineCF::DrawRecords(const std::vector<int>& ids)
{
    if (ids.empty())
        return;
    SetOutputDC(OutputDC);
    Style.StyleID = Style.PenStyle;
    // Rebuilds Pens from Style, so the replacement of the first pen below has to come after it.
    CreateStylePens();
    // PenStyle holds a line style, which no dash style of the centre and
    // outline pens of styles 7 and 12 answers to: those are drawn solid.
    if (Style.StyleID == 7 || Style.StyleID == 12)
        Pens.first = FlatGeometricPen(0, ScaledPenWidth, Style.PenColor);
    switch (Style.StyleID) {
    case 0: case 1: case 2: case 3: case 4: DrawClassPlainLines(ids); break;
    case 5: DrawClassDashedCoreLines(ids); break;
    case 6: case 10: case 11: case 14: DrawClassDecoratedLines(ids); break;
    case 7: DrawClassBandLines(ids); break;
    case 8: DrawClassThreePenLines(ids); break;
    case 9: DrawClassTwoPenLines(ids); break;
    case 12: DrawClassFilledDoubleLines(ids); break;
    case 13: DrawClassArrowLines(ids); break;
    default: break; // no such style: not drawn
    }
    DeleteStylePens();
}

int CShpPolylineCF::Draw(CDrawCtrl* view)
{
    if (!view)
        return 1;
    // Asked before Style is saved below: what the dialog changes has to be in the copy that is put
    // back, or this drawing would undo it. Cancelling the dialog does not stop the drawing.
    if (Classification.TakeFieldQuestion(view))
        EditStyle();
    const bool printing = SetDrawTarget(view);
    // CreateStylePens may store a derived PenBWidth in Style (styles 7 and 12 with a fill width of
    // 0), and the classes draw with their own values; the copy keeps both out of what WriteXml
    // saves.
    const VectorStyle saved = Style;

    // The two fill flags play no part in this choice. The base drawing does not come through
    // DrawRecords, so here style 7 is the offset band of DrawOffsetLines, not BandPolygon, and
    // style 12 keeps the back width as its offset.
    if (LineStyleFix == 1 && LineWidthFix == 1 && LineColorFix == 1) {
        Style.StyleID = Style.PenStyle;
        CShpPolyline::Draw(view);
    } else {
        std::vector<int> unclassified;
        Classification.AssignFeaturesToClasses(*this, view, &unclassified);
        // Drawn before the classes, so that class lines cover these where they cross.
        DrawRecords(unclassified);
        Classification.DrawClasses(
            Style, [this](const ClassifyItem& item) { return ClassStyle(item); },
            [this](const std::vector<int>& ids) { DrawRecords(ids); });
        if (!printing)
            view->BlitBuffer();
    }
    // The drawing leaves the saved style as it was; hit testing and the
    // highlight use the layer's own line style.
    Style = saved;
    Style.StyleID = Style.PenStyle;
    SetOutputDC(OutputDC);
    return 1;
}

BOOL CShpPolylineCF::DrawClassPlainLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawPlainLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassDashedCoreLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawDashedCoreLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassDecoratedLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawDecoratedLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassThreePenLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawThreePenLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassTwoPenLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawTwoPenLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassArrowLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    DrawArrowLines();
    return TRUE;
}

BOOL CShpPolylineCF::DrawClassFilledDoubleLines(const std::vector<int>& ids)
{
    const RecordScope scope(PassRecords, ids);
    // DrawOffsetBand takes its offset from ScaledBackPenWidth, so half the line width is lent to
    // it for this pass: a width of 6 gives an offset of 3. This has to follow CreateStylePens,
    // which may store a derived width in the same field.
    const int back = ScaledBackPenWidth;
    ScaledBackPenWidth = ScaledPenWidth / 2;
    DrawFilledDoubleLines();
    ScaledBackPenWidth = back;
    return TRUE;
}

// Each angle points from a segment's end back to its start, and the two sides lie a quarter and
// three quarters of a turn from it. For (0,0), (10,0) and halfWidth 3 the angle is a half turn, so
// left is (0,-3), (10,-3) and right is (0,3), (10,3); the closed polygon has 2n + 1 = 5 points.
std::vector<POINT> CShpPolylineCF::BandPolygon(const std::vector<POINT>& part, int halfWidth)
{
    const int n = static_cast<int>(part.size());
    if (n < 2)
        return {};
    std::vector<double> angles(static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i)
        angles[i - 1] = std::atan2(static_cast<double>(part[i - 1].y - part[i].y),
                                   static_cast<double>(part[i - 1].x - part[i].x));
    // The last point starts no segment, so it takes the direction of the one that ends there.
    angles[n - 1] = angles[n - 2];
    std::vector<POINT> left(static_cast<std::size_t>(n));
    std::vector<POINT> right(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double w = angles[i];
        if (i > 0 && i < n - 1) {
            // The mean direction of the two segments, which stays right
            // where their angles lie on either side of the half turn.
            w = std::atan2(std::sin(angles[i - 1]) + std::sin(angles[i]), std::cos(angles[i - 1]) + std::cos(angles[i]));
        }
        const POINT p = part[i];
        left[i] = {p.x + static_cast<LONG>(std::trunc(std::cos(w + kQuarterTurn) * halfWidth)),
                   p.y + static_cast<LONG>(std::trunc(std::sin(w + kQuarterTurn) * halfWidth))};
        right[i] = {p.x + static_cast<LONG>(std::trunc(std::cos(w + kThreeQuarterTurns) * halfWidth)),
                    p.y + static_cast<LONG>(std::trunc(std::sin(w + kThreeQuarterTurns) * halfWidth))};
    }
    std::vector<POINT> polygon = left;
    // Appended backwards so that the outline runs round the band; appended forwards it would cross
    // itself.
    polygon.insert(polygon.end(), right.rbegin(), right.rend());
    polygon.push_back(left.front());
    return polygon;
}

BOOL CShpPolylineCF::DrawClassBandLines(const std::vector<int>& ids)
{
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (!painter)
        return TRUE;
    const RecordScope scope(PassRecords, ids);
    const int dpiY = OutputDC->LogicalDpiY() > 0 ? OutputDC->LogicalDpiY() : ScreenDpi;
    // The 2 pixels grow with the device's resolution, the pen width is already scaled. At
    // ScreenDpi a width of 5 gives 7 / 2 = 3; at twice that resolution the same width gives 9 / 2
    // = 4.
    const int halfWidth = static_cast<int>(std::trunc(2.0 * dpiY / ScreenDpi + ScaledPenWidth)) / 2;
    painter->save();
    painter->setPen(ToQPen(Pens.first));
    painter->setBrush(Pens.brush ? QBrush(ColorFromRef(*Pens.brush)) : QBrush(Qt::NoBrush));
    ForEachViewShape([&](const SHPObject*, const std::vector<DevicePart>& parts) {
        // Parts of one point have no direction and are left out.
        for (const DevicePart& part : parts) {
            const std::vector<POINT> band = BandPolygon(part.points, halfWidth);
            QPolygon polygon(static_cast<int>(band.size()));
            for (int i = 0; i < polygon.size(); ++i)
                polygon.setPoint(i, band[static_cast<std::size_t>(i)].x, band[static_cast<std::size_t>(i)].y);
            // One call per part: under odd-even fill, parts passed together would cancel out where
            // they overlap.
            DrawRingsClipped(*painter, {polygon}, Qt::OddEvenFill);
        }
    });
    painter->restore();
    return TRUE;
}

int CShpPolylineCF::EditStyle()
{
    CPolylineClassifyDlg dialog;
    Classification.ToDialog(dialog, FileName);
    dialog.GradientStyle = GradientStyle;
    dialog.LineStyleFix = LineStyleFix;
    dialog.LineWidthFix = LineWidthFix;
    dialog.LineColorFix = LineColorFix;
    dialog.LineBWidthFix = LineBWidthFix;
    dialog.LineBColorFix = LineBColorFix;
    dialog.PenStyle = Style.PenStyle;
    dialog.PenWidth = Style.PenWidth;
    dialog.PenColor = Style.PenColor;
    dialog.PenBWidth = Style.PenBWidth;
    dialog.PenBColor = Style.PenBColor;
    dialog.PenOption = Style.PenOption;
    if (dialog.DoModal() == IDCANCEL)
        return FALSE;

    Classification.FromDialog(dialog);
    GradientStyle = dialog.GradientStyle;
    LineStyleFix = dialog.LineStyleFix;
    LineWidthFix = dialog.LineWidthFix;
    LineColorFix = dialog.LineColorFix;
    LineBWidthFix = dialog.LineBWidthFix;
    LineBColorFix = dialog.LineBColorFix;
    Style.PenStyle = dialog.PenStyle;
    Style.StyleID = dialog.PenStyle;
    Style.PenWidth = dialog.PenWidth;
    Style.PenColor = dialog.PenColor;
    Style.PenBWidth = dialog.PenBWidth;
    Style.PenBColor = dialog.PenBColor;
    Style.PenOption = dialog.PenOption;
    // Without a field there is nothing to classify by, so the flags return to their initial values
    // and Draw takes the fixed path. The pen settings just accepted stay, and the result is still
    // TRUE.
    if (Classification.Settings.FieldNo == -1) {
        ShpClassification::ShowNoFieldMessage();
        LineStyleFix = 1;
        LineWidthFix = 1;
        LineColorFix = 1;
        LineBWidthFix = 0;
        LineBColorFix = 0;
    }
    return TRUE;
}

void CShpPolylineCF::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = AppendLayerHead(document, parent);
    Classification.WriteSettings(layer);
    AppendXmlInt(layer, "GradientStyle", GradientStyle);
    AppendXmlInt(layer, "LineStyleFix", LineStyleFix);
    AppendXmlInt(layer, "LineWidthFix", LineWidthFix);
    AppendXmlInt(layer, "LineColorFix", LineColorFix);
    AppendXmlInt(layer, "LineBWidthFix", LineBWidthFix);
    AppendXmlInt(layer, "LineBColorFix", LineBColorFix);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    char colour[16];
    // At most 0x, eight hex digits and the terminator, 11 of the 16 bytes. Red is the lowest byte,
    // so RGB(255, 0, 0) is written as 0x0000ff.
    std::snprintf(colour, sizeof colour, "0x%06x", static_cast<unsigned>(Style.PenColor));
    AppendXmlText(layer, "PenColor", colour);
    AppendXmlInt(layer, "PenBWidth", Style.PenBWidth);
    std::snprintf(colour, sizeof colour, "0x%06x", static_cast<unsigned>(Style.PenBColor));
    AppendXmlText(layer, "PenBColor", colour);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    // ReadXml passes the same two names and the same tail list to ReadClasses; change them
    // together, or saved classes no longer match what is read.
    Classification.WriteClasses(layer, "GradientCount", "GradientData", kPolylineClassTail);
}

void CShpPolylineCF::ReadXml(CXmlNode layer)
{
    Classification.ReadLayerHead(*this, layer);
    GradientStyle = ReadXmlInt(layer, "GradientStyle");
    LineStyleFix = ReadXmlInt(layer, "LineStyleFix");
    LineWidthFix = ReadXmlInt(layer, "LineWidthFix");
    LineColorFix = ReadXmlInt(layer, "LineColorFix");
    LineBWidthFix = ReadXmlInt(layer, "LineBWidthFix");
    LineBColorFix = ReadXmlInt(layer, "LineBColorFix");
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    // WriteXml writes no StyleID of its own, so it is derived from PenStyle here, as EditStyle
    // does.
    Style.StyleID = Style.PenStyle;
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBWidth = ReadXmlInt(layer, "PenBWidth", 0, kMaxXmlDrawSize);
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    Classification.ReadClasses(layer, "GradientCount", "GradientData", kPolylineClassTail);
}
