// Pointforge's mesh code list on arbitrary bytes, as rectangles and as
// lines; each line also goes through the code reader on its own.
#include "tools/pointforge/fuzz/quiet_reporter.h"
#include "tools/pointforge/pointforge_mesh.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pointforge::MeshExtent extent;
    (void)pointforge::MeshCodeToExtent(text, extent);

    const auto& folder = pointforge::fuzzing::FuzzFolder("pointforge_mesh_fuzz");
    const std::string source = (folder / "in.txt").string();
    std::ofstream(source, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    pointforge::fuzzing::QuietReporter reporter;
    for (const auto kind : {pointforge::ShapeKind::Polygon, pointforge::ShapeKind::Polyline})
        pointforge::ConvertMeshListToShape({source, (folder / "out.shp").string(), kind}, reporter);
    return 0;
}
