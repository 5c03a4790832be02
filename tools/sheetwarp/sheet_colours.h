#pragma once
// Output colours: the three colour modes' tables of nine layer colours per
// scale, the layer names, and the 256-entry table that maps a source pixel
// (one map layer per bit) to its output colour.

#include "DibLib/bitmap_info.h"
#include "platform/system/win_types.h"

#include <QString>

#include <array>

namespace sheetwarp {

inline constexpr int kModeOriginal = 0, kModeUserDefine = 1, kModeBlackWhite = 2;
inline constexpr int kLayerCount = 9;

// 0x00BBGGRR.
using LayerColours = std::array<DWORD, kLayerCount>;

struct ColourTables {
    // [mode][row][layer]; rows 1:25,000, 1:50,000, 1:200,000.
    std::array<std::array<LayerColours, 3>, 3> pal;

    static ColourTables BuiltIn();
    LayerColours& Row(int mode, int scale) { return pal[static_cast<std::size_t>(mode)][ScaleRow(scale)]; }
    const LayerColours& Row(int mode, int scale) const { return pal[static_cast<std::size_t>(mode)][ScaleRow(scale)]; }
    static std::size_t ScaleRow(int scale) { return scale == 50 ? 1 : scale == 200 ? 2 : 0; }
};

using ColourTable = std::array<RGBQUAD, 256>;

// Value 0 takes layer 0, v takes layer (highest set bit + 1); at 1:200,000
// the values 5 to 7 are black. A mode outside 0 to 2 gives black throughout.
ColourTable BuildColourTable(const ColourTables& tables, int mode, int scale);

// The layer's name at the scale in the chosen language (the 1:25,000 names
// for other scales).
QString LayerName(int scale, int layer);

inline DWORD ColourValue(int r, int g, int b)
{
    return static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
}

} // namespace sheetwarp
