// Routecast's GPX reading on arbitrary bytes: the input is written as a GPX
// file and converted into a private folder.
#include "tools/routecast/routecast_gpx.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Feeds one input through the GPX to Shape conversion and, when that ends Done, turns the point
// set back into GPX, so both directions run. The folder is made once per process and its files are
// overwritten by each input; if mkdtemp fails, the current folder is used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "routecast_fuzz_XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()) ? pattern : std::string("."));
    }();
    const std::string source = (folder / "in.gpx").string();
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the conversion opens it.
    std::ofstream(source, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
    const auto outcome = routecast::ConvertGpxToShape(source, (folder / "out.shp").string());
    if (outcome.result == routecast::RunResult::Done)
        routecast::ConvertShapeToGpx((folder / "outPt.shp").string(), (folder / "back.gpx").string());
    return 0;
}
