#pragma once
// GPS times without a widget kit: ISO 8601 texts as GPX writes them read
// into UTC fields, and UTC fields moved into the process's local zone (TZ,
// daylight saving included). Shared by the map viewer's GPS layers and the
// tools, so both read a time alike.

#include <string_view>

namespace platform {

struct CivilTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DDThh:mm:ss", an optional fraction of any length (dropped, not
// rounded), then "Z", "+hh:mm", "-hh:mm", "+hhmm" or nothing (UTC); white
// space around it is ignored. The result is UTC, the offset taken off.
// False for any other text and for an impossible date or time.
bool ParseIsoTime(std::string_view text, CivilTime& utc);

// False for an impossible date or time.
bool UtcToLocal(const CivilTime& utc, CivilTime& local);

} // namespace platform
