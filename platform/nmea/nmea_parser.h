#pragma once
// A small reader of NMEA 0183 logs: the GGA, GSA, GSV, RMC and VTG sentences
// of the talker GP, and GGA and RMC of any talker (GN, GL, GA, GB ...: the
// fixes of multi-system receivers), update one information record; other
// sentences, and sentences whose checksum does not match, are dropped. Bytes
// are fed in blocks of any size; a sentence cut by a block's end is kept and
// completed by the next block.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class NmeaSentence { Gga, Gsa, Gsv, Rmc, Vtg };

struct NmeaInfo {
    // UTC. The date is the machine's until an RMC carries one (hasDate).
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    bool hasDate = false;
    // ±dddmm.mmmm, negative south and west; 0, 0 until a fix is seen.
    double lat = 0.0;
    double lon = 0.0;
    double elevation = 0.0;  // metres above mean sea level (GGA)
    int quality = 0;         // GGA fix quality, 0 = none
    int fixType = 1;         // GSA: 1 none, 2 2D, 3 3D
    int satellitesInUse = 0;
    int satellitesInView = 0;
    double pdop = 0.0, hdop = 0.0, vdop = 0.0;
    double speedKmh = 0.0;
    double direction = 0.0;  // true course, degrees
    bool rmcValid = false;   // RMC status A
    // Of the last sentence taken alone: a GGA with a fix or an RMC with
    // status A that carried its own position; a course (RMC, VTG) in it.
    bool sentenceFix = false;
    bool sentenceCourse = false;
    // Set by NmeaEpochReader for the epoch as a whole: a sentence of it gave
    // a fix with its own position (else the position above is an older
    // epoch's), and one gave a course (else `direction` is an older one).
    bool epochFix = false;
    bool epochCourse = false;
};

// A zeroed record holding the machine's current UTC date and time.
NmeaInfo NmeaZeroInfo();

// ±dddmm.mmmm to decimal degrees (ddd + mm.mmmm / 60, sign kept).
double NmeaToDegrees(double ndeg);
double NmeaDegreesToRadians(double degrees);
double NmeaRadiansToDegrees(double radians);

class NmeaParser {
public:
    // Called after each sentence that updated the record.
    using SentenceHook = std::function<void(NmeaSentence, const NmeaInfo&)>;

    // Parses the complete sentences in the bytes (with what an earlier call
    // left unfinished) into the record; returns how many were taken.
    int Parse(std::string_view bytes, NmeaInfo& info, const SentenceHook& hook = {});
    // Forgets an unfinished sentence.
    void ClearBuffer() { buffer_.clear(); }

    // One sentence, "$GPGGA,...*hh" without its line end; false when it is
    // not one the parser takes.
    static bool ParseSentence(std::string_view sentence, NmeaInfo& info, NmeaSentence* kind = nullptr);

private:
    std::string buffer_;
};

// The one rule of every reader of receiver output: an epoch is a fix only
// when a GGA with a fix or an RMC with status A came in it with its own
// position, and that position lies on the earth and is not the empty 0, 0.
// A receiver that lost its fix thus gives no point at its last position.
bool NmeaFixUsable(const NmeaInfo& epoch);

// Turns a stream of sentences into one record per epoch (the sentences of
// one UTC time), whatever the size of the blocks fed: an epoch is handed on
// when a GGA or RMC of another time begins the next one, and by Finish().
// Epochs without a GGA or RMC (only GSA, GSV, VTG) are not handed on.
class NmeaEpochReader {
public:
    using EpochHandler = std::function<void(const NmeaInfo&)>;

    explicit NmeaEpochReader(EpochHandler onEpoch);

    // Returns the number of sentences taken from these bytes.
    int Feed(std::string_view bytes);
    // Takes a last sentence that lacks its line end and hands on the last
    // epoch.
    void Finish();
    // Hands on the open epoch now (a receiver fell silent, so its last fix
    // shows without waiting for the next epoch); later sentences of the same
    // time are then dropped, so the epoch is not handed on twice. An
    // unfinished sentence is kept.
    void Flush();

    const NmeaInfo& Record() const { return info_; }

private:
    void OnSentence(NmeaSentence kind, const NmeaInfo& info);

    EpochHandler onEpoch_;
    NmeaParser parser_;
    NmeaInfo info_;
    NmeaInfo epoch_;
    bool epochTimed_ = false;
    bool epochHanded_ = false;
};

// Reads a log file through an NmeaEpochReader; false when it cannot be read.
bool ReadNmeaLogFile(const std::string& path, const NmeaEpochReader::EpochHandler& onEpoch);

} // namespace platform
