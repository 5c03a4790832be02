// Arbitrary bytes through the GPX reader and the time rule, then written back.
#include "viewer/gps/gpx_file.h"
#include "viewer/gps/gpx_time.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Feeds one input to the reader and, if it parses, formats every track point and waypoint,
// discarding the texts. Refused input also returns 0, so libFuzzer may still keep it in its
// corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Data need not end in a zero byte, so the length is passed explicitly.
    const std::string text(reinterpret_cast<const char*>(data), size);
    GpxFileData gpx;
    if (!ReadGpxText(text, &gpx))
        return 0;
    for (const GpxFileTrack& track : gpx.tracks)
        for (const auto& segment : track.segments)
            for (const GpxFilePoint& point : segment) {
                (void)GpxTimeToLocalText(point.time);
                (void)GpxLatText(point.lat);
                (void)GpxLonText(point.lon);
                if (point.HasEle())
                    (void)GpxEleText(point.ele);
            }
    for (const GpxFilePoint& point : gpx.waypoints)
        (void)GpxTimeToLocalText(point.time);
    return 0;
}
