/*
 * Holds the built-in colours and names of the map layers and spreads a mode's nine layer colours
 * over the 256 possible pixel values. BuiltIn copies the constant palettes into a ColourTables
 * value that can be changed freely, and BuildColourTable reads one mode and scale row from such a
 * value. Palettes and names share the same row and layer order, so a change to one must be matched
 * in the other.
 */
#include "tools/sheetwarp/sheet_colours.h"

#include "tools/sheetwarp/sheet_texts.h"

namespace sheetwarp {

namespace {

// [row][layer] of each mode.
constexpr DWORD kOrgPal[3][9] = {
    {0xffffff, 0xffff, 0xffff00, 0xff00, 0x80, 0xff0000, 0x808080, 0xffffff, 0},
    {0xffffff, 0xff00, 0xffff, 0xffff00, 0x80, 0xff0000, 0x808080, 0xffffff, 0},
    {0xffffff, 0xffffff, 0xffff00, 0xff0000, 0xff00, 0x80ff, 0xff, 0x808080, 0},
};
// Blue is the high byte: 0x80ffff is blue 80, green ff, red ff, a light yellow.
constexpr DWORD kUserPal[3][9] = {
    {0xffffff, 0x80ffff, 0xffffc0, 0x80d580, 0x5a80aa, 0xff8040, 0x808080, 0xffffff, 0},
    {0xffffff, 0x80d580, 0x80ffff, 0xffffc0, 0x5a80aa, 0xff8040, 0x808080, 0xffffff, 0},
    {0xffffff, 0xffffff, 0xffffc0, 0xff8040, 0x40c040, 0x5a80aa, 0xff, 0x808080, 0},
};
// Greys throughout: the three bytes of each value are equal.
constexpr DWORD kBKPal[3][9] = {
    {0xffffff, 0xb4b4b4, 0xe6e6e6, 0xdcdcdc, 0x3c3c3c, 0x4c4c4c, 0x808080, 0xffffff, 0},
    {0xffffff, 0xdcdcdc, 0xb4b4b4, 0xe6e6e6, 0x3c3c3c, 0x4c4c4c, 0x808080, 0xffffff, 0},
    {0xffffff, 0xffffff, 0xe6e6e6, 0x4c4c4c, 0xdcdcdc, 0xb4b4b4, 0x808080, 0x787878, 0},
};

struct NamePair {
    const char* english;
    const char* japanese;
};
// Layer numbers change meaning with the scale: layer 1 is the highway in the first row but forest
// in the second. LayerName decodes these strings as UTF-8, so they must be compiled as such.
const NamePair kLayerNames[3][9] = {
    {{"Map Back Ground", "地図背景"}, {"Highway", "国道"}, {"River, Sea, Like", "河川水面、海水面、湖水面"},
     {"Tree, Forest", "植生、樹木"}, {"Contour, Cliff", "等高線、がけ、土堤等"},
     {"Paddy, Coast Line", "水田、水涯線等"}, {"Road, Railway, Building, Boundary", "道路、鉄道、建物、境界等"},
     {"Word Back Ground", "文字背景"}, {"Word", "文字色"}},
    {{"Map Back Ground", "地図背景"}, {"Tree, Forest", "植生、樹木"}, {"Highway", "国道"},
     {"River, Sea, Like", "河川水面、海水面、湖水面"}, {"Contour, Cliff", "等高線、がけ、土堤等"},
     {"Paddy, Coast Line", "水田、水涯線等"}, {"Road, Railway, Building, Boundary", "道路、鉄道、建物、境界等"},
     {"Word Back Ground", "文字背景"}, {"Word", "文字色"}},
    {{"Map Back Ground", "地図背景"}, {"Unuse", "未使用"}, {"River, Sea, Like", "水面"},
     {"Paddy, Coast Line", "水涯線、水田、湿地"}, {"Contour, Field", "等高線、畑"},
     {"Road, Building, Cliff", "道路、建物、がけ等"}, {"Street, Highway No", "市街地、国道番号"},
     {"Railway, Boundary", "鉄道、行政界"}, {"Word", "文字色"}},
};

} // namespace

ColourTables ColourTables::BuiltIn()
{
    ColourTables t;
    // The order must follow kModeOriginal, kModeUserDefine and kModeBlackWhite, which index the
    // result.
    const DWORD (*modes[3])[9] = {kOrgPal, kUserPal, kBKPal};
    for (std::size_t m = 0; m < 3; ++m)
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t l = 0; l < 9; ++l)
                t.pal[m][r][l] = modes[m][r][l];
    return t;
}

ColourTable BuildColourTable(const ColourTables& tables, int mode, int scale)
{
    // Zeroed first, so that a mode out of range leaves every layer black and never indexes the
    // tables.
    LayerColours colours{};
    if (mode >= 0 && mode <= 2)
        colours = tables.Row(mode, scale);
    ColourTable table{};
    for (int k = 0; k < kLayerCount; ++k) {
        // Layer k takes the values whose highest set bit is k - 1: layer 3 covers 4 to 7 and layer
        // 8 covers 128 to 255. Layer 0 has only the value 0, as a shift by -1 would be undefined.
        const int first = k == 0 ? 0 : 1 << (k - 1);
        const int last = (1 << k) - 1;
        const DWORD c = colours[static_cast<std::size_t>(k)];
        // RGBQUAD is filled in the order blue, green, red, so 0xff8040 gives blue ff, green 80,
        // red 40.
        for (int v = first; v <= last; ++v)
            table[static_cast<std::size_t>(v)] = RGBQUAD{static_cast<BYTE>((c >> 16) & 0xff),
                                                        static_cast<BYTE>((c >> 8) & 0xff),
                                                        static_cast<BYTE>(c & 0xff), 0};
    }
    // Has to follow the loop, which gave 4 to 7 the colour of layer 3. Only 4, that bit alone,
    // keeps it; 5 to 7 have lower bits set as well.
    if (scale == 200)
        for (int v = 5; v <= 7; ++v)
            table[static_cast<std::size_t>(v)] = RGBQUAD{0, 0, 0, 0};
    return table;
}

QString LayerName(int scale, int layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return {};
    const NamePair& n = kLayerNames[ColourTables::ScaleRow(scale)][layer];
    return QString::fromUtf8(SheetwarpLanguage() == kLanguageJapanese ? n.japanese : n.english);
}

} // namespace sheetwarp
