#pragma once
// Device arithmetic shared by the map decorations (compass, scale bar,
// attribution): sizes are kept in 96-dpi pixels and scaled to the target at
// each drawing with the platform's MulDiv rounding, and rectangles follow
// the platform's convention of exclusive right and bottom edges.

#include "platform/system/win_types.h"

#include <QRect>

class DeviceContext;
class QPainter;

namespace decoration {

// value x numerator / denominator, rounded to nearest with halves away from
// zero; -1 for a zero denominator, as the platform's MulDiv.
int MulDiv(int value, int numerator, int denominator);

// A 96-dpi length on a device of `dpi` dots per inch.
inline int Scaled(int value, int dpi)
{
    return MulDiv(value, dpi, 96);
}

// Dots per inch of the device that dc measures; 96 when it has none.
int DpiX(const DeviceContext* dc);
int DpiY(const DeviceContext* dc);

// The whole surface of dc in device pixels (the clip box of a fresh context).
RECT ClipBox(const DeviceContext* dc);

// A platform rectangle (left, top, right, bottom exclusive) as the painter
// rectangle that a one-pixel pen outlines on exactly its edge pixels.
inline QRect OutlineRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

// Where a decoration of width x height goes in `area`, offset (ox, oy) from
// its corner: position 0 top left, 1 bottom left, 2 top right, 3 bottom
// right; any other position takes `fallback`'s corner.
RECT PlaceInCorner(const RECT& area, int position, int fallback, int ox, int oy, int width, int height);

// "MS UI Gothic" and "Arial" are not installed here: the faces stay as the
// files name them and Qt draws them with IPA Gothic and Liberation Sans.
void EnsureFontSubstitutes();

// Text drawn four times in white, displaced by `halo` pixels left, right, up
// and down, then once in `color`: legible on any map. (x, y) is where the
// text's centre-top (centred) or left-top lands.
void DrawHaloText(QPainter& painter, const QString& text, int x, int y, int halo, COLORREF color, bool centred);

} // namespace decoration
