/*
 * Implements the scaling, corner placement and halo text that the map decorations share. The
 * functions keep no state apart from the one-time font substitution, and the resolution getters
 * replace an absent or non-positive value with 96, so scaling by their result leaves lengths
 * unchanged there.
 */
#include "viewer/decorations/decoration_units.h"

#include "viewer/canvas/device_context.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

namespace decoration {

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(value) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = product < 0 ? -product : product;
    const long long divisor = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    // The product is formed in 64 bits, and rounding works on magnitudes with the sign put back
    // afterwards. For -5 x 144 / 96, (720 + 48) / 96 is 8, giving -8 for the exact -7.5.
    const long long rounded = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -rounded : rounded);
}

RECT PlaceInCorner(const RECT& area, int position, int fallback, int ox, int oy, int width, int height)
{
    if (position < 0 || position > 3)
        position = fallback;
    // Positions 2 and 3 are on the right, odd ones at the bottom. Offsets are measured inwards
    // from the chosen corner, so a positive offset moves the box into the area.
    const bool right = position >= 2;
    const bool bottom = position == 1 || position == 3;
    RECT placed;
    placed.left = right ? area.right - ox - width : area.left + ox;
    placed.top = bottom ? area.bottom - oy - height : area.top + oy;
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    return placed;
}

int DpiX(const DeviceContext* dc)
{
    const int dpi = dc ? dc->LogicalDpiX() : 0;
    return dpi > 0 ? dpi : 96;
}

int DpiY(const DeviceContext* dc)
{
    const int dpi = dc ? dc->LogicalDpiY() : 0;
    return dpi > 0 ? dpi : 96;
}

RECT ClipBox(const DeviceContext* dc)
{
    QPaintDevice* device = dc ? dc->Device() : nullptr;
    if (!device)
        return RECT {};
    return RECT {0, 0, device->width(), device->height()};
}

void EnsureFontSubstitutes()
{
    // The static initialiser runs on the first call only, so repeated calls do not add the
    // substitutes again.
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"),
                                   {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)installed;
}

void DrawHaloText(QPainter& painter, const QString& text, int x, int y, int halo, COLORREF color, bool centred)
{
    // Measured for the painter's own device, so that centring also holds at printer resolution.
    const QFontMetrics metrics(painter.font(), painter.device());
    const int left = centred ? x - metrics.horizontalAdvance(text) / 2 : x;
    // drawText takes the baseline, while y is the top of the text.
    const int baseline = y + metrics.ascent();
    painter.setPen(Qt::white);
    painter.drawText(left - halo, baseline, text);
    painter.drawText(left + halo, baseline, text);
    painter.drawText(left, baseline - halo, text);
    painter.drawText(left, baseline + halo, text);
    painter.setPen(ColorFromRef(color));
    painter.drawText(left, baseline, text);
}

} // namespace decoration
