#pragma once
// The GPX reading that Routecast and Pointforge share: the last trk of the
// document element and its track points by segment, from its first trkseg
// on. Names are compared ignoring case, a namespace prefix ignored.

#include "platform/xml.h"

#include <string>
#include <vector>

namespace gpxtrack {

// `lowerName` in lower case.
bool NameIs(const CXmlNode& node, const char* lowerName);
CXmlNode FirstChildNamed(const CXmlNode& parent, const char* lowerName);
// A decimal number or 0, as absent and broken values read.
double Number(const std::string& text);

struct Track {
    // The trkpt children of each trkseg; other children are no points.
    std::vector<std::vector<CXmlNode>> segments;
    // "trk" or "trkseg" when that tag is missing, else empty.
    std::string missingTag;
};

Track ReadLastTrack(const CXmlNode& root);

} // namespace gpxtrack
