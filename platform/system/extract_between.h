#pragma once
// Taking the text between two markers out of a longer text (a WKT name, a
// value inside a service reply).

#include <string>
#include <string_view>

namespace platform {

// Finds the first `start` in `text` and, after it, the first `end`, and
// puts what lies between them into *part. An empty `start` matches at the
// beginning of the text. False, with *part untouched, when `start` does not
// occur or no `end` follows it.
bool ExtractBetween(std::string_view text, std::string_view start, std::string_view end, std::string* part);

} // namespace platform
