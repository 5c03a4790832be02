#pragma once
// The point symbol strip that the program carries beside itself: 90 cells of
// 16 x 16 side by side (1440 x 16), small map symbols in black on white over
// magenta, the transparent colour.

#include "platform/system/win_types.h"

#include <QImage>

#include <string>

inline constexpr int kSymbolStripCells = 90;
inline constexpr COLORREF kSymbolStripKey = RGB(255, 0, 255);

// "<program folder>resources/bitmap165.bmp".
std::string SymbolStripPath();

// The strip, read once; a null image when it cannot be read.
const QImage& SymbolStrip();
// Puts another strip in place (a null one stands for a missing file) and
// returns the one it replaced.
QImage ReplaceSymbolStrip(QImage strip);

// Cell `cell` of the strip, 16 x 16, magenta made transparent; black becomes
// `front` when that is not black, white becomes `back` when that is not
// white. Null for a cell outside the strip or no strip; a missing strip is
// reported once ("hRes is NULL", through the deferred report).
QImage SymbolStripCell(int cell, COLORREF front = RGB(0, 0, 0), COLORREF back = RGB(255, 255, 255));
