#pragma once
// Numbers of the sketch files' texts ("x y", "minx miny maxx maxy"), read the
// same under every locale.

#include <charconv>
#include <string_view>
#include <vector>

namespace sketchtext {

// The first `count` decimal numbers of the text, each after white space;
// what follows them is ignored, and a number that is missing reads as 0
// (so do all after it).
inline std::vector<double> LeadingNumbers(std::string_view text, int count)
{
    std::vector<double> values(static_cast<std::size_t>(count), 0.0);
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < count; ++i) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
        if (at < end && *at == '+')
            ++at;
        double value = 0.0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            break;
        values[static_cast<std::size_t>(i)] = value;
        at = next;
    }
    return values;
}

} // namespace sketchtext
