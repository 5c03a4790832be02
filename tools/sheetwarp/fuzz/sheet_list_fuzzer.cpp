// Sheet list lines through the record split and the record tests of every
// index kind and scale, against a tile of each grid.
#include "platform/system/text_codec.h"
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int kScales[3] = {25, 50, 200};
    // One byte makes both choices: the values 0 to 17 cover all 18 pairs of kind and scale. For
    // example, 8 gives kind 2 and, as 8 / 6 is 1, scale 50.
    const int kind = data[0] % 6;
    const int scale = kScales[(data[0] / 6) % 3];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    static sheetwarp::GsiRastLLMap ll;
    static sheetwarp::GsiRastUTMMap utm;
    static sheetwarp::GsiRastS19Map plane;
    static const bool opened = utm.InitProjection(54) && plane.InitProjection(9);
    (void)opened;
    // The codes go with the scale, since the grid maps read the last six characters at 200 and the
    // last eight at 25 and 50.
    struct Grid {
        sheetwarp::CBaseMap* map;
        const char* tile;
    } grids[3] = {{&ll, scale == 200 ? "5339" : "533946"},
                  {&utm, scale == 200 ? "u54p03p39" : "u54p038p394"},
                  {&plane, scale == 200 ? "p09m01m01" : "p09m002m004"}};

    std::size_t start = 0;
    // With <= an empty text still runs once, as an empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::string utf8;
        // A line that does not decode goes on as raw bytes.
        if (platform::Cp932ToUtf8(line, utf8))
            line = utf8;
        for (Grid& g : grids) {
            // The scale must be set before ParseSheetCode, which sizes the tile by it.
            g.map->SetIndexKind(kind);
            g.map->SetScale(scale);
            g.map->ParseSheetCode(g.tile);
            g.map->SplitListRecord(line);
            if (scale == 25)
                g.map->ParseRecord25k();
            else if (scale == 50)
                g.map->ParseRecord50k();
            else
                g.map->ParseRecord200k();
        }
        start = end + 1;
    }
    return 0;
}
