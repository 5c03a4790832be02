// libFuzzer target of the region reader of large images: the input is a
// JPEG 2000 file (a GeoTIFF when the first byte is odd), read in windows at
// several sizes through the platform's reader, then opened and drawn by the
// MrSID / JPEG 2000 layer. The same bytes also go through the world-file
// reader.

#include "platform/formats/raster_region_reader.h"
#include "platform/testing/fuzz_application.h"
#include "viewer/layer/tests/fuzz/fuzz_view.h"
#include "viewer/raster/region_raster_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-region-reader");
}

void ReadWindows(const std::string& path)
{
    std::string error;
    std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenRasterRegionReader(path, &error);
    if (!reader)
        return;
    (void)reader->GeoInfo();
    const int width = reader->Width();
    const int height = reader->Height();
    std::vector<int> bands{0};
    if (reader->BandCount() >= 3)
        bands = {0, 1, 2};
    struct Window {
        int left, top, right, bottom, width, height;
    };
    const Window windows[] = {
        {0, 0, width - 1, height - 1, 7, 5},
        {width / 2, height / 2, width - 1, height - 1, 3, 9},
        {0, 0, width, height, 4, 4}, // one past the edge: refused
    };
    std::vector<unsigned char> line;
    for (const Window& w : windows) {
        if (!reader->SetView(bands, w.left, w.top, w.right, w.bottom, w.width, w.height))
            continue;
        line.assign(static_cast<std::size_t>(w.width) * 3, 0);
        for (int row = 0; row < w.height; ++row) {
            if (reader->ReadLineBgr(line.data()) != platform::RegionReadStatus::Read)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    platform::testing::StartOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || Folder().empty())
        return 0;
    const std::string path = Folder() + ((data[0] & 1) ? "/image.tif" : "/image.jp2");
    platform::testing::WriteFuzzFile(path, data + 1, size - 1);

    double left = 0, top = 0, right = 0, bottom = 0;
    (void)RegionRasterView::ReadWorldFile(path, 640, 480, &left, &top, &right, &bottom);
    ReadWindows(path);

    CMrSidView layer;
    if (!layer.Open(path))
        return 0;
    FuzzView view(48, 32);
    // The image's own extent when it has one, else a unit square.
    const double low = std::min(layer.MeshTop, layer.MeshBottom);
    const double high = std::max(layer.MeshTop, layer.MeshBottom);
    if (std::isfinite(layer.MeshLeft) && std::isfinite(layer.MeshRight) && std::isfinite(low) &&
        std::isfinite(high) && layer.MeshRight > layer.MeshLeft && high > low)
        view.SetWorldRect(layer.MeshLeft, high, layer.MeshRight, low);
    else
        view.SetWorldRect(0, 1, 1, 0);
    layer.Draw(&view);
    return 0;
}
