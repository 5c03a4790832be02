// Arbitrary bytes through the GPX reader and the time rule, then written back
// into the document read after edits: a moved, a deleted and an added point.
#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/gps/gpx/gpx_time.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Parses the input, formats its values, then edits a copy of the data and builds the document text
// twice: once with the layer owning everything, once owning only the tracks. The edits are chosen
// to reach the separate branches of the merge for changed, deleted, new and duplicated points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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

    GpxFileData edited = gpx;
    for (GpxFileTrack& track : edited.tracks)
        for (auto& segment : track.segments)
            if (!segment.empty()) {
                // The point keeps its source index, so the merge updates a copy of its element. In
                // a segment of one point, the pop_back below removes this same point and leaves
                // the segment empty.
                segment.front().lat += 0.001;
                segment.front().ele = 1.0;
                segment.front().name = "moved";
                segment.pop_back();
            }
    if (!edited.waypoints.empty())
        edited.waypoints.erase(edited.waypoints.begin());
    // Source -1 makes the writer build this waypoint from nothing.
    edited.waypoints.push_back(GpxFilePoint{35.0, 139.0, 2.0, "", "new", -1});
    // Repeats a source index: waypoints A and B have become B, new, B, and the second B takes the
    // copying branch.
    if (!edited.waypoints.empty())
        edited.waypoints.push_back(edited.waypoints.front());
    // One track more than the source has, so a new trk must be inserted.
    edited.tracks.emplace_back();
    (void)GpxDocumentText(edited, "fuzz.gpx");
    edited.ownsWaypoints = false;
    edited.ownsNames = false;
    (void)GpxDocumentText(edited, "fuzz.gpx");
    return 0;
}
