// Damaged Shape files through Reprojector's Shape job: the input's first four
// bytes give the length of the ".shp" part, the rest is its ".shx".

#include "tools/common/fuzz/silent_reporter.h"
#include "tools/conversion/fuzz/fuzz_folder.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t shpSize = 0;
    std::memcpy(&shpSize, data, 4);
    data += 4;
    size -= 4;
    shpSize = static_cast<std::uint32_t>(std::min<std::size_t>(shpSize, size));
    const std::string shp = fuzz::WriteNamedInput("in.shp", data, shpSize);
    fuzz::WriteNamedInput("in.shx", data + shpSize, size - shpSize);
    fuzz::WriteNamedInput("in.dbf", data, 0);
    const std::string target = shp.substr(0, shp.size() - 6) + "out.shp";

    reprojection::ReprojectJob job;
    job.systems = reprojection::ReadCoordinateSystems(
        "4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", "",
        "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs");
    job.source = shp;
    job.target = target;
    toolcommon::SilentReporter reporter;
    reprojection::ConvertShapeFile(job, reporter);
    return 0;
}
