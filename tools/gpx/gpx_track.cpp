/*
 * Picks tracks, segments and track points out of a parsed GPX document, looking at direct children
 * only, so an element nested deeper is not found. ReadAllTracks takes the trk children of the
 * element it is given and hands each to ReadTrack; both tell of an absent tag through missingTag
 * instead of failing. Their name tests go through NameIs to LocalNameIs.
 */
#include "tools/gpx/gpx_track.h"

#include <cstdlib>

namespace gpxtrack {

bool LocalNameIs(std::string_view name, std::string_view lowerName)
{
    // The last colon counts: "gpx:trkpt" compares as "trkpt".
    const std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    if (name.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only ASCII letters are folded ('A' + 32 is 'a'); other bytes compare as they are.
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
        if (c != lowerName[i])
            return false;
    }
    return true;
}

bool NameIs(const CXmlNode& node, const char* lowerName)
{
    return LocalNameIs(node.Name(), lowerName);
}

CXmlNode FirstChildNamed(const CXmlNode& parent, const char* lowerName)
{
    for (const CXmlNode& child : parent.Children()) {
        if (NameIs(child, lowerName))
            return child;
    }
    return {};
}

double Number(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // When nothing could be read, strtod leaves end at the start; text after a number is ignored,
    // so "35.5m" gives 35.5.
    return end == text.c_str() ? 0.0 : value;
}

namespace {

Track ReadTrack(const CXmlNode& track)
{
    Track result;
    result.name = FirstChildNamed(track, "name").Text();
    bool seenSegment = false;
    for (const CXmlNode& child : track.Children()) {
        // Only segments: an extensions element after them is no track.
        if (!NameIs(child, "trkseg"))
            continue;
        seenSegment = true;
        std::vector<CXmlNode> points;
        for (const CXmlNode& point : child.Children()) {
            if (NameIs(point, "trkpt"))
                points.push_back(point);
        }
        result.segments.push_back(std::move(points));
    }
    if (!seenSegment)
        result.missingTag = "trkseg";
    return result;
}

} // namespace

Tracks ReadAllTracks(const CXmlNode& root)
{
    Tracks result;
    bool seenSegment = false;
    for (const CXmlNode& child : root.Children()) {
        if (!NameIs(child, "trk"))
            continue;
        result.tracks.push_back(ReadTrack(child));
        // One track with a trkseg, even an empty one, keeps the file's missingTag empty.
        seenSegment = seenSegment || result.tracks.back().missingTag.empty();
    }
    if (result.tracks.empty())
        result.missingTag = "trk";
    else if (!seenSegment)
        result.missingTag = "trkseg";
    return result;
}

} // namespace gpxtrack
