/*
 * Checks a service client from both sides: which HTTP request a call produces, and what the caller
 * gets back for a given reply. The cases are tables of rows, each pairing a lambda that makes one
 * service call with a canned reply and the outcome expected. Two tests list successful calls with
 * their verb, path, query and body, and a third lists failures with the kind of error expected.
 * Each test builds its table and hands it, with the service provider, to a shared runner, so
 * covering another call means adding a row. The constants and the slot helper at the top supply
 * sample data to the tables.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/nutritionist_service.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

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

using ErrorRow = servicetable::ErrorRow<NutritionistService>;
using Row = servicetable::Row<NutritionistService>;

// Sample object used both as a canned reply and as the expected result, so those rows expect the
// map to come back unchanged. In the failure table it also serves as the wrong shape for
// getAppointments, which needs a list.
const QJsonObject kMap{{"ok", true}, {"n", 3}};
// List counterpart of kMap. It is a good answer for the calls that return lists, and a wrong one
// for getNutritionistData and saveNote, which need a map.
const QJsonArray kMaps{QJsonObject{{"id", "x1"}}, QJsonObject{{"id", "x2"}}};

// Builds one availability slot as a caller might pass it, with an extra "enabled" key. QJsonObject
// sorts its keys, so here end_time comes before start_time whatever order they are written in. The
// body expected by the setAvailability row has start_time first and no "enabled", so passing the
// slot straight through would not give it.
QJsonObject slot(int day, const char* start, const char* end)
{
    // Keys deliberately out of order, plus one the backend must not get.
    return QJsonObject{
        {"end_time", end}, {"enabled", true}, {"start_time", start}, {"day_of_week", day}};
}

} // namespace

// Covers the calls that name no client in their path. Booking is the one that takes a client id,
// and it carries it in the body.
TEST(NutritionistServiceTest, AgendaProfileAndNotesRequests)
{
    // Two slots rather than one, so the row also shows that the list order is kept: day 0 stays
    // ahead of day 6. The lambda below captures the array by value.
    const QJsonArray twoSlots{slot(0, "08:00", "12:00"), slot(6, "10:00", "11:30")};
    // The columns are row name, call, verb, path, query, request body, canned reply and expected
    // result. An empty query or body column goes with calls that list none, such as the GETs.
    // Columns are positional and several neighbours are strings, so a swapped pair would still
    // compile.
    const std::vector<Row> rows{
        {"getNutritionistData",
         [](NutritionistService& s) { return resultOf(s.getNutritionistData()); }, "GET",
         "/api/nutritionist/data", "", "", Reply::json(kMap), kMap},
        {"getAppointments", [](NutritionistService& s) { return resultOf(s.getAppointments()); },
         "GET", "/api/nutritionist/appointments", "", "", Reply::json(kMaps), kMaps},
        {"bookAppointment with notes",
         [](NutritionistService& s) {
             // With the optional last argument given, "notes" closes the expected body. The
             // duration of 45 is written as a number, while date and time stay strings exactly as
             // passed.
             return resultOf(s.bookAppointment("c1", "2024-05-06", "10:30", 45, "follow_up",
                                               QStringLiteral("Portare le analisi")));
         },
         "POST", "/api/nutritionist/book-appointment", "",
         R"({"client_id":"c1","date":"2024-05-06","start_time":"10:30","duration":45,)"
         R"("session_type":"follow_up","notes":"Portare le analisi"})",
         Reply::json(kMap), kMap},
        {"bookAppointment without notes",
         [](NutritionistService& s) {
             // Leaving the notes out drops the key from the body altogether. This differs from
             // setSessionRate, where a missing rate is sent as an explicit null, so the two kinds
             // of absent value must not be handled alike.
             return resultOf(s.bookAppointment("c1", "2024-05-06", "09:00", 60, "consultation"));
         },
         "POST", "/api/nutritionist/book-appointment", "",
         R"({"client_id":"c1","date":"2024-05-06","start_time":"09:00","duration":60,)"
         R"("session_type":"consultation"})",
         Reply::json(kMap), kMap},
        {"getSessionRate", [](NutritionistService& s) { return resultOf(s.getSessionRate()); },
         "GET", "/api/nutritionist/session-rate", "", "",
         Reply::json(QJsonObject{{"session_rate", 50.5}}), QJsonObject{{"session_rate", 50.5}}},
        {"setSessionRate", [](NutritionistService& s) { return resultOf(s.setSessionRate(55.5)); },
         "POST", "/api/nutritionist/session-rate", "", R"({"session_rate":55.5})",
         Reply::json(kMap), kMap},
        {"setSessionRate with no rate",
         [](NutritionistService& s) { return resultOf(s.setSessionRate(std::nullopt)); }, "POST",
         "/api/nutritionist/session-rate", "", R"({"session_rate":null})", Reply::json(kMap), kMap},
        {"getAvailability", [](NutritionistService& s) { return resultOf(s.getAvailability()); },
         "GET", "/api/nutritionist/availability", "", "", Reply::json(kMaps), kMaps},
        {"setAvailability keeps only the slot keys, in order",
         [twoSlots](NutritionistService& s) { return resultOf(s.setAvailability(twoSlots)); },
         "POST", "/api/nutritionist/availability", "",
         R"({"availability":[{"day_of_week":0,"start_time":"08:00","end_time":"12:00"},)"
         R"({"day_of_week":6,"start_time":"10:00","end_time":"11:30"}]})",
         Reply::json(kMap), kMap},
        {"updateProfile joins the specialties",
         [](NutritionistService& s) {
             // The list travels as one string joined with a comma and a space: three entries
             // become "sport, vegan, diabete". The next row shows that an empty list still sends
             // the key, as "".
             return resultOf(s.updateProfile("Dietista sportiva", {"sport", "vegan", "diabete"}));
         },
         "PUT", "/api/profile/update", "",
         R"({"bio":"Dietista sportiva","specialties":"sport, vegan, diabete"})", Reply::json(kMap),
         kMap},
        {"updateProfile with no specialties",
         [](NutritionistService& s) { return resultOf(s.updateProfile("", {})); }, "PUT",
         "/api/profile/update", "", R"({"bio":"","specialties":""})", Reply::json(kMap), kMap},
        {"getNotes", [](NutritionistService& s) { return resultOf(s.getNotes()); }, "GET",
         "/api/trainer/notes", "", "", Reply::json(kMaps), kMaps},
        {"saveNote without an id creates it",
         [](NutritionistService& s) { return resultOf(s.saveNote("Untitled", "Idratazione")); },
         "POST", "/api/trainer/notes", "", R"({"title":"Untitled","content":"Idratazione"})",
         Reply::json(kMap), kMap},
        {"saveNote with an id replaces it",
         [](NutritionistService& s) {
             // Passing an id turns the POST into a PUT on that note. The slash in "n/7" must
             // become %2F, or the path would gain a segment and point to another resource. The id
             // stays out of the body, which holds just title and content.
             return resultOf(s.saveNote("Piano", "Meno zuccheri", QStringLiteral("n/7")));
         },
         "PUT", "/api/trainer/notes/n%2F7", "", R"({"title":"Piano","content":"Meno zuccheri"})",
         Reply::json(kMap), kMap},
        {"deleteNote", [](NutritionistService& s) { return resultOf(s.deleteNote("n7")); },
         "DELETE", "/api/trainer/notes/n7", "", "", Reply::json(kIgnored), kNothing},
    };
    // The deleteNote row pairs kIgnored with kNothing because that call has no result to compare,
    // unlike the others, which expect their reply's content back.
    servicetable::runRows(nutritionistServiceProvider, rows);
}

// Covers the calls about one client. Depending on the endpoint, the client id goes in the path, in
// the body, or in both, as when a weekly meal plan is set.
TEST(NutritionistServiceTest, ClientDietAndMealPlanRequests)
{
    // The expected body repeats these keys in this same order, which is not alphabetical, and
    // mixes integer, text, null and decimal values. OJson() is a JSON null and has to arrive as
    // "allergies":null instead of being dropped. The client id is part of the map, since
    // updateHealthData takes no separate argument for it.
    const OJson health = OJson::object({{"client_id", "c1"},
                                        {"height_cm", 172},
                                        {"gender", "female"},
                                        {"allergies", OJson()},
                                        {"sleep_hours", 7.5}});
    // A single meal with whole-number nutrients and an index of 0, which must still be sent
    // although it is zero. The key order here is the one the expected body uses.
    const OJson meals = OJson::array({OJson::object({{"meal_type", "breakfast"},
                                                     {"meal_name", "Porridge"},
                                                     {"description", "Avena e frutti"},
                                                     {"calories", 420},
                                                     {"protein", 18},
                                                     {"carbs", 60},
                                                     {"fat", 9},
                                                     {"alternative_index", 0}})});
    // A nested reply, so the row checks that a list inside the map survives the conversion as well
    // as the top-level keys.
    const QJsonObject plan{{"plan", QJsonArray{QJsonObject{{"day_of_week", 0}}}}};
    // Same columns as in the previous test, and here the query column is used, written without its
    // question mark. The id "c 1" shows path encoding, its space becoming %20. The assignDiet row
    // passes four numbers, yet its body also holds hydration_target 2500 and consistency_target
    // 80, which the service adds itself.
    const std::vector<Row> rows{
        {"getClientDetail encodes the id",
         [](NutritionistService& s) { return resultOf(s.getClientDetail("c 1")); }, "GET",
         "/api/nutritionist/client/c%201", "", "", Reply::json(kMap), kMap},
        {"getClientWeightHistory for the year",
         [](NutritionistService& s) { return resultOf(s.getClientWeightHistory("c1", "year")); },
         "GET", "/api/nutritionist/client/c1/weight-history", "period=year", "", Reply::json(kMap),
         kMap},
        {"getClientDietConsistency for the week",
         [](NutritionistService& s) { return resultOf(s.getClientDietConsistency("c1", "week")); },
         "GET", "/api/nutritionist/client/c1/diet-consistency", "period=week", "",
         Reply::json(kMap), kMap},
        {"setWeightGoal",
         [](NutritionistService& s) { return resultOf(s.setWeightGoal("c1", 68.5)); }, "POST",
         "/api/nutritionist/client/weight-goal", "", R"({"client_id":"c1","weight_goal":68.5})",
         Reply::json(kMap), kMap},
        {"addBodyComposition with only the weight",
         [](NutritionistService& s) { return resultOf(s.addBodyComposition("c1", 70.25)); }, "POST",
         "/api/nutritionist/client/body-composition", "", R"({"client_id":"c1","weight":70.25})",
         Reply::json(kMap), kMap},
        {"addBodyComposition with every measure",
         [](NutritionistService& s) {
             // The numbers are positional: weight, body fat percentage, fat mass, lean mass. All
             // four differ, so a swap would show in the body. They also agree with each other, as
             // 12.8 plus 57.7 gives 70.5.
             return resultOf(s.addBodyComposition("c1", 70.5, 18.2, 12.8, 57.7));
         },
         "POST", "/api/nutritionist/client/body-composition", "",
         R"({"client_id":"c1","weight":70.5,"body_fat_pct":18.2,"fat_mass":12.8,"lean_mass":57.7})",
         Reply::json(kMap), kMap},
        {"addBodyComposition with the lean mass only",
         [](NutritionistService& s) {
             // The two nullopt arguments hold the places of the skipped measures so that 60.1
             // lands on lean_mass. Skipped measures are left out of the body, not sent as null.
             return resultOf(s.addBodyComposition("c1", 80.5, std::nullopt, std::nullopt, 60.1));
         },
         "POST", "/api/nutritionist/client/body-composition", "",
         R"({"client_id":"c1","weight":80.5,"lean_mass":60.1})", Reply::json(kMap), kMap},
        {"updateHealthData sends the given map as it is",
         [health](NutritionistService& s) { return resultOf(s.updateHealthData(health)); }, "POST",
         "/api/nutritionist/client/health-data", "",
         R"({"client_id":"c1","height_cm":172,"gender":"female","allergies":null,)"
         R"("sleep_hours":7.5})",
         Reply::json(kMap), kMap},
        {"assignDiet carries the fixed targets",
         [](NutritionistService& s) { return resultOf(s.assignDiet("c1", 2000, 150, 220, 60)); },
         "POST", "/api/nutritionist/assign_diet", "",
         R"({"client_id":"c1","calories":2000,"protein":150,"carbs":220,"fat":60,)"
         R"("hydration_target":2500,"consistency_target":80})",
         Reply::json(kMap), kMap},
        {"getClientWeeklyMealPlan",
         [](NutritionistService& s) { return resultOf(s.getClientWeeklyMealPlan("c1")); }, "GET",
         "/api/nutritionist/client/c1/weekly-meal-plan", "", "", Reply::json(plan), plan},
        {"setClientWeeklyMealPlan",
         [meals](NutritionistService& s) {
             // The client id appears in the path and again in the body, next to the day and the
             // meals, so both places have to stay in step.
             return resultOf(s.setClientWeeklyMealPlan("c1", 3, meals));
         },
         "POST", "/api/nutritionist/client/c1/weekly-meal-plan", "",
         R"({"client_id":"c1","day_of_week":3,"meals":[{"meal_type":"breakfast",)"
         R"("meal_name":"Porridge","description":"Avena e frutti","calories":420,"protein":18,)"
         R"("carbs":60,"fat":9,"alternative_index":0}]})",
         Reply::json(kMap), kMap},
        {"setClientWeeklyMealPlan clearing a day",
         [](NutritionistService& s) {
             // An empty array is a valid request that clears the day. It must go out as "meals":[]
             // because leaving the key out would not tell the server the same thing.
             return resultOf(s.setClientWeeklyMealPlan("c1", 0, OJson::array()));
         },
         "POST", "/api/nutritionist/client/c1/weekly-meal-plan", "",
         R"({"client_id":"c1","day_of_week":0,"meals":[]})", Reply::json(kMap), kMap},
    };
    servicetable::runRows(nutritionistServiceProvider, rows);
}

// Covers four kinds of failure: an error reported through the reply, a reply of the wrong shape,
// an id unfit for a path, and an argument of the wrong form.
TEST(NutritionistServiceTest, FailuresReachTheCaller)
{
    // The columns are row name, call, canned reply and expected error kind, followed by status and
    // detail text for the api kind. The path and argument rows are given a well-formed kMap reply,
    // so the failure they expect must come from the input and not from the answer.
    const std::vector<ErrorRow> rows{
        {"404 is an error like any other",
         [](NutritionistService& s) { return resultOf(s.getClientDetail("c1")); },
         Reply::json(QJsonObject{{"detail", "Cliente non trovato"}}, 404), Expect::api, 404,
         "Cliente non trovato"},
        {"meal plan refused with its detail",
         [](NutritionistService& s) {
             // The empty list is acceptable input, as the clearing row above shows, so the error
             // here comes from the 422 reply and its detail text is what the caller should see.
             return resultOf(s.setClientWeeklyMealPlan("c1", 2, OJson::array()));
         },
         Reply::json(QJsonObject{{"detail", "Giorno non valido"}}, 422), Expect::api, 422,
         "Giorno non valido"},
        {"server error on delete",
         [](NutritionistService& s) { return resultOf(s.deleteNote("n1")); },
         Reply::json(QJsonObject{}, 503), Expect::api, 503, ""},
        {"data as a list", [](NutritionistService& s) { return resultOf(s.getNutritionistData()); },
         Reply::json(kMaps), Expect::shape},
        {"appointments as a map",
         [](NutritionistService& s) { return resultOf(s.getAppointments()); }, Reply::json(kMap),
         Expect::shape},
        {"availability holding a text",
         [](NutritionistService& s) { return resultOf(s.getAvailability()); },
         Reply::json(QJsonArray{"lun"}), Expect::shape},
        {"saved note as a list",
         [](NutritionistService& s) { return resultOf(s.saveNote("t", "c")); }, Reply::json(kMaps),
         Expect::shape},
        // Text that is not JSON is no answer at all: the pipeline refuses it.
        {"booking answer as text",
         [](NutritionistService& s) {
             // The expected status is 200 even though the call fails, so code handling an api
             // error cannot assume that its status is 400 or above.
             return resultOf(s.bookAppointment("c1", "2024-05-06", "09:00", 30, "consultation"));
         },
         Reply::bytes("ok", "text/plain"), Expect::api, 200},
        {"booking answer as a JSON text",
         [](NutritionistService& s) {
             // Here the body is valid JSON, a quoted string, so it gets past parsing and fails
             // later because a booking must answer with a map. That is why the kind is shape and
             // not api.
             return resultOf(s.bookAppointment("c1", "2024-05-06", "09:00", 30, "consultation"));
         },
         Reply::jsonText("\"ok\""), Expect::shape},
        {"empty note id on delete",
         [](NutritionistService& s) { return resultOf(s.deleteNote("")); }, Reply::json(kMap),
         Expect::path},
        {"empty note id on save",
         [](NutritionistService& s) { return resultOf(s.saveNote("t", "c", QString())); },
         Reply::json(kMap), Expect::path},
        {"blank client id",
         [](NutritionistService& s) { return resultOf(s.getClientWeightHistory(" ", "week")); },
         Reply::json(kMap), Expect::path},
        {"meals that are no list",
         [](NutritionistService& s) {
             // An empty object is refused where an empty array is accepted, so the check has to
             // look at the JSON type and not merely at whether there is any content.
             return resultOf(s.setClientWeeklyMealPlan("c1", 1, OJson::object()));
         },
         Reply::json(kMap), Expect::argument},
        {"slot without its end",
         [](NutritionistService& s) {
             // The slot has a day and a start but no end_time. Just as extra keys are dropped, a
             // missing one is an argument error instead of a partial slot being sent.
             const QJsonObject open{{"day_of_week", 2}, {"start_time", "09:00"}};
             return resultOf(s.setAvailability({open}));
         },
         Reply::json(kMap), Expect::argument},
        {"health data that is no map",
         [](NutritionistService& s) { return resultOf(s.updateHealthData(OJson::array())); },
         Reply::json(kMap), Expect::argument},
    };
    // Among these rows, an id of QString() given to saveNote counts as present but empty and is
    // refused as a path error. It must not fall back to creating a note, which happens when the id
    // is left out. A client id of a single space is refused in the same way.
    servicetable::runErrors(nutritionistServiceProvider, rows);
}
