#pragma once
// The case-blind test of a name's ending ("X.SHP" ends with "shp"), which
// file kinds are told by throughout the suite.

#include <string_view>

namespace platform {

// Whether `name` ends with `ending`, ASCII letters compared without regard
// to case. Bytes outside ASCII compare as they are, so a byte of a UTF-8
// character never matches a letter.
bool EndsWithNoCase(std::string_view name, std::string_view ending);

} // namespace platform
