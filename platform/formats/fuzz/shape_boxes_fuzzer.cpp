// The quad-tree build and the view filters read record headers of outside
// Shape sets: each input is split into a .shx and a .shp, and whatever
// shapelib opens of them is indexed and has its boxes read.
#include "platform/formats/shape_box_reader.h"
#include "platform/formats/shape_index.h"
#include "platform/system/handles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <unistd.h>

namespace {

void Write(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char name[] = "/tmp/shape_boxes_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    // The first two bytes say where the .shx ends.
    if (size < 2)
        return 0;
    const std::size_t cut = std::min<std::size_t>(size - 2, data[0] | static_cast<std::size_t>(data[1]) << 8);
    Write(folder + "/s.shx", data + 2, cut);
    Write(folder + "/s.shp", data + 2 + cut, size - 2 - cut);
    SAHooks hooks = platform::QuietShapeHooks();
    platform::ShpKeeper shape(SHPOpenLL((folder + "/s.shp").c_str(), "rb", &hooks));
    if (!shape)
        return 0;
    platform::WriteShapeIndex(shape.get(), folder + "/s.qix", 6);
    std::vector<int> ids(static_cast<std::size_t>(std::min(shape->nRecords, 4096)));
    std::iota(ids.begin(), ids.end(), 0);
    ids.push_back(-1);
    ids.push_back(shape->nRecords);
    std::vector<char> readable;
    platform::ReadShapeBoxes(shape.get(), ids, readable);
    return 0;
}
