#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace profileformat {

// A counter: 999, "1.0K", "1.3K", "10.0K", "1000K", "1.0M" (one decimal under ten, an exact
// half rounded up, a decimal point).
QString formatCount(qint64 n);

// The day a paid period ends, in words ("5 marzo 2025"), read in UTC when the stamp carries a
// zone and as written otherwise; nothing for a missing or unreadable stamp.
std::optional<QString> formatPeriodEnd(const QString& stamp);

// "/mese" for "monthly" (and a missing interval), "/trim.", "/quadr.", "/anno"; "" otherwise.
QString periodSuffix(const QJsonObject& offering);

// "€49.00"; "€0.00" without a price.
QString offeringPrice(const QJsonObject& offering);

// The offering's title, "Piano" when it has none.
QString planName(const QJsonObject& offering);

// A JSON id as text ("" when missing): ids come as numbers or texts.
QString idText(const QJsonValue& value);

// The age of an own post: whole minutes "59min" under an hour, hours "23h" under a day, days
// "6g" under a week, then whole weeks "2 sett". A zone-less time is UTC; a future one reads
// "0min"; a missing or unreadable one "".
QString postAge(const QJsonValue& createdAt, const QDateTime& nowUtc);

} // namespace profileformat
