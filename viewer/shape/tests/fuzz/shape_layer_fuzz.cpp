// libFuzzer target of the viewer's Shape reader: a data set opened by a
// layer, searched through its index, drawn, and its table cells read.
//
// The first byte picks the layer (point, polyline, polygon, text; its high
// bit asks the text layer for each record's "zqfont" font). The rest is
// the .shp, .shx, .dbf and .qix, separated by kSeparator; a missing .qix is
// built, one whose count or date does not match is rebuilt.

#include "platform/testing/fuzz_application.h"
#include "viewer/layer/tests/fuzz/fuzz_view.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polyline.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "\n#part#\n";

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-shape-layer");
}

std::unique_ptr<CShpFile> MakeLayer(std::uint8_t choice)
{
    switch (choice & 3) {
    case 0:
        return std::make_unique<CShpPoint>();
    case 1:
        return std::make_unique<CShpPolyline>();
    case 2:
        return std::make_unique<CShpPolygon>();
    default: {
        auto text = std::make_unique<CShpText>();
        text->IndividualFont = (choice & 0x80) ? 2 : -1;
        return text;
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
    const std::string base = Folder() + "/layer";
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::filesystem::remove(base + ".qix");
    for (const char* extension : {".shp", ".shx", ".dbf", ".qix"}) {
        const std::size_t end = rest.find(kSeparator);
        const std::string_view part = rest.substr(0, end);
        if (extension != std::string_view(".qix") || !part.empty())
            platform::testing::WriteFuzzFile(base + extension, part.data(), part.size());
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
    }

    std::unique_ptr<CShpFile> layer = MakeLayer(data[0]);
    const BOOL opened = layer->Open(base + ".shp");
    if (!layer->ShpHandle)
        return 0;
    const DataBounds& box = layer->Bounds;
    (void)layer->QueryShapeIds(box.left, box.bottom, box.right, box.top);

    FuzzView view(64, 48);
    // The data set's own extent when it has one, else a fixed window.
    const bool usable = std::isfinite(box.left) && std::isfinite(box.right) && std::isfinite(box.top) &&
                        std::isfinite(box.bottom) && box.right > box.left && box.top > box.bottom;
    if (usable)
        view.SetWorldRect(box.left, box.top, box.right, box.bottom);
    else
        view.SetWorldRect(-180, 90, 180, -90);
    layer->Draw(&view);

    if (opened) {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col <= layer->FieldCount && col < 4; ++col) {
                GV_DISPINFO cell{};
                cell.row = row;
                cell.col = col;
                layer->GetAttributeText(&cell);
            }
        }
    }
    return 0;
}
