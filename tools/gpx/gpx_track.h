#pragma once
// The GPX reading that Routecast and Pointforge share: the trk elements of
// the document element and their track points by segment, from the first
// trkseg on. Names are compared ignoring case, a namespace prefix ignored.

#include "platform/formats/xml.h"

#include <string>
#include <string_view>
#include <vector>

namespace gpxtrack {

// Whether the name, a prefix left out, is `lowerName` (in lower case)
// ignoring case; for a streaming reader's names.
bool LocalNameIs(std::string_view name, std::string_view lowerName);
// The same for an element of a document.
bool NameIs(const CXmlNode& node, const char* lowerName);
CXmlNode FirstChildNamed(const CXmlNode& parent, const char* lowerName);
// A decimal number or 0, as absent and broken values read.
double Number(const std::string& text);

struct Track {
    std::string name; // the text of its name child, UTF-8
    // The trkpt children of each trkseg; other children are no points.
    std::vector<std::vector<CXmlNode>> segments;
    // "trkseg" when the track has none, else empty.
    std::string missingTag;
};

struct Tracks {
    // Every trk in document order, those without a trkseg included (with
    // no segments).
    std::vector<Track> tracks;
    // "trk" when there is none, "trkseg" when no trk has one, else empty.
    std::string missingTag;
};

Tracks ReadAllTracks(const CXmlNode& root);

} // namespace gpxtrack
