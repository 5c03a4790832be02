/*
 * Keeps a record of what the window shows and rebuilds its pixels from that record on demand. The
 * Show functions only change the mode, offsets and size and wipe the two upper layers; no pixel of
 * the buffer is touched until Paint, which lays down the buffer, then the drawing layer, then the
 * inverted figures. Compose runs the same Paint into an image, so both give the same picture. The
 * buffer is passed in at each paint and never stored here.
 */
#include "viewer/canvas/window_surface.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

void WindowSurface::ShowBuffer()
{
    m_mode = Mode::Copy;
    ClearDrawings();
    m_inverted.clear();
}

void WindowSurface::ShowShifted(int dx, int dy, int width, int height)
{
    // Comes first because it sets the mode to Copy as well as wiping the layers; called after the
    // next line it would undo the shift.
    ShowBuffer();
    m_mode = Mode::Shift;
    m_dx = dx;
    m_dy = dy;
    m_width = width;
    m_height = height;
}

void WindowSurface::ShowStretched(int mx, int my, int width, int height)
{
    ShowBuffer();
    m_mode = Mode::Stretch;
    m_dx = mx;
    m_dy = my;
    m_width = width;
    m_height = height;
}

void WindowSurface::ToggleInverted(const InvertedFigure& figure)
{
    const auto shown = std::find(m_inverted.begin(), m_inverted.end(), figure);
    if (shown != m_inverted.end())
        m_inverted.erase(shown);
    else
        m_inverted.push_back(figure);
}

void WindowSurface::FitDrawings(const QSize& size)
{
    // An unchanged size keeps what was drawn; a new size starts with an empty transparent layer.
    if (m_drawings.size() == size)
        return;
    m_drawings = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_drawings.fill(Qt::transparent);
}

void WindowSurface::ClearDrawings()
{
    if (!m_drawings.isNull())
        m_drawings.fill(Qt::transparent);
}

bool WindowSurface::PreviewTransform(QTransform* transform) const
{
    // Everything but Shift is computed as a stretch, so Paint tests for Copy before asking.
    if (m_mode == Mode::Shift) {
        *transform = QTransform::fromTranslate(m_dx, m_dy);
        return true;
    }
    // Window pixel t shows buffer pixel -m + t (n + 2m) / n: a margin of
    // -n/2 or less crosses over and mirrors, as a stretch of negative extent does.
    const double spanX = m_width + 2.0 * m_dx;
    const double spanY = m_height + 2.0 * m_dy;
    // With width 100 and margin -50 the span is 0, and the scale below would divide by it.
    if (spanX == 0 || spanY == 0)
        return false;
    // For width 100 and margin 50 the span is 200, the scale 0.5 and the offset 25, so buffer
    // pixel -50 lands on 0 and 150 on 100.
    const double kx = m_width / spanX;
    const double ky = m_height / spanY;
    *transform = QTransform(kx, 0, 0, ky, m_dx * kx, m_dy * ky);
    return true;
}

void WindowSurface::PaintTransformed(QPainter& painter, const QImage& buffer, const QTransform& transform,
                                     const QSize& clip)
{
    painter.save();
    // Set before the transform, so the clip is in window pixels and does not scale or move with
    // the buffer.
    painter.setClipRect(QRect(QPoint(0, 0), clip));
    painter.setTransform(transform, true);
    painter.drawImage(0, 0, buffer);
    painter.restore();
}

void WindowSurface::PaintInverted(QPainter& painter, const InvertedFigure& figure)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.setPen(QPen(QColor(figure.color), figure.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (figure.shape) {
    case InvertedFigure::Shape::Line:
        painter.drawLine(figure.from, figure.to);
        break;
    case InvertedFigure::Shape::Rectangle: {
        const QPoint corners[4] = {figure.from, QPoint(figure.to.x(), figure.from.y()), figure.to,
                                   QPoint(figure.from.x(), figure.to.y())};
        painter.drawPolygon(corners, 4);
        break;
    }
    case InvertedFigure::Shape::Ellipse:
        // A drag to the left or upwards gives a negative extent, which normalized() turns round.
        painter.drawEllipse(QRect(figure.from, figure.to).normalized());
        break;
    }
    painter.restore();
}

void WindowSurface::Paint(QPainter& painter, const QImage& buffer, const QSize& area) const
{
    painter.save();
    // Source replaces the pixels below outright. The restore further down brings back the caller's
    // mode before the transparent drawing layer goes on.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), area), Qt::white);
    if (!buffer.isNull()) {
        if (m_mode == Mode::Copy) {
            painter.drawImage(0, 0, buffer);
        } else {
            QTransform transform;
            if (PreviewTransform(&transform))
                PaintTransformed(painter, buffer, transform, QSize(m_width, m_height));
        }
    }
    painter.restore();
    if (!m_drawings.isNull())
        painter.drawImage(0, 0, m_drawings);
    for (const InvertedFigure& figure : m_inverted)
        PaintInverted(painter, figure);
}

QImage WindowSurface::Compose(const QImage& buffer) const
{
    QImage window(buffer.size(), QImage::Format_RGB32);
    // A null buffer has an empty size and so gives a null image, on which no painter can be
    // opened.
    if (window.isNull())
        return window;
    QPainter painter(&window);
    Paint(painter, buffer, window.size());
    return window;
}
