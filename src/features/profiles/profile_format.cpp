/*
 * Turns raw numbers and JSON fields into the short Italian texts shown on profiles. The functions
 * keep no state and get everything as arguments, the current time included. JSON values are
 * checked by type before use, so a field of an unexpected type ends in a fallback text and not in
 * an error.
 */
#include "features/profiles/profile_format.h"

#include "core/utils/server_time.h"

#include <algorithm>

#include "core/utils/date_format.h"
#include "core/utils/money_format.h"

#include <QDateTime>
#include <QTimeZone>

namespace profileformat {

namespace {

// n / unit, one decimal while the quotient is under ten, halves up.
QString scaledCount(qint64 n, qint64 unit, const char* suffix)
{
    // Whole-number arithmetic: half a tenth of the unit is added before dividing, which rounds
    // halves up. With n 1250 and unit 1000, (1250 + 50) / 100 gives 13 tenths, "1.3". 9950 still
    // takes this branch and becomes "10.0".
    if (n < 10 * unit) {
        const qint64 tenths = (n + unit / 20) / (unit / 10);
        return QStringLiteral("%1.%2%3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(suffix));
    }
    return QString::number((n + unit / 2) / unit) + QLatin1String(suffix);
}

} // namespace

QString formatCount(qint64 n)
{
    if (n < 1000)
        return QString::number(n);
    if (n < 1000000)
        return scaledCount(n, 1000, "K");
    return scaledCount(n, 1000000, "M");
}

std::optional<QString> formatPeriodEnd(const QString& stamp)
{
    const QString text = stamp.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDate day;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid()) {
        // The day is taken after the move to UTC: 2025-03-05T00:30:00+02:00 is 22:30 of the day
        // before, so it counts as 4 March.
        const bool zoned = time.timeSpec() == Qt::UTC || time.timeSpec() == Qt::OffsetFromUTC ||
                           time.timeSpec() == Qt::TimeZone;
        day = zoned ? time.toUTC().date() : time.date();
    } else {
        day = QDate::fromString(text, Qt::ISODate);
    }
    if (!day.isValid())
        return std::nullopt;
    return formatDate(day, DateStyle::longDate);
}

QString periodSuffix(const QJsonObject& offering)
{
    const QJsonValue v = offering.value(QStringLiteral("interval"));
    const QString interval = v.isString() ? v.toString() : QString();
    // A number or an unknown word is not taken for monthly: it falls through to the empty suffix.
    if (v.isUndefined() || v.isNull() || interval == QLatin1String("monthly"))
        return QStringLiteral("/mese");
    if (interval == QLatin1String("trimester"))
        return QStringLiteral("/trim.");
    if (interval == QLatin1String("quadrimester"))
        return QStringLiteral("/quadr.");
    if (interval == QLatin1String("yearly"))
        return QStringLiteral("/anno");
    return {};
}

QString offeringPrice(const QJsonObject& offering)
{
    const QJsonValue v = offering.value(QStringLiteral("price"));
    // A text that doesn't parse as a number, such as "49,00", converts to 0.
    const double price = v.isDouble() ? v.toDouble() : v.isString() ? v.toString().toDouble() : 0.0;
    return formatMoney(price, MoneyStyle::euroPoint);
}

QString planName(const QJsonObject& offering)
{
    const QJsonValue v = offering.value(QStringLiteral("title"));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return QStringLiteral("Piano");
}

QString idText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // Goes through an integer because formatting the double directly would turn 12345678 into
    // "1.23457e+07".
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

QString postAge(const QJsonValue& createdAt, const QDateTime& nowUtc)
{
    if (!createdAt.isString())
        return {};
    const std::optional<QDateTime> at = parseServerTime(createdAt.toString());
    if (!at)
        return {};
    // Each division drops the remainder, so 15 days read as 2 weeks.
    const qint64 minutes = std::max<qint64>(0, at->secsTo(nowUtc) / 60);
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("min");
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h");
    if (days < 7)
        return QString::number(days) + QStringLiteral("g");
    return QString::number(days / 7) + QStringLiteral(" sett");
}

} // namespace profileformat
