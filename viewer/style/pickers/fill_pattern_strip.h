#pragma once
// The fill-pattern strip: 37 two-colour cells of 8 x 8 pixels side by side
// (296 x 8, 24 bits per pixel), cell 0 at the left. Fill styles 8..43 of the
// polygons are its cells 0..35; cell 36 is offered by nothing. The cells are
// black and white (a few near-black pixels that recolouring keeps); a cell is
// recoloured to the layer's colours before it becomes a brush.

#include "platform/system/win_types.h"

#include <QImage>

inline constexpr int kFillPatternCellCount = 37;

// The strip, built once. A null image means it cannot be had; callers then
// draw with the brush they hold.
const QImage& FillPatternStrip();
// Puts another strip in place (a null one stands for a strip that cannot be
// loaded) and returns the one it replaced.
QImage ReplaceFillPatternStrip(QImage strip);

// One cell as an 8 x 8 block; null for a cell outside the strip.
QImage ExtractPatternCell(const QImage& strip, int cell);
// Every pixel of colour `from` becomes `to`.
void ReplacePatternColor(QImage& block, COLORREF from, COLORREF to);

// Cell `cell` of the strip recoloured as the layers fill with it: black
// becomes brushColor when that is not black, then, with background mode 2
// (opaque), white becomes bkColor when that is not white. A strip that cannot
// be had is reported once ("hRes is NULL", through the deferred report) and
// gives a null block.
QImage FillPatternCell(int cell, COLORREF brushColor, COLORREF bkColor, int bkMode);
