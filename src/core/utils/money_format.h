#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How an amount is shown. A negative amount (a refund) puts its minus sign first: "-€ 12,50".
enum class MoneyStyle {
    euroBlank, // "€ 1.234,50": thousands points, decimal comma, a blank after the sign
    euroComma, // "€1234,50": two decimals with a comma, no grouping
    euroPoint, // "€1234.50": two decimals with a point, no grouping
    eurCode,   // "EUR 1.234,50"
    wholeEuros, // "€ 1.235": rounded to the euro, thousands points (tiles)
    euroPointWhole,   // "€1235": rounded to the euro, no grouping (chart tooltips)
    euroPointAdaptive, // "€1234" for whole euros, else "€1234.50" (summary figures)
    euroPointSigned,   // "€1234.50", a negative one "€-35.00": the sign after "€" (net figures)
    euroBlankSigned    // "€ 1234,50", a negative one "€ -10,00": no grouping, the sign after the blank (client record)
};

// Euros to whole cents, rounding half away from zero on the decimal the value was written with
// (1.005 is 1,01 although the double is a little below it). Nothing for NaN, infinities and
// amounts beyond ±90 000 000 000 000 €.
std::optional<qint64> centsFromEuros(double euros);

// The amount in cents, exact.
QString formatMoneyCents(qint64 cents, MoneyStyle style = MoneyStyle::euroBlank);
// The amount in euros through centsFromEuros; an amount that is not a number shows as "—".
QString formatMoney(double euros, MoneyStyle style = MoneyStyle::euroBlank);

// Digits with a point every three places from the right: 1234567 -> "1.234.567".
QString groupThousands(quint64 value);
