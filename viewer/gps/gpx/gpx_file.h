#pragma once
// The GPX dialect of the GPS layers, apart from any layer: what is read from
// a file (tracks with their names and segments, waypoints) and the document
// written back.
//
// Reading takes, from the children of the root in document order, `trk`
// elements (their `name` and their `trkseg` elements, whose `trkpt`
// children are the points) and `wpt` elements; names compare without regard
// to case and every other element is skipped with its subtree. A point needs
// both `lat` and `lon`; `ele` is kept only when it is a number, and `time`
// and `name` as their texts. Positions stay WGS84 as in the file.
//
// Writing a document that was read keeps all of it (metadata, routes,
// extensions, names, the texts of unchanged numbers) and rewrites only what
// the layer holds: the points' positions, elevations and (where the layer
// keeps them) names, the points deleted or added, and the segments of the
// tracks where the layer owns them. Without a source it makes one GPX 1.1
// document: `metadata`/`name` (the file title), the waypoints, then each
// track with its name and segments. Coordinates are "%8.6f" / "%9.6f",
// elevations "%.2f" and omitted where none is known, and each time is
// written back as the text it was read with (omitted where none). The file
// is written beside the target and renamed into place.

#include <cmath>
#include <string>
#include <vector>

inline constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";

struct GpxFilePoint {
    double lat = 0.0;
    double lon = 0.0;
    double ele = NAN;  // NaN: none known
    std::string time;  // as in the file; empty when absent
    std::string name;  // waypoints
    // The point's place in the document read (its index in
    // GpxFileData::order); -1 for a point made by editing.
    int source = -1;
    bool HasEle() const { return !std::isnan(ele); }
};

struct GpxFileTrack {
    std::string name;
    std::vector<std::vector<GpxFilePoint>> segments;
};

// Where a point of the document stands: track point `point` of segment
// `segment` of track `track`, or (track < 0) waypoint `point`.
struct GpxFileEntry {
    int track = -1;
    int segment = -1;
    int point = 0;
    bool IsWaypoint() const { return track < 0; }
};

struct GpxFileData {
    std::vector<GpxFileTrack> tracks;
    std::vector<GpxFilePoint> waypoints;
    // Every point read, in document order (filled by the readers only).
    std::vector<GpxFileEntry> order;
    // The document read, kept so that a save writes back what the layer
    // does not hold; empty for a new document.
    std::string source;
    // What the writer replaces from the layer in a source document; the
    // rest of the document stays as read.
    bool ownsWaypoints = true;
    bool ownsTracks = true;
    bool ownsNames = true;

    const GpxFilePoint& PointAt(const GpxFileEntry& entry) const
    {
        return entry.IsWaypoint() ? waypoints[entry.point] : tracks[entry.track].segments[entry.segment][entry.point];
    }
    GpxFilePoint& PointAt(const GpxFileEntry& entry)
    {
        return entry.IsWaypoint() ? waypoints[entry.point] : tracks[entry.track].segments[entry.segment][entry.point];
    }
};

enum class GpxReadStatus {
    Read,        // a GPX document was read
    NotGpx,      // the path does not end in "gpx" (any case): nothing read
    Unreadable,  // missing, unreadable or not XML
};

// True when the last three characters of the path are "gpx" in any case.
bool HasGpxExtension(const std::string& path);

GpxReadStatus ReadGpxFile(const std::string& path, GpxFileData* data);
// The same on text in memory (the fuzz target and tests).
bool ReadGpxText(std::string text, GpxFileData* data);

// The file name without folder and extension.
std::string GpxFileTitle(const std::string& path);

// Writes the document; false when the file cannot be written (an existing
// file is then left as it was).
bool WriteGpxFile(const std::string& path, const GpxFileData& data);
// The document WriteGpxFile writes for that path, as text.
std::string GpxDocumentText(const GpxFileData& data, const std::string& path);

// The texts the writer puts into attributes and `ele`.
std::string GpxLatText(double lat);
std::string GpxLonText(double lon);
std::string GpxEleText(double ele);
