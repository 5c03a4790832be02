// Contour GML files come from downloaded archives: each input is one file,
// read by both readers into fresh Shape sets.
#include "tools/common/shape_files.h"
#include "tools/raster/contour_job.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char name[] = "/tmp/contour_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    const std::string gml = folder + "/in.xml";
    std::FILE* file = std::fopen(gml.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    raster::ContourConverter converter;
    converter.useParameters = 1;
    for (const std::string& shape : {folder + "/a.shp", folder + "/b.shp"})
        toolcommon::DeleteShapeFileSet(shape);
    raster::ConvertContourGmlFile(converter, gml, folder + "/a.shp");
    raster::ConvertFgdContourFile(converter, gml, folder + "/b.shp");
    return 0;
}
