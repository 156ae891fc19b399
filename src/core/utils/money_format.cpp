/*
 * Turns euro amounts into display text in two stages: a double is first reduced to whole cents by
 * working on its decimal digits, then the cents are laid out for a chosen style with integer
 * arithmetic. formatMoney chains the two stages, and callers that already hold cents enter at the
 * second. The layout works on the unsigned magnitude and adds the minus in one shared step at the
 * end; the styles that put it after the currency sign return before that step.
 */
#include "core/utils/money_format.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// In cents this is 9.0e15, far below the qint64 limit of about 9.2e18, so the digit loops in
// centsFromEuros cannot overflow.
constexpr double kMaxEuros = 9.0e13;

} // namespace

std::optional<qint64> centsFromEuros(double euros)
{
    if (!std::isfinite(euros) || std::fabs(euros) > kMaxEuros)
        return std::nullopt;
    // The shortest text that reads back as the same double is the decimal the value came from.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(euros),
                                         std::chars_format::fixed);
    if (ec != std::errc())
        return std::nullopt;
    const std::string text(buf, end);
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    qint64 cents = 0;
    for (char c : whole)
        cents = cents * 10 + (c - '0');
    for (std::size_t i = 0; i < 2; ++i)
        cents = cents * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    // The third decimal alone decides the rounding: 1.005 splits into "1" and "005", the loops
    // build 100, and the '5' makes it 101. The sign comes back afterwards, so -1.005 becomes -101.
    if (frac.size() > 2 && frac[2] >= '5')
        ++cents;
    return euros < 0 ? -cents : cents;
}

QString groupThousands(quint64 value)
{
    QString digits = QString::number(value);
    // Going from the right keeps the positions still to come valid: 1234567 becomes 1234.567 at 4,
    // then 1.234.567 at 1. Stopping at 0 keeps a leading point off 123456.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

QString formatMoneyCents(qint64 cents, MoneyStyle style)
{
    const bool negative = cents < 0;
    // The magnitude as unsigned: safe for the most negative value too.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 euros = magnitude / 100;
    const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    QString body;
    switch (style) {
    case MoneyStyle::euroBlank:
        body = QStringLiteral("€ ") + groupThousands(euros) + QLatin1Char(',') + fraction;
        break;
    case MoneyStyle::euroComma:
        body = QStringLiteral("€") + QString::number(euros) + QLatin1Char(',') + fraction;
        break;
    case MoneyStyle::euroPoint:
        body = QStringLiteral("€") + QString::number(euros) + QLatin1Char('.') + fraction;
        break;
    case MoneyStyle::eurCode:
        body = QStringLiteral("EUR ") + groupThousands(euros) + QLatin1Char(',') + fraction;
        break;
    case MoneyStyle::wholeEuros: {
        const quint64 rounded = euros + (magnitude % 100 >= 50 ? 1 : 0);
        // Leaves before the shared sign step, so -30 cents show as "€ 0" without a minus.
        if (rounded == 0)
            return QStringLiteral("€ 0");
        body = QStringLiteral("€ ") + groupThousands(rounded);
        break;
    }
    case MoneyStyle::euroPointWhole: {
        const quint64 rounded = euros + (magnitude % 100 >= 50 ? 1 : 0);
        if (rounded == 0)
            return QStringLiteral("€0");
        body = QStringLiteral("€") + QString::number(rounded);
        break;
    }
    case MoneyStyle::euroPointSigned:
        body = QStringLiteral("€") + (negative && magnitude != 0 ? QStringLiteral("-") : QString())
               + QString::number(euros) + QLatin1Char('.') + fraction;
        // The minus already stands after the euro sign; the shared step below would add a second
        // one.
        return body;
    case MoneyStyle::euroBlankSigned:
        return QStringLiteral("€ ") + (negative && magnitude != 0 ? QStringLiteral("-") : QString())
               + QString::number(euros) + QLatin1Char(',') + fraction;
    case MoneyStyle::euroPointAdaptive:
        body = QStringLiteral("€") + QString::number(euros);
        if (magnitude % 100 != 0)
            body += QLatin1Char('.') + fraction;
        break;
    }
    if (negative && magnitude != 0)
        return QLatin1Char('-') + body;
    return body;
}

QString formatMoney(double euros, MoneyStyle style)
{
    const std::optional<qint64> cents = centsFromEuros(euros);
    if (!cents)
        return QStringLiteral("—");
    return formatMoneyCents(*cents, style);
}
