/*
 * Drives OwnerService's money-related calls through a test app: renewals, card terminal, payment
 * provider account, refunds, fiscal receipts and outgoing mail. The first tests are tables of
 * calls with the request expected and the reply to give, run by runPaymentTable, followed by a
 * table of failures. The last two tests work without tables, because they count and compare the
 * requests the backend recorded. One lets the answer time out and expects a single request; the
 * other drops the connection and expects any repeated copies to be identical.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using servicetable::Expect;
using servicetable::kIgnored;
using servicetable::kNothing;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::resultOf;

using Call = servicetable::Call<OwnerService>;
using ErrorRow = servicetable::ErrorRow<OwnerService>;
using Row = servicetable::Row<OwnerService>;

// Reply and expected result where only the map's safe passage matters. The error rows for bad
// arguments use it too, as an answer the call would accept if it got that far, and the last two
// tests give it for every request.
const QJsonObject kPaymentMap{{"status", "ok"}, {"n", 3}};

// Unlike the table runner in the gym tests, this sets no token or gym and passes no header check;
// the rows cover method, path, query, body and result.
void runPaymentTable(const std::vector<Row>& rows)
{
    TestApp app;
    auto service = app.container().read(ownerServiceProvider);
    servicetable::runRows(app, *service, rows);
}

// Shared by the terminal table and by the charge cases of the last two tests. The key order
// matters: the CardTerminal row expects type, client_id, plan_id inside the request's metadata.
OJson renewalMetadata()
{
    return OJson::object({{"type", "owner_renewal"}, {"client_id", "c1"}, {"plan_id", "p1"}});
}

} // namespace

// Pins the defaults that apply when arguments are left out: getRenewalsDue sends horizon_days=14,
// and renewSubscription with only client and plan sends "payment_method":"cash" and no intent key
// at all. Changing a default in the service changes what callers send without any edit on their
// side, so it must fail here.
TEST(OwnerServicePaymentsTest, Renewals)
{
    const std::vector<Row> rows{
        {"getRenewalsDue within 14 days",
         [](OwnerService& s) { return resultOf(s.getRenewalsDue()); }, "GET",
         "/api/owner/renewals-due", "horizon_days=14", "", kPaymentMap, kPaymentMap},
        {"renewSubscription, only client and plan: cash, no intent",
         [](OwnerService& s) { return resultOf(s.renewSubscription("c1", "p1")); }, "POST",
         "/api/owner/subscription/renew", "",
         R"({"client_id":"c1","plan_id":"p1","payment_method":"cash"})", kPaymentMap, kPaymentMap},
        {"renewSubscription after a terminal payment: the intent id unchanged",
         [](OwnerService& s) {
             // The intent id has an ampersand, a slash, a space and an accented letter on purpose.
             // In a JSON body it must stay exactly as given, with no percent-encoding, or it would
             // no longer match the payment it names. Note the key: stripe_payment_intent_id here,
             // but payment_intent_id in cancelTerminalPayment.
             return resultOf(
                 s.renewSubscription("c1", "p1", QString("card"), QString("pi_3N&x/1 è")));
         },
         "POST", "/api/owner/subscription/renew", "",
         R"({"client_id":"c1","plan_id":"p1","payment_method":"card",)"
         R"("stripe_payment_intent_id":"pi_3N&x/1 è"})",
         kPaymentMap, kPaymentMap},
        {"createRenewalCheckout",
         [](OwnerService& s) { return resultOf(s.createRenewalCheckout("c1", "p2")); }, "POST",
         "/api/owner/subscription/renewal-checkout", "", R"({"client_id":"c1","plan_id":"p2"})",
         QJsonObject{{"checkout_url", "https://pay.example/cs_1"}, {"session_id", "cs_1"}},
         QJsonObject{{"checkout_url", "https://pay.example/cs_1"}, {"session_id", "cs_1"}}},
        {"getRenewalCheckoutStatus",
         [](OwnerService& s) { return resultOf(s.getRenewalCheckoutStatus("cs_test_a1B2")); },
         "GET", "/api/owner/subscription/renewal-checkout-status", "session_id=cs_test_a1B2", "",
         QJsonObject{{"status", "paid"}}, QJsonObject{{"status", "paid"}}},
    };
    runPaymentTable(rows);
}

// These paths start with /api/terminal, not /api/owner. The same intent id is treated in two ways:
// getTerminalPaymentStatus puts "pi_3N/x y" in the path as pi_3N%2Fx%20y, while
// cancelTerminalPayment sends it in the body untouched. Encoding belongs to the URL, so it must
// not be applied to the id beforehand.
TEST(OwnerServicePaymentsTest, CardTerminal)
{
    const std::vector<Row> rows{
        {"getTerminalStatus", [](OwnerService& s) { return resultOf(s.getTerminalStatus()); },
         "GET", "/api/terminal/readers", "", "",
         QJsonObject{{"readers", QJsonArray{}}, {"has_location", true}},
         QJsonObject{{"readers", QJsonArray{}}, {"has_location", true}}},
        {"getTerminalTestMode", [](OwnerService& s) { return resultOf(s.getTerminalTestMode()); },
         "GET", "/api/terminal/test-mode", "", "", QJsonObject{{"is_test_mode", true}},
         QJsonObject{{"is_test_mode", true}}},
        {"createTerminalLocation",
         [](OwnerService& s) {
             // The postal code is a string, which keeps codes that start with a zero intact.
             OJson address = OJson::object({{"line1", "Via Roma 1"},
                                            {"city", "Milano"},
                                            {"postal_code", "20100"},
                                            {"country", "IT"},
                                            {"state", "MI"}});
             // The address sits under its own key, and the nested map keeps its order too: country
             // comes before state, as written above.
             OJson fields = OJson::object({{"address", address}});
             return resultOf(s.createTerminalLocation(fields));
         },
         "POST", "/api/terminal/create-location", "",
         R"({"address":{"line1":"Via Roma 1","city":"Milano","postal_code":"20100",)"
         R"("country":"IT","state":"MI"}})",
         kPaymentMap, kPaymentMap},
        {"registerTerminalReader, real",
         [](OwnerService& s) {
             // A real reader needs a registration code. The simulated one in the next row sends
             // only {"simulated":true}, so the service must not insist on a code or add an empty
             // one.
             OJson fields =
                 OJson::object({{"registration_code", "apple-pie-77"}, {"label", "Cassa"}});
             return resultOf(s.registerTerminalReader(fields));
         },
         "POST", "/api/terminal/register-reader", "",
         R"({"registration_code":"apple-pie-77","label":"Cassa"})", kPaymentMap, kPaymentMap},
        {"registerTerminalReader, simulated",
         [](OwnerService& s) {
             return resultOf(s.registerTerminalReader(OJson::object({{"simulated", true}})));
         },
         "POST", "/api/terminal/register-reader", "", R"({"simulated":true})", kPaymentMap, kPaymentMap},
        {"importTerminalReader",
         [](OwnerService& s) {
             return resultOf(s.importTerminalReader(OJson::object({{"reader_id", "tmr_1"}})));
         },
         "POST", "/api/terminal/import-reader", "", R"({"reader_id":"tmr_1"})", kPaymentMap, kPaymentMap},
        {"processTerminalPayment",
         [](OwnerService& s) {
             // The argument order differs from the body order: the call takes currency,
             // description, metadata, amount, while the body has amount, description, currency,
             // metadata. Currency and description are both strings, so swapping them would
             // compile; this row catches it. The amount is sent as 49.9, a decimal figure, whereas
             // refundPayment works in whole cents.
             return resultOf(
                 s.processTerminalPayment("eur", "Rinnovo Mensile", renewalMetadata(), 49.9));
         },
         "POST", "/api/terminal/process-custom-payment", "",
         R"({"amount":49.9,"description":"Rinnovo Mensile","currency":"eur",)"
         R"("metadata":{"type":"owner_renewal","client_id":"c1","plan_id":"p1"}})",
         QJsonObject{{"payment_intent_id", "pi_1"}, {"is_test_mode", false}},
         QJsonObject{{"payment_intent_id", "pi_1"}, {"is_test_mode", false}}},
        {"getTerminalPaymentStatus: the intent id encoded, nothing else changed",
         [](OwnerService& s) { return resultOf(s.getTerminalPaymentStatus("pi_3N/x y")); }, "GET",
         "/api/terminal/payment-status/pi_3N%2Fx%20y", "", "", QJsonObject{{"status", "succeeded"}},
         QJsonObject{{"status", "succeeded"}}},
        {"cancelTerminalPayment: the intent id unchanged",
         [](OwnerService& s) { return resultOf(s.cancelTerminalPayment("pi_3N/x y")); }, "POST",
         "/api/terminal/cancel-payment", "", R"({"payment_intent_id":"pi_3N/x y"})", kIgnored,
         kNothing},
        {"simulateTerminalPayment sends no body",
         [](OwnerService& s) { return resultOf(s.simulateTerminalPayment()); }, "POST",
         "/api/terminal/simulate-payment", "", "", kIgnored, kNothing},
    };
    runPaymentTable(rows);
}

// Separates two kinds of call without data. With "" as expected body nothing is sent, as for
// disconnectStripe; with "{}" an empty JSON object is sent, as for the backfill calls and
// syncStripeBranding. The two are not interchangeable in these rows. backfillStripeRefunds also
// sends its default of 180 days, in the query and not in the body.
TEST(OwnerServicePaymentsTest, PaymentProviderAccount)
{
    // The answer is handed back whole. Another row replies with the key url instead of
    // onboarding_url, so the service must not depend on either name.
    const QJsonObject onboarding{{"onboarding_url", "https://connect.example/o"}};
    const std::vector<Row> rows{
        {"startStripeOnboard with nothing resumes: no body",
         [](OwnerService& s) { return resultOf(s.startStripeOnboard()); }, "POST",
         "/api/owner/stripe-connect/onboard", "", "", onboarding, onboarding},
        {"startStripeOnboard, blank e-mail only: no body",
         [](OwnerService& s) {
             // An e-mail of blanks counts as missing. With no business type either, nothing is
             // left to send, and the request goes out without a body rather than with {}.
             return resultOf(s.startStripeOnboard(std::nullopt, QString("  ")));
         },
         "POST", "/api/owner/stripe-connect/onboard", "", "", onboarding, onboarding},
        {"startStripeOnboard, company and an e-mail with blanks",
         [](OwnerService& s) {
             // The blanks around the e-mail are cut before sending: two in front and one behind
             // here. The business type comes first in the body, and a value that is missing is
             // left out, as the next row shows.
             return resultOf(s.startStripeOnboard(QString("company"), QString("  a@palestra.it ")));
         },
         "POST", "/api/owner/stripe-connect/onboard", "",
         R"({"business_type":"company","stripe_email":"a@palestra.it"})", onboarding, onboarding},
        {"startStripeOnboard, business type only",
         [](OwnerService& s) { return resultOf(s.startStripeOnboard(QString("individual"))); },
         "POST", "/api/owner/stripe-connect/onboard", "", R"({"business_type":"individual"})",
         QJsonObject{{"url", "u"}}, QJsonObject{{"url", "u"}}},
        {"getStripeDashboard", [](OwnerService& s) { return resultOf(s.getStripeDashboard()); },
         "GET", "/api/owner/stripe-connect/dashboard", "", "", QJsonObject{{"url", "https://d"}},
         QJsonObject{{"url", "https://d"}}},
        {"disconnectStripe sends no body",
         [](OwnerService& s) { return resultOf(s.disconnectStripe()); }, "DELETE",
         "/api/owner/stripe-connect", "", "", kPaymentMap, kPaymentMap},
        {"backfillStripeRefunds: an empty object and 180 days",
         [](OwnerService& s) { return resultOf(s.backfillStripeRefunds()); }, "POST",
         "/api/owner/backfill-stripe-refunds", "days=180", "{}", QJsonObject{{"inserted", 2}},
         QJsonObject{{"inserted", 2}}},
        {"backfillStripeCustomerEmails: an empty object",
         [](OwnerService& s) { return resultOf(s.backfillStripeCustomerEmails()); }, "POST",
         "/api/owner/backfill-stripe-customer-emails", "", "{}", QJsonObject{{"updated", 1}},
         QJsonObject{{"updated", 1}}},
        {"backfillStripeTaxRates: an empty object",
         [](OwnerService& s) { return resultOf(s.backfillStripeTaxRates()); }, "POST",
         "/api/owner/backfill-stripe-tax-rates", "", "{}", kPaymentMap, kPaymentMap},
        {"syncStripeBranding: an empty object",
         [](OwnerService& s) { return resultOf(s.syncStripeBranding()); }, "POST",
         "/api/owner/sync-stripe-branding", "", "{}", QJsonObject{{"status", "skipped"}},
         QJsonObject{{"status", "skipped"}}},
    };
    runPaymentTable(rows);
}

// The calls here differ in how they treat a missing value, and the rows fix each choice:
// refundPayment and confirmLocalFiscalPrint leave the key out, while saveFiscalProviderConfig
// sends null. refiscalizePayment and fiscalAdePushDaily have nothing to send but still post {}.
TEST(OwnerServicePaymentsTest, LedgerAndFiscalReceipts)
{
    const QJsonObject printer{{"printer_ip", "127.0.0.50"}, {"printer_model", "epson_fp81"}};
    // Reading gives the configuration under fiscal_provider_config_masked, while saving sends it
    // under fiscal_provider_config. The service passes the read form through without renaming, so
    // a caller can't send the answer back as it is.
    const QJsonObject provider{{"fiscal_provider", "local_app"},
                               {"fiscal_provider_config_masked", printer}};
    // In the partial refund, 1250 is a whole number of cents, that is 12.50 in the main unit, and
    // is sent under amount_cents. The payment id "pay 1" becomes pay%201 in the path. The receipt
    // number "0042" must remain a string, since as a number it would lose its leading zeros.
    const std::vector<Row> rows{
        {"refundPayment, partial",
         [](OwnerService& s) { return resultOf(s.refundPayment("pay 1", 1250, "duplicate")); },
         "POST", "/api/owner/payments/pay%201/refund", "",
         R"({"amount_cents":1250,"reason":"duplicate"})", kPaymentMap, kPaymentMap},
        {"refundPayment, whole: reason only",
         [](OwnerService& s) {
             // No amount means the whole payment. The key must be absent: sending 0 or null would
             // be a different request from the one expected here.
             return resultOf(s.refundPayment("pay1", std::nullopt, "requested_by_customer"));
         },
         "POST", "/api/owner/payments/pay1/refund", "", R"({"reason":"requested_by_customer"})",
         kPaymentMap, kPaymentMap},
        {"refiscalizePayment: an empty object",
         [](OwnerService& s) { return resultOf(s.refiscalizePayment("pay1")); }, "POST",
         "/api/owner/payments/pay1/refiscalize", "", "{}",
         QJsonObject{{"status", "ok"}, {"fiscal_receipt_number", "0042"}},
         QJsonObject{{"status", "ok"}, {"fiscal_receipt_number", "0042"}}},
        {"confirmLocalFiscalPrint, number only",
         [](OwnerService& s) { return resultOf(s.confirmLocalFiscalPrint("pay1", "0042")); },
         "POST", "/api/owner/payments/pay1/fiscal-confirm", "", R"({"receipt_number":"0042"})",
         kPaymentMap, kPaymentMap},
        {"confirmLocalFiscalPrint with the printer's answer",
         [](OwnerService& s) {
             // This is a QJsonObject, which sorts its keys, so success is written first here but
             // code comes first in the expected raw_response. The caller's order is kept for OJson
             // values only.
             const QJsonObject raw{{"success", true}, {"code", "OK"}};
             // The time is a ready-made string and goes out as given, with no zone added. With
             // both optional arguments left out, the row before this one sends the receipt number
             // alone.
             return resultOf(
                 s.confirmLocalFiscalPrint("pay1", "0042", QString("2024-05-01T10:22:00"), raw));
         },
         "POST", "/api/owner/payments/pay1/fiscal-confirm", "",
         R"({"receipt_number":"0042","emitted_at":"2024-05-01T10:22:00",)"
         R"("raw_response":{"code":"OK","success":true}})",
         kPaymentMap, kPaymentMap},
        {"getFiscalProviderConfig",
         [](OwnerService& s) { return resultOf(s.getFiscalProviderConfig()); }, "GET",
         "/api/owner/fiscal-provider", "", "", provider, provider},
        {"saveFiscalProviderConfig, local printer",
         [](OwnerService& s) {
             // An OJson map, so printer_ip stays in front of printer_model in the body.
             OJson config =
                 OJson::object({{"printer_ip", "127.0.0.50"}, {"printer_model", "epson_fp81"}});
             // The call takes the configuration first, but the body ends with it, after the
             // provider and fiscal_rt_matricola. The last two arguments are both optional strings,
             // so only a row like this notices if they are swapped.
             return resultOf(
                 s.saveFiscalProviderConfig(config, QString("local_app"), QString("99MEY012345")));
         },
         "PUT", "/api/owner/fiscal-provider", "",
         R"({"fiscal_provider":"local_app","fiscal_rt_matricola":"99MEY012345",)"
         R"("fiscal_provider_config":{"printer_ip":"127.0.0.50","printer_model":"epson_fp81"}})",
         kPaymentMap, kPaymentMap},
        {"saveFiscalProviderConfig, absent values travel as null",
         [](OwnerService& s) {
             // All three keys are sent as null. Leaving them out, as refundPayment does with a
             // missing amount, would make this row fail.
             return resultOf(s.saveFiscalProviderConfig(std::nullopt, std::nullopt, std::nullopt));
         },
         "PUT", "/api/owner/fiscal-provider", "",
         R"({"fiscal_provider":null,"fiscal_rt_matricola":null,"fiscal_provider_config":null})",
         kPaymentMap, kPaymentMap},
        {"fiscalAdeSummary", [](OwnerService& s) { return resultOf(s.fiscalAdeSummary()); }, "GET",
         "/api/owner/fiscal-ade-summary", "", "", kPaymentMap, kPaymentMap},
        {"fiscalAdePushDaily: an empty object",
         [](OwnerService& s) { return resultOf(s.fiscalAdePushDaily()); }, "POST",
         "/api/owner/fiscal-ade-push", "", "{}", kPaymentMap, kPaymentMap},
    };
    runPaymentTable(rows);
}

// The settings go out as the caller's map, while testSmtpSettings posts no body and so carries no
// settings of its own. For the OAuth address the provider name becomes a path segment, which is
// why the failure table tries a bad one.
TEST(OwnerServicePaymentsTest, OutgoingEmail)
{
    const std::vector<Row> rows{
        {"getSmtpSettings", [](OwnerService& s) { return resultOf(s.getSmtpSettings()); }, "GET",
         "/api/owner/smtp-settings", "", "", kPaymentMap, kPaymentMap},
        {"updateSmtpSettings",
         [](OwnerService& s) {
             // The port is a number and must not be quoted. The password is sent as typed, since
             // the @ needs no escaping in JSON.
             OJson fields = OJson::object({{"smtp_host", "smtp.example.it"},
                                           {"smtp_port", 587},
                                           {"smtp_user", "info"},
                                           {"smtp_password", "p@ss"}});
             return resultOf(s.updateSmtpSettings(fields));
         },
         "PUT", "/api/owner/smtp-settings", "",
         R"({"smtp_host":"smtp.example.it","smtp_port":587,"smtp_user":"info",)"
         R"("smtp_password":"p@ss"})",
         kPaymentMap, kPaymentMap},
        {"testSmtpSettings sends no body",
         [](OwnerService& s) { return resultOf(s.testSmtpSettings()); }, "POST",
         "/api/owner/smtp-settings/test", "", "", kPaymentMap, kPaymentMap},
        {"getSmtpOAuthAuthorizeUrl",
         [](OwnerService& s) { return resultOf(s.getSmtpOAuthAuthorizeUrl("microsoft")); }, "GET",
         "/api/owner/smtp-oauth/microsoft/authorize", "", "", QJsonObject{{"url", "https://l"}},
         QJsonObject{{"url", "https://l"}}},
        {"disconnectSmtpOAuth", [](OwnerService& s) { return resultOf(s.disconnectSmtpOAuth()); },
         "DELETE", "/api/owner/smtp-oauth", "", "", kIgnored, kNothing},
    };
    runPaymentTable(rows);
}

// Every failure must surface as an error, above all for calls that move money: a declined refund
// or an unreachable reader has to arrive with the server's status and text, so that it can't be
// taken for success.
TEST(OwnerServicePaymentsTest, FailuresReachTheCaller)
{
    // Two rows are easy to get wrong. A 404 for an unknown intent is an error and not an empty
    // result, and a 204 without content is a shape error for startStripeOnboard, which needs a
    // map. The provider ".." is refused because a URL treats it as a step up:
    // /api/owner/smtp-oauth/../authorize would resolve to /api/owner/authorize, a different
    // endpoint.
    const std::vector<ErrorRow> cases{
        {"declined refund",
         [](OwnerService& s) { return resultOf(s.refundPayment("p1", 100, "duplicate")); },
         Reply::json(QJsonObject{{"detail", "Rimborso superiore al pagato"}}, 400), Expect::api,
         400, "Rimborso superiore al pagato"},
        {"terminal offline",
         [](OwnerService& s) {
             // An empty map is valid metadata, so this call gets past the argument check and fails
             // on the 502 from the backend. Compare the row further down, where the metadata is a
             // string.
             return resultOf(s.processTerminalPayment("eur", "x", OJson::object(), 10));
         },
         Reply::json(QJsonObject{{"detail", "Lettore non raggiungibile"}}, 502), Expect::api, 502,
         "Lettore non raggiungibile"},
        {"unknown intent is not nothing",
         [](OwnerService& s) { return resultOf(s.getTerminalPaymentStatus("pi_x")); },
         Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), Expect::api, 404, "Not Found"},
        {"smtp test fails", [](OwnerService& s) { return resultOf(s.testSmtpSettings()); },
         Reply::json(QJsonObject{{"detail", "Autenticazione SMTP fallita"}}, 422), Expect::api, 422,
         "Autenticazione SMTP fallita"},
        {"renewal answer is a list",
         [](OwnerService& s) { return resultOf(s.renewSubscription("c1", "p1")); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"terminal status is text", [](OwnerService& s) { return resultOf(s.getTerminalStatus()); },
         Reply::json(QString("ok")), Expect::shape},
        {"onboarding with an empty answer",
         [](OwnerService& s) { return resultOf(s.startStripeOnboard()); }, Reply::empty(204),
         Expect::shape},
        {"fiscal summary is a list", [](OwnerService& s) { return resultOf(s.fiscalAdeSummary()); },
         Reply::json(QJsonArray{1}), Expect::shape},
        {"empty intent id",
         [](OwnerService& s) { return resultOf(s.getTerminalPaymentStatus("")); },
         Reply::json(kPaymentMap), Expect::path},
        {"empty checkout session",
         [](OwnerService& s) { return resultOf(s.getRenewalCheckoutStatus(" ")); },
         Reply::json(kPaymentMap), Expect::path},
        {"empty payment id",
         [](OwnerService& s) { return resultOf(s.refundPayment("", std::nullopt, "duplicate")); },
         Reply::json(kPaymentMap), Expect::path},
        {"dot segment as provider",
         [](OwnerService& s) { return resultOf(s.getSmtpOAuthAuthorizeUrl("..")); },
         Reply::json(kPaymentMap), Expect::path},
        {"metadata that is not a map",
         [](OwnerService& s) {
             // A JSON string instead of a map. The reply is a good one, so the error has to come
             // from the argument check.
             return resultOf(s.processTerminalPayment("eur", "x", OJson("meta"), 10));
         },
         Reply::json(kPaymentMap), Expect::argument},
        {"printer config that is not a map",
         [](OwnerService& s) {
             // An empty list is still not a map, even though it holds nothing. Only std::nullopt
             // stands for no configuration, and that is sent as null.
             return resultOf(
                 s.saveFiscalProviderConfig(OJson::array(), QString("local_app"), std::nullopt));
         },
         Reply::json(kPaymentMap), Expect::argument},
    };
    // One app and one service run all the rows, and the service is declared second so that it goes
    // away before the client it uses.
    TestApp app;
    OwnerService service(app.api());
    servicetable::runErrors(app, service, cases);
}

// A charge, a renewal or a refund whose answer is lost may still have happened: sending it
// again could charge or refund twice, so each goes out exactly once.
TEST(OwnerServicePaymentsTest, PaymentRequestsAreNeverSentTwice)
{
    // The call is kept as a value so that the loop below can run different operations through the
    // same checks; the name marks the case in a failure message.
    struct Case {
        const char* name;
        Call call;
    };
    const std::vector<Case> cases{
        {"charge",
         [](OwnerService& s) {
             return resultOf(s.processTerminalPayment("eur", "x", renewalMetadata(), 49.9));
         }},
        {"renewal after the terminal",
         [](OwnerService& s) {
             // The renewal that follows a card payment, with its intent id, since repeating this
             // one could book the same payment twice.
             return resultOf(s.renewSubscription("c1", "p1", QString("card"), QString("pi_1")));
         }},
        {"refund",
         [](OwnerService& s) { return resultOf(s.refundPayment("pay1", 500, "duplicate")); }},
    };
    // The answer never comes in time: a short receive limit, which starts once the request
    // is sent (the other limits stay those of the fast test app).
    ApiTimeouts limits = TestApp::fastTimeouts();
    // Must be set before the app is built, because TestApp takes the limits in its constructor.
    // The reply's delay of 60000 is far beyond this 50, so the limit runs out first.
    limits.receiveMs = 50;
    TestApp app(limits);
    OwnerService service(app.api());
    // The wildcards cover whatever method and path a case uses, so one slow reply serves them all.
    app.backend().on("*", "*", Reply::json(kPaymentMap).withDelay(60000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // App and service are shared by the cases, so the record is emptied first; otherwise the
        // requests of the case before would be counted as well.
        app.backend().clearRequests();
        try {
            c.call(service);
            // Not fatal, so the count below is still checked if the call wrongly succeeds.
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // The type matters: a connection error would mean that the call failed for another
            // reason and the case didn't test an answer that comes too late.
            EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout) << e.what();
        }
        // The backend's health, asked after the unanswered request, is no payment request.
        int sent = 0;
        // Adds the comparison itself, 1 for a path other than /health and 0 for that one. One
        // payment request and one health request give 1.
        for (const standin::RecordedRequest& r : app.backend().requests())
            sent += r.path != QLatin1String("/health");
        // Exactly one: 0 would mean the payment never left, 2 or more that it was repeated.
        EXPECT_EQ(sent, 1);
    }
}

// Qt's HTTP/1 channel sends a request again, POST included, when the server closes a kept-alive
// connection without answering; the backend may have charged already. Enable once the request
// pipeline stops that for requests that are not reads.
// Qt's HTTP layer sends a request again, itself, when a kept-alive connection closes before
// any answer. Every copy must then be recognisable as the same request: same request id and
// the same body (intent id, idempotency data), so the backend can drop the duplicate.
TEST(OwnerServicePaymentsTest, DroppedPaymentRequestsResentByQtStayRecognisable)
{
    struct Case {
        const char* name;
        Call call;
    };
    // Here the cases include a cancellation, and all three are POST requests with a body, which
    // gives the comparison below something to work on.
    const std::vector<Case> cases{
        {"charge",
         [](OwnerService& s) {
             return resultOf(s.processTerminalPayment("eur", "x", renewalMetadata(), 49.9));
         }},
        {"cancel", [](OwnerService& s) { return resultOf(s.cancelTerminalPayment("pi_1")); }},
        {"refund",
         [](OwnerService& s) { return resultOf(s.refundPayment("pay1", 500, "duplicate")); }},
    };
    TestApp app;
    OwnerService service(app.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good answer first, so that the connection is kept alive for the dropped one.
        app.backend().on("*", "*", Reply::json(kPaymentMap));
        // This answer has to be a map, because getTerminalStatus throws on anything else and the
        // test would stop before the payment call.
        run(service.getTerminalStatus());
        // Set only after the good answer has been received. The good reply is put back at the
        // start of each round, so every case begins with a connection that works.
        app.backend().on("*", "*", Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer));
        // Drops the status request from the record. If it stayed, copies[0] would be that GET, and
        // the payment would be compared with the wrong request.
        app.backend().clearRequests();
        try {
            c.call(service);
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // Even after any resending by Qt, the caller must be told that the connection failed
            // and not be given a result.
            EXPECT_EQ(e.type(), ApiErrorType::connectionError) << e.what();
        }
        const auto copies = app.backend().requests();
        // At least one and no exact number, as Qt decides how often it resends. The assertion is
        // fatal because the loop below reads copies[0], which an empty record doesn't have.
        ASSERT_GE(copies.size(), 1);
        for (const auto& r : copies) {
            // The first copy is the reference for the rest. The id must therefore be fixed once
            // per call, before the request is handed to Qt, and not made anew for each sending.
            EXPECT_EQ(r.header("x-request-id"), copies[0].header("x-request-id"));
            EXPECT_EQ(r.body, copies[0].body);
        }
    }
}
