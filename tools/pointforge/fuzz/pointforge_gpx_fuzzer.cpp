// Pointforge's GPX converter on arbitrary bytes: points, then lines.
#include "tools/pointforge/fuzz/quiet_reporter.h"
#include "tools/pointforge/pointforge_gpx.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = pointforge::fuzzing::FuzzFolder("pointforge_gpx_fuzz");
    const std::string source = (folder / "in.gpx").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the converter opens it.
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    pointforge::fuzzing::QuietReporter reporter;
    // Both passes name the same out.shp, so the second may meet the output of the first.
    for (const auto kind : {pointforge::ShapeKind::Point, pointforge::ShapeKind::Polyline})
        pointforge::ConvertGpxToShape({source, (folder / "out.shp").string(), kind}, reporter);
    return 0;
}
