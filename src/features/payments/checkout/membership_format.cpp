/*
 * Turns the JSON values of the membership screens into Italian dates, instants and price texts.
 * Textual timestamps pass through writtenDate, which keeps the calendar day as written, so
 * longDate and numericDate don't move it to another time zone. instantOf gives a moment for
 * comparisons instead, and receiptDate works from epoch seconds in local time. Unusable input
 * gives an empty string or nothing, which callers take as a sign to leave the text out.
 */
#include "features/payments/checkout/membership_format.h"

#include "core/utils/date_format.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"
#include "core/utils/server_time.h"

#include <QDate>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace membershipformat {

namespace {

// The calendar date a timestamp is written with, once the whole timestamp reads as one.
std::optional<QDate> writtenDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression kMembershipDatePrefix(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = kMembershipDatePrefix.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits only: "2025-02-30" matches it, but QDate finds the date invalid
    // and it is refused here.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // Ten characters are the bare date. A longer text counts only if parseServerTime can read it,
    // so a valid prefix alone is not enough.
    if (trimmed.size() > 10 && !parseServerTime(trimmed))
        return std::nullopt;
    return date;
}

} // namespace

QString longDate(const QJsonValue& timestamp)
{
    if (!timestamp.isString())
        return {};
    const std::optional<QDate> date = writtenDate(timestamp.toString());
    if (!date)
        return {};
    return QString::number(date->day()) + QLatin1Char(' ') + italianMonthName(date->month()) +
        QLatin1Char(' ') + QString::number(date->year());
}

std::optional<QString> numericDate(const QString& timestamp)
{
    const std::optional<QDate> date = writtenDate(timestamp);
    if (!date)
        return std::nullopt;
    return date->toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QDateTime> instantOf(const QJsonValue& timestamp)
{
    if (!timestamp.isString())
        return std::nullopt;
    const QString text = timestamp.toString().trimmed();
    if (!writtenDate(text))
        return std::nullopt;
    // A bare date stands for midnight UTC, the first moment of that day and not its end.
    if (text.size() == 10)
        return QDateTime(*writtenDate(text), QTime(0, 0), Qt::UTC);
    return parseServerTime(text);
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Up to 9.0e15 a double holds each integer exactly (the limit is 2^53, about 9.007e15), and
    // the cast to qint64 can't overflow. 5.0 gives 5, 5.5 gives nothing.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

QString receiptDate(const QJsonValue& created)
{
    const std::optional<qint64> seconds = wholeNumber(created);
    if (!seconds)
        return {};
    const QDate date = QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime().date();
    return QString::number(date.day()) + QLatin1Char(' ') + italianMonthShort(date.month()) +
        QLatin1Char(' ') + QString::number(date.year());
}

QString twoDecimals(double value)
{
    // The euro sign is taken out again so that callers such as planPrice can put their own sign in
    // front.
    QString text = formatMoney(value, MoneyStyle::euroPoint);
    text.remove(QChar(0x20AC));
    return text;
}

QString twoDecimalsCents(qint64 cents)
{
    QString text = formatMoneyCents(cents, MoneyStyle::euroPoint);
    text.remove(QChar(0x20AC));
    return text;
}

QString planPrice(const QJsonValue& price, const QJsonValue& interval, const QString& currency)
{
    if (!price.isDouble())
        return {};
    // Any currency other than usd, an empty one included, gets the euro sign.
    const QString sign = currency.toLower() == QLatin1String("usd") ? QStringLiteral("$")
                                                                   : QStringLiteral("€");
    QString text = sign + twoDecimals(price.toDouble());
    if (!interval.isUndefined() && !interval.isNull()) {
        const QString iv = interval.isString() ? interval.toString() : interval.toVariant().toString();
        text += QStringLiteral(" / ") + labels::interval(iv);
    }
    return text;
}

} // namespace membershipformat
