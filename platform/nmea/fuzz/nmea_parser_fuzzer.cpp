// The NMEA reader on arbitrary bytes, fed whole and again in small blocks,
// and its epochs.
#include "platform/nmea/nmea_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::NmeaInfo info;
    platform::NmeaParser whole;
    whole.Parse(bytes, info, [](platform::NmeaSentence, const platform::NmeaInfo& now) {
        volatile double degrees = platform::NmeaToDegrees(now.lat) + platform::NmeaToDegrees(now.lon);
        (void)degrees;
    });
    platform::NmeaParser blocks;
    for (std::size_t at = 0; at < size; at += 5)
        blocks.Parse(bytes.substr(at, 5), info);
    // The epochs of a receive, with the flushes of a receiver falling silent.
    platform::NmeaEpochReader epochs([](const platform::NmeaInfo& epoch) {
        volatile bool usable = platform::NmeaFixUsable(epoch);
        (void)usable;
    });
    for (std::size_t at = 0; at < size; at += 7) {
        epochs.Feed(bytes.substr(at, 7));
        if (at % 21 == 0)
            epochs.Flush();
    }
    epochs.Finish();
    return 0;
}
