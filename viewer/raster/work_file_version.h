#pragma once
// The version number of a map work file, as the raster layers compare it
// when they read their "Layer" element: the Version text "2.4.4.3016" gives
// 2.4 x 1000 + 0.4 x 100 = 2440, each part truncated toward zero, the numbers
// read as the C library's string-to-double conversion reads them.

#include "platform/xml.h"

#include <string_view>

// 0 for a text that starts with no number.
int WorkFileVersionNumber(std::string_view text);

// The number of the "Version" child of the document element that holds
// `node`; 0 when the document has none.
int WorkFileVersionOf(CXmlNode node);
