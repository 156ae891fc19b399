/*
 * Turns loosely typed JSON values and caught exceptions into the short texts of the renewal
 * screens. The value formatters accept missing or wrongly typed input and answer with a default
 * text instead of throwing. Errors pass through two layers: stripeErrorMessage first looks for
 * words in the server's answer and leaves the rest to failureText, which tells a RenewalFailure
 * from other kinds. errorHint works on the finished text and not on the exception, so the wording
 * of a message decides its hint.
 */
#include "features/payments/renewals/renewal_format.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/utils/display_labels.h"
#include "core/utils/exception_text.h"
#include "core/utils/money_format.h"
#include "core/utils/server_time.h"

#include <QDate>
#include <QJsonObject>

#include <cmath>

// what() returns a pointer into m_what, so the UTF-8 bytes are made once and live as long as the
// exception. m_message has to stay declared before m_what, whose initialiser reads it.
RenewalFailure::RenewalFailure(QString message)
    : m_message(std::move(message))
    , m_what((QStringLiteral("Exception: ") + m_message).toUtf8())
{
}

namespace renewalfmt {

namespace {

// Both 49.9 and the text " 49.90 " give 49.9. Null, a bool, "49,90" with its comma, and "nan" or
// "inf" as text give 0.
double renewalNumber(const QJsonValue& value)
{
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return 0;
}

} // namespace

QString priceLabel(const QJsonValue& amount, const QJsonValue& currency)
{
    const double value = renewalNumber(amount);
    const QString code = currency.isString() && !currency.toString().isEmpty()
                             ? currency.toString().toUpper()
                             : QStringLiteral("EUR");
    const QString symbol = code == QLatin1String("EUR") ? QStringLiteral("€") : code + u' ';
    const auto cents = centsFromEuros(value);
    if (!cents)
        return symbol + u'0';
    // Working in whole cents makes this test exact: 50 becomes 5000 and prints "50", while 49.9
    // becomes 4990, leaves 90 and keeps its two decimals.
    if (*cents % 100 == 0)
        return symbol + QString::number(*cents / 100);
    // mid(1) cuts the one-character euro sign that starts the formatted text, so that the symbol
    // chosen above takes its place, as in "USD 49.90".
    return symbol + formatMoneyCents(*cents, MoneyStyle::euroPoint).mid(1);
}

QString durationLabel(const QJsonValue& months)
{
    // The JSON type is tested, so a "3" sent as text gives the empty label just as null does.
    if (!months.isDouble())
        return {};
    const int n = months.toInt();
    if (n == 1)
        return QStringLiteral("Mensile");
    return QString::number(n) + QStringLiteral(" mesi");
}

QString localDate(const QJsonValue& timestamp)
{
    if (!timestamp.isString() || timestamp.toString().isEmpty())
        return QStringLiteral("-");
    const QString text = timestamp.toString();
    const auto when = parseServerTime(text);
    if (!when)
        return text;
    // The conversion can change the day: 2025-03-04T23:30 in UTC reads 05/03/2025 in a zone one
    // hour ahead.
    return when->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString paymentMethodLabel(const QString& method)
{
    return labels::paymentMethod(method);
}

QString stripeErrorMessage(const std::exception_ptr& error)
{
    try {
        // The error must not be null here, as std::rethrow_exception requires; failureText does
        // accept a null one.
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (e.response()) {
            const QJsonValue body = e.response()->data;
            if (body.isObject()) {
                const QJsonValue detail = body.toObject().value(QLatin1String("detail"));
                if (detail.isString() && !detail.toString().isEmpty())
                    return detail.toString();
                const QJsonValue message = detail.toObject().value(QLatin1String("message"));
                if (detail.isObject() && message.isString() && !message.toString().isEmpty())
                    return message.toString();
            } else if (body.isString() && !body.toString().isEmpty()) {
                return body.toString();
            }
            // An answer without usable text ends here, so a bare 503 reads "Errore del server
            // (HTTP 503)". A status of zero or less goes on to failureText.
            if (e.response()->statusCode > 0)
                return QStringLiteral("Errore del server (HTTP %1)").arg(e.response()->statusCode);
        }
    } catch (...) {
    }
    return failureText(error);
}

QString errorHint(const QString& errorText)
{
    const QString lower = errorText.toLower();
    // The terminal is tested first, so a text that names both the terminal and "connect" gets the
    // POS hint.
    if (lower.contains(QLatin1String("terminal")) || lower.contains(QLatin1String("pos")))
        return QStringLiteral(
            "Configura un lettore POS da Impostazioni → Pagamenti, oppure usa Contanti o QR.");
    if (lower.contains(QLatin1String("connect")) || lower.contains(QLatin1String("palestra non ha")))
        return QStringLiteral(
            "Completa la configurazione Stripe Connect dalle Impostazioni per accettare pagamenti.");
    return {};
}

QString commaAmount(const QJsonValue& amount)
{
    return formatMoney(renewalNumber(amount), MoneyStyle::euroComma);
}

QString shortDueDate(const QJsonValue& value)
{
    static const char* const months[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                         "lug", "ago", "set", "ott", "nov", "dic"};
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return QStringLiteral("—");
    const QString text = value.toString().trimmed();
    // The date as written: the first ten characters of a timestamp are its day.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // After the ten characters of the date only "T" or a space may follow, so "2025-03-051" is
    // refused instead of being cut to a valid day.
    if (!day.isValid() || (text.size() > 10 && text.at(10) != u'T' && text.at(10) != u' '))
        return QStringLiteral("—");
    // Months count from 1 and the table from 0: 2025-03-05 takes months[2] and reads "5 mar 2025".
    // The table keeps the names Italian whatever the system's locale.
    return QStringLiteral("%1 %2 %3")
        .arg(day.day())
        .arg(QLatin1String(months[day.month() - 1]))
        .arg(day.year());
}

QString failureText(const std::exception_ptr& error)
{
    try {
        // A null error skips the throw and ends at kindMessage, like the exceptions swallowed by
        // the last catch.
        if (error)
            std::rethrow_exception(error);
    } catch (const RenewalFailure& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return kindMessage(error, "[Renewals]");
}

} // namespace renewalfmt
