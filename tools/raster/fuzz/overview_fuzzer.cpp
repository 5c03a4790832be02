// Levelbuilder's overview job on arbitrary TIFF bytes, inside the file and
// in a ".ovr" beside it; the first byte picks the mode and the resampling.
#include "tools/raster/overview_job.h"

#include "tools/common/fuzz/silent_reporter.h"

#include <QString>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // GDAL keeps decoded blocks up to a share of the machine's memory
        // across files; the run's memory cap is for the job's own needs.
        GDALSetCacheMax64(64 << 20);
        char name[] = "/tmp/overview_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    if (size < 1)
        return 0;
    const std::string path = folder + "/image.tif";
    std::remove((path + ".ovr").c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    static const char* const resamplings[] = {"AVERAGE", "NEAREST", "CUBIC", "GAUSS"};
    toolcommon::SilentReporter reporter;
    raster::BuildOverviews(path, (data[0] & 1) ? raster::kOverviewsExternal : raster::kOverviewsInternal,
                           resamplings[(data[0] >> 1) & 3], reporter);
    return 0;
}
