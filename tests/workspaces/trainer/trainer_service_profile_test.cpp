#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using servicetable::Expect;
using servicetable::kIgnored;
using servicetable::kNothing;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::resultOf;

// Stands beside the overloads brought in by the using line above, so a row can write resultOf(...)
// and the task's type picks the conversion. An empty optional becomes JSON null, which is how the
// assigned-split rows tell "no split" from an object.
QJsonValue resultOf(QCoro::Task<std::optional<QJsonObject>> task)
{
    // The task is moved because run takes it over; the result is held by value, so the dereference
    // below works on a local copy.
    const std::optional<QJsonObject> v = run(std::move(task));
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// The profile's fields the rows look at.
QJsonValue resultOf(QCoro::Task<TrainerProfile> task)
{
    // Running the task first means that a failed call throws here, before a partial object is
    // built.
    const TrainerProfile p = run(std::move(task));
    // The client list is reduced to its length, so a row shows that the list was decoded without
    // repeating its contents. The cast to int picks one QJsonValue constructor whatever the size
    // type of the container is.
    return QJsonObject{{"id", p.id},
                       {"name", p.name},
                       {"clients", int(p.clients.size())},
                       {"active", p.activeClients}};
}

using ErrorRow = servicetable::ErrorRow<TrainerService>;
using Row = servicetable::Row<TrainerService>;

// Serves both as reply and as expected result where a map passes through unchanged. The error rows
// reuse it as the wrong shape for calls that want a list.
const QJsonObject kProfileMap{{"ok", true}, {"n", 3}};
// The list counterpart of kProfileMap: a fitting answer for list calls and a misfit for calls that
// want a map.
const QJsonArray kProfileMaps{QJsonObject{{"id", "x1"}}, QJsonObject{{"id", "x2"}}};

// QJsonObject sorts its keys, so dumping a slot as it is would give day_of_week, enabled,
// end_time, start_time. The availability row expects day_of_week, start_time, end_time and no
// enabled, so the service has to pick the keys and write them in its own order.
QJsonObject slot(int day, const char* start, const char* end)
{
    // Keys deliberately out of order, plus one the backend must not get.
    return QJsonObject{
        {"end_time", end}, {"enabled", true}, {"start_time", start}, {"day_of_week", day}};
}

} // namespace

// Covers the calls about the trainer's own data. A row fixes the encoded path, the query and the
// exact body text, so a renamed key, a changed key order or a lost default shows up as a failed
// row.
TEST(TrainerServiceTest, ProfilePlansAndAgendaRequests)
{
    // One client in the list but active_clients of 4: the row expects clients 1 and active 4, so a
    // profile that counted its list to fill activeClients would not match.
    const QJsonObject profile{{"id", "t1"},
                              {"name", "Marco"},
                              {"clients", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Anna"}}}},
                              {"active_clients", 4}};
    // Expected back untouched. The due amount of 120.5 is not 0.2 × 600 = 120, so a result worked
    // out again on the client would differ from the row.
    const QJsonObject commissions{{"commission_rate", 0.2}, {"commission_due", 120.5},
                                  {"sub_count", 3},         {"sub_revenue", 450},
                                  {"appt_count", 2},        {"appt_revenue", 150},
                                  {"total_revenue", 600}};
    // OJson keeps the order of insertion, and the PATCH row expects title, description, price,
    // interval, is_active in just that order. The empty description and the false flag have to
    // survive too, while createOffering leaves an empty description out.
    const OJson offeringFields = OJson::object({{"title", "Mensile"},
                                                {"description", ""},
                                                {"price", 59.9},
                                                {"interval", "monthly"},
                                                {"is_active", false}});
    // The caller supplies the idempotency key and the service has to forward it unchanged, along
    // with the nested exercises array.
    const OJson scheduleEntry =
        OJson::object({{"date", "2024-05-06"},
                       {"exercises", OJson::array({OJson::object({{"name", "Squat"}})})},
                       {"idempotency_key", "2024-05-06-1714989000000"}});
    // Two slots on different days, so the row also shows that the array keeps its order and that
    // the times stay with their day.
    const QJsonArray twoSlots{slot(1, "09:00", "13:00"), slot(4, "15:00", "19:30")};

    // Columns are the row's name, the call, HTTP method, path, query, body, reply and expected
    // result. An empty query or body string stands for a request without one. Lambdas that need a
    // local from above capture it by value, so the rows hold their own copies. Where the result is
    // kNothing the reply's content must not matter: setSessionRate passes with kIgnored and, in
    // its zero row, with a map. That zero row also shows that a rate of 0 is sent, not treated as
    // unset.
    const std::vector<Row> rows{
        {"getTrainerData", [](TrainerService& s) { return resultOf(s.getTrainerData()); }, "GET",
         "/api/trainer/data", "", "", Reply::json(profile),
         QJsonObject{{"id", "t1"}, {"name", "Marco"}, {"clients", 1}, {"active", 4}}},
        {"getWeeklyOverview", [](TrainerService& s) { return resultOf(s.getWeeklyOverview()); },
         "GET", "/api/trainer/weekly-overview", "", "", Reply::json(kProfileMap), kProfileMap},
        {"saveBio", [](TrainerService& s) { return resultOf(s.saveBio("Coach, 10 anni")); }, "POST",
         "/api/profile/bio", "", R"({"bio":"Coach, 10 anni"})", Reply::json(kIgnored), kNothing},
        {"saveSpecialties",
         [](TrainerService& s) {
             // The accented letter makes the encoding matter: the expected body is built as a
             // QString and turned into UTF-8 bytes, the form in which it has to go over the wire.
             return resultOf(s.saveSpecialties({"forza", "mobilità"}));
         },
         "POST", "/api/profile/specialties", "",
         QStringLiteral(R"({"specialties":["forza","mobilità"]})").toUtf8(), Reply::json(kIgnored),
         kNothing},
        {"setSessionRate", [](TrainerService& s) { return resultOf(s.setSessionRate(45.5)); },
         "POST", "/api/trainer/session-rate", "", R"({"session_rate":45.5})", Reply::json(kIgnored),
         kNothing},
        {"setSessionRate zero", [](TrainerService& s) { return resultOf(s.setSessionRate(0)); },
         "POST", "/api/trainer/session-rate", "", R"({"session_rate":0})", Reply::json(kProfileMap),
         kNothing},
        {"saveAvailability keeps only the slot keys, in order",
         [twoSlots](TrainerService& s) { return resultOf(s.saveAvailability(twoSlots)); }, "POST",
         "/api/trainer/availability", "",
         R"({"availability":[{"day_of_week":1,"start_time":"09:00","end_time":"13:00"},)"
         R"({"day_of_week":4,"start_time":"15:00","end_time":"19:30"}]})",
         Reply::json(kIgnored), kNothing},
        {"saveAvailability with no day switched on",
         [](TrainerService& s) { return resultOf(s.saveAvailability({})); }, "POST",
         "/api/trainer/availability", "", R"({"availability":[]})", Reply::json(kIgnored),
         kNothing},
        {"getMyCommissions",
         [](TrainerService& s) { return resultOf(s.getMyCommissions("month")); }, "GET",
         "/api/trainer/my-commissions", "period=month", "", Reply::json(commissions), commissions},
        {"getDirectHireClients",
         [](TrainerService& s) { return resultOf(s.getDirectHireClients()); }, "GET",
         "/api/trainer/direct-hire-clients", "", "", Reply::json(kProfileMaps), kProfileMaps},
        {"getMyOfferings", [](TrainerService& s) { return resultOf(s.getMyOfferings()); }, "GET",
         "/api/trainer/offerings", "", "", Reply::json(QJsonArray{}), QJsonArray{}},
        {"getTrainerPublicOfferings encodes the id",
         [](TrainerService& s) { return resultOf(s.getTrainerPublicOfferings("tr/1")); }, "GET",
         "/api/trainers/tr%2F1/offerings", "", "", Reply::json(kProfileMaps), kProfileMaps},
        {"createOffering",
         [](TrainerService& s) {
             // A description that is given goes between title and price. In the next row it is an
             // empty string and the key disappears from the body altogether, so "" is not sent as
             // a value.
             return resultOf(s.createOffering("Mensile", "Due sedute", 79.9, "monthly"));
         },
         "POST", "/api/trainer/offerings", "",
         R"({"title":"Mensile","description":"Due sedute","price":79.9,"interval":"monthly"})",
         Reply::json(kProfileMap), kProfileMap},
        {"createOffering without a description",
         [](TrainerService& s) { return resultOf(s.createOffering("Annuale", "", 700, "yearly")); },
         "POST", "/api/trainer/offerings", "",
         R"({"title":"Annuale","price":700,"interval":"yearly"})", Reply::json(kProfileMap), kProfileMap},
        {"updateOffering sends the given map as it is",
         [offeringFields](TrainerService& s) {
             // The space in the id becomes %20 in the path. The same encoding turns tr/1 into
             // tr%2F1 in the public offerings row; left bare, that slash would split the id into
             // two path segments.
             return resultOf(s.updateOffering("o 1", offeringFields));
         },
         "PATCH", "/api/trainer/offerings/o%201", "",
         R"({"title":"Mensile","description":"","price":59.9,"interval":"monthly",)"
         R"("is_active":false})",
         Reply::json(kProfileMap), kProfileMap},
        {"deleteOffering", [](TrainerService& s) { return resultOf(s.deleteOffering("o1")); },
         "DELETE", "/api/trainer/offerings/o1", "", "", Reply::json(kIgnored), kNothing},
        {"getPendingAppointments",
         [](TrainerService& s) { return resultOf(s.getPendingAppointments()); }, "GET",
         "/api/trainer/appointments/pending", "", "", Reply::json(kProfileMaps), kProfileMaps},
        {"acceptAppointment", [](TrainerService& s) { return resultOf(s.acceptAppointment("a1")); },
         "POST", "/api/trainer/appointments/a1/accept", "", "", Reply::json(kProfileMap), kProfileMap},
        {"declineAppointment with a reason",
         [](TrainerService& s) { return resultOf(s.declineAppointment("a1", "Malato")); }, "POST",
         "/api/trainer/appointments/a1/decline", "", R"({"reason":"Malato"})",
         Reply::json(QJsonObject{{"refunded", true}}), QJsonObject{{"refunded", true}}},
        {"declineAppointment without a reason has no body",
         [](TrainerService& s) { return resultOf(s.declineAppointment("a1")); }, "POST",
         "/api/trainer/appointments/a1/decline", "", "",
         Reply::json(QJsonObject{{"refunded", false}}), QJsonObject{{"refunded", false}}},
        {"completeScheduleEntry",
         [scheduleEntry](TrainerService& s) {
             // The entry goes out as given, with no field added or dropped. The failure table
             // holds the other side: an entry that is an array is refused as a bad argument.
             return resultOf(s.completeScheduleEntry(scheduleEntry));
         },
         "POST", "/api/trainer/schedule/complete", "",
         R"({"date":"2024-05-06","exercises":[{"name":"Squat"}],)"
         R"("idempotency_key":"2024-05-06-1714989000000"})",
         Reply::json(kIgnored), kNothing},
        {"listPlanChangeRequests",
         [](TrainerService& s) { return resultOf(s.listPlanChangeRequests()); }, "GET",
         "/api/trainer/plan-change-requests", "status=pending", "", Reply::json(kProfileMaps), kProfileMaps},
        {"respondToPlanChangeRequest writes the id in decimal",
         [](TrainerService& s) { return resultOf(s.respondToPlanChangeRequest(1042, "rejected")); },
         "POST", "/api/trainer/plan-change-requests/1042/respond", "", R"({"decision":"rejected"})",
         Reply::json(kProfileMap), kProfileMap},
    };
    // The runner is given the provider, and the row lambdas receive their service as a parameter,
    // so no row builds a TrainerService itself.
    servicetable::runRows(trainerServiceProvider, rows);
}

// Covers what a trainer reads and writes about one client. The prefixes are not uniform: metrics,
// workout log and notes live under /client/, the assigned split under /clients/. Changing one to
// match the other breaks its rows.
TEST(TrainerServiceTest, ClientViewRequests)
{
    // An object, a number and a string in one list: the workout log and the notes have to hand
    // their elements on unchecked. getDirectHireClients is stricter, and the failure table expects
    // it to refuse a list with a number in it.
    const QJsonArray log{QJsonObject{{"id", 1}}, 2, "three"};
    // The object case of the assigned split. The two rows after it answer with JSON null and with
    // an empty 200 body, and both have to come back as an empty optional, not as an error.
    const QJsonObject split{{"id", "s1"}, {"name", "PPL"}};
    // Some calls here pass only the client id, yet their rows expect a query: period=month for
    // weight history and diet consistency, limit=30 for the workout log. Those defaults belong to
    // the service. The id c#1 has to become c%231, since a bare # would start the URL fragment and
    // cut off the rest of the path.
    const std::vector<Row> rows{
        {"getClientWeekStreak",
         [](TrainerService& s) { return resultOf(s.getClientWeekStreak("c1")); }, "GET",
         "/api/trainer/client/c1/week-streak", "", "", Reply::json(kProfileMap), kProfileMap},
        {"getClientWeightHistory defaults to the month",
         [](TrainerService& s) { return resultOf(s.getClientWeightHistory("c1")); }, "GET",
         "/api/trainer/client/c1/weight-history", "period=month", "", Reply::json(kProfileMap), kProfileMap},
        {"getClientDietConsistency defaults to the month",
         [](TrainerService& s) { return resultOf(s.getClientDietConsistency("c#1")); }, "GET",
         "/api/trainer/client/c%231/diet-consistency", "period=month", "", Reply::json(kProfileMap), kProfileMap},
        {"getClientStrengthProgress",
         [](TrainerService& s) { return resultOf(s.getClientStrengthProgress("c1")); }, "GET",
         "/api/trainer/client/c1/strength-progress", "", "", Reply::json(kProfileMap), kProfileMap},
        {"getClientWorkoutLog asks for 30, elements as they come",
         [](TrainerService& s) { return resultOf(s.getClientWorkoutLog("c1")); }, "GET",
         "/api/trainer/client/c1/workout-log", "limit=30", "", Reply::json(log), log},
        {"getClientNotes", [](TrainerService& s) { return resultOf(s.getClientNotes("c1")); },
         "GET", "/api/trainer/client/c1/notes", "", "", Reply::json(log), log},
        {"saveClientNote",
         [](TrainerService& s) { return resultOf(s.saveClientNote("c1", "Ottimi \"progressi\"")); },
         "POST", "/api/trainer/client/c1/notes", "",
         R"({"title":"Nota","content":"Ottimi \"progressi\""})", Reply::json(kProfileMap), kProfileMap},
        {"getClientAssignedSplit",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); }, "GET",
         "/api/trainer/clients/c1/assigned-split", "", "", Reply::json(split), split},
        {"getClientAssignedSplit on null",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); }, "GET",
         "/api/trainer/clients/c1/assigned-split", "", "", Reply::jsonText("null"),
         QJsonValue(QJsonValue::Null)},
        {"getClientAssignedSplit on an empty body",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); }, "GET",
         "/api/trainer/clients/c1/assigned-split", "", "", Reply::empty(200),
         QJsonValue(QJsonValue::Null)},
    };
    servicetable::runRows(trainerServiceProvider, rows);
}

// Sorts failures into four kinds: api for an answer the pipeline refuses, shape for JSON of the
// wrong form, path for an id that cannot be a path segment, and argument for input the service
// rejects. Callers can tell them apart, so a change that moves a failure to another kind breaks
// its row.
TEST(TrainerServiceTest, FailuresReachTheCaller)
{
    // Columns are name, call, reply and expected kind, followed by status and detail for api rows.
    // A 500 with plain text has an empty detail, and text that is not JSON counts as api even at
    // status 200, while the valid JSON string "none" gets through the parser and fails as shape.
    // The path and argument rows are paired with replies the call would accept, so their error can
    // only come from the input.
    const std::vector<ErrorRow> rows{
        {"404 is an error like any other",
         [](TrainerService& s) { return resultOf(s.getTrainerData()); },
         Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), Expect::api, 404, "Not Found"},
        {"decline refused with its detail",
         [](TrainerService& s) { return resultOf(s.declineAppointment("a1", "x")); },
         Reply::json(QJsonObject{{"detail", "Appuntamento già rifiutato"}}, 409), Expect::api, 409,
         "Appuntamento già rifiutato"},
        {"server error without detail", [](TrainerService& s) { return resultOf(s.saveBio("b")); },
         Reply::jsonText("oops", 500), Expect::api, 500, ""},
        {"profile with a field of another type",
         [](TrainerService& s) { return resultOf(s.getTrainerData()); },
         Reply::json(QJsonObject{{"name", 5}}), Expect::shape},
        {"profile as a list", [](TrainerService& s) { return resultOf(s.getTrainerData()); },
         Reply::json(kProfileMaps), Expect::shape},
        {"map operation gets a list",
         [](TrainerService& s) { return resultOf(s.getWeeklyOverview()); }, Reply::json(kProfileMaps),
         Expect::shape},
        {"list operation gets a map",
         [](TrainerService& s) { return resultOf(s.getMyOfferings()); }, Reply::json(kProfileMap),
         Expect::shape},
        {"list of maps holding a number",
         [](TrainerService& s) { return resultOf(s.getDirectHireClients()); },
         Reply::json(QJsonArray{QJsonObject{}, 7}), Expect::shape},
        {"workout log as a map",
         [](TrainerService& s) { return resultOf(s.getClientWorkoutLog("c1")); }, Reply::json(kProfileMap),
         Expect::shape},
        {"assigned split as a list",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); },
         Reply::json(kProfileMaps), Expect::shape},
        // Text that is not JSON is no answer at all: the pipeline refuses it.
        {"assigned split as text",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); },
         Reply::bytes("none", "text/plain"), Expect::api, 200},
        {"assigned split as a JSON text",
         [](TrainerService& s) { return resultOf(s.getClientAssignedSplit("c1")); },
         Reply::jsonText("\"none\""), Expect::shape},
        {"empty trainer id",
         [](TrainerService& s) { return resultOf(s.getTrainerPublicOfferings("")); },
         Reply::json(kProfileMaps), Expect::path},
        {"blank client id", [](TrainerService& s) { return resultOf(s.getClientNotes(" ")); },
         Reply::json(kProfileMaps), Expect::path},
        {"dot appointment id",
         [](TrainerService& s) { return resultOf(s.acceptAppointment("..")); }, Reply::json(kProfileMap),
         Expect::path},
        {"slot without its times",
         [](TrainerService& s) {
             // The braces build a one-element array whose slot has a day but neither start_time
             // nor end_time. It has to be refused as an argument error instead of going out with
             // those keys missing.
             return resultOf(s.saveAvailability({QJsonObject{{"day_of_week", 1}}}));
         },
         Reply::json(kProfileMap), Expect::argument},
        {"slot that is no map", [](TrainerService& s) { return resultOf(s.saveAvailability({1})); },
         Reply::json(kProfileMap), Expect::argument},
        {"schedule entry that is no map",
         [](TrainerService& s) { return resultOf(s.completeScheduleEntry(OJson::array())); },
         Reply::json(kProfileMap), Expect::argument},
    };
    // Uses the same provider as the tables above, so the errors are seen where a caller of the
    // service would meet them.
    servicetable::runErrors(trainerServiceProvider, rows);
}

// Shows that calls overlap: the service must not make one metric wait for another, and each caller
// must still get its own answer.
TEST(TrainerServiceTest, ClientMetricsLoadAtTheSameTime)
{
    // Declared before the service, which uses its api, so it is destroyed after it.
    TestApp app;
    TrainerService service(app.api());
    // One pattern route answers all four calls. The last path segment is captured as metric and
    // echoed in the reply, which lets the checks below tell the answers apart.
    app.backend().on(
        "GET", "/api/trainer/client/:id/:metric", [](const standin::RecordedRequest& r) {
            // The 50 ms delay keeps the earlier requests open while the later ones are still
            // arriving.
            return Reply::json(QJsonObject{{"metric", r.params.value("metric")}}).withDelay(50);
        });
    // All four start before any is awaited, as the clients dashboard does.
    auto streak = service.getClientWeekStreak("c1");
    // No period is passed, so this one and the diet call go out with their default month; the
    // route matches on the path.
    auto weight = service.getClientWeightHistory("c1");
    auto diet = service.getClientDietConsistency("c1");
    auto strength = service.getClientStrengthProgress("c1");
    // None of the tasks has been awaited yet, so a call that sent its request only when awaited
    // would leave the count below four and stop the test here.
    ASSERT_TRUE(app.backend().waitForRequests(4));
    // Awaited in another order than started: strength, streak, diet, weight. An answer handed out
    // by position instead of by request would carry the wrong metric name.
    EXPECT_EQ(run(std::move(strength)).value("metric"), QStringLiteral("strength-progress"));
    EXPECT_EQ(run(std::move(streak)).value("metric"), QStringLiteral("week-streak"));
    EXPECT_EQ(run(std::move(diet)).value("metric"), QStringLiteral("diet-consistency"));
    EXPECT_EQ(run(std::move(weight)).value("metric"), QStringLiteral("weight-history"));
}
