/*
 * Converts GPS times to local text in a chain: GpxTimeToLocalText parses, UtcFieldsToLocalText
 * formats and UtcFieldsToLocal checks the fields and changes the zone. A failure at any stage ends
 * in one of two fixed texts, not an exception.
 */
#include "viewer/gps/gpx/gpx_time.h"

#include "platform/nmea/gps_time.h"

#include <QDateTime>
#include <QTimeZone>

LocalTimeFields UtcFieldsToLocal(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QTime accepts seconds 0 to 59 only, so a leap second of 60 gives all zeros.
    if (!date.isValid() || !time.isValid())
        return {};
    // The date can change with the zone: 20:00 UTC is 04:00 the next day at +08:00.
    const QDateTime local = QDateTime(date, time, Qt::UTC).toLocalTime();
    if (!local.isValid())
        return {};
    return {local.date().year(), local.date().month(), local.date().day(),
            local.time().hour(), local.time().minute(), local.time().second()};
}

std::string UtcFieldsToLocalText(int year, int month, int day, int hour, int minute, int second)
{
    const LocalTimeFields local = UtcFieldsToLocal(year, month, day, hour, minute, second);
    // QDate has no year 0, so it can stand for failure.
    if (local.year == 0)
        return kBadTimeText;
    return QString::asprintf("%04d-%02d-%02d %02d-%02d-%02d", local.year, local.month, local.day, local.hour,
                             local.minute, local.second)
        .toStdString();
}

std::string GpxTimeToLocalText(std::string_view raw)
{
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
    if (text.isEmpty() || text == QLatin1String("(null)"))
        return kNoTimeText;
    platform::CivilTime utc;
    if (!platform::ParseIsoTime(text.toStdString(), utc))
        return kBadTimeText;
    return UtcFieldsToLocalText(utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second);
}
