#pragma once
// The colour bar of the raster tools: value ranges of 32-bit integers over a
// value interval, each painted as a horizontal gradient over the full height
// from its colour at low to its colour at high. Beside the viewer's double
// form (viewer/style/classify/gradient_static.h), which is not a widget.
//
// Range i starts at x = (low - minimum) / s and is (high - low) / s + 1
// pixels wide (integer parts), s = (maximum - minimum) / width; ends outside
// the interval are moved to its bounds. Without ranges only the frame (a
// white field) is painted. Data changes do not repaint: callers update().

#include "platform/system/win_types.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace raster {

class CGradientStatic : public QWidget {
    Q_OBJECT
public:
    struct clrRange {
        std::int32_t low = 0;
        std::int32_t high = 0;
        COLORREF lowColor = 0;
        COLORREF highColor = 0;
    };

    explicit CGradientStatic(QWidget* parent = nullptr);

    // A wider interval than the current one drops every range first.
    void SetRange(std::int32_t minimum, std::int32_t maximum);
    void ClearRanges() { m_ranges.clear(); }
    BOOL AddRange(std::int32_t low, std::int32_t high, COLORREF lowColor, COLORREF highColor);

    std::int32_t Minimum() const { return m_minimum; }
    std::int32_t Maximum() const { return m_maximum; }
    const std::vector<clrRange>& Ranges() const { return m_ranges; }

    // Where range `range` lands across `width` pixels: first column and width.
    struct Span {
        int x = 0;
        int width = 0;
    };
    Span SpanOf(const clrRange& range, int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t m_minimum = 0;
    std::int32_t m_maximum = 0;
    std::vector<clrRange> m_ranges;
};

} // namespace raster
