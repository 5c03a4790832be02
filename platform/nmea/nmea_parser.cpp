/*
 * Reads NMEA 0183 sentences from a byte stream and gathers them into epochs, the sentences that
 * share one time. NmeaParser collects bytes into lines and passes each line to ParseSentence,
 * which checks it and lets one of the Parse functions update an NmeaInfo that carries over from
 * sentence to sentence. NmeaEpochReader hooks into the parser, merges sentences into its current
 * epoch and hands that on when the time changes, or on Flush or Finish. ReadNmeaLogFile drives the
 * same reader over a file, and NmeaFixUsable judges an epoch's position.
 */
#include "platform/nmea/nmea_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numbers>
#include <vector>

namespace platform {

namespace {

// A line longer than this is no sentence (NMEA allows 82 characters).
constexpr std::size_t kMaxSentence = 1024;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Keeps empty fields, since the meaning of a field is its position: "a,,b" gives three. The result
// has at least one entry, even for an empty body. The views point into `body` and live no longer
// than its text.
std::vector<std::string_view> Split(std::string_view body)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

// The whole text must be a finite number; trailing characters fail it. The copy supplies the
// terminating zero strtod needs, and the length limit keeps it short. `value` may be changed even
// on false.
bool Number(std::string_view text, double& value)
{
    if (text.empty() || text.size() > 32)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(value);
}

// The bound keeps the conversion to int in range; a fraction is cut off.
int Integer(std::string_view text, int fallback)
{
    double value = 0;
    return Number(text, value) && std::fabs(value) < 1e9 ? static_cast<int>(value) : fallback;
}

// Looks only at the first `count` characters; ReadDate checks the full length itself.
bool Digits(std::string_view text, std::size_t count)
{
    if (text.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

int TwoDigits(std::string_view text, std::size_t at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// hhmmss[.ss]
bool ReadTime(std::string_view text, NmeaInfo& info)
{
    if (!Digits(text, 6))
        return false;
    const int hour = TwoDigits(text, 0), minute = TwoDigits(text, 2), second = TwoDigits(text, 4);
    // Second 60 is let through for leap seconds.
    if (hour > 23 || minute > 59 || second > 60)
        return false;
    int hundredths = 0;
    if (text.size() > 7 && text[6] == '.') {
        double fraction = 0;
        // Clamped before the conversion: a damaged ".3E51" is a number too.
        if (Number(text.substr(6), fraction))
            hundredths = static_cast<int>(std::clamp(fraction * 100 + 0.5, 0.0, 99.0));
    }
    info.hour = hour;
    info.minute = minute;
    info.second = second;
    info.hundredths = hundredths;
    return true;
}

// ddmmyy
bool ReadDate(std::string_view text, NmeaInfo& info)
{
    if (text.size() != 6 || !Digits(text, 6))
        return false;
    const int day = TwoDigits(text, 0), month = TwoDigits(text, 2), year = TwoDigits(text, 4);
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return false;
    info.day = day;
    info.month = month;
    // Two-digit years turn over at 80: 79 becomes 2079, 80 becomes 1980.
    info.year = year < 80 ? 2000 + year : 1900 + year;
    info.hasDate = true;
    return true;
}

// Takes values in the form degrees times 100 plus minutes, and makes south and west negative. The
// upper limits are coarse: 9050 passes although it is more than 90 degrees, and NmeaFixUsable
// refuses it later. `lat` and `lon` may be changed even on false, so callers pass locals.
bool ReadPosition(std::string_view latText, std::string_view ns, std::string_view lonText, std::string_view ew,
                  double& lat, double& lon)
{
    if (!Number(latText, lat) || !Number(lonText, lon) || lat < 0 || lon < 0 || lat >= 9100 || lon >= 18100)
        return false;
    if (ns == "S")
        lat = -lat;
    else if (ns != "N")
        return false;
    if (ew == "W")
        lon = -lon;
    else if (ew != "E")
        return false;
    return true;
}

std::string_view Field(const std::vector<std::string_view>& fields, std::size_t i)
{
    return i < fields.size() ? fields[i] : std::string_view();
}

bool ParseGga(const std::vector<std::string_view>& f, NmeaInfo& info)
{
    if (f.size() < 10 || !ReadTime(f[1], info))
        return false;
    // A missing quality counts as 0, no fix, while a missing satellite count keeps the earlier
    // one.
    info.quality = Integer(f[6], 0);
    info.satellitesInUse = Integer(f[7], info.satellitesInUse);
    double value = 0;
    if (Number(f[8], value))
        info.hdop = value;
    double lat = 0, lon = 0;
    if (info.quality > 0 && ReadPosition(f[2], f[3], f[4], f[5], lat, lon)) {
        info.lat = lat;
        info.lon = lon;
        info.sentenceFix = true;
        if (Number(f[9], value))
            info.elevation = value;
    }
    return true;
}

bool ParseRmc(const std::vector<std::string_view>& f, NmeaInfo& info)
{
    if (f.size() < 10 || !ReadTime(f[1], info))
        return false;
    // The result is not needed: with a bad date the sentence still counts and the earlier date
    // stays.
    ReadDate(f[9], info);
    info.rmcValid = f[2] == "A";
    double lat = 0, lon = 0;
    if (info.rmcValid && ReadPosition(f[3], f[4], f[5], f[6], lat, lon)) {
        info.lat = lat;
        info.lon = lon;
        info.sentenceFix = true;
    }
    double value = 0;
    // Knots to km/h: 10 becomes 18.52.
    if (Number(f[7], value))
        info.speedKmh = value * 1.852;
    if (info.rmcValid && Number(f[8], value)) {
        info.direction = value;
        info.sentenceCourse = true;
    }
    return true;
}

bool ParseGsa(const std::vector<std::string_view>& f, NmeaInfo& info)
{
    if (f.size() < 18)
        return false;
    info.fixType = Integer(f[2], info.fixType);
    double value = 0;
    if (Number(f[15], value))
        info.pdop = value;
    if (Number(f[16], value))
        info.hdop = value;
    if (Number(f[17], value))
        info.vdop = value;
    return true;
}

bool ParseGsv(const std::vector<std::string_view>& f, NmeaInfo& info)
{
    if (f.size() < 4)
        return false;
    info.satellitesInView = Integer(f[3], info.satellitesInView);
    return true;
}

bool ParseVtg(const std::vector<std::string_view>& f, NmeaInfo& info)
{
    // The mode in field 9 is optional; Field gives an empty text when it is absent, which counts
    // as having a course.
    if (f.size() < 8)
        return false;
    double value = 0;
    // Mode N (NMEA 2.3 and later): the receiver has no fix, so no course.
    if (Field(f, 9).substr(0, 1) != "N" && Number(f[1], value)) {
        info.direction = value;
        info.sentenceCourse = true;
    }
    if (Number(Field(f, 7), value))
        info.speedKmh = value;
    return true;
}

} // namespace

// Only the date and time come from the system clock, in UTC; the other fields keep their defaults.
NmeaInfo NmeaZeroInfo()
{
    NmeaInfo info;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    info.year = utc.tm_year + 1900;
    info.month = utc.tm_mon + 1;
    info.day = utc.tm_mday;
    info.hour = utc.tm_hour;
    info.minute = utc.tm_min;
    info.second = utc.tm_sec;
    return info;
}

// 3539.5 is 35 degrees and 39.5 minutes, so 35.6583. The sign is taken off first because floor
// goes downwards: -35.395 would become -36.
double NmeaToDegrees(double ndeg)
{
    const double magnitude = std::fabs(ndeg);
    const double degrees = std::floor(magnitude / 100.0);
    const double value = degrees + (magnitude - degrees * 100.0) / 60.0;
    return ndeg < 0 ? -value : value;
}

double NmeaDegreesToRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double NmeaRadiansToDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

bool NmeaParser::ParseSentence(std::string_view sentence, NmeaInfo& info, NmeaSentence* kind)
{
    if (sentence.size() < 7 || sentence[0] != '$')
        return false;
    std::string_view body = sentence.substr(1);
    const std::size_t star = body.find('*');
    if (star != std::string_view::npos) {
        const std::string_view sum = body.substr(star + 1);
        if (sum.size() < 2 || HexValue(sum[0]) < 0 || HexValue(sum[1]) < 0)
            return false;
        // The checksum is the XOR of the characters between '$' and '*'. A sentence without '*' is
        // taken unchecked.
        unsigned char computed = 0;
        for (std::size_t i = 0; i < star; ++i)
            computed ^= static_cast<unsigned char>(body[i]);
        if (computed != HexValue(sum[0]) * 16 + HexValue(sum[1]))
            return false;
        body = body.substr(0, star);
    }
    // Multi-system receivers send their fixes under GN or another system's
    // talker; satellite lists and the rest are counted per system, so only
    // those of GPS are taken.
    const bool gps = body.substr(0, 2) == "GP";
    const std::vector<std::string_view> fields = Split(body);
    // Two characters of talker and three of type, as in GNRMC.
    if (fields[0].size() != 5)
        return false;
    const std::string_view type = fields[0].substr(2);
    if (!gps && type != "GGA" && type != "RMC")
        return false;
    // The sentence is read into a copy, so one refused halfway, after its time was stored for
    // instance, leaves `info` untouched.
    NmeaInfo updated = info;
    // These two flags speak of this sentence alone, unlike the values carried over.
    updated.sentenceFix = false;
    updated.sentenceCourse = false;
    NmeaSentence which;
    bool taken = false;
    if (type == "GGA") {
        which = NmeaSentence::Gga;
        taken = ParseGga(fields, updated);
    } else if (type == "RMC") {
        which = NmeaSentence::Rmc;
        taken = ParseRmc(fields, updated);
    } else if (type == "GSA") {
        which = NmeaSentence::Gsa;
        taken = ParseGsa(fields, updated);
    } else if (type == "GSV") {
        which = NmeaSentence::Gsv;
        taken = ParseGsv(fields, updated);
    } else if (type == "VTG") {
        which = NmeaSentence::Vtg;
        taken = ParseVtg(fields, updated);
    }
    if (!taken)
        return false;
    info = updated;
    if (kind)
        *kind = which;
    return true;
}

// The unfinished line stays in buffer_ between calls, so blocks may be cut anywhere. The hook runs
// once for each accepted sentence, after `info` holds its values.
int NmeaParser::Parse(std::string_view bytes, NmeaInfo& info, const SentenceHook& hook)
{
    int parsed = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            NmeaSentence kind;
            if (!buffer_.empty() && ParseSentence(buffer_, info, &kind)) {
                ++parsed;
                if (hook)
                    hook(kind, info);
            }
            buffer_.clear();
        } else if (c == '$') {
            // A new sentence starts; an unfinished one before it is lost.
            buffer_.assign(1, c);
        } else if (!buffer_.empty() && buffer_.size() < kMaxSentence) {
            buffer_ += c;
        } else {
            // Reached by bytes outside a sentence and by a line grown too long; the rest of such a
            // line is skipped until the next '$'.
            buffer_.clear();
        }
    }
    return parsed;
}

bool NmeaFixUsable(const NmeaInfo& info)
{
    if (!info.epochFix)
        return false;
    const double lon = NmeaToDegrees(info.lon);
    const double lat = NmeaToDegrees(info.lat);
    if (lon > 180.0 || lon < -180.0 || lat > 90.0 || lat < -90.0)
        return false;
    // Exactly 0, 0 is taken as a position never filled in.
    return !(lon == 0.0 && lat == 0.0);
}

NmeaEpochReader::NmeaEpochReader(EpochHandler onEpoch)
    : onEpoch_(std::move(onEpoch))
    , info_(NmeaZeroInfo())
{
}

int NmeaEpochReader::Feed(std::string_view bytes)
{
    return parser_.Parse(bytes, info_, [this](NmeaSentence kind, const NmeaInfo& info) { OnSentence(kind, info); });
}

// Merges one sentence into the current epoch. GGA and RMC at 12:00:00 go into one epoch; a GGA at
// 12:00:01 hands that epoch on and begins the next. Sentences without a time join whichever epoch
// is open.
void NmeaEpochReader::OnSentence(NmeaSentence kind, const NmeaInfo& info)
{
    const bool timed = kind == NmeaSentence::Gga || kind == NmeaSentence::Rmc;
    if (timed && epochTimed_) {
        const bool sameTime = info.hour == epoch_.hour && info.minute == epoch_.minute
            && info.second == epoch_.second && info.hundredths == epoch_.hundredths;
        if (!sameTime) {
            // An epoch already handed on by Flush must not go out twice.
            if (!epochHanded_ && onEpoch_)
                onEpoch_(epoch_);
            epochHanded_ = false;
            epoch_.epochFix = false;
            epoch_.epochCourse = false;
        }
    }
    // The epoch went out through Flush, so late sentences of the same time are dropped until a new
    // time comes.
    if (epochHanded_)
        return;
    // Worked out before the assignment below, which overwrites epoch_ together with its flags. One
    // sentence with a fix is enough for the whole epoch.
    const bool fix = epoch_.epochFix || (timed && info.sentenceFix);
    const bool course = epoch_.epochCourse || info.sentenceCourse;
    epoch_ = info;
    epoch_.epochFix = fix;
    epoch_.epochCourse = course;
    epochTimed_ = epochTimed_ || timed;
}

void NmeaEpochReader::Flush()
{
    if (epochTimed_ && !epochHanded_ && onEpoch_)
        onEpoch_(epoch_);
    // Stays false while no timed sentence has come, so sentences read before the first time are
    // still merged.
    epochHanded_ = epochTimed_;
}

void NmeaEpochReader::Finish()
{
    // A log's last line often lacks its line end.
    Feed("\n");
    Flush();
    // The next stream's first time is then not compared with this one's last. The values read so
    // far stay in info_.
    epochTimed_ = false;
    epochHanded_ = false;
    epoch_.epochFix = false;
    epoch_.epochCourse = false;
}

bool ReadNmeaLogFile(const std::string& path, const NmeaEpochReader::EpochHandler& onEpoch)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    NmeaEpochReader reader(onEpoch);
    char block[65536];
    // The last read usually falls short and fails the stream, so gcount decides whether bytes are
    // left to feed.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        reader.Feed(std::string_view(block, static_cast<std::size_t>(in.gcount())));
    // On a read error the epochs already completed have been handed on; only the open one is
    // dropped.
    if (in.bad())
        return false;
    reader.Finish();
    return true;
}

} // namespace platform
