#pragma once
// GPS times: UTC (or a stated zone offset) in GPX and NMEA files, local
// time text "YYYY-MM-DD hh-mm-ss" in the layers and dialogs. One conversion
// for every GPS reader; the local zone is the process's (TZ), daylight
// saving included.

#include <string>
#include <string_view>

// The text of a point without a time.
inline constexpr const char* kNoTimeText = "1900-00-00 00-00-00";
// The text of a time that does not parse or names an impossible date.
inline constexpr const char* kBadTimeText = "0000-00-00 00-00-00";

// An ISO 8601 time as GPX writes it: "YYYY-MM-DDThh:mm:ss", optional
// fraction of any length (dropped, not rounded), then "Z", "+hh:mm",
// "-hh:mm", "+hhmm" or nothing (read as UTC). Empty text and "(null)" give
// kNoTimeText; anything else that does not parse gives kBadTimeText.
std::string GpxTimeToLocalText(std::string_view raw);

// Local date and time as six numbers; all 0 for an impossible date.
struct LocalTimeFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTimeFields UtcFieldsToLocal(int year, int month, int day, int hour, int minute, int second);

// UTC fields to the local time text; kBadTimeText for an impossible date.
std::string UtcFieldsToLocalText(int year, int month, int day, int hour, int minute, int second);
