/*
 * Checks the booking rules as plain functions and values, with no window or backend. Most checks
 * are tables whose rows carry a name, printed on failure so that the broken row can be found. They
 * cover four areas: the text shown for a failed request, the price with its discount and chip, who
 * is listed for which session type, and the exact JSON of the two request bodies. The tests share
 * no state and can run in any order.
 */
#include "workspaces/client/booking_rules.h"

#include "core/net/api_client.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Wraps a response in an ApiError and returns it as an exception_ptr, the form bookingErrorMessage
// takes, without a throw and catch in the test.
std::exception_ptr bookingApiFailure(int status, const QJsonValue& body)
{
    ApiResponse r;
    r.statusCode = status;
    r.data = body;
    return std::make_exception_ptr(
        ApiError(ApiErrorType::badResponse, "POST", "/api/client/appointments", r));
}

} // namespace

// The answer is searched in order: a validation list in detail, then detail as text, then message,
// then error, and last a sentence with the status. A blank text counts as absent, so "   " in
// detail gives way to message. An error without a response gets a fixed connection text, and an
// exception of another type gives its own what().
TEST(BookingRulesTest, ErrorMessageReadsTheAnswerItCanAndFallsBackToTheStatus)
{
    const QJsonObject dateField{{"loc", QJsonArray{"body", "date"}}, {"msg", "data nel passato"}};
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* expected;
    };
    // The second element of loc names the field, so ["body","date"] gives a sentence about "date",
    // while ["body"] alone leaves just the msg. Text that is found is returned untrimmed: " Slot
    // non disponibile " keeps its outer spaces. A detail of the wrong type, such as the number 3,
    // is passed over and the status is used.
    const Case cases[] = {
        {"validation, two-element loc", bookingApiFailure(422, QJsonObject{{"detail", QJsonArray{dateField}}}),
         "Campo \"date\" non valido: data nel passato"},
        {"validation, one-element loc",
         bookingApiFailure(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", QJsonArray{"body"}},
                                                                             {"msg", "corpo mancante"}}}}}),
         "corpo mancante"},
        {"validation, no msg",
         bookingApiFailure(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", QJsonArray{"body"}}}}}}),
         "campo non valido"},
        {"detail text", bookingApiFailure(409, QJsonObject{{"detail", "Orario già occupato"}}), "Orario già occupato"},
        {"blank detail, message",
         bookingApiFailure(400, QJsonObject{{"detail", "   "}, {"message", " Slot non disponibile "}}),
         " Slot non disponibile "},
        {"blank detail and message, error",
         bookingApiFailure(400, QJsonObject{{"detail", ""}, {"message", " "}, {"error", "bad_slot"}}), "bad_slot"},
        {"map with nothing readable", bookingApiFailure(400, QJsonObject{{"detail", 3}}), "errore 400 dal server"},
        {"non-map 503", bookingApiFailure(503, QJsonValue("Service Unavailable")), "errore 503 dal server"},
        {"500 list body", bookingApiFailure(500, QJsonArray{1}), "errore 500 dal server"},
        {"no connection",
         std::make_exception_ptr(ApiError(ApiErrorType::connectionError, "POST", "/api/client/appointments",
                                          std::nullopt)),
         "connessione assente o lenta"},
        {"not the HTTP client's", std::make_exception_ptr(std::runtime_error("booking is not a map")),
         "booking is not a map"},
    };
    // The expected texts hold non-ASCII letters, so they are decoded as UTF-8 before comparing.
    for (const Case& k : cases)
        EXPECT_EQ(bookingErrorMessage(k.error), QString::fromUtf8(k.expected)) << k.name;
}

// The price is the hourly rate times minutes over 60, and the discount is taken from that price,
// not from the rate.
TEST(BookingRulesTest, PricesDiscountsAndTheChip)
{
    const auto offer = [](const char* type, double value) {
        return QJsonObject{{"title", "Estate"}, {"discount_type", type}, {"discount_value", value}};
    };
    struct Case {
        const char* name;
        std::optional<double> rate;
        int minutes;
        std::optional<QJsonObject> offer;
        double price, discounted;
        bool hasDiscount;
        const char* chip;
    };
    // A discount stops at zero: 150 percent off 40 and 50 off 20 both give 0, while the chip still
    // shows the offer's own figure. 12.5 percent of 40 is 5, leaving 35. The type is matched
    // without regard to case. An unknown type or a value of 0 changes nothing and gives an empty
    // chip.
    const Case cases[] = {
        {"40/h for 90 min", 40.0, 90, std::nullopt, 60, 60, false, ""},
        {"40/h for 30 min", 40.0, 30, std::nullopt, 20, 20, false, ""},
        {"percent 20", 40.0, 90, offer("percent", 20), 60, 48, true, "-20%"},
        {"percent 12.5", 40.0, 60, offer("percent", 12.5), 40, 35, true, "-12.5%"},
        {"percent over 100", 40.0, 60, offer("percent", 150), 40, 0, true, "-150%"},
        {"fixed 10", 40.0, 60, offer("fixed", 10), 40, 30, true, "-€10.00"},
        {"fixed above the price", 40.0, 30, offer("fixed", 50), 20, 0, true, "-€50.00"},
        {"FIXED in capitals", 40.0, 60, offer("FIXED", 10), 40, 30, true, "-€10.00"},
        {"other type", 40.0, 60, offer("bogo", 10), 40, 40, false, ""},
        {"value 0", 40.0, 60, offer("percent", 0), 40, 40, false, ""},
        {"free session", 0.0, 60, offer("percent", 20), 0, 0, false, "-20%"},
        {"no rate", std::nullopt, 60, std::nullopt, 0, 0, false, ""},
    };
    for (const Case& k : cases) {
        BookingPricing p{k.rate, k.minutes, k.offer};
        EXPECT_DOUBLE_EQ(p.sessionPrice(), k.price) << k.name;
        EXPECT_DOUBLE_EQ(p.discountedSessionPrice(), k.discounted) << k.name;
        EXPECT_EQ(p.hasOfferDiscount(), k.hasDiscount) << k.name;
        // The chip is built from the offer alone, without the price. That is why the free session
        // has a "-20%" chip although hasOfferDiscount() is false. A row without an offer passes an
        // empty object and expects no text.
        EXPECT_EQ(bookingDiscountChip(k.offer.value_or(QJsonObject{})), QString::fromUtf8(k.chip)) << k.name;
    }
    EXPECT_TRUE((BookingPricing{0.0, 60, {}}).isFreeSession());
    // A missing rate counts as free, just like a rate of 0.
    EXPECT_TRUE((BookingPricing{std::nullopt, 60, {}}).isFreeSession());
    EXPECT_FALSE((BookingPricing{40.0, 60, {}}).isFreeSession());
}

TEST(BookingRulesTest, ListRateAndWhoIsListedForEachType)
{
    // A whole rate is written without decimals and a fractional one with two. Zero, null and a
    // missing value give the same word instead of a price.
    EXPECT_EQ(bookingListRateText(42.5), "42.50€/ora");
    EXPECT_EQ(bookingListRateText(40), "40€/ora");
    EXPECT_EQ(bookingListRateText(0), "Disponibile");
    EXPECT_EQ(bookingListRateText(QJsonValue()), "Disponibile");
    EXPECT_EQ(bookingListRateText(QJsonValue(QJsonValue::Undefined)), "Disponibile");

    const QJsonObject trainer{{"id", 1}, {"role", "trainer"}};
    // The ids mix numbers and text on purpose of the comparison below, and this entry carries a
    // second role beside the main one.
    const QJsonObject dual{{"id", "2"}, {"role", "trainer"}, {"sub_role", "nutritionist"}};
    const QJsonObject nutritionist{{"id", 3}, {"role", "nutritionist"}};
    const QJsonObject noRole{{"id", 4}};
    struct Case {
        std::optional<QString> type;
        bool trainer, dual, nutritionist, noRole;
    };
    // The sub_role moves a trainer out of the training list and into the nutrition one, while
    // course still lists him. No type at all behaves like course. An entry without a role appears
    // under none of them.
    for (const Case& k : {Case{QStringLiteral("training"), true, false, false, false},
                          Case{QStringLiteral("nutrition"), false, true, true, false},
                          Case{QStringLiteral("course"), true, true, false, false},
                          Case{std::nullopt, true, true, false, false}}) {
        SCOPED_TRACE(k.type.value_or("none").toStdString());
        EXPECT_EQ(bookingListsProfessional(trainer, k.type, {}), k.trainer);
        EXPECT_EQ(bookingListsProfessional(dual, k.type, {}), k.dual);
        EXPECT_EQ(bookingListsProfessional(nutritionist, k.type, {}), k.nutritionist);
        EXPECT_EQ(bookingListsProfessional(noRole, k.type, {}), k.noRole);
    }
    // An offer lists only its professionals, numeric ids compared as text.
    EXPECT_TRUE(bookingListsProfessional(trainer, QStringLiteral("training"), {"1"}));
    // The role fits here, so it is the id list that excludes him. The empty list passed above puts
    // no limit on ids.
    EXPECT_FALSE(bookingListsProfessional(trainer, QStringLiteral("training"), {"9"}));
}

// Compares the bodies as whole text, so a changed key order fails as surely as a changed value.
// Parsing them into QJsonObject first would lose that, since it sorts its keys.
TEST(BookingRulesTest, BodiesKeepTheBackendsKeyOrder)
{
    BookingRequest r;
    r.professionalId = "t1";
    r.day = QDate(2026, 3, 4);
    r.startTime = "09:30";
    r.durationMinutes = 90;
    // Notes made of blanks are sent as they are; the empty notes further down become null.
    r.notes = "  ";
    r.rate = 40.0;
    r.paymentMethod = "cash";
    r.offerId = "of-1";
    EXPECT_EQ(bookingBody(r).toJson(),
              R"({"trainer_id":"t1","date":"2026-03-04","start_time":"09:30","duration":90,"notes":"  ","payment_method":"cash"})");
    // The two bodies share their first five keys and differ in the last: the booking carries the
    // payment method and not the offer, the checkout carries the offer and not the method.
    EXPECT_EQ(bookingCheckoutBody(r).toJson(),
              R"({"trainer_id":"t1","date":"2026-03-04","start_time":"09:30","duration":90,"notes":"  ","offer_id":"of-1"})");
    // From here the request is free and for a nutritionist, while paymentMethod and offerId keep
    // their earlier values. The bodies still send a null method and leave the offer out, and the
    // id moves to nutritionist_id.
    r.notes.clear();
    r.rate = 0.0;
    r.nutritionist = true;
    EXPECT_EQ(bookingBody(r).toJson(),
              R"({"nutritionist_id":"t1","date":"2026-03-04","start_time":"09:30","duration":90,"notes":null,"payment_method":null})");
    EXPECT_EQ(bookingCheckoutBody(r).toJson(),
              R"({"nutritionist_id":"t1","date":"2026-03-04","start_time":"09:30","duration":90,"notes":null})");
    // The text for people puts the day first, unlike the year-first date in the bodies; 4 March
    // shows which number is which.
    EXPECT_EQ(bookingDayText(QDate(2026, 3, 4)), "04/03/2026");
}
