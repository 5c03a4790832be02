#pragma once
// The point layers' bitmap resources, kept as files of the program folder:
// the symbol strip (bitmap 165: 90 cells of 16 x 16, black and white on a
// magenta key, 24-bit bottom-up) and the hit-test feedback icon (icon 179),
// and the packed bitmaps that strip cells are cut into.

#include "platform/system/win_types.h"

#include <QImage>

#include <string>
#include <vector>

// A packed device-independent bitmap: the 40-byte info header, its colour
// table, then the pixel rows (bottom row first for a positive height).
using PackedDib = std::vector<BYTE>;

inline constexpr int kSymbolStripResource = 165;
inline constexpr int kFeedbackIconResource = 179;
inline constexpr int kSymbolCellCount = 90;
inline constexpr COLORREF kSymbolKeyColor = 0xFF00FF;

// "<program folder>resources/bitmap165.bmp", "<program folder>resources/icon179.ico".
std::string ProgramBitmapPath(int resource);
std::string ProgramIconPath(int resource);

// One pass over the pixels of a 24- or 32-bit bitmap: black becomes `black`,
// white becomes `white`, so that neither replacement sees the other's result.
void RecolorDib(PackedDib& dib, COLORREF black, COLORREF white);

// The pixels of a 24- or 32-bit packed bitmap as an image, key-coloured
// pixels transparent; a null image for any other bitmap.
QImage DibToImage(const PackedDib& dib, COLORREF key);
