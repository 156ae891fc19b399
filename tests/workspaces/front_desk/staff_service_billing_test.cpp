/*
 * Checks the billing side of StaffService: the requests it sends for plan changes and
 * card-terminal payments, and how failures reach the caller. The request and failure tests are
 * tables: a row pairs a call with a canned answer and the outcome wanted, and servicetable's
 * runRows or runErrors plays it against a TestApp. The timeout test stands apart because it needs
 * its own time limits and must count the charges that reached the backend after the call has
 * failed. The last test covers pure helpers that build data URLs, descriptions and metadata, so it
 * needs neither app nor backend.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

using servicetable::Expect;
using servicetable::kIgnored;
using servicetable::kNothing;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::resultOf;

using Call = servicetable::Call<StaffService>;
using ErrorRow = servicetable::ErrorRow<StaffService>;

// These calls send no query: the rows leave it out.
struct Row {
    const char* name;
    Call call;
    QString method;
    QString path;    // raw, as on the wire
    QByteArray body; // exact text, "" for none
    // What the backend replies; rows that set kIgnored here pair it with kNothing below, because
    // the call gives back no value to compare.
    servicetable::Answer answer;
    QJsonValue expected; // kNothing for operations that return nothing
};

// Serves as both answer and expected result for subscribeClient, so that row proves the map comes
// back unchanged. The failure test also uses it as its good reply.
const QJsonObject kMap{{"id", "c1"}, {"status", "pending"}};

// Widens the local rows to servicetable's layout by putting an empty query between path and body,
// then runs them against a single app and service. The app is declared before the service read
// from its container, so it is destroyed after it.
void runTable(const std::vector<Row>& rows)
{
    TestApp app;
    auto service = app.container().read(staffServiceProvider);
    std::vector<servicetable::Row<StaffService>> full;
    for (const Row& row : rows)
        full.push_back({row.name, row.call, row.method, row.path, QString(), row.body, row.answer,
                         row.expected});
    servicetable::runRows(app, *service, full);
}

} // namespace

TEST(StaffServiceBillingTest, PlanAndTerminalRequests)
{
    const QJsonObject intent{{"payment_intent_id", "pi_1"}, {"is_test_mode", true}};
    // Bodies are exact text, so key order and number format count. changeSubscription appears with
    // three and with four arguments: without an intent id the payment_intent_id key is missing
    // from the body altogether, not sent empty.
    const std::vector<Row> rows{
        {"subscribeClient", [](StaffService& s) { return resultOf(s.subscribeClient("c1", "p1")); },
         "POST", "/api/staff/subscribe-client", R"({"client_id":"c1","plan_id":"p1"})", kMap, kMap},
        {"previewSubscriptionChange",
         [](StaffService& s) { return resultOf(s.previewSubscriptionChange("c1", "p2")); }, "POST",
         "/api/staff/change-subscription/preview", R"({"client_id":"c1","plan_id":"p2"})",
         QJsonObject{{"amount_due", 12.5}}, QJsonObject{{"amount_due", 12.5}}},
        {"changeSubscription",
         [](StaffService& s) { return resultOf(s.changeSubscription("c1", "p2", "pos")); }, "POST",
         "/api/staff/change-subscription",
         R"({"client_id":"c1","plan_id":"p2","payment_method":"pos"})",
         QJsonObject{{"amount_due", 0}}, QJsonObject{{"amount_due", 0}}},
        {"processTerminalPayment: metadata as given, always eur",
         [](StaffService& s) {
             const OJson meta = StaffService::planChangeMetadata("c1", "p2");
             return resultOf(
                 s.processTerminalPayment("Cambio piano: Base \u2192 Gold", meta, 49.9));
         },
         "POST", "/api/terminal/process-custom-payment",
         R"({"amount":49.9,"description":"Cambio piano: Base )"
         "\xe2\x86\x92"
         R"( Gold","currency":"eur","metadata":{"client_id":"c1","plan_id":"p2",)"
         R"("type":"subscription_change"}})",
         intent, intent},
        {"processTerminalPayment, a whole amount",
         [](StaffService& s) {
             // "sale" stays ahead of "idempotency_key", which a QJsonObject would not keep, since
             // it sorts its keys. The amount 30 must go out as 30, without a decimal part, while
             // 49.9 above keeps its fraction.
             const OJson meta = OJson::object({{"sale", "s9"}, {"idempotency_key", "k-1"}});
             return resultOf(s.processTerminalPayment("Quota", meta, 30));
         },
         "POST", "/api/terminal/process-custom-payment",
         R"({"amount":30,"description":"Quota","currency":"eur",)"
         R"("metadata":{"sale":"s9","idempotency_key":"k-1"}})",
         intent, intent},
        {"getTerminalPaymentStatus, the intent id unchanged but encoded",
         [](StaffService& s) { return resultOf(s.getTerminalPaymentStatus("pi_3Ab/c")); }, "GET",
         "/api/terminal/payment-status/pi_3Ab%2Fc", "", QJsonObject{{"status", "succeeded"}},
         QJsonObject{{"status", "succeeded"}}},
        {"changeSubscription after a card payment names it",
         [](StaffService& s) { return resultOf(s.changeSubscription("c1", "p2", "pos", "pi_9")); },
         "POST", "/api/staff/change-subscription",
         R"({"client_id":"c1","plan_id":"p2","payment_method":"pos","payment_intent_id":"pi_9"})",
         QJsonObject{{"amount_due", 0}}, QJsonObject{{"amount_due", 0}}},
        {"cancelTerminalPayment",
         [](StaffService& s) { return resultOf(s.cancelTerminalPayment("pi_9")); }, "POST",
         "/api/terminal/cancel-payment", R"({"payment_intent_id":"pi_9"})", kIgnored, kNothing},
        {"simulateTerminalPayment",
         [](StaffService& s) { return resultOf(s.simulateTerminalPayment()); }, "POST",
         "/api/terminal/simulate-payment", "", kIgnored, kNothing},
    };
    runTable(rows);
}

// The rows cover three stages of failure. Expect::api is an HTTP error whose status and detail
// text must survive; Expect::shape is a successful answer of the wrong JSON kind; Expect::path and
// Expect::argument are inputs the service refuses, the first for ids that belong in the path.
// Refused inputs are paired with a good reply, so the error cannot stem from the answer.
TEST(StaffServiceBillingTest, FailuresReachTheCaller)
{
    // NaN compares false with every number, so a check written as amount <= 0 would let it
    // through; it needs its own row beside the zero amount.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some rows capture this by reference, so it has to outlive the run of the table.
    const OJson meta = OJson::object({{"client_id", "c1"}});
    const Reply ok = Reply::json(kMap);
    const std::vector<ErrorRow> cases{
        {"404 is an error like any other",
         [](StaffService& s) { return resultOf(s.getMember("m404")); },
         Reply::json(QJsonObject{{"detail", "Membro non trovato"}}, 404), Expect::api, 404,
         "Membro non trovato"},
        {"a declined card payment is not re-sent",
         [&](StaffService& s) { return resultOf(s.processTerminalPayment("Quota", meta, 30)); },
         Reply::json(QJsonObject{{"detail", "Terminale non raggiungibile"}}, 502), Expect::api, 502,
         "Terminale non raggiungibile"},
        {"check-in refused", [](StaffService& s) { return resultOf(s.checkIn("m1")); },
         Reply::json(QJsonObject{{"detail", "Abbonamento scaduto"}}, 403), Expect::api, 403,
         "Abbonamento scaduto"},
        {"nothing operation fails",
         [](StaffService& s) { return resultOf(s.approveTransfer("t3")); },
         Reply::json(QJsonObject{{"detail", "boom"}}, 500), Expect::api, 500, "boom"},
        {"plans on a map", [](StaffService& s) { return resultOf(s.getSubscriptionPlans()); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"members on a map", [](StaffService& s) { return resultOf(s.getMembers()); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"check-ins on a list", [](StaffService& s) { return resultOf(s.getCheckinsToday()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"invites on a list", [](StaffService& s) { return resultOf(s.getOutgoingGymInvites()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"invites absent", [](StaffService& s) { return resultOf(s.getOutgoingGymInvites()); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"results not a list", [](StaffService& s) { return resultOf(s.searchUsersToInvite("a")); },
         Reply::json(QJsonObject{{"results", QJsonObject{}}}), Expect::shape},
        {"former members on a map",
         [](StaffService& s) { return resultOf(s.searchFormerMembers("a")); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"payment answer a text",
         [&](StaffService& s) { return resultOf(s.processTerminalPayment("Quota", meta, 30)); },
         Reply::json(QJsonValue("ok")), Expect::shape},
        {"empty member id", [](StaffService& s) { return resultOf(s.getMember("")); }, ok,
         Expect::path},
        {"blank transfer id", [](StaffService& s) { return resultOf(s.approveTransfer(" ")); }, ok,
         Expect::path},
        {"dot-dot session id", [](StaffService& s) { return resultOf(s.pollSigningSession("..")); },
         ok, Expect::path},
        {"empty intent id",
         [](StaffService& s) { return resultOf(s.getTerminalPaymentStatus("")); }, ok,
         Expect::path},
        {"unknown credentials method",
         [](StaffService& s) { return resultOf(s.sendCredentials("c1", "fax", "A", "x", "a")); },
         ok, Expect::argument},
        {"unknown payment method",
         [](StaffService& s) { return resultOf(s.changeSubscription("c1", "p1", "card")); }, ok,
         Expect::argument},
        {"zero amount",
         [&](StaffService& s) { return resultOf(s.processTerminalPayment("Quota", meta, 0)); }, ok,
         Expect::argument},
        {"amount not a number",
         [&](StaffService& s) { return resultOf(s.processTerminalPayment("Quota", meta, nan)); },
         ok, Expect::argument},
        {"metadata not a map",
         [](StaffService& s) {
             // Amount and description are acceptable here, which leaves the array as the only
             // reason for the refusal.
             return resultOf(s.processTerminalPayment("Quota", OJson::array({"x"}), 10));
         },
         ok, Expect::argument},
        {"photo without payload",
         [](StaffService& s) {
             // The prefix is complete and only the data after the comma is missing, so looking at
             // the prefix alone would not catch this.
             return resultOf(s.updateRegistrationPhoto("m1", "data:image/png;base64,"));
         },
         ok, Expect::argument},
        {"registration body a list",
         [](StaffService& s) { return resultOf(s.onboardClient(OJson::array())); }, ok,
         Expect::argument},
    };
    TestApp app;
    StaffService service(app.api());
    servicetable::runErrors(app, service, cases);
}

// The order of events is: the request goes out, the 50 ms receive limit passes while the backend
// holds its answer for 60000 ms, the call fails, and the test then watches for a second charge.
TEST(StaffServiceBillingTest, TerminalPaymentIsNotResentAfterATimeOut)
{
    // A short receive limit, which starts once the request is sent; connecting keeps a steady
    // one, which a loaded machine can reach. A retry would follow 20 ms after a failure.
    ApiTimeouts limits = TestApp::fastTimeouts();
    limits.connectMs = TestApp::steadyTimeouts().connectMs;
    limits.receiveMs = 50;
    limits.retryDelayMs = 20;
    TestApp app(limits);
    StaffService service(app.api());
    // Held past the receive limit: the charge may have started on the terminal.
    app.backend().on("POST", "/api/terminal/process-custom-payment",
                     Reply::json(QJsonObject{{"payment_intent_id", "pi_1"}}).withDelay(60000));
    const OJson meta = StaffService::planChangeMetadata("c1", "p1");
    try {
        // Reaching the next line means that no error came. ADD_FAILURE records this without
        // leaving the test, so the charge count below is still checked.
        run(service.processTerminalPayment("Quota", meta, 20));
        ADD_FAILURE() << "answered inside the time limit";
    } catch (const ApiError& e) {
        // The kind of timeout matters: a connect timeout would mean the charge was never sent, and
        // the count below would prove nothing about re-sending.
        EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout);
    }
    // A GET would be retried after 20 ms; a second charge must never follow (the backend's
    // health is asked after an unanswered request: not a charge).
    const auto charges = [&] {
        return app.backend().requestsTo("POST", "/api/terminal/process-custom-payment").size();
    };
    // Expects the wait to run out. 200 ms is ten times the 20 ms retry delay, so a retry would
    // have time to show up.
    EXPECT_FALSE(testutil::waitUntil([&] { return charges() > 1; }, 200));
    // Exactly one also rules out zero, which would mean the request never arrived.
    EXPECT_EQ(charges(), 1);
}

// For imageDataUrl the leading bytes outrank the file name. The name decides only when the bytes
// are not recognised, and JPEG is the fallback when it does not help either.
TEST(StaffServiceBillingTest, DataUrlsAndPlanChangeTexts)
{
    // The length must match the literal: 8 signature bytes plus the 4 of "rest" make 12. When
    // changing the text, note that a \x escape swallows every hex digit that follows it.
    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    const QByteArray jpeg("\xff\xd8\xff\xe0rest", 8);
    // A GIF header counts as unknown here, so these bytes exercise the choice by name.
    const QByteArray other("GIF89a", 6);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString fileName;
        QString mime;
    };
    // The first two names contradict their bytes on purpose. SCAN.PNG shows that the extension's
    // case does not matter, and scan.pdf that an unrelated extension still gives image/jpeg.
    const std::vector<Case> cases{
        {"png bytes", png, "scan.jpg", "image/png"},
        {"jpeg bytes", jpeg, "scan.png", "image/jpeg"},
        {"unknown bytes named png", other, "SCAN.PNG", "image/png"},
        {"unknown bytes named pdf", other, "scan.pdf", "image/jpeg"},
        {"unknown bytes, no name", other, "", "image/jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = service::imageDataUrl(c.bytes, c.fileName);
        // For the row without a name, "GIF89a" encodes to R0lGODlh, so the URL is
        // data:image/jpeg;base64,R0lGODlh.
        EXPECT_EQ(url, "data:" + c.mime + ";base64," + QString::fromLatin1(c.bytes.toBase64()));
        EXPECT_NO_THROW(service::requireDataUrl(url, "file"));
    }
    // Without bytes the URL would end at the comma, the form updateRegistrationPhoto refuses
    // above, so an empty image is rejected despite its usable name.
    EXPECT_THROW(service::imageDataUrl(QByteArray(), "a.png"), std::invalid_argument);

    EXPECT_EQ(StaffService::planChangeDescription("Base", "Gold"),
              QString::fromUtf8("Cambio piano: Base \xe2\x86\x92 Gold"));
    // An empty current plan name becomes a dash, so the text never has a gap before the arrow.
    EXPECT_EQ(StaffService::planChangeDescription("", "Gold"),
              QString::fromUtf8("Cambio piano: - \xe2\x86\x92 Gold"));
    EXPECT_EQ(StaffService::planChangeMetadata("c1", "p1").toJson(),
              QByteArray(R"({"client_id":"c1","plan_id":"p1","type":"subscription_change"})"));
}
