// The NMEA reader on arbitrary bytes, fed whole and again in small blocks.
#include "viewer/gps/nmea/nmea_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::NmeaInfo info;
    platform::NmeaParser whole;
    // The volatile result keeps the compiler from dropping the two conversions.
    whole.Parse(bytes, info, [](platform::NmeaSentence, const platform::NmeaInfo& now) {
        volatile double degrees = platform::NmeaToDegrees(now.lat) + platform::NmeaToDegrees(now.lon);
        (void)degrees;
    });
    platform::NmeaParser blocks;
    // Five-byte blocks split sentences between calls, so the parser must carry the unfinished part
    // over; substr shortens the last block.
    for (std::size_t at = 0; at < size; at += 5)
        blocks.Parse(bytes.substr(at, 5), info);
    return 0;
}
