/*
 * Looks up colours in a list of value ranges and paints ramps as thin strips. AddRange appends,
 * and both GetColor and DrawRanges walk the list in that order; the lookup stops at the first
 * match while painting goes on, so where ranges overlap the earliest answers but the latest is
 * seen. Both depend on the interval from SetRange, which should be set before ranges are added
 * because widening it empties the list. Lookup blends in double precision and painting in single,
 * so the two may differ by a shade.
 */
#include "viewer/style/classify/gradient_static.h"

#include <QColor>
#include <QPainter>

#include <cmath>

namespace {

// A shift of 0 picks red, 8 green and 16 blue, following the byte order of COLORREF.
int Channel(COLORREF color, int shift)
{
    return static_cast<int>((color >> shift) & 0xFF);
}

// The difference is truncated toward zero, so the result leans to `from`: halfway from 255 to 0 is
// 255 - 127 = 128, but halfway from 0 to 255 is 127.
COLORREF Interpolated(COLORREF from, COLORREF to, double t)
{
    auto mix = [&](int shift) {
        const int a = Channel(from, shift);
        const int b = Channel(to, shift);
        return a + static_cast<int>(std::trunc((b - a) * t));
    };
    return RGB(mix(0), mix(8), mix(16));
}

// Strip k of 255 as the platform fills it: single precision, truncated.
QColor StripColor(COLORREF from, COLORREF to, int k)
{
    // k ends at 254, so the last strip stops just short of `to`: from 0 to 255 it reaches 254.
    auto mix = [&](int shift) {
        const float a = static_cast<float>(Channel(from, shift));
        const float b = static_cast<float>(Channel(to, shift));
        return static_cast<int>(a + (b - a) * static_cast<float>(k) / 255.0f);
    };
    return QColor(mix(0), mix(8), mix(16));
}

// Both edges are worked out from `start` instead of being summed up, so strip k ends exactly where
// k + 1 begins and rounding does not build up. The second bound of `across` is exclusive.
void FillStrips(QPainter* painter, int start, float step, bool vertical, int across1, int across2, COLORREF from,
                COLORREF to)
{
    for (int k = 0; k < 255; ++k) {
        const int a = start + static_cast<int>(static_cast<float>(k) * step);
        const int b = start + static_cast<int>(static_cast<float>(k + 1) * step);
        // Below 255 pixels many strips have no width. At 100 pixels the step is about 0.39: strips
        // 0 and 1 are empty and strip 2 paints the first pixel.
        if (b <= a)
            continue;
        const QRect strip = vertical ? QRect(across1, a, across2 - across1, b - a)
                                     : QRect(a, across1, b - a, across2 - across1);
        painter->fillRect(strip, StripColor(from, to, k));
    }
}

} // namespace

void CGradientStatic::SetRange(double minimum, double maximum)
{
    // Passing either old end is enough: from 0..100, a change to 50..150 drops the ranges, while
    // 10..90 keeps them, untrimmed.
    if (minimum < m_minimum || maximum > m_maximum)
        RemoveAllRanges();
    m_minimum = minimum;
    m_maximum = maximum;
}

void CGradientStatic::GetRange(double& minimum, double& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

// Appends without checking the span against the interval or the ranges already there.
BOOL CGradientStatic::AddRange(double low, double high, COLORREF lowColor, COLORREF highColor)
{
    m_ranges.push_back({low, high, lowColor, highColor});
    return TRUE;
}

void CGradientStatic::GetRangeAt(int index, double& low, double& high, COLORREF& lowColor, COLORREF& highColor) const
{
    if (index < 0 || index >= GetRangeCount())
        return;
    const clrRange& range = m_ranges[static_cast<std::size_t>(index)];
    low = range.low;
    high = range.high;
    lowColor = range.lowColor;
    highColor = range.highColor;
}

void CGradientStatic::RemoveAllRanges()
{
    m_ranges.clear();
    m_ranges.shrink_to_fit();
}

// Exact ends are tested first and return their colour unblended; this also keeps a range of zero
// width away from the division. With red to green over 0..50, the value 25 gives t = 0.5 and
// RGB(128, 127, 0). A bound shared by two ranges is answered by the earlier one.
COLORREF CGradientStatic::GetColor(double value) const
{
    if (m_ranges.empty() || value < m_minimum || value > m_maximum)
        return 0;
    for (const clrRange& range : m_ranges) {
        if (value == range.low)
            return range.lowColor;
        if (value == range.high)
            return range.highColor;
        if (range.low < value && value < range.high)
            return Interpolated(range.lowColor, range.highColor, (value - range.low) / (range.high - range.low));
    }
    return 0;
}

void CGradientStatic::DrawRanges(QPainter* painter, const RECT& rect, BOOL vertical) const
{
    if (!painter || m_ranges.empty() || rect.right == rect.left)
        return;
    // Value units per pixel. For 0..100 on 200 pixels it is 0.5, which puts a range of 50..100 at
    // pixels 100 to 200.
    const double unit = (m_maximum - m_minimum) / (rect.right - rect.left);
    if (unit == 0.0)
        return;
    for (const clrRange& range : m_ranges) {
        double lo = std::trunc(range.low);
        double hi = std::trunc(range.high);
        if (lo < m_minimum || lo > m_maximum)
            lo = std::trunc(m_minimum);
        if (hi > m_maximum || hi < m_minimum)
            hi = std::trunc(m_maximum);
        const int x1 = rect.left + static_cast<int>((lo - m_minimum) / unit);
        const int x2 = rect.left + static_cast<int>((hi - m_minimum) / unit);
        // Vertical turns only the direction of the blend; the ranges still lie side by side from
        // left to right.
        if (vertical) {
            const float step = static_cast<float>(rect.bottom - rect.top) / 255.0f;
            FillStrips(painter, rect.top, step, true, x1, x2, range.lowColor, range.highColor);
        } else {
            const float step = static_cast<float>(x2 - x1) / 255.0f;
            FillStrips(painter, x1, step, false, rect.top, rect.bottom, range.lowColor, range.highColor);
        }
    }
}

// Needs neither interval nor list, so a ramp can be painted without an object holding it.
void CGradientStatic::DrawRamp(QPainter* painter, const RECT& rect, COLORREF from, COLORREF to, BOOL vertical)
{
    if (!painter)
        return;
    if (vertical)
        FillStrips(painter, rect.top, static_cast<float>(rect.bottom - rect.top) / 255.0f, true, rect.left,
                   rect.right, from, to);
    else
        FillStrips(painter, rect.left, static_cast<float>(rect.right - rect.left) / 255.0f, false, rect.top,
                   rect.bottom, from, to);
}
