/*
 * Drives OwnerService's calls for settings, team, plans, offers, facilities and messages through a
 * test app, checking both ends: the request that goes out and the result or error that comes back.
 * A success row holds a name, a call, the expected method, path, query and body, the reply to give
 * and the result wanted. Those rows go through runTable, which sets up token and gym before it
 * takes the service from the container. The failure test builds its service directly on the app's
 * client and gives, per row, a reply and the kind of error it must lead to.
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

using ErrorRow = servicetable::ErrorRow<OwnerService>;
using Row = servicetable::Row<OwnerService>;

// Serves as reply and as expected result in rows where the content doesn't matter, only that a map
// comes back unchanged. Some error rows also use it as a good reply, so that the error they expect
// can't be blamed on the answer.
const QJsonObject kMap{{"id", "x1"}, {"name", "Sala Pesi"}};
// The list counterpart of kMap. Both elements are maps, because a list call such as
// getSubscriptionPlans fails when one element is something else.
const QJsonArray kList{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};

// Every row through the provider's one instance, on the session's client (token and gym).
void runTable(const std::vector<Row>& rows)
{
    // A new app per table. Token and gym must be in place before the rows run, since the check
    // passed to runRows expects both on the recorded requests.
    TestApp app;
    run(app.secrets()->write("jwt_token", "tok-owner"));
    app.api()->setActiveGymId(QStringLiteral("g7"));
    auto service = app.container().read(ownerServiceProvider);
    // Reading the provider twice must give the same instance. A fatal assertion leaves only the
    // function it stands in, so a mismatch ends runTable before any row runs; this also requires
    // runTable to return void.
    ASSERT_EQ(service, app.container().read(ownerServiceProvider));
    // The lambda is an extra check on recorded requests, beside what the rows state. It covers the
    // two session headers, so the rows don't have to repeat them.
    servicetable::runRows(app, *service, rows, [](const standin::RecordedRequest& req) {
        EXPECT_EQ(req.header("authorization"), QStringLiteral("Bearer tok-owner"));
        EXPECT_EQ(req.header("x-gym-id"), QStringLiteral("g7"));
    });
}

} // namespace

// Bundles and settings come back exactly as the server sent them, including a null such as the new
// gym's logo. getGymCode is the exception: it takes one string out of the map, so
// {"gym_code":"FERRO7"} gives FERRO7, while a missing key and a null both give an empty string. A
// code of another type is an error, covered in FailuresReachTheCaller.
TEST(OwnerServiceGymTest, GymSettingsAndBundles)
{
    // In a row, an empty query or body string means that none is expected, so generateDeviceKey
    // must post no body at all rather than an empty object. The updateGymName row has a quote
    // inside the password: the call passes pw"1 and the expected JSON holds pw\"1, escaped once.
    // kIgnored with kNothing marks calls whose answer has no content for the caller.
    const std::vector<Row> rows{
        {"getDashboardBundle", [](OwnerService& s) { return resultOf(s.getDashboardBundle()); },
         "GET", "/api/owner/dashboard-bundle", "", "", kMap, kMap},
        {"getCrmBundle", [](OwnerService& s) { return resultOf(s.getCrmBundle()); }, "GET",
         "/api/owner/crm/bundle", "", "", kMap, kMap},
        {"getFacilitiesBundle", [](OwnerService& s) { return resultOf(s.getFacilitiesBundle()); },
         "GET", "/api/owner/facilities-bundle", "", "", kMap, kMap},
        {"getSettingsBundle", [](OwnerService& s) { return resultOf(s.getSettingsBundle()); },
         "GET", "/api/owner/settings-bundle", "", "", kMap, kMap},
        {"getGymSettings", [](OwnerService& s) { return resultOf(s.getGymSettings()); }, "GET",
         "/api/owner/gym-settings", "", "", QJsonObject{{"payment_mode", "manual"}},
         QJsonObject{{"payment_mode", "manual"}}},
        {"updateGymSettings keeps the caller's key order",
         [](OwnerService& s) {
             // The order is chosen to show sorting: alphabetically accepts_online_payment would
             // come first, but the expected body keeps accepts_pos_payment in front, as the caller
             // wrote it. A QJsonObject would lose this, since it sorts its keys.
             OJson settings =
                 OJson::object({{"accepts_pos_payment", true}, {"accepts_online_payment", false}});
             return resultOf(s.updateGymSettings(settings));
         },
         "POST", "/api/owner/gym-settings", "",
         R"({"accepts_pos_payment":true,"accepts_online_payment":false})", kIgnored, kNothing},
        {"updateGymName",
         [](OwnerService& s) { return resultOf(s.updateGymName("Ferro Fitness", "pw\"1")); },
         "POST", "/api/owner/gym-settings", "",
         R"({"gym_name":"Ferro Fitness","password":"pw\"1"})", kIgnored, kNothing},
        {"createGym", [](OwnerService& s) { return resultOf(s.createGym("Palestra Ferrò")); },
         "POST", "/api/owner/gyms", "", R"({"name":"Palestra Ferrò"})",
         QJsonObject{{"id", "g2"}, {"name", "Palestra Ferrò"}, {"logo", QJsonValue::Null}},
         QJsonObject{{"id", "g2"}, {"name", "Palestra Ferrò"}, {"logo", QJsonValue::Null}}},
        {"getGymCode", [](OwnerService& s) { return resultOf(s.getGymCode()); }, "GET",
         "/api/owner/gym-code", "", "", QJsonObject{{"gym_code", "FERRO7"}}, "FERRO7"},
        {"getGymCode, absent", [](OwnerService& s) { return resultOf(s.getGymCode()); }, "GET",
         "/api/owner/gym-code", "", "", QJsonObject{}, ""},
        {"getGymCode, null", [](OwnerService& s) { return resultOf(s.getGymCode()); }, "GET",
         "/api/owner/gym-code", "", "", QJsonObject{{"gym_code", QJsonValue::Null}}, ""},
        {"generateDeviceKey sends no body",
         [](OwnerService& s) { return resultOf(s.generateDeviceKey()); }, "POST",
         "/api/owner/generate-device-key", "", "", QJsonObject{{"device_key", "k-1"}},
         QJsonObject{{"device_key", "k-1"}}},
        {"updateShowerSettings",
         [](OwnerService& s) {
             // Again not in alphabetical order, as daily_limit would sort before timer_minutes.
             // The numbers must stay JSON numbers, without quotes.
             OJson settings = OJson::object({{"timer_minutes", 8}, {"daily_limit", 2}});
             return resultOf(s.updateShowerSettings(settings));
         },
         "PUT", "/api/owner/shower-settings", "", R"({"timer_minutes":8,"daily_limit":2})",
         kIgnored, kNothing},
    };
    runTable(rows);
}

// Ids in the path and values in the query are percent-encoded. The id "t/1" becomes t%2F1, because
// a bare slash would start a new path segment, and "t 2" becomes t%202, which is %20 followed by
// the 2. The period "a&b=c" becomes a%26b%3Dc; unencoded, it would be read as period=a plus a
// second parameter b. Plain values such as last_month stay as they are.
TEST(OwnerServiceGymTest, Team)
{
    // The fraction in 120.5 must survive, and the same array is reply and expected result, so any
    // reshaping of the entries would show up.
    const QJsonArray commissions{QJsonObject{{"trainer_id", "t1"}, {"commission_due", 120.5}}};
    const std::vector<Row> rows{
        {"approveTrainer sends no body",
         [](OwnerService& s) { return resultOf(s.approveTrainer("t/1")); }, "POST",
         "/api/owner/approve-trainer/t%2F1", "", "", kIgnored, kNothing},
        {"rejectTrainer", [](OwnerService& s) { return resultOf(s.rejectTrainer("t 2")); }, "POST",
         "/api/owner/reject-trainer/t%202", "", "", kIgnored, kNothing},
        {"getCommissions last_month, nothing escaped",
         [](OwnerService& s) { return resultOf(s.getCommissions("last_month")); }, "GET",
         "/api/owner/commissions", "period=last_month", "", commissions, commissions},
        {"getCommissions, a value that needs encoding",
         [](OwnerService& s) { return resultOf(s.getCommissions("a&b=c")); }, "GET",
         "/api/owner/commissions", "period=a%26b%3Dc", "", QJsonArray{}, QJsonArray{}},
        {"setCommissionRate",
         [](OwnerService& s) { return resultOf(s.setCommissionRate("t1", 12.5)); }, "PUT",
         "/api/owner/trainers/t1/commission", "", R"({"commission_rate":12.5})", kIgnored,
         kNothing},
        {"createTrainerInvite with a label",
         [](OwnerService& s) {
             // The label is optional and has three cases in this table: "Marco" is sent ahead of
             // the role, while an empty QString and std::nullopt both leave the key out, giving
             // {"role":"staff"} and {"role":"trainer"}. Neither may turn into "label":"" or
             // "label":null.
             return resultOf(s.createTrainerInvite(QString("Marco"), "trainer"));
         },
         "POST", "/api/owner/trainer-invites", "", R"({"label":"Marco","role":"trainer"})",
         QJsonObject{{"code", "INV1"}}, QJsonObject{{"code", "INV1"}}},
        {"createTrainerInvite, empty label left out",
         [](OwnerService& s) { return resultOf(s.createTrainerInvite(QString(), "staff")); },
         "POST", "/api/owner/trainer-invites", "", R"({"role":"staff"})", kMap, kMap},
        {"createTrainerInvite, no label",
         [](OwnerService& s) { return resultOf(s.createTrainerInvite(std::nullopt, "trainer")); },
         "POST", "/api/owner/trainer-invites", "", R"({"role":"trainer"})", kMap, kMap},
        {"inviteStaff",
         [](OwnerService& s) {
             // The caller's map is the whole body. The answer carries the new username and
             // temporary password, which have to reach the caller unchanged.
             OJson fields = OJson::object({{"name", "Giulia"}, {"role", "staff"}});
             return resultOf(s.inviteStaff(fields));
         },
         "POST", "/api/owner/invite-staff", "", R"({"name":"Giulia","role":"staff"})",
         QJsonObject{{"username", "giulia"}, {"temporary_password", "T3mp"}},
         QJsonObject{{"username", "giulia"}, {"temporary_password", "T3mp"}}},
    };
    runTable(rows);
}

// Create and update calls send the caller's map as the body, and update and delete put the id in
// the path. getSubscriptionPlans called without arguments still sends include_inactive=false, so
// the default is spelled out in the query instead of being left to the server.
TEST(OwnerServiceGymTest, PlansAndOffers)
{
    const std::vector<Row> rows{
        {"getSubscriptionPlans, active only",
         [](OwnerService& s) { return resultOf(s.getSubscriptionPlans()); }, "GET",
         "/api/owner/subscription-plans", "include_inactive=false", "", kList, kList},
        {"createPlan",
         [](OwnerService& s) {
             // Mixes strings, an integer and a fraction. Expected are duration_months as 1 and
             // monthly_price as 49.9, in the order given here; sorted, billing_type would lead.
             OJson fields = OJson::object({{"name", "Mensile"},
                                           {"duration_months", 1},
                                           {"billing_type", "monthly"},
                                           {"monthly_price", 49.9}});
             return resultOf(s.createPlan(fields));
         },
         "POST", "/api/owner/subscription-plans", "",
         R"({"name":"Mensile","duration_months":1,"billing_type":"monthly","monthly_price":49.9})",
         kMap, kMap},
        {"updatePlan",
         [](OwnerService& s) {
             // annual_price is a double here, yet the expected body has 450 without a fraction. A
             // change in how doubles are written shows up in this row.
             OJson fields = OJson::object({{"annual_price", 450.0}, {"installment_count", 12}});
             // The plan id travels in the path, so it doesn't appear in the body.
             return resultOf(s.updatePlan("p9", fields));
         },
         "PUT", "/api/owner/subscription-plans/p9", "",
         R"({"annual_price":450,"installment_count":12})", kIgnored, kNothing},
        {"deletePlan", [](OwnerService& s) { return resultOf(s.deletePlan("p9")); }, "DELETE",
         "/api/owner/subscription-plans/p9", "", "", kIgnored, kNothing},
        {"createPlanTemplates sends no body",
         [](OwnerService& s) { return resultOf(s.createPlanTemplates()); }, "POST",
         "/api/owner/setup-plan-templates", "", "", kMap, kMap},
        {"getOffers", [](OwnerService& s) { return resultOf(s.getOffers()); }, "GET",
         "/api/owner/offers", "", "", kList, kList},
        {"createOffer",
         [](OwnerService& s) {
             // The null is deliberate content: a key that the caller sets to null must arrive as
             // null and not be dropped. This differs from createTrainerInvite, where the service
             // builds the body and leaves out a missing label.
             OJson trainer =
                 OJson::object({{"trainer_id", "t1"}, {"trainer_offering_id", nullptr}});
             // OJson::array wraps the single trainer, so the body holds a list with one map in it,
             // not the bare map.
             OJson fields = OJson::object({{"title", "Estate"},
                                           {"coupon_code", "ESTATE"},
                                           {"trainers", OJson::array({trainer})}});
             return resultOf(s.createOffer(fields));
         },
         "POST", "/api/owner/offers", "",
         R"({"title":"Estate","coupon_code":"ESTATE","trainers":[{"trainer_id":"t1",)"
         R"("trainer_offering_id":null}]})",
         kMap, kMap},
        {"updateOffer, switched off",
         [](OwnerService& s) {
             // A partial update: one key goes out and nothing is filled in for the others. The
             // value false has to be sent as such, since treating it as empty would make it
             // impossible to switch an offer off.
             OJson fields = OJson::object({{"is_active", false}});
             // The space in the id tests encoding on this path as well: "o 1" becomes o%201.
             return resultOf(s.updateOffer("o 1", fields));
         },
         "PUT", "/api/owner/offers/o%201", "", R"({"is_active":false})", kIgnored, kNothing},
        {"deleteOffer", [](OwnerService& s) { return resultOf(s.deleteOffer("o1")); }, "DELETE",
         "/api/owner/offers/o1", "", "", kIgnored, kNothing},
    };
    runTable(rows);
}

// The two client lists look alike but filter by different query keys: getPipelineClients sends
// status, getSubscriptionPipelineClients sends bucket. Mixing them up would still give a
// well-formed request, so the rows pin the exact query.
TEST(OwnerServiceGymTest, ClientPipeline)
{
    const std::vector<Row> rows{
        {"getPipelineClients",
         [](OwnerService& s) { return resultOf(s.getPipelineClients("at_risk")); }, "GET",
         "/api/owner/crm/pipeline-clients", "status=at_risk", "", kList, kList},
        {"getSubscriptionPipelineClients",
         [](OwnerService& s) { return resultOf(s.getSubscriptionPipelineClients("expiring")); },
         "GET", "/api/owner/crm/subscription-pipeline-clients", "bucket=expiring", "", kList,
         kList},
        {"generateWhatsappLink",
         [](OwnerService& s) {
             // The phone number goes into the body as typed, with its plus sign and spaces. The
             // digits-only form appears only in the link the server returns; the service does no
             // cleaning of its own.
             return resultOf(s.generateWhatsappLink("+39 333 1234567", "Ciao! Ti aspettiamo"));
         },
         "POST", "/api/owner/crm/whatsapp-link", "",
         R"({"phone":"+39 333 1234567","message":"Ciao! Ti aspettiamo"})",
         QJsonObject{{"whatsapp_link", "https://wa.me/393331234567"}},
         QJsonObject{{"whatsapp_link", "https://wa.me/393331234567"}}},
    };
    runTable(rows);
}

// The same path shape takes two kinds of id. GET /api/owner/facilities/type-3 lists by activity
// type, while PUT and DELETE on that path, and both availability calls, expect the facility's own
// id, here fac-8. The service can't tell them apart, as both are plain strings, so the caller must
// pass the right one.
TEST(OwnerServiceGymTest, FacilitiesAndActivityTypes)
{
    // Uses the keys open and close, while the slot sent by setFacilityAvailability has start_time
    // and end_time. The service must not rename or check the keys it reads: slots come back as
    // they are.
    const QJsonArray openingHours{
        QJsonObject{{"day_of_week", 1}, {"open", "08:00"}, {"close", "20:00"}}};
    const std::vector<Row> rows{
        {"getFacilities takes an activity type's id",
         [](OwnerService& s) { return resultOf(s.getFacilities("type-3")); }, "GET",
         "/api/owner/facilities/type-3", "", "", kList, kList},
        {"createFacility",
         [](OwnerService& s) {
             // price_per_slot is the double 20.0 and is expected as 20, just as 450.0 is in the
             // updatePlan row. Key order is again the caller's.
             OJson fields = OJson::object({{"name", "Campo 1"},
                                           {"slot_duration", 60},
                                           {"price_per_slot", 20.0},
                                           {"activity_type_id", "type-3"},
                                           {"max_participants", 4}});
             return resultOf(s.createFacility(fields));
         },
         "POST", "/api/owner/facilities", "",
         R"({"name":"Campo 1","slot_duration":60,"price_per_slot":20,)"
         R"("activity_type_id":"type-3","max_participants":4})",
         kMap, kMap},
        {"updateFacility takes the facility's own id",
         [](OwnerService& s) {
             OJson fields = OJson::object({{"name", "Campo 2"}});
             return resultOf(s.updateFacility("fac-8", fields));
         },
         "PUT", "/api/owner/facilities/fac-8", "", R"({"name":"Campo 2"})", kIgnored, kNothing},
        {"deleteFacility takes the facility's own id",
         [](OwnerService& s) { return resultOf(s.deleteFacility("fac-8")); }, "DELETE",
         "/api/owner/facilities/fac-8", "", "", kIgnored, kNothing},
        {"getFacilityAvailability, slots as they come",
         [](OwnerService& s) { return resultOf(s.getFacilityAvailability("fac-8")); }, "GET",
         "/api/owner/facilities/fac-8/availability", "", "", openingHours, openingHours},
        {"setFacilityAvailability",
         [](OwnerService& s) {
             // Day 0 is a real value and has to be sent; code that skips zeros as unset would lose
             // it.
             OJson slot = OJson::object(
                 {{"day_of_week", 0}, {"start_time", "09:00"}, {"end_time", "13:00"}});
             // The caller supplies the outer availability key itself. The service adds no wrapper,
             // so a bare list of slots would not give this body.
             OJson fields = OJson::object({{"availability", OJson::array({slot})}});
             return resultOf(s.setFacilityAvailability("fac-8", fields));
         },
         "POST", "/api/owner/facilities/fac-8/availability", "",
         R"({"availability":[{"day_of_week":0,"start_time":"09:00","end_time":"13:00"}]})",
         kIgnored, kNothing},
        {"createActivityType",
         [](OwnerService& s) {
             // Two edge cases in one map: the emoji must come through as the character itself, not
             // as an escape sequence, and the empty description must be kept. Empty strings are
             // not removed from a map the caller built.
             OJson fields = OJson::object({{"name", "Padel"}, {"emoji", "🎾"}, {"description", ""}});
             return resultOf(s.createActivityType(fields));
         },
         "POST", "/api/owner/activity-types", "",
         R"({"name":"Padel","emoji":"🎾","description":""})", kMap, kMap},
        {"updateActivityType",
         [](OwnerService& s) {
             OJson fields = OJson::object({{"name", "Tennis"}});
             return resultOf(s.updateActivityType("type-3", fields));
         },
         "PUT", "/api/owner/activity-types/type-3", "", R"({"name":"Tennis"})", kIgnored, kNothing},
        {"deleteActivityType",
         [](OwnerService& s) { return resultOf(s.deleteActivityType("type-3")); }, "DELETE",
         "/api/owner/activity-types/type-3", "", "", kIgnored, kNothing},
    };
    runTable(rows);
}

// setAutomatedMessageEnabled posts to a path ending in toggle, but the body names the state
// wanted, here {"enabled":false}. The caller passes the target state, not a request to flip the
// current one.
TEST(OwnerServiceGymTest, AutomatedMessages)
{
    const std::vector<Row> rows{
        {"createAutomatedMessage",
         [](OwnerService& s) {
             // Covers nesting: a list of strings and a map inside the map, both to be sent with
             // their structure and order intact.
             OJson fields =
                 OJson::object({{"name", "Promemoria"},
                                {"trigger_type", "upcoming_appointment"},
                                {"delivery_methods", OJson::array({"push", "email"})},
                                {"trigger_config", OJson::object({{"hours_before", 24}})}});
             return resultOf(s.createAutomatedMessage(fields));
         },
         "POST", "/api/owner/automated-messages", "",
         R"({"name":"Promemoria","trigger_type":"upcoming_appointment",)"
         R"("delivery_methods":["push","email"],"trigger_config":{"hours_before":24}})",
         kMap, kMap},
        {"updateAutomatedMessage",
         [](OwnerService& s) {
             // An empty map as a value must go out as {}, neither dropped nor turned into null.
             OJson fields = OJson::object({{"trigger_config", OJson::object()}});
             return resultOf(s.updateAutomatedMessage("am1", fields));
         },
         "PUT", "/api/owner/automated-messages/am1", "", R"({"trigger_config":{}})", kIgnored,
         kNothing},
        {"deleteAutomatedMessage",
         [](OwnerService& s) { return resultOf(s.deleteAutomatedMessage("am1")); }, "DELETE",
         "/api/owner/automated-messages/am1", "", "", kIgnored, kNothing},
        {"setAutomatedMessageEnabled off",
         [](OwnerService& s) { return resultOf(s.setAutomatedMessageEnabled("am1", false)); },
         "POST", "/api/owner/automated-messages/am1/toggle", "", R"({"enabled":false})", kIgnored,
         kNothing},
    };
    runTable(rows);
}

// Checks four kinds of failure. Expect::api is an error status from the server, with its status
// code and detail text; Expect::shape is a good status with JSON of the wrong type; Expect::path
// is an empty or blank value meant for the URL; Expect::argument is a body that isn't a map. None
// of them may come back as an empty result.
TEST(OwnerServiceGymTest, FailuresReachTheCaller)
{
    // A 500 with the plain text "oops" gives an empty message, because there is no detail to read.
    // One bad element fails a whole list: [{}, 3] is a shape error, not a list of one plan. The
    // period and the pipeline status are query values, yet leaving them empty counts as
    // Expect::path too. The path and argument rows get a suitable reply, so only the check on the
    // input can make them fail.
    const std::vector<ErrorRow> cases{
        {"404 is an error like any other",
         [](OwnerService& s) { return resultOf(s.getSettingsBundle()); },
         Reply::json(QJsonObject{{"detail", "Palestra non trovata"}}, 404), Expect::api, 404,
         "Palestra non trovata"},
        {"403 on a nothing operation",
         [](OwnerService& s) { return resultOf(s.approveTrainer("t1")); },
         Reply::json(QJsonObject{{"detail", "Non autorizzato"}}, 403), Expect::api, 403,
         "Non autorizzato"},
        {"wrong password on the gym name",
         [](OwnerService& s) { return resultOf(s.updateGymName("X", "bad")); },
         Reply::json(QJsonObject{{"detail", "Password errata"}}, 400), Expect::api, 400,
         "Password errata"},
        {"500 without detail", [](OwnerService& s) { return resultOf(s.getOffers()); },
         Reply::jsonText("oops", 500), Expect::api, 500, ""},
        {"map expected, list given",
         [](OwnerService& s) { return resultOf(s.getDashboardBundle()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"created plan is text",
         [](OwnerService& s) {
             // The plan's content is irrelevant: the fault is in the reply, the JSON text "ok"
             // where a map is expected.
             return resultOf(s.createPlan(OJson::object({{"name", "A"}})));
         },
         Reply::json(QString("ok")), Expect::shape},
        {"list expected, map given",
         [](OwnerService& s) { return resultOf(s.getCommissions("all")); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"plan list holds a non-map",
         [](OwnerService& s) { return resultOf(s.getSubscriptionPlans()); },
         Reply::json(QJsonArray{QJsonObject{}, 3}), Expect::shape},
        {"availability is a map",
         [](OwnerService& s) { return resultOf(s.getFacilityAvailability("f1")); },
         Reply::json(QJsonObject{{"slots", QJsonArray{}}}), Expect::shape},
        {"gym code is a number", [](OwnerService& s) { return resultOf(s.getGymCode()); },
         Reply::json(QJsonObject{{"gym_code", 7}}), Expect::shape},
        {"gym code body is a list", [](OwnerService& s) { return resultOf(s.getGymCode()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"empty plan id", [](OwnerService& s) { return resultOf(s.deletePlan("")); },
         Reply::json(kMap), Expect::path},
        {"blank facility id",
         [](OwnerService& s) { return resultOf(s.updateFacility(" ", OJson::object())); },
         Reply::json(kMap), Expect::path},
        {"empty period", [](OwnerService& s) { return resultOf(s.getCommissions("")); },
         Reply::json(kList), Expect::path},
        {"empty pipeline status",
         [](OwnerService& s) { return resultOf(s.getPipelineClients("")); }, Reply::json(kList),
         Expect::path},
        {"settings that are not a map",
         [](OwnerService& s) { return resultOf(s.updateGymSettings(OJson::array({1}))); },
         Reply::json(kMap), Expect::argument},
    };
    // No token or gym is set, as these rows look at the errors and not at the session headers.
    TestApp app;
    // Built directly on the app's client, without the provider. It is declared after app, so it is
    // destroyed first and doesn't outlive that client.
    OwnerService service(app.api());
    servicetable::runErrors(app, service, cases);
}
