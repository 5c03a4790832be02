// SRTM and ALOS tiles come from archives of anywhere: each input is one
// TIFF for the 16-bit reader and, as its own mask, for the masked reader.
#include "tools/raster/dem_sources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tiffio.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        char name[] = "/tmp/dem_tif_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    const std::string path = folder + "/srtm_42_04.tif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    raster::ReliefBuilder builder;
    if (raster::LoadTIFShort16(builder, QString::fromStdString(path)) &&
        builder.shortGrid.size() != static_cast<std::size_t>(builder.tile.width) * builder.tile.height)
        std::abort();
    raster::LoadTIFShort16WithMask(builder, QString::fromStdString(path), QString::fromStdString(path));
    return 0;
}
