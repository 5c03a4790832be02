#pragma once
// The text log of the serial GPS receiver layer and its conversion to a GPX
// 1.1 track.
//
// A log line is "counter,lon,lat,elevation,time" ("%d,%9.6f,%8.6f,%.2f,%s"
// and a line feed), positions as the receiver gave them (WGS84, never
// shifted), the time in UTC "YYYY-MM-DDThh:mm:ssZ", or "…:ss.hhZ" when the
// receiver gave a fraction of the second (receivers faster than 1 Hz), empty
// when the fix had no valid time. Readers take both forms. Lines are only appended: the log grows over every receive
// of a layer and is never emptied.
//
// The conversion reads the whole log (runs of commas count as one
// separator) into one `trk`/`trkseg`, one `trkpt` per line with `ele` and,
// when the line has one, `time`; lines that do not hold four numbers in
// range are skipped. The GPX is written beside the target and renamed into
// place, so a failed write leaves an older file as it was.

#include <string>
#include <string_view>
#include <vector>

// A fix's UTC time; `valid` false when the receiver gave none that exists.
struct GpsLogTime {
    bool valid = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int hundredths = 0; // of the second, 0 to 99
};

// "2024-01-05T00:30:00Z", "2024-01-05T00:30:00.10Z"; empty for a time that is not valid or names no
// real date.
std::string GpsLogTimeText(const GpsLogTime& time);
std::string GpsLogLine(int counter, double lon, double lat, double elevation, const GpsLogTime& time);

// Appends the line to the log, creating the file and its folder when
// missing; false when it cannot be written.
bool AppendGpsLogFile(const std::string& logPath, const std::string& line);

struct GpsLogPoint {
    double lon = 0.0;
    double lat = 0.0;
    double elevation = 0.0;
    std::string time; // empty: none
};

// The points of log text, in line order.
std::vector<GpsLogPoint> ReadGpsLogText(std::string_view text);
// The GPX document of the points as text.
std::string GpsLogGpxText(const std::vector<GpsLogPoint>& points);

enum class GpsLogConversion {
    Written,     // the GPX was written
    NoLog,       // there is no log file: nothing to do, nothing said
    Unreadable,  // the log cannot be read: nothing written
    WriteFailed, // the GPX cannot be written: an older file is as it was
};
GpsLogConversion ConvertGpsLogFile(const std::string& logPath, const std::string& gpxPath);
