// The SQL stand-in loads whole outside tables: each input is one .dbf file
// of a folder of its own, loaded and queried as a program would.
#include "platform/formats/ado_database.h"
#include "platform/formats/ado_recordset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char name[] = "/tmp/dbf_fuzz_XXXXXX";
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

    platform::CADODatabase database;
    if (!database.Open("Data Source = " + folder))
        return 0;
    platform::CADORecordset rows(&database);
    if (rows.OpenReadOnlyQuery("SELECT * FROM t")) {
        for (int c = 0; c < rows.GetFieldCount(); ++c) {
            platform::AdoFieldInfo info;
            rows.GetFieldInfo(c, &info);
            std::string text;
            rows.GetFieldValue(info.Name, text);
        }
    }
    return 0;
}
