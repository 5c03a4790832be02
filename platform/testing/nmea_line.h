#pragma once
// A receiver's sentence as the tests feed it, checksum computed here.

#include <cstdio>
#include <string>

namespace platform::testing {

// "$body*hh\r\n"; `damaged` gives a wrong checksum.
inline std::string NmeaLine(const std::string& body, bool damaged = false)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    if (damaged)
        sum ^= 0x5A;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFF);
    return "$" + body + tail;
}

} // namespace platform::testing
