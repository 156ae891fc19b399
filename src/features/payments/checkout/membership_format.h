#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// How the membership, trainer and receipt screens write dates and amounts.
namespace membershipformat {

// "5 marzo 2025": the date as the timestamp writes it (no conversion to local time); "" for a
// missing or unreadable value.
QString longDate(const QJsonValue& timestamp);
// "05/03/2025", the same way; nothing for a value that does not parse.
std::optional<QString> numericDate(const QString& timestamp);
// The instant of a timestamp (a time without zone is UTC), nothing when it does not parse.
std::optional<QDateTime> instantOf(const QJsonValue& timestamp);
// Seconds since the epoch, in local time: "5 mar 2025"; "" when the value is no whole number.
QString receiptDate(const QJsonValue& created);

// A JSON number with no fraction, as an integer.
std::optional<qint64> wholeNumber(const QJsonValue& value);
// Two decimals with a point, an exact half away from zero ("19.99", "-4.50").
QString twoDecimals(double value);
QString twoDecimalsCents(qint64 cents);

// "€49.00 / month" ("$" for "usd" in any case); "" when price is no number.
QString planPrice(const QJsonValue& price, const QJsonValue& interval, const QString& currency);

} // namespace membershipformat
