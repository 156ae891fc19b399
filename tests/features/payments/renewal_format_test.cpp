/*
 * Pins the exact texts shown for prices, durations, payment methods, dates and errors. The tests
 * feed the formatting functions JSON values, among them null, empty and malformed ones, and
 * compare the result. Two styles stand side by side: priceLabel and localDate use a decimal point
 * and a hyphen for a missing date, commaAmount and shortDueDate use a decimal comma and a long
 * dash, so a change to one must not leak into the other.
 */
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "features/payments/renewals/renewal_format.h"

#include "core/net/api_client.h"
#include "support/scoped_time_zone.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds the error of a failed request that did get a response. It returns an exception_ptr
// because that is what stripeErrorMessage is given.
std::exception_ptr renewalHttpError(int status, const QJsonValue& body)
{
    ApiResponse response;
    response.statusCode = status;
    response.data = body;
    return std::make_exception_ptr(ApiError(ApiErrorType::badResponse, QStringLiteral("POST"),
                                            QStringLiteral("/api/owner/subscription/renew"),
                                            response, QStringLiteral("bad response")));
}

} // namespace

TEST(RenewalFormatTest, PriceLabels)
{
    struct Case { QJsonValue amount; QJsonValue currency; const char* shown; };
    // Whole amounts lose their decimals and others get two: 50 gives €50, 49.9 gives €49.90 and
    // 12.345 rounds to €12.35. A missing currency counts as euro, the case of the code is ignored,
    // and a numeric string such as "30" is read as a number.
    const Case cases[] = {
        {50, QJsonValue(), "€50"},
        {49.9, QJsonValue(), "€49.90"},
        {50, "usd", "USD 50"},
        {QJsonValue(), QJsonValue(), "€0"},
        {12.345, "EUR", "€12.35"},
        {"30", "eur", "€30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renewalfmt::priceLabel(c.amount, c.currency), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(RenewalFormatTest, DurationsAndMethods)
{
    // A missing duration gives an empty text, not a count of zero. One month has its own word,
    // while 12 and 24 stay in months instead of turning into years.
    EXPECT_EQ(renewalfmt::durationLabel(QJsonValue()), QString());
    EXPECT_EQ(renewalfmt::durationLabel(1), QStringLiteral("Mensile"));
    EXPECT_EQ(renewalfmt::durationLabel(3), QStringLiteral("3 mesi"));
    EXPECT_EQ(renewalfmt::durationLabel(12), QStringLiteral("12 mesi"));
    EXPECT_EQ(renewalfmt::durationLabel(24), QStringLiteral("24 mesi"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("cash"), QStringLiteral("Contanti"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("card"), QStringLiteral("Carta"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("qr"), QStringLiteral("QR"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("terminal"), QStringLiteral("POS"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("sepa"), QStringLiteral("Addebito SEPA"));
    EXPECT_EQ(renewalfmt::paymentMethodLabel("barter"), QStringLiteral("Altro metodo"));
}

TEST(RenewalFormatTest, ZonelessTimesAreUtcShownLocally)
{
    // The expected days below hold only where local time is that of Rome, so the zone is pinned.
    testutil::ScopedTimeZone rome("Europe/Rome");
    // 23:30 UTC is already the next day in Rome; read as local it would stay on the 4th.
    EXPECT_EQ(renewalfmt::localDate("2025-03-04T23:30:00"), QStringLiteral("05/03/2025"));
    EXPECT_EQ(renewalfmt::localDate("2025-03-04T23:30:00Z"), QStringLiteral("05/03/2025"));
    EXPECT_EQ(renewalfmt::localDate("2025-03-05T10:00:00+01:00"), QStringLiteral("05/03/2025"));
    EXPECT_EQ(renewalfmt::localDate(QJsonValue()), QStringLiteral("-"));
    EXPECT_EQ(renewalfmt::localDate(""), QStringLiteral("-"));
    // Text that is not a date comes back unchanged, while null and empty give a hyphen.
    EXPECT_EQ(renewalfmt::localDate("domani"), QStringLiteral("domani"));
}

TEST(RenewalFormatTest, DueRowDatesAndAmounts)
{
    EXPECT_EQ(renewalfmt::shortDueDate("2025-03-05"), QStringLiteral("5 mar 2025"));
    // No zone is pinned here. 23:00 UTC is already 1 January in Rome, yet the day written in the
    // string is expected.
    EXPECT_EQ(renewalfmt::shortDueDate("2025-12-31T23:00:00Z"), QStringLiteral("31 dic 2025"));
    // An impossible month gets the same dash as plain text and null; unlike localDate, the bad
    // input is not echoed.
    EXPECT_EQ(renewalfmt::shortDueDate("2025-13-05"), QStringLiteral("—"));
    EXPECT_EQ(renewalfmt::shortDueDate("presto"), QStringLiteral("—"));
    EXPECT_EQ(renewalfmt::shortDueDate(QJsonValue()), QStringLiteral("—"));
    EXPECT_EQ(renewalfmt::commaAmount(49.9), QStringLiteral("€49,90"));
    EXPECT_EQ(renewalfmt::commaAmount(QJsonValue()), QStringLiteral("€0,00"));
    EXPECT_EQ(manualConfirmationAmount(45), QStringLiteral("€45,00"));
    EXPECT_EQ(manualConfirmationAmount(1234.5), QStringLiteral("€1234,50"));
}

TEST(RenewalFormatTest, ErrorMessagesInOrder)
{
    using renewalfmt::stripeErrorMessage;
    // The sources go from most to least specific: a detail string, the message inside a detail
    // object, a plain text body, then the status code.
    EXPECT_EQ(stripeErrorMessage(renewalHttpError(400, QJsonObject{{"detail", "Piano non valido"}})),
              QStringLiteral("Piano non valido"));
    EXPECT_EQ(stripeErrorMessage(renewalHttpError(
                  402, QJsonObject{{"detail", QJsonObject{{"message", "Carta rifiutata"}}}})),
              QStringLiteral("Carta rifiutata"));
    EXPECT_EQ(stripeErrorMessage(renewalHttpError(502, QJsonValue("gateway down"))),
              QStringLiteral("gateway down"));
    // An empty detail counts as none, so the status is shown instead of a blank message.
    EXPECT_EQ(stripeErrorMessage(renewalHttpError(500, QJsonObject{{"detail", ""}})),
              QStringLiteral("Errore del server (HTTP 500)"));
    EXPECT_EQ(stripeErrorMessage(std::make_exception_ptr(RenewalFailure("Stripe non ha restituito un payment intent"))),
              QStringLiteral("Exception: Stripe non ha restituito un payment intent"));
    // Without a response there is no status to quote, so the test asks only for some text that
    // does not blame the server.
    const auto noResponse = std::make_exception_ptr(
        ApiError(ApiErrorType::connectionError, "GET", "/x", std::nullopt, "offline"));
    EXPECT_FALSE(stripeErrorMessage(noResponse).startsWith(QStringLiteral("Errore del server")));
    EXPECT_FALSE(stripeErrorMessage(noResponse).isEmpty());
}

TEST(RenewalFormatTest, ErrorHints)
{
    const QString pos = renewalfmt::errorHint("Nessun lettore terminal registrato");
    EXPECT_TRUE(pos.startsWith(QStringLiteral("Configura un lettore POS")));
    // "pos" inside a longer word counts.
    EXPECT_EQ(renewalfmt::errorHint("Impossibile proseguire"), pos);
    EXPECT_TRUE(renewalfmt::errorHint("Account CONNECT incompleto").startsWith(QStringLiteral("Completa la configurazione")));
    EXPECT_TRUE(renewalfmt::errorHint("La palestra non ha un account").startsWith(QStringLiteral("Completa")));
    EXPECT_EQ(renewalfmt::errorHint("Piano non valido"), QString());
}
