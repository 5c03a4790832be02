/*
 * Turns receiver fixes into lines of a text log, appends them to a file and converts such a log to
 * a GPX track. For writing, GpsLogLine takes its time text from GpsLogTimeText, and
 * AppendGpsLogFile stores the finished line. For converting, the whole file is read into memory,
 * ReadGpsLogText splits it into points, and BuildDocument makes the XML from them. The functions
 * share no changing state, so only the log file links the two halves.
 */
#include "viewer/gps/receiver/gps_log.h"

#include "platform/formats/xml.h"
#include "viewer/gps/gpx/gpx_file.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kGarminGpxx = "http://www.garmin.com/xmlschemas/GpxExtensions/v3";
constexpr const char* kGarminWptx1 = "http://www.garmin.com/xmlschemas/WaypointExtension/v1";
constexpr const char* kGarminGpxtpx = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
constexpr const char* kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A whole field as a finite number; garbage, blanks inside or an empty
// field do not count.
bool ParseNumber(std::string_view field, double* value)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
        field.remove_suffix(1);
    if (field.empty() || field.size() > 40)
        return false;
    // strtod needs a terminated string, which a view into the middle of a line is not.
    const std::string text(field);
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12abc" or "1 2" ends short of the
    // text and is refused. It does accept "nan" and "inf", which is why the value must also be
    // finite.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// Only our own time forms go into the GPX: anything else in a damaged log
// would make the document invalid.
bool IsLogTime(std::string_view text)
{
    // A 'd' stands for any digit; every other character must match itself.
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:ddZ";
    // A fraction of the second, ".d" to ".ddd", before the Z.
    if (text.size() > pattern.size() && text[pattern.size() - 1] == '.') {
        // In "2024-01-05T00:30:00.10Z", 23 characters long, the point is at index 19, the fraction
        // starts at 20 and has 23 - 20 - 1 = 2 digits.
        const std::string_view fraction = text.substr(pattern.size(), text.size() - pattern.size() - 1);
        if (fraction.empty() || fraction.size() > 3 || text.back() != 'Z')
            return false;
        for (const char c : fraction) {
            if (c < '0' || c > '9')
                return false;
        }
        const std::string whole = std::string(text.substr(0, pattern.size() - 1)) + "Z";
        // The rebuilt text is exactly as long as the pattern, so this call cannot come back to the
        // fraction branch.
        return IsLogTime(whole);
    }
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i])
            return false;
    }
    const int year = std::atoi(std::string(text.substr(0, 4)).c_str());
    const int month = std::atoi(std::string(text.substr(5, 2)).c_str());
    const int day = std::atoi(std::string(text.substr(8, 2)).c_str());
    const int hour = std::atoi(std::string(text.substr(11, 2)).c_str());
    const int minute = std::atoi(std::string(text.substr(14, 2)).c_str());
    const int second = std::atoi(std::string(text.substr(17, 2)).c_str());
    // Digits in the right places still allow February 30 or hour 25; the Qt checks refuse those.
    return QDate(year, month, day).isValid() && QTime(hour, minute, second).isValid();
}

// Fills the point as it goes, so after a false return it may hold some of the line's values and
// must be dropped.
bool ParseLine(std::string_view line, GpsLogPoint* point)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Counter, longitude, latitude, elevation: each ends at a run of commas;
    // the time is what follows the last run.
    std::string_view fields[4];
    for (std::string_view& field : fields) {
        while (!line.empty() && line.front() == ',')
            line.remove_prefix(1);
        const size_t comma = line.find(',');
        // The elevation too must be followed by a comma. A line without a time therefore still
        // needs its trailing comma, which GpsLogLine writes.
        if (comma == std::string_view::npos)
            return false;
        field = line.substr(0, comma);
        // The comma itself stays in front, and the next round removes it with the rest of its run.
        line.remove_prefix(comma);
    }
    while (!line.empty() && line.front() == ',')
        line.remove_prefix(1);
    // The counter only has to be a number; its value is not kept, and points follow line order.
    double counter = 0.0;
    if (!ParseNumber(fields[0], &counter) || !ParseNumber(fields[1], &point->lon) ||
        !ParseNumber(fields[2], &point->lat) || !ParseNumber(fields[3], &point->elevation))
        return false;
    // Both poles are allowed, but longitude is half-open: -180 is accepted and 180 is not.
    if (std::fabs(point->lat) > 90.0 || point->lon < -180.0 || point->lon >= 180.0)
        return false;
    // A bad time costs only the time; the position is still good for the track.
    point->time = IsLogTime(line) ? std::string(line) : std::string();
    return true;
}

} // namespace

std::string GpsLogTimeText(const GpsLogTime& time)
{
    // The year limits keep the text at four digits, the only form IsLogTime accepts when the log
    // is read back.
    if (!time.valid || !QDate(time.year, time.month, time.day).isValid() ||
        !QTime(time.hour, time.minute, time.second).isValid() || time.year < 1000 || time.year > 9999)
        return {};
    char text[40];
    // Zero hundredths, or a value out of range, give the form without a fraction.
    if (time.hundredths > 0 && time.hundredths <= 99)
        std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02d.%02dZ", time.year, time.month, time.day,
                      time.hour, time.minute, time.second, time.hundredths);
    else
        std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month, time.day, time.hour,
                      time.minute, time.second);
    return text;
}

std::string GpsLogLine(int counter, double lon, double lat, double elevation, const GpsLogTime& time)
{
    char text[160];
    // The widths are minimums: a longitude of 5.5 becomes " 5.500000", and ParseNumber strips that
    // blank again.
    std::snprintf(text, sizeof text, "%d,%9.6f,%8.6f,%.2f,%s\n", counter, lon, lat, elevation,
                  GpsLogTimeText(time).c_str());
    return text;
}

bool AppendGpsLogFile(const std::string& logPath, const std::string& line)
{
    if (logPath.empty())
        return false;
    const QString path = QString::fromStdString(logPath);
    // The result is not checked because a folder that could not be made shows up as a failed open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(line.data(), static_cast<qint64>(line.size())) == static_cast<qint64>(line.size());
}

std::vector<GpsLogPoint> ReadGpsLogText(std::string_view text)
{
    std::vector<GpsLogPoint> points;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a further line feed `end` is npos and substr takes all that is left, so an
        // unterminated last line is read too.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        GpsLogPoint point;
        if (ParseLine(line, &point))
            points.push_back(std::move(point));
    }
    return points;
}

namespace {

void BuildDocument(CXml& document, const std::vector<GpsLogPoint>& points)
{
    CXmlNode gpx = document.CreateRoot("gpx");
    // Declared as plain attributes: no element uses the Garmin prefixes.
    gpx.SetAttribute("xmlns", kGpxNamespace);
    gpx.SetAttribute("xmlns:gpxx", kGarminGpxx);
    gpx.SetAttribute("xmlns:wptx1", kGarminWptx1);
    gpx.SetAttribute("xmlns:gpxtpx", kGarminGpxtpx);
    gpx.SetAttribute("creator", "Chartwise");
    gpx.SetAttribute("version", "1.1");
    gpx.SetAttribute("xmlns:xsi", kSchemaInstance);
    // The attribute is a list of pairs separated by blanks: a namespace, then the place of its
    // schema.
    const std::string locations = std::string(kGpxNamespace) + " http://www.topografix.com/GPX/1/1/gpx.xsd " +
                                  kGarminGpxx + " http://www8.garmin.com/xmlschemas/GpxExtensionsv3.xsd " +
                                  kGarminWptx1 + " http://www8.garmin.com/xmlschemas/WaypointExtensionv1.xsd " +
                                  kGarminGpxtpx + " http://www.garmin.com/xmlschemas/TrackPointExtensionv1.xsd";
    gpx.SetAttribute("xsi:schemaLocation", locations);
    // Both elements are made before any point, so an empty log still gives a track with one empty
    // segment.
    CXmlNode trkseg = gpx.AppendElement("trk").AppendElement("trkseg");
    for (const GpsLogPoint& point : points) {
        CXmlNode trkpt = trkseg.AppendElement("trkpt");
        trkpt.SetAttribute("lat", Format("%8.6f", point.lat));
        trkpt.SetAttribute("lon", Format("%9.6f", point.lon));
        // GPX 1.1 fixes the order of child elements: `ele` has to come before `time`.
        trkpt.AppendTextElement("ele", Format("%.2f", point.elevation));
        if (!point.time.empty())
            trkpt.AppendTextElement("time", point.time);
    }
}

} // namespace

std::string GpsLogGpxText(const std::vector<GpsLogPoint>& points)
{
    CXml document;
    BuildDocument(document, points);
    return document.ToText();
}

GpsLogConversion ConvertGpsLogFile(const std::string& logPath, const std::string& gpxPath)
{
    const QString log = QString::fromStdString(logPath);
    // A path that names a folder counts as no log, just like a missing file.
    if (logPath.empty() || !QFileInfo(log).isFile())
        return GpsLogConversion::NoLog;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return GpsLogConversion::Unreadable;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even if reading broke off, so without this check a partial track
    // could replace a complete older GPX.
    if (file.error() != QFileDevice::NoError)
        return GpsLogConversion::Unreadable;
    CXml document;
    BuildDocument(document, ReadGpsLogText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    return document.Save(gpxPath) ? GpsLogConversion::Written : GpsLogConversion::WriteFailed;
}
