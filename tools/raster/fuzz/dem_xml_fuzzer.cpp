// DEM XML files come from archives of anywhere: each input is one file for
// the reader, whose grid limits and start point it takes from the text.
#include "tools/raster/dem_sources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/dem_xml_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name) + "/dem.xml";
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    raster::ReliefBuilder builder;
    if (raster::ReadGsiDemXml(builder, QString::fromStdString(path))) {
        const auto& tile = builder.tile;
        if (builder.floatGrid.size() != static_cast<std::size_t>(tile.width) * tile.height)
            std::abort();
    }
    return 0;
}
