/*
 * Converts UTC date and time fields, or the time text of a GPX point, to the process's local zone.
 * Both text functions give the same layout, with dashes in the time part as well. Failures come
 * back as values: empty fields, kBadTimeText, or kNoTimeText when there is no time to read.
 */
#include "viewer/gps/gpx_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

LocalTimeFields UtcFieldsToLocal(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    // The date can change with the zone: 2023-12-31 23:59:58 UTC is 2024-01-01 08:59:58 nine hours
    // east.
    const QDateTime local = QDateTime(date, time, Qt::UTC).toLocalTime();
    if (!local.isValid())
        return {};
    return {local.date().year(), local.date().month(), local.date().day(),
            local.time().hour(), local.time().minute(), local.time().second()};
}

std::string UtcFieldsToLocalText(int year, int month, int day, int hour, int minute, int second)
{
    const LocalTimeFields local = UtcFieldsToLocal(year, month, day, hour, minute, second);
    // Year 0 is the mark of fields that could not be converted.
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
    // Fractions of a second are matched but dropped.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(Z|([+-])(\d{2}):?(\d{2}))?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return kBadTimeText;
    // The pattern checks digits only, so 2024-02-30 matches and is refused here.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return kBadTimeText;
    // Z and a missing zone both leave group 8 empty and count as UTC.
    int offset = 0;
    if (!m.captured(8).isEmpty()) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return kBadTimeText;
        // Seconds east of UTC: +09:00 gives 32400, -03:30 gives -12600.
        offset = (hours * 60 + minutes) * 60 * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime stated(date, time, Qt::OffsetFromUTC, offset);
    if (!stated.isValid())
        return kBadTimeText;
    return stated.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
}
