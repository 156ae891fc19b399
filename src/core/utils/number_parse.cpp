#include "core/utils/number_parse.h"

#include <QStringList>
#include <cmath>

namespace {

// True for an empty text too, so callers that need at least one digit test for that themselves.
// Accepting ASCII digits alone is what lets parseWhole subtract '0'.
bool allDigits(QStringView s)
{
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "1.234.567" with sep '.': the first group 1-3 digits, every later one exactly 3.
bool groupedDigits(const QString& s, QChar sep, QString* digits)
{
    const QStringList groups = s.split(sep);
    for (int i = 0; i < groups.size(); ++i) {
        const QString& g = groups.at(i);
        if (!allDigits(g) || g.isEmpty())
            return false;
        // "12.34" fails here because its second group has two digits. The output is written after
        // all groups have passed, so a refusal leaves it untouched.
        if (i == 0 ? g.size() > 3 : g.size() != 3)
            return false;
    }
    *digits = groups.join(QString());
    return true;
}

} // namespace

std::optional<double> parseDecimal(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+')) {
        negative = s.front() == QLatin1Char('-');
        s.remove(0, 1);
    }
    if (s.isEmpty())
        return std::nullopt;

    const int commas = int(s.count(QLatin1Char(',')));
    const int points = int(s.count(QLatin1Char('.')));
    QString intPart;
    QString fracPart;
    bool hasFraction = false;
    auto splitAt = [&](int at) {
        intPart = s.left(at);
        fracPart = s.mid(at + 1);
        hasFraction = true;
    };

    if (commas > 1)
        return std::nullopt; // "1,2,3"
    if (commas == 1 && points > 0) {
        // Thousands points before the decimal comma; a point after it is a typo.
        const int comma = int(s.indexOf(QLatin1Char(',')));
        if (s.lastIndexOf(QLatin1Char('.')) > comma)
            return std::nullopt;
        // "1.234,50" splits into "1.234" and "50"; the grouping check then turns the first part
        // into "1234".
        splitAt(comma);
        QString digits;
        if (!groupedDigits(intPart, QLatin1Char('.'), &digits))
            return std::nullopt;
        intPart = digits;
    } else if (commas == 1) {
        splitAt(int(s.indexOf(QLatin1Char(','))));
    } else if (points == 1) {
        // With one point and no comma, "1.234" therefore reads as 1.234 and not as 1234.
        splitAt(int(s.indexOf(QLatin1Char('.'))));
    } else if (points > 1) {
        QString digits;
        if (!groupedDigits(s, QLatin1Char('.'), &digits))
            return std::nullopt;
        intPart = digits;
    } else {
        intPart = s;
    }

    // The branches above did not check an ungrouped part; this is where "12a", "1,5x" or a second
    // sign as in "--5" is refused.
    if (!allDigits(intPart) || !allDigits(fracPart))
        return std::nullopt;
    // ",5" reads as 0,5; "5," and "," are unfinished entries.
    if (hasFraction && fracPart.isEmpty())
        return std::nullopt;
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;

    QString normal = intPart.isEmpty() ? QStringLiteral("0") : intPart;
    if (hasFraction)
        normal += QLatin1Char('.') + fracPart;
    bool ok = false;
    const double value = normal.toDouble(&ok); // C locale: the point is the decimal point
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<qint64> parseWhole(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    // Fifteen digits stay far below the qint64 limit, so the loop needs no overflow check.
    if (s.isEmpty() || s.size() > 15 || !allDigits(s))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : s)
        value = value * 10 + (c.unicode() - '0');
    return negative ? -value : value;
}
