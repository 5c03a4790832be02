/*
 * Turns ISO 8601 texts into UTC calendar fields and UTC fields into local ones. Both public
 * functions go the same way: check the fields, turn them into seconds since 1970 with timegm, then
 * break the seconds up again with gmtime_r or localtime_r. Going through seconds lets an offset
 * carry over into the day, month or year without calendar code here. The output is written only on
 * success.
 */
#include "platform/nmea/gps_time.h"

#include <ctime>

namespace platform {

namespace {

// Exactly `count` digits, with no sign or blank. On a bad character `value` keeps the digits read
// so far, so callers use it only after true.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// `month` must be 1 to 12, as it indexes the table. Century years are leap only when divisible by
// 400: 2000 has 29 days in February, 1900 has 28.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The month is tested before DaysInMonth is called, which relies on it. Second 60 is refused.
bool Valid(const CivilTime& t)
{
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1
        && t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59
        && t.second >= 0 && t.second <= 59;
}

std::tm ToTm(const CivilTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    return tm;
}

CivilTime FromTm(const std::tm& tm)
{
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace

bool ParseIsoTime(std::string_view text, CivilTime& utc)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    CivilTime t;
    // The length test comes first, since the fixed positions after it may be read only in a text
    // of 19 characters or more.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || !Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day)
        || !Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) || !Digits(text, 17, 2, t.second))
        return false;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        // A point must be followed by at least one digit.
        if (at == start)
            return false;
    }
    int offset = 0; // minutes east of UTC
    if (at < text.size()) {
        const std::string_view zone = text.substr(at);
        int hours = 0, minutes = 0;
        if (zone == "Z") {
        } else if ((zone[0] == '+' || zone[0] == '-')
                   && ((zone.size() == 6 && zone[3] == ':' && Digits(zone, 1, 2, hours) && Digits(zone, 4, 2, minutes))
                       || (zone.size() == 5 && Digits(zone, 1, 2, hours) && Digits(zone, 3, 2, minutes)))) {
            if (hours > 23 || minutes > 59)
                return false;
            // Minutes to take off: "+09:00" gives 540, "-0330" gives -210.
            offset = (hours * 60 + minutes) * (zone[0] == '-' ? -1 : 1);
        } else {
            return false;
        }
    }
    // Has to come before timegm, which would quietly turn 31 February into a day in March.
    if (!Valid(t))
        return false;
    std::tm tm = ToTm(t);
    const std::time_t stated = timegm(&tm);
    // 2024-01-01T08:30:00+09:00 less 540 minutes is 2023-12-31T23:30:00 UTC.
    const std::time_t seconds = stated - static_cast<std::time_t>(offset) * 60;
    std::tm out{};
    if (!gmtime_r(&seconds, &out))
        return false;
    utc = FromTm(out);
    return true;
}

bool UtcToLocal(const CivilTime& utc, CivilTime& local)
{
    if (!Valid(utc))
        return false;
    std::tm tm = ToTm(utc);
    const std::time_t seconds = timegm(&tm);
    std::tm out{};
    if (!localtime_r(&seconds, &out))
        return false;
    local = FromTm(out);
    return true;
}

} // namespace platform
