#include "tools/gpx/gpx_track.h"

#include <cstdlib>

namespace gpxtrack {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
}

} // namespace

bool NameIs(const CXmlNode& node, const char* lowerName)
{
    std::string own = node.Name();
    const auto colon = own.rfind(':');
    if (colon != std::string::npos)
        own.erase(0, colon + 1);
    return Lower(own) == lowerName;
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
        seenSegment = seenSegment || result.tracks.back().missingTag.empty();
    }
    if (result.tracks.empty())
        result.missingTag = "trk";
    else if (!seenSegment)
        result.missingTag = "trkseg";
    return result;
}

} // namespace gpxtrack
