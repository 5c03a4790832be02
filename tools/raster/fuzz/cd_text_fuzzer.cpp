// Elevation CD files and sheet indexes come from discs and folders of
// anywhere: each input is read as an index and as each of the CD forms.
#include "tools/raster/dem_sources.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/cd_text_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name) + "/5339.SEM";
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const QString text = QString::fromStdString(path);
    raster::SheetIndex index;
    raster::LoadZumeiIndex(text, index);
    // Every code of the input's first line is findable, so the readers go on to the rows.
    index.push_back({5339, 140, 139, 35, 36});
    index.push_back({533946, 139.875, 139.75, 35.25, 35.3333});
    std::stable_sort(index.begin(), index.end(),
                     [](const raster::SheetIndexEntry& a, const raster::SheetIndexEntry& b) { return a.meshCode < b.meshCode; });
    raster::ReliefBuilder builder;
    raster::MEMToDEM(builder, text, index);
    raster::SEMToDEM(builder, text, index);
    raster::TEMToDEM(builder, text, index);
    return 0;
}
