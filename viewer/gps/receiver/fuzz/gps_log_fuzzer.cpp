// Arbitrary bytes as a receiver log, converted to the GPX document, which
// must read back as the same number of track points.
#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/gps/receiver/gps_log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<GpsLogPoint> points =
        ReadGpsLogText(std::string_view(reinterpret_cast<const char*>(data), size));
    GpxFileData gpx;
    if (!ReadGpxText(GpsLogGpxText(points), &gpx))
        std::abort();
    size_t read = 0;
    for (const GpxFileTrack& track : gpx.tracks)
        for (const auto& segment : track.segments)
            read += segment.size();
    if (read != points.size())
        std::abort();
    return 0;
}
