// The drawing of point symbols: the resources of one drawing, the passes of
// the symbol kinds and the marker drawers.

#include "viewer/shape/shp_point.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_box_reader.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/dialogs/dib_section.h"

#include <QFileInfo>
#include <QImage>
#include <QPaintEngine>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRawFont>

#include <algorithm>

#include <cmath>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Adds a half before the truncation, so 7.6 becomes 8.1 and then 8, where plain truncation would
// give 7.
int Nearest(double value)
{
    return TruncToInt(value + 0.5);
}

// The vertices of a marker polygon: (x + f r cos a, y + f r sin a) for each
// angle a in degrees with its radius factor f, y growing downwards.
struct MarkerVertex {
    double angle;
    double factor;
};

template <std::size_t N>
BOOL DrawMarkerPolygon(DeviceContext* dc, int x, int y, double r, const MarkerVertex (&vertices)[N], bool nearest,
                       double yNudge = 0.0, int nudged = 0)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return FALSE;
    QPolygon polygon;
    for (std::size_t i = 0; i < N; ++i) {
        const double px = x + vertices[i].factor * r * std::cos(vertices[i].angle * kDegree);
        double py = y + vertices[i].factor * r * std::sin(vertices[i].angle * kDegree);
        if (static_cast<int>(i) < nudged)
            py += yNudge;
        polygon << (nearest ? QPoint(Nearest(px), Nearest(py)) : QPoint(TruncToInt(px), TruncToInt(py)));
    }
    polygon << polygon.front();
    painter->drawPolygon(polygon);
    return TRUE;
}

void ShowSetupError(const char* text)
{
    platform::MessageBox(QString::fromUtf8(text), QStringLiteral("エラーメセージ"), MB_OK);
}

// A hollow brush ignores its colour. A hatch number picks its pattern by position, so 0 is
// horizontal and 5 the diagonal cross; a number outside 0 to 5, like any style not tested here,
// ends as a solid brush of the same colour.
QBrush BrushFrom(const LOGBRUSH& brush)
{
    const QColor color = ColorFromRef(brush.lbColor);
    if (brush.lbStyle == BS_HOLLOW)
        return Qt::NoBrush;
    if (brush.lbStyle == BS_HATCHED) {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        if (brush.lbHatch >= 0 && brush.lbHatch < 6)
            return QBrush(color, hatches[brush.lbHatch]);
    }
    return QBrush(color);
}

// A circle marker of radius r drawn once with the painter's pen and brush,
// centred at (centre, centre) of a transparent image; null where stamping
// it would not set the pixels drawing it does (antialiasing, a pattern
// anchored to the device, a pen or brush that blends, a transform).
QImage CircleStamp(const QPainter& painter, int r, int& centre)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    // An opaque solid line or no line at all is accepted; dashes or a translucent colour force the
    // caller to draw each circle.
    const bool plainPen = pen.style() == Qt::NoPen || (pen.style() == Qt::SolidLine && pen.color().alpha() == 255);
    const bool plainBrush = brush.style() == Qt::NoBrush
        || (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255);
    if (!engine || engine->type() != QPaintEngine::Raster || painter.testRenderHint(QPainter::Antialiasing)
        || painter.combinedTransform().type() != QTransform::TxNone || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !plainPen || !plainBrush || r < 0
        || r > 1000)
        return {};
    // Leaves room for the outline around the circle. With r = 5 and a pen 1 wide, centre is 5 + 1
    // + 4 = 10, the image is 21 x 21 and the ellipse starts at (5, 5) with a size of 10 x 10.
    centre = r + static_cast<int>(std::ceil(pen.widthF())) + 4;
    QImage stamp(2 * centre + 1, 2 * centre + 1, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    QPainter on(&stamp);
    on.setPen(pen);
    on.setBrush(brush);
    // Has to be the same rectangle, relative to the centre, that DrawMarkerCircle uses for a
    // whole-number radius; otherwise stamped and drawn circles in one layer would differ.
    on.drawEllipse(QRect(centre - r, centre - r, 2 * r, 2 * r));
    return stamp;
}

} // namespace

// --- Marker drawers -----------------------------------------------------

BOOL CShpPoint::DrawMarkerCircle(DeviceContext* dc, int x, int y, double r)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return FALSE;
    // Both edges are truncated and the size is their difference. For x = 10 and r = 2.5 the edges
    // are 7 and 12, so the width is 5; a whole r gives exactly 2 * r.
    const int left = TruncToInt(x - r);
    const int top = TruncToInt(y - r);
    painter->drawEllipse(QRect(left, top, TruncToInt(x + r) - left, TruncToInt(y + r) - top));
    return TRUE;
}

// Points up, since 270 degrees is the top when y grows downwards. The two base vertices stand
// first because the nudge reaches just the first two; it keeps the base level when their sines
// differ in the last digit.
BOOL CShpPoint::DrawMarkerTriangle(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{30, 1}, {150, 1}, {270, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, false, 0.001, 2);
}

BOOL CShpPoint::DrawMarkerSquare(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{45, 1}, {135, 1}, {225, 1}, {315, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, false);
}

BOOL CShpPoint::DrawMarkerStar(DeviceContext* dc, int x, int y, double r)
{
    // The inner corners lie at about 0.38 of the radius, 3.8 pixels for r = 10, and alternate with
    // the five tips, one of which points straight up at 270 degrees.
    constexpr double inner = 1 / 2.63;
    static const MarkerVertex v[] = {{18, inner},  {54, 1},  {90, inner},  {126, 1}, {162, inner},
                                     {198, 1},     {234, inner}, {270, 1}, {306, inner}, {342, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, true);
}

// The level edge is on top here, so its vertices at 330 and 210 degrees come first to receive the
// nudge. For y = 100 and r = 10 that edge lies at 95 and the tip at 110.
BOOL CShpPoint::DrawMarkerTriangleDown(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{330, 1}, {210, 1}, {90, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, false, 0.0001, 2);
}

// The corners lie on the axes, so this marker spans the full 2 * r each way and looks larger than
// the square of the same r.
BOOL CShpPoint::DrawMarkerDiamond(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{270, 1}, {0, 1}, {90, 1}, {180, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, false);
}

// An upright cross. Arm ends sit at 22.5 degrees either side of each axis, which makes an arm
// 0.383 r wide to each side; the inner corners at 0.54 r on the diagonals lie 0.382 r from the
// axes, so the arm sides run practically parallel.
BOOL CShpPoint::DrawMarkerCross(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{22.5, 1},  {45, 0.54},  {67.5, 1},  {112.5, 1}, {135, 0.54}, {157.5, 1},
                                     {202.5, 1}, {225, 0.54}, {247.5, 1}, {292.5, 1}, {315, 0.54}, {337.5, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, true);
}

// The upright cross turned by 45 degrees, with the inner corners now on the axes. The angles run
// on past 360 to keep the vertices in order round the outline; 382.5 is the same direction as
// 22.5.
BOOL CShpPoint::DrawMarkerCrossX(DeviceContext* dc, int x, int y, double r)
{
    static const MarkerVertex v[] = {{67.5, 1},  {90, 0.54},  {112.5, 1}, {157.5, 1}, {180, 0.54}, {202.5, 1},
                                     {247.5, 1}, {270, 0.54}, {292.5, 1}, {337.5, 1}, {360, 0.54}, {382.5, 1}};
    return DrawMarkerPolygon(dc, x, y, r, v, false);
}

BOOL CShpPoint::DrawMarker(DeviceContext* dc, int shape, int x, int y, double r)
{
    // Symbol.MarkerPointID arrives here as `shape`. DrawMarkers has its own shortcut for number 0,
    // so 0 must remain the circle. An unknown number draws nothing and returns FALSE.
    switch (shape) {
    case 0:
        return DrawMarkerCircle(dc, x, y, r);
    case 1:
        return DrawMarkerTriangle(dc, x, y, r);
    case 2:
        return DrawMarkerSquare(dc, x, y, r);
    case 3:
        return DrawMarkerStar(dc, x, y, r);
    case 4:
        return DrawMarkerTriangleDown(dc, x, y, r);
    case 5:
        return DrawMarkerDiamond(dc, x, y, r);
    case 6:
        return DrawMarkerCross(dc, x, y, r);
    case 7:
        return DrawMarkerCrossX(dc, x, y, r);
    default:
        return FALSE;
    }
}

// --- Fonts ----------------------------------------------------------------

QFont CShpPoint::FontFromLogFont(const LOGFONT& logFont, int height)
{
    QFont font(QString::fromStdString(logFont.lfFaceName));
    // A LOGFONT height may be negative, and Qt needs a positive pixel size: -16 becomes 16, and 0
    // becomes 1.
    font.setPixelSize(std::max(1, height < 0 ? -height : height));
    // Weight 0 means no preference in a LOGFONT and is taken as the normal 400; anything else is
    // held within Qt's named range of 100 to 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(logFont.lfWeight ? logFont.lfWeight : 400, 100, 900)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    return font;
}

QString CShpPoint::SymbolCharacter(const QFont& font, int code)
{
    // Only the low byte counts, so 0x141 is treated as 0x41. Symbol fonts usually keep their
    // glyphs from U+F000 on, which makes U+F041 the first choice and the plain character U+0041
    // the second.
    code &= 0xFF;
    const char32_t symbol = 0xF000 + static_cast<char32_t>(code);
    // Only the font itself counts: a fallback face with private-use glyphs
    // would draw some other picture.
    if (QRawFont::fromFont(font).supportsCharacter(symbol))
        return QString::fromUcs4(&symbol, 1);
    return QString(QChar(static_cast<char16_t>(code)));
}

void CShpPoint::DrawSymbolCharacter(QPainter* painter, const QString& text, int height, int align, int x, int y)
{
    // The character's cell, |height| high and turned by align about its top
    // left corner, has its middle on (x, y).
    const double d = height / (2 * std::cos(0.785));
    const double a = (align + 45) * 3.14 / 180;
    const int px = TruncToInt(x + std::sin(a) * d);
    const int py = TruncToInt(y + std::cos(a) * d);
    painter->save();
    painter->translate(px, py);
    // Positive angles turn clockwise in Qt, whereas align counts counter-clockwise as a LOGFONT
    // escapement does, hence the sign. The translation has to come first so that the text turns
    // about its own corner and not about the device origin.
    painter->rotate(-align);
    // drawText places the baseline, so the ascent moves the text down until its top edge lies on
    // the translated origin.
    painter->drawText(QPoint(0, QFontMetrics(painter->font(), painter->device()).ascent()), text);
    painter->restore();
}

// --- Set-up and release ---------------------------------------------------

QPainter* CShpPoint::OutputPainter() const
{
    return OutputDC ? OutputDC->Painter() : nullptr;
}

// Converts a size in screen pixels to the output device: 8 at 192 dpi with ScreenDpi 96 gives 16.
// If either resolution is unknown, the size is returned unchanged.
int CShpPoint::ScaledToOutput(int size) const
{
    const int dpi = OutputDC ? OutputDC->LogicalDpiY() : 0;
    if (dpi <= 0 || ScreenDpi <= 0)
        return size;
    return decoration::MulDiv(size, dpi, ScreenDpi);
}

// Prepares the resources of the current symbol kind for the matching Draw pass, and needs
// EndPointDraw afterwards even when it returns early. Painter settings are saved in the Displaced
// members before they are replaced, so a member left empty tells RestoreDisplaced that there is
// nothing to put back.
void CShpPoint::BeginPointDraw()
{
    switch (Symbol.PointType) {
    case 1: {
        QPainter* painter = OutputPainter();
        if (!painter)
            return;
        DisplacedPen = painter->pen();
        DisplacedBrush = painter->brush();
        QPen pen(ColorFromRef(Style.PenColor), Style.PenWidth, QtPenStyle(Style.PenStyle), Qt::RoundCap,
                 Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(BrushFrom(Style.Brush));
        if (Style.Brush.lbStyle == BS_HOLLOW) {
            DisplacedBackgroundMode = painter->backgroundMode();
            painter->setBackgroundMode(Qt::TransparentMode);
        }
        break;
    }
    case 2: {
        QPainter* painter = OutputPainter();
        if (!painter)
            return;
        // The escapement is in tenths of a degree, so an Align of 45 becomes 450.
        Style.Font.lfEscapement = Style.Align * 10;
        // The height is overwritten with its scaled value, which DrawFontSymbols reads later.
        // Without this copy each drawing would scale the result of the one before: -16 would
        // become -32, then -64 on a device of twice the screen resolution.
        SavedFontHeight = Style.Font.lfHeight;
        Style.Font.lfHeight = ScaledToOutput(Style.Font.lfHeight);
        SymbolFont = FontFromLogFont(Style.Font, Style.Font.lfHeight);
        DisplacedFont = painter->font();
        painter->setFont(SymbolFont);
        DisplacedBackgroundMode = painter->backgroundMode();
        painter->setBackgroundMode(Style.BKMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        if (Style.BKMode == OPAQUE) {
            // The background brush is replaced only in opaque mode, so only then is there one to
            // save.
            DisplacedBackground = painter->background();
            painter->setBackground(ColorFromRef(Style.BKColor));
        }
        DisplacedPen = painter->pen();
        painter->setPen(ColorFromRef(Style.TextColor));
        break;
    }
    case 3: {
        SymbolCell = LoadSymbolCell(Symbol.BitmapPointID, Style.FrontColor, Style.BrushBKColor);
        if (SymbolCell.empty()) {
            ShowSetupError("描画用の画像領域を作れません。");
            return;
        }
        SymbolImage = DibToImage(SymbolCell, kSymbolKeyColor);
        if (SymbolImage.isNull()) {
            // Drops the cell again so that no half-made symbol remains; DrawBitmapSymbols refuses
            // to run while SymbolImage is null.
            SymbolCell.clear();
            ShowSetupError("描画用の画像を作れません。");
            return;
        }
        SymbolWidth = SymbolImage.width();
        SymbolHeight = SymbolImage.height();
        break;
    }
    case 4:
        // A group that is already loaded is used again. EndPointDraw empties it, so normally every
        // drawing reads the file anew.
        if (IconGroup.Images.empty()) {
            // If the file is missing the pointer stays null, and DrawIconFiles then returns FALSE
            // without drawing.
            CurrentIcon = nullptr;
            if (QFileInfo(QString::fromStdString(Symbol.IconFileName)).isFile()) {
                IconGroup.LoadSymbolFile(Symbol.IconFileName, Symbol.IconGroupIndex);
                // The image number has to be set before GetCurrentIcon, which looks up the image
                // by it.
                IconGroup.Current = Symbol.IconPointID;
                CurrentIcon = IconGroup.GetCurrentIcon();
            }
        }
        break;
    default:
        break;
    }
}

void CShpPoint::RestoreDisplaced(QPainter* painter)
{
    if (painter) {
        if (DisplacedBrush)
            painter->setBrush(*DisplacedBrush);
        if (DisplacedPen)
            painter->setPen(*DisplacedPen);
        if (DisplacedFont)
            painter->setFont(*DisplacedFont);
        if (DisplacedBackgroundMode)
            painter->setBackgroundMode(*DisplacedBackgroundMode);
        if (DisplacedBackground)
            painter->setBackground(*DisplacedBackground);
    }
    // Forgotten even without a painter, so that a later call cannot put an old pen or font on
    // another device.
    DisplacedBrush.reset();
    DisplacedPen.reset();
    DisplacedFont.reset();
    DisplacedBackgroundMode.reset();
    DisplacedBackground.reset();
}

void CShpPoint::EndPointDraw()
{
    // Whatever the set-up displaced goes back, so that a set-up cut short
    // leaves the device as it found it.
    RestoreDisplaced(OutputPainter());
    // Symbol.PointType must still be the kind that BeginPointDraw saw; otherwise the scaled font
    // height or the loaded images would be left in place.
    switch (Symbol.PointType) {
    case 2:
        // Zero means that no scaled height is in force, either because the set-up returned early
        // or because the height was 0 to begin with.
        if (SavedFontHeight != 0)
            Style.Font.lfHeight = SavedFontHeight;
        SavedFontHeight = 0;
        break;
    case 3:
        SymbolCell.clear();
        SymbolImage = QImage();
        break;
    case 4:
        IconGroup.Clear();
        // The pointer was taken from the group that has just been cleared, so it must not outlive
        // it.
        CurrentIcon = nullptr;
        break;
    default:
        break;
    }
}

// --- Passes ---------------------------------------------------------------

std::vector<int> CShpPoint::RecordsInView(std::vector<platform::ShapeBox>* boxes, std::vector<char>* readable) const
{
    if (!TargetView || !ShpHandle)
        return {};
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    // Skips the query when view and layer do not meet. World y grows upwards, so top is the larger
    // value. Rectangles that only touch still count: a view ending at 10 and a layer starting at
    // 10 go on to the query.
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return {};
    return QueryShapeIds(left, bottom, right, top, boxes, readable);
}

std::vector<POINT> CShpPoint::DevicePointsInView(bool pointTypesOnly) const
{
    std::vector<POINT> points;
    // With pointTypesOnly a layer of any type but SHPT_POINT and SHPT_POINTZ gives no points. The
    // font and picture passes ask without it and so draw at the points that RecordPoints finds for
    // other shapes.
    if (!TargetView || !ShpHandle || (pointTypesOnly && ShapeType != SHPT_POINT && ShapeType != SHPT_POINTZ))
        return points;
    // A point record's header box is its point: the view's points come from
    // one pass over the file in offset order instead of a seek and a read each.
    std::vector<platform::ShapeBox> boxes;
    std::vector<char> readable;
    const std::vector<int> records = RecordsInView(&boxes, &readable);
    // The mapping is fetched once here and used for all points, so the view must not change during
    // the pass.
    const CanvasGeometry::DeviceMapping toDevice = TargetView->WorldToDeviceMapping();
    const auto append = [&](double x, double y) {
        POINT point{};
        toDevice.Fast(x, y, &point.x, &point.y);
        points.push_back(point);
    };
    // The boxes are matched to the records by position. If the counts differ they cannot be
    // paired, and the points are taken from the records themselves.
    if (boxes.size() != records.size() || readable.size() != records.size()) {
        for (const RecordPoint& at : RecordPoints(records))
            append(at.x, at.y);
        return points;
    }
    // Point records straight from their headers, without a copy of them all
    // between; other records through RecordPoints one at a time.
    points.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const platform::ShapeBox& box = boxes[k];
        const bool point = box.type == SHPT_POINT || box.type == SHPT_POINTZ || box.type == SHPT_POINTM;
        if (readable[k] && point) {
            append(box.xMin, box.yMin);
            continue;
        }
        // RecordPoints gets a list of one record, so box and flag go into lists of one as well to
        // keep the positions in step.
        const std::vector<platform::ShapeBox> one{box};
        const std::vector<char> oneReadable{readable[k]};
        for (const RecordPoint& at : RecordPoints({records[k]}, &one, &oneReadable))
            append(at.x, at.y);
    }
    return points;
}

namespace {

template <typename Draw>
void ForEachVertex(const std::vector<POINT>& points, Draw draw)
{
    for (const POINT& point : points)
        draw(point.x, point.y);
}

} // namespace

BOOL CShpPoint::DrawMarkers()
{
    QPainter* painter = OutputPainter();
    if (!painter || !TargetView)
        return FALSE;
    // The radius is a whole number, which the stamp needs: its pixels are the same at every
    // position.
    const int r = ScaledToOutput(Symbol.MarkerSize);
    const int shape = Symbol.MarkerPointID;
    const std::vector<POINT> points = DevicePointsInView(true);
    // A circle costs the painter a curve each; drawn once and stamped, the
    // same pixels cost a copy. Markers reaching beyond the device's top or
    // left, where the stamp's corner would be negative, are drawn.
    int centre = 0;
    // The stamp pays off only for many circles: 16 points are still drawn one by one, 17 are
    // stamped. A null stamp, for another shape or a painter it does not suit, sends every point to
    // DrawMarker.
    const QImage stamp = shape == 0 && points.size() > 16 ? CircleStamp(*painter, r, centre) : QImage();
    ForEachVertex(points, [&](int x, int y) {
        // Pixel (centre, centre) of the stamp lands on (x, y). The test against `centre` keeps its
        // top left corner from going below zero.
        if (!stamp.isNull() && x >= centre && y >= centre && x < (1 << 24) && y < (1 << 24))
            painter->drawImage(QPoint(x - centre, y - centre), stamp);
        else
            DrawMarker(OutputDC, shape, x, y, r);
    });
    return TRUE;
}

BOOL CShpPoint::DrawFontSymbols()
{
    QPainter* painter = OutputPainter();
    if (!painter || !TargetView)
        return FALSE;
    // The choice between symbol and plain character depends on the font, so BeginPointDraw must
    // have set it on the painter already. One text serves all points.
    const QString text = SymbolCharacter(painter->font(), Style.GlyphBase + Symbol.GlyphPointID);
    // Already scaled to the output by BeginPointDraw; scaling it again here would double the
    // effect.
    const int height = Style.Font.lfHeight;
    const int align = Style.Align;
    ForEachVertex(DevicePointsInView(false),
                  [&](int x, int y) { DrawSymbolCharacter(painter, text, height, align, x, y); });
    return TRUE;
}

BOOL CShpPoint::DrawBitmapSymbols()
{
    QPainter* painter = OutputPainter();
    if (!painter || !TargetView || SymbolImage.isNull())
        return FALSE;
    const int w = ScaledToOutput(SymbolWidth);
    const int h = ScaledToOutput(SymbolHeight);
    painter->save();
    // Without smoothing the cell keeps hard edges when enlarged, and its colours do not blend with
    // the transparent pixels. A 16-pixel cell becomes 32 on a device of twice the screen
    // resolution.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ForEachVertex(DevicePointsInView(true),
                  [&](int x, int y) { painter->drawImage(QRect(x - w / 2, y - h / 2, w, h), SymbolImage); });
    painter->restore();
    return TRUE;
}

BOOL CShpPoint::DrawIconFiles()
{
    if (!CurrentIcon || !TargetView || !OutputDC)
        return FALSE;
    // The same size arithmetic as in CShpPointCF::DrawClassIcons; change both together, or plain
    // and classified layers will print icons of different sizes.
    const int p = OutputDC->IsPrinting() ? 2 : 0;
    const int hw = ScaledToOutput((CurrentIcon->Width - p) / 2);
    const int hh = ScaledToOutput((CurrentIcon->Height - p) / 2);
    const int ox = ScaledToOutput(Symbol.IconOffsetX);
    const int oy = ScaledToOutput(Symbol.IconOffsetY);
    ForEachVertex(DevicePointsInView(true), [&](int x, int y) {
        IconGroup.Draw(OutputDC, x + ox - hw, y + oy - hh, 2 * hw, 2 * hh);
    });
    return TRUE;
}

BOOL CShpPoint::DrawPictureFiles()
{
    if (!TargetView || !OutputDC)
        return FALSE;
    // The picture passes through four bitmaps: loaded, copied without its key colour, stretched to
    // PictureWidth x PictureHeight, and turned. The first three steps run once before the loop. If
    // the file or one of the bitmaps fails, nothing is drawn.
    CDIBSection source;
    CDIBSection keyed;
    CDIBSection sized;
    CDIBSection turned;
    if (!source.Load(PictureFileName) || !keyed.Create(source.Width(), source.Height())
        || !sized.Create(PictureWidth, PictureHeight) || !turned.Create(PictureWidth, PictureHeight))
        return FALSE;
    source.CreateMemDC(OutputDC);
    keyed.CreateMemDC(OutputDC);
    sized.CreateMemDC(OutputDC);
    turned.CreateMemDC(OutputDC);
    source.DrawTransparent(keyed.GetMemDC(), 0, 0, PictureKeyColor);
    // Painting on a bitmap is ended before the next step reads from it; the same order holds for
    // `sized` and `turned`.
    keyed.GetMemDC()->EndPainting();
    keyed.StretchDraw(sized.GetMemDC(), PictureWidth, PictureHeight);
    sized.GetMemDC()->EndPainting();
    ForEachVertex(DevicePointsInView(false), [&](int x, int y) {
        sized.DrawRotated(turned.GetMemDC(), PictureWidth / 2, PictureHeight / 2, PictureAngle);
        turned.GetMemDC()->EndPainting();
        // PictureKeyColor was dealt with in the first copy; this last copy uses black as its key.
        turned.DrawTransparent(OutputDC, x - PictureWidth / 2, y - PictureHeight / 2, 0x000000);
    });
    source.Release();
    keyed.Release();
    sized.Release();
    turned.Release();
    return TRUE;
}
