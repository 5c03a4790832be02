// libFuzzer target of the icon readers: the input is taken as an icon file
// and as a program file, and every image found is decoded.

#include "viewer/style/symbols/group_icon.h"
#include "viewer/style/symbols/icon_resource_parser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const icon_format::Bytes bytes(data, size);
    int type = 0;
    std::vector<icon_format::IconFileImage> images;
    if (icon_format::ReadIconDirectory(bytes, type, images)) {
        for (const auto& image : images) {
            CIcon icon;
            icon.LoadFromImageData(bytes.subspan(image.offset, image.size), type == 1, image.hotspotX, image.hotspotY);
        }
    }
    std::vector<icon_format::PeIconGroup> groups;
    if (icon_format::ReadPeIconGroups(bytes, groups)) {
        for (const auto& group : groups) {
            for (const auto& image : group.images) {
                CIcon icon;
                icon.LoadFromImageData(image.data, group.type == 1, image.hotspotX, image.hotspotY);
            }
        }
    }
    return 0;
}
