// Class table files come from anywhere: each input is one file, read by the
// start reader and by the editor's row reader.
#include "tools/raster/color_class.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/class_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name) + "/scale.txt";
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    raster::ColorClassTable table;
    raster::ReadClassTableFile(QString::fromStdString(path), table);
    std::vector<std::vector<std::string>> rows;
    raster::ReadClassTableRows(QString::fromStdString(path), rows);
    return 0;
}
