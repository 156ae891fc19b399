/*
 * Converts between the backend's timestamp text and Qt's date types. Reading goes in steps: a
 * cursor splits the text into number fields by shape alone, then the ranges of date, time and
 * offset are checked, and the fraction is added last as milliseconds. Writing goes through UTC.
 * Unreadable input text gives nothing, while an invalid date handed in for writing throws.
 */
#include "core/utils/server_time.h"

#include <QTimeZone>
#include <optional>
#include <stdexcept>

namespace {

// The parts of "YYYY-MM-DD[T|t| ]HH:MM[:SS[(.|,)digits]][Z|z|(+|-)HH[:]MM]", as written, or
// nothing when the text is not that. The fraction is read here, not by Qt::ISODate, because that
// parser takes milliseconds only and the backend sends microseconds.
struct TimestampParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A view into the text given to splitTimestamp, which must outlive these parts;
    // parseServerTime keeps its trimmed copy until the fraction has been used.
    QStringView fraction;
    int zoneSign = 1, zoneHours = 0, zoneMinutes = 0;   // no zone and "Z" are UTC
};

std::optional<TimestampParts> splitTimestamp(QStringView t) {
    qsizetype at = 0;
    // Reads exactly count ASCII digits. On failure neither the cursor nor the output moves.
    const auto digits = [&](qsizetype count, int* out) {
        if (at + count > t.size())
            return false;
        int v = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t c = t[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        at += count;
        *out = v;
        return true;
    };
    // Consumes one character if it is among those given, and otherwise leaves the cursor where it
    // is, which is what makes the optional parts optional.
    const auto take = [&](auto... cs) {
        if (at < t.size() && ((t[at] == QChar(cs)) || ...)) {
            ++at;
            return true;
        }
        return false;
    };
    TimestampParts p;
    if (!digits(4, &p.year) || !take(u'-') || !digits(2, &p.month) || !take(u'-') ||
        !digits(2, &p.day) || !take(u'T', u't', u' ') || !digits(2, &p.hour) || !take(u':') ||
        !digits(2, &p.minute))
        return std::nullopt;
    // Seconds may be missing, but a fraction is looked for only after them.
    if (take(u':')) {
        if (!digits(2, &p.second))
            return std::nullopt;
        if (take(u'.', u',')) {
            const qsizetype from = at;
            while (at < t.size() && t[at] >= u'0' && t[at] <= u'9')
                ++at;
            if (at == from)
                return std::nullopt;
            p.fraction = t.sliced(from, at - from);
        }
    }
    if (take(u'Z', u'z')) {
    } else if (take(u'+', u'-')) {
        // The sign is the character take has just consumed, hence the step back by one.
        p.zoneSign = t[at - 1] == u'-' ? -1 : 1;
        if (!digits(2, &p.zoneHours))
            return std::nullopt;
        // The result is ignored on purpose: the colon may be there or not, for "+01:00" and
        // "+0100".
        take(u':');
        if (!digits(2, &p.zoneMinutes))
            return std::nullopt;
    }
    // Anything left over, such as a word after the zone, refuses the whole text.
    if (at != t.size())
        return std::nullopt;
    return p;
}

// Seconds ahead of UTC; nothing when out of range.
std::optional<int> zoneOffset(const TimestampParts& p) {
    if (p.zoneHours > 23 || p.zoneMinutes > 59)
        return std::nullopt;
    // "-05:30" gives -(18000 + 1800) = -19800.
    return p.zoneSign * (p.zoneHours * 3600 + p.zoneMinutes * 60);
}

// Milliseconds of a fraction, rounded half up on its first 9 digits (may give 1000).
int fractionMsecs(QStringView fraction) {
    if (fraction.isEmpty())
        return 0;
    // Padding to nine digits makes the number nanoseconds: "123456" becomes 123456000 and gives
    // 123, while "9996" becomes 999600000 and gives 1000.
    const qint64 nanos = fraction.left(9).toString().leftJustified(9, QLatin1Char('0')).toLongLong();
    return int((nanos + 500000) / 1000000);
}

} // namespace

std::optional<QDateTime> parseServerTime(const QString& text) {
    const QString trimmed = text.trimmed();
    const std::optional<TimestampParts> parts = splitTimestamp(trimmed);
    if (!parts)
        return std::nullopt;
    const QDate date(parts->year, parts->month, parts->day);
    const QTime time(parts->hour, parts->minute, parts->second);
    const std::optional<int> offset = zoneOffset(*parts);
    // The split accepts "2024-02-30" by its shape; it is refused here.
    if (!date.isValid() || !time.isValid() || !offset)
        return std::nullopt;
    const QTimeZone zone = *offset == 0 ? QTimeZone::utc() : QTimeZone(*offset);
    // Adding the milliseconds, instead of setting them in the time, lets a rounded 1000 carry:
    // 23:59:59.9996 becomes midnight of the next day.
    const QDateTime parsed = QDateTime(date, time, zone).addMSecs(fractionMsecs(parts->fraction));
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString toServerTime(const QDateTime& time) {
    if (!time.isValid())
        throw std::invalid_argument("toServerTime: invalid date-time");
    // The 'Z' is literal text in the format, so the conversion to UTC has to come first for it to
    // be true.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString dayKey(const QDate& date) {
    if (!date.isValid())
        throw std::invalid_argument("dayKey: invalid date");
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
