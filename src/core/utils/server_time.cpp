#include "core/utils/server_time.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <stdexcept>

namespace {

// Date, time of day, optional fraction, optional zone. The fraction is read here, not by
// Qt::ISODate, because that parser takes milliseconds only and the backend sends microseconds.
const QRegularExpression& timestampPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}))"
                       R"((?::(\d{2})(?:[.,](\d+))?)?(Z|z|[+-]\d{2}:?\d{2})?$)"));
    return pattern;
}

// Seconds ahead of UTC for "Z", "+01:00" or "-0130"; nothing when out of range.
std::optional<int> zoneOffset(const QString& zone) {
    if (zone.isEmpty() || zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        return 0;
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return zone.startsWith(QLatin1Char('-')) ? -seconds : seconds;
}

// Milliseconds of a fraction, rounded half up on its first 9 digits (may give 1000).
int fractionMsecs(const QString& fraction) {
    if (fraction.isEmpty())
        return 0;
    const qint64 nanos = fraction.left(9).leftJustified(9, QLatin1Char('0')).toLongLong();
    return int((nanos + 500000) / 1000000);
}

} // namespace

std::optional<QDateTime> parseServerTime(const QString& text) {
    const QRegularExpressionMatch match = timestampPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QString secondsText = match.captured(6);
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     secondsText.isEmpty() ? 0 : secondsText.toInt());
    const std::optional<int> offset = zoneOffset(match.captured(8));
    if (!date.isValid() || !time.isValid() || !offset)
        return std::nullopt;
    const QTimeZone zone = *offset == 0 ? QTimeZone::utc() : QTimeZone(*offset);
    const QDateTime parsed = QDateTime(date, time, zone).addMSecs(fractionMsecs(match.captured(7)));
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString toServerTime(const QDateTime& time) {
    if (!time.isValid())
        throw std::invalid_argument("toServerTime: invalid date-time");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString dayKey(const QDate& date) {
    if (!date.isValid())
        throw std::invalid_argument("dayKey: invalid date");
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
