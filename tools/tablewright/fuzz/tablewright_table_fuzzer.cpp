// Tablewright loads whole outside tables: each input is one .dbf, loaded
// and, when it loads, written back beside it as a save would.
#include "tools/tablewright/tablewright_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char name[] = "/tmp/tablewright_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    const std::string path = folder + "/t.dbf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    tablewright::TableData table;
    if (tablewright::LoadDbfTable(path, table))
        tablewright::WriteDbfTable(folder + "/copy.dbf", table);
    return 0;
}
