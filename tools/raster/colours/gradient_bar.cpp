/*
 * Draws value ranges as horizontal gradients on a white bar. SetRange sets the values at the left
 * and right edges, AddRange stores a range with its end colours, and paintEvent places each
 * through SpanOf. Neither setter repaints, so the caller follows its changes with update().
 */
#include "tools/raster/colours/gradient_bar.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace raster {

namespace {

QColor FromColorRef(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

CGradientStatic::CGradientStatic(QWidget* parent) : QWidget(parent) {}

void CGradientStatic::SetRange(std::int32_t minimum, std::int32_t maximum)
{
    if (minimum < m_minimum || maximum > m_maximum)
        m_ranges.clear();
    m_minimum = minimum;
    m_maximum = maximum;
}

BOOL CGradientStatic::AddRange(std::int32_t low, std::int32_t high, COLORREF lowColor, COLORREF highColor)
{
    m_ranges.push_back({low, high, lowColor, highColor});
    return TRUE;
}

CGradientStatic::Span CGradientStatic::SpanOf(const clrRange& range, int width) const
{
    // Values per pixel: 0 to 100 across 200 pixels gives 0.5, so a range of 50 to 100 starts at
    // pixel 100 and is 101 wide.
    const double s = (static_cast<double>(m_maximum) - m_minimum) / width;
    if (!(s > 0))
        return {};
    const double low = range.low < m_minimum || range.low > m_maximum ? m_minimum : range.low;
    const double high = range.high < m_minimum || range.high > m_maximum ? m_maximum : range.high;
    const double x = (low - m_minimum) / s;
    // The extra pixel overlaps the next range, so rounding leaves no gap between them.
    const double w = (high - low) / s + 1;
    // Values beyond any sensible width are cut to the widget instead of overflowing.
    auto clampInt = [width](double v) { return static_cast<int>(std::clamp(v, -1.0 * width, 2.0 * width)); };
    return {clampInt(x), clampInt(w)};
}

void CGradientStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // The outline falls one pixel outside the widget on each side, so only the white fill shows.
    painter.drawRect(QRect(-1, -1, width() + 1, height() + 1));
    painter.setPen(Qt::NoPen);
    for (const clrRange& range : m_ranges) {
        const Span span = SpanOf(range, width());
        if (span.width <= 0)
            continue;
        QLinearGradient gradient(span.x, 0, span.x + span.width, 0);
        gradient.setColorAt(0, FromColorRef(range.lowColor));
        gradient.setColorAt(1, FromColorRef(range.highColor));
        painter.fillRect(QRect(span.x, 0, span.width, height()), gradient);
    }
}

} // namespace raster
