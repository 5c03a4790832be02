// Drawing of the sketch objects through the view's transform.
#include "viewer/sketch/sketch_objects.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/sketch/sketch_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

void SelectSketchPenBrush(QPainter& painter, const SketchDrawContext& context, int type)
{
    QPen pen;
    pen.setStyle(Qt::SolidLine);
    if (context.printing) {
        // Truncation drops the fraction: at 600 dpi against 96 the factor is 6.25 and the pen is
        // 12 wide, not 12.5. A factor under 0.5 gives width 0, which Qt draws as a one pixel line.
        pen.setWidth(std::max(0, TruncToInt(2 * context.scaleFactor)));
        pen.setColor(QColor(0, 0, 255));
    } else {
        pen.setWidth(2);
        pen.setColor(ColorFromRef(context.view->UserDrawObjColor));
    }
    painter.setPen(pen);
    const QColor fill = ColorFromRef(context.view->UserDrawFillColor);
    if (type == 1)
        painter.setBrush(QBrush(fill, Qt::SolidPattern));
    else if (type == 5)
        painter.setBrush(QBrush(fill, Qt::DiagCrossPattern));
    else
        painter.setBrush(Qt::NoBrush);
    // Transparent mode leaves the gaps between the hatch lines unpainted, so the map shows through
    // a polygon.
    painter.setBackgroundMode(Qt::TransparentMode);
}

namespace {

// The view is tested here as well as the device, because the Draw methods go on to use its
// transform and colours without another check.
QPainter* PainterOf(const SketchDrawContext& context)
{
    return context.outputDC && context.view ? context.outputDC->Painter() : nullptr;
}

// A point far off the device saturates near the int limits, where the
// marker's corners and the painter's own sums overflow. Held this far out it
// still lies off every device, with room for the marker and the text.
constexpr int kFarOutside = 1 << 20;

void DevicePointOf(const SketchDrawContext& context, double x, double y, int* px, int* py)
{
    context.view->WorldToDevice(x, y, px, py);
    *px = std::clamp(*px, -kFarOutside, kFarOutside);
    *py = std::clamp(*py, -kFarOutside, kFarOutside);
}

} // namespace

void PointRect::Draw(SketchDrawContext& context)
{
    QPainter* painter = PainterOf(context);
    if (!painter)
        return;
    int px = 0;
    int py = 0;
    // MinX and MinY hold the map position of the circle's centre. At device position (100, 50) the
    // ellipse fills the square that starts at (95, 45).
    DevicePointOf(context, MinX, MinY, &px, &py);
    painter->save();
    SelectSketchPenBrush(*painter, context, m_type);
    // Five device units on screen and on paper alike.
    painter->drawEllipse(QRect(px - 5, py - 5, 10, 10));
    painter->restore();
}

void TextRect::Draw(SketchDrawContext& context)
{
    QPainter* painter = PainterOf(context);
    if (!painter)
        return;
    int px = 0;
    int py = 0;
    DevicePointOf(context, MinX, MinY, &px, &py);
    painter->save();
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::Bold);
    // With a factor of 6.25 the product 87.5 is cut to 87. The lower bound of 1 on the next line
    // is needed because Qt does not accept a pixel size of zero or less.
    const int height = context.printing ? TruncToInt(14 * context.scaleFactor) : 14;
    font.setPixelSize(std::max(1, height));
    painter->setFont(font);
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->setPen(Qt::black);
    const QString text = QString::fromStdString(Text);
    // Measured for the painter's own device, so that the width matches what is drawn. An advance
    // of 60 starts the text 30 left of the point; py is the baseline, so the letters stand above
    // it.
    const QFontMetrics metrics(font, painter->device());
    painter->drawText(px - metrics.horizontalAdvance(text) / 2, py, text);
    painter->restore();
}

void PolyLineRect::Draw(SketchDrawContext& context)
{
    QPainter* painter = PainterOf(context);
    if (!painter || Vertices.empty())
        return;
    const std::vector<QPoint> points = DevicePoints(context);
    painter->save();
    SelectSketchPenBrush(*painter, context, m_type);
    DrawPolylineClipped(*painter, QPolygon(QList<QPoint>(points.begin(), points.end())));
    painter->restore();
}

void PolyGonRect::Draw(SketchDrawContext& context)
{
    QPainter* painter = PainterOf(context);
    if (!painter || Vertices.empty())
        return;
    const std::vector<QPoint> points = DevicePoints(context);
    painter->save();
    SelectSketchPenBrush(*painter, context, m_type);
    // The vertices form one ring. Under the odd-even rule an area the outline goes round twice
    // stays empty, like the middle of a five-pointed star drawn in one stroke.
    DrawRingsClipped(*painter, {QPolygon(QList<QPoint>(points.begin(), points.end()))}, Qt::OddEvenFill);
    painter->restore();
}
