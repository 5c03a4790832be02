#pragma once
// The fill-pattern strip of the polygon layers (bitmap resource 139): 37
// cells of 8 x 8 pixels side by side at 24 bits per pixel, cell 0 at the
// left, black pixels to be recoloured with the fill colour and white ones
// with the background colour. The build draws it from
// fill_patterns/fill_pattern_strip.txt into the program.

#include <span>

inline constexpr int kFillPatternStripResource = 139;
inline constexpr int kFillPatternCells = 37;

// The strip as a packed bitmap: its 40-byte header, then the rows bottom-up.
std::span<const unsigned char> FillPatternStripResource();
