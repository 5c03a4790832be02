#include "tools/conversion/fuzz/fuzz_folder.h"
#include "tools/conversion/image_conv.h"

// The first byte chooses the source: a world file beside an image, or a
// GeoTIFF whose tags place it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    double left, top, right, bottom;
    if (data[0] & 1) {
        const std::string world = fuzz::WriteNamedInput("source.tfw", data + 1, size - 1);
        conversion::ImageConv::ReadWorldFile(world.substr(0, world.size() - 3) + "png", 640, 480, left, top,
                                             right, bottom);
        fuzz::RemoveInput(world);
    } else {
        const std::string tif = fuzz::WriteNamedInput("source.tif", data + 1, size - 1);
        conversion::ImageConv::ReadWorldFile(tif, 640, 480, left, top, right, bottom);
    }
    return 0;
}
