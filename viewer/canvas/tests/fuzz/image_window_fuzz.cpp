// libFuzzer target of the big-picture window decoder: the input is a TIFF
// file, decoded at a view of the whole page shrunk and at one zoomed into
// its middle, in its first two directories.

#include "platform/testing/fuzz_support.h"
#include "viewer/canvas/image_window.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = platform::testing::FuzzFolder("fuzz-image-window");
    if (folder.empty())
        return 0;
    const std::string path = folder + "/picture.tif";
    platform::testing::WriteFuzzFile(path, data, size);
    static const QRect views[][2] = {
        {QRect(10, 10, 300, 200), QRect(10, 10, 300, 200)},
        {QRect(-4000, -3000, 9000, 8000), QRect(0, 0, 320, 240)},
    };
    for (int directory = 0; directory < 2; ++directory)
        for (const auto& view : views)
            (void)canvas::ImageWindow::Decode(path, directory, view[0], view[1]);
    return 0;
}
