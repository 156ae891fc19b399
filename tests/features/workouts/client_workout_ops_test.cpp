/*
 * Runs each operation of ClientWorkoutOps against the test backend and checks both directions: the
 * request that goes out and the JSON that comes back. Two tests describe successful calls as
 * tables of rows, which runTable plays one after another, comparing method, raw path, raw query,
 * body and result. The third test feeds error replies, badly shaped replies and empty ids, and
 * checks which exception type arrives. A single TestApp serves a whole table, so recorded requests
 * are cleared and the reply is set again before each call.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "features/workouts/client_workout_ops.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

// Gives a JSON value as compact text, so that values of different kinds can be compared and a
// mismatch is readable in the failure message. Undefined has no JSON form, so it gets a marker
// that cannot be mistaken for null.
QString jsonText(const QJsonValue& v)
{
    if (v.isUndefined())
        return QStringLiteral("<nothing>");
    // QJsonDocument takes an array or object at its top level, not a bare scalar. The value is
    // therefore wrapped in an array and the two brackets are cut off again: 3 becomes "[3]" and
    // then "3".
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The result of an operation as JSON; operations that return nothing give Undefined.
template <typename T> QJsonValue resultOf(QCoro::Task<T> task)
{
    // The task's type must be one QJsonValue can be built from, such as an object or an array.
    return QJsonValue(run(std::move(task)));
}
// Overload for tasks without a value. Being a non-template, it wins over the template above, which
// could not build a QJsonValue from void.
QJsonValue resultOf(QCoro::Task<> task)
{
    run(std::move(task));
    return QJsonValue(QJsonValue::Undefined);
}

using Call = std::function<QJsonValue(ClientWorkoutOps&)>;

// One operation and everything expected of it. Rows are filled by position, so the order of these
// fields is part of every table; a field added in the middle would shift the values after it.
struct Row {
    const char* name;
    Call call;
    QString method;
    QString path;                   // raw, as on the wire
    QString query;                  // raw
    std::optional<QByteArray> body; // exact body text, "" for none; nullopt: see check
    QJsonValue answer;
    QJsonValue expected; // Undefined for operations that return nothing
    // Extra assertions on the recorded request, run after the common ones. The meal scan uses it
    // because its body contains a multipart boundary, which a fixed text cannot match.
    std::function<void(const RecordedRequest&)> check = {};
};

// Answer for operations that hand the backend's map through unchanged; it then serves as both the
// answer and the expected result.
const QJsonObject kMap{{"ok", true}, {"n", 3}};
// "Nothing" operations get a body they must not read.
const QJsonArray kIgnored{1, "x"};
// Built explicitly as Undefined, because a default QJsonValue is null and would print as "null"
// instead of the marker from jsonText.
const QJsonValue kNothing(QJsonValue::Undefined);
const QJsonArray kMaps{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};

// Plays the rows against one service. A row that throws is reported and skipped, while a wrong
// number of requests ends the whole table.
void runTable(const std::vector<Row>& rows)
{
    TestApp app;
    ClientWorkoutOps service(app.api());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, requests of earlier rows would still be counted by the size check below.
        app.backend().clearRequests();
        // The wildcards let a request with a wrong method or path be answered too, so the mistake
        // shows up in the comparisons below. Rows reuse the same pair with different answers, so
        // the loop depends on the newest reply being served.
        app.backend().on("*", "*", Reply::json(row.answer));
        QJsonValue result;
        try {
            result = row.call(service);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed: " << e.what();
            continue;
        }
        // QJsonObject keeps its keys sorted, so key order in a result does not matter here; kMap
        // prints as {"n":3,"ok":true} on both sides.
        EXPECT_EQ(jsonText(result), jsonText(row.expected));
        const auto reqs = app.backend().requests();
        // Fatal on purpose: reqs[0] is read next and must exist. ASSERT_EQ returns from this
        // function, which is why it has to be void.
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].method, row.method);
        EXPECT_EQ(reqs[0].path, row.path);
        EXPECT_EQ(reqs[0].query, row.query);
        // An empty string is still a present value, so rows with "" check that no body was sent
        // and that the JSON content type is set even then. Only nullopt skips both checks.
        if (row.body) {
            EXPECT_EQ(reqs[0].body, *row.body);
            EXPECT_EQ(reqs[0].header("content-type"), QStringLiteral("application/json"));
        }
        if (row.check)
            row.check(reqs[0]);
    }
}

// A one-entry exercise list for createWorkout. The bodies are compared byte for byte, so the order
// in which keys are put into an OJson has to survive to the wire.
OJson exercises()
{
    OJson list = OJson::array();
    list.append(OJson::object({{"name", "Squat"}, {"sets", 3}}));
    return list;
}

// Split schedule keyed by day index written as a string, with workout ids as values; days 1 and 2
// are left out rather than sent as null.
OJson schedule()
{
    return OJson::object({{"0", "w1"}, {"3", "w2"}});
}

// Checks the upload form of scanMeal: exactly one part, named "file", with its file name and image
// type. The boundary may vary, so only its presence is checked.
void checkMealScanForm(const RecordedRequest& r)
{
    EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(r.body.count("Content-Disposition"), 1);
    // The photo bytes must follow the blank line unchanged. In the literal, the hex escape stops
    // at "P" because that is not a hex digit; a payload starting with A to F would be swallowed by
    // it.
    EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"file\"; "
                                "filename=\"meal.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
                                "\xff\xd8PHOTO\r\n"));
}

} // namespace

// Ids with special characters must stay within one path segment: "w 1" is sent as w%201, "w/2" as
// w%2F2 and "s?1" as s%3F1. Argument order and body order also differ in places, as in
// createPlanChangeRequest, which takes the message first but sends workout_id first.
TEST(ClientWorkoutOpsTest, WorkoutSplitAndScheduleRequests)
{
    // getUpcomingSchedule asks for seven days and returns the list under "days", not the enclosing
    // map. Its second row shows that a missing "days" counts as an empty list, unlike a "days" of
    // the wrong type, which fails in the last test.
    const std::vector<Row> rows{
        {"getClientWorkouts", [](ClientWorkoutOps& s) { return resultOf(s.getClientWorkouts()); },
         "GET", "/api/client/workouts", "", "", kMap, kMap},
        {"createWorkout",
         [](ClientWorkoutOps& s) {
             // The duration is text, so the body carries "45" in quotes and not a number.
             return resultOf(s.createWorkout("Gambe", "45", "media", exercises()));
         },
         "POST", "/api/client/workout/create", "",
         R"({"title":"Gambe","duration":"45","difficulty":"media",)"
         R"("exercises":[{"name":"Squat","sets":3}]})",
         kMap, kMap},
        {"updateClientWorkout",
         [](ClientWorkoutOps& s) {
             // The caller picks the fields to change; they become the body as given, with the id
             // appearing only in the path.
             OJson fields = OJson::object({{"title", "Nuovo"}, {"duration", "30"}});
             return resultOf(s.updateClientWorkout("w 1", fields));
         },
         "PUT", "/api/client/workout/w%201", "", R"({"title":"Nuovo","duration":"30"})", kMap,
         kMap},
        {"deleteClientWorkout",
         [](ClientWorkoutOps& s) { return resultOf(s.deleteClientWorkout("w/2")); }, "DELETE",
         "/api/client/workout/w%2F2", "", "", kIgnored, kNothing},
        {"activateWorkout", [](ClientWorkoutOps& s) { return resultOf(s.activateWorkout("w3")); },
         "POST", "/api/client/workout/activate", "", R"({"workout_id":"w3"})", kIgnored, kNothing},
        {"createPlanChangeRequest",
         [](ClientWorkoutOps& s) { return resultOf(s.createPlanChangeRequest("Più cardio", "w4")); },
         "POST", "/api/client/plan-change-requests", "",
         R"({"workout_id":"w4","message":"Più cardio"})", kMap, kMap},
        {"createSplit", [](ClientWorkoutOps& s) { return resultOf(s.createSplit("PPL", schedule())); },
         "POST", "/api/client/split", "", R"({"name":"PPL","schedule":{"0":"w1","3":"w2"}})",
         kIgnored, kNothing},
        {"updateSplit",
         [](ClientWorkoutOps& s) { return resultOf(s.updateSplit("s?1", "PPL", schedule())); }, "PUT",
         "/api/client/split/s%3F1", "", R"({"name":"PPL","schedule":{"0":"w1","3":"w2"}})",
         kIgnored, kNothing},
        {"deleteSplit", [](ClientWorkoutOps& s) { return resultOf(s.deleteSplit("s1")); }, "DELETE",
         "/api/client/split/s1", "", "", kIgnored, kNothing},
        {"getExerciseLibrary", [](ClientWorkoutOps& s) { return resultOf(s.getExerciseLibrary()); },
         "GET", "/api/exercises", "", "", kMaps, kMaps},
        {"completeCoopWorkout",
         [](ClientWorkoutOps& s) {
             OJson done = OJson::object(
                 {{"date", "2024-05-01"}, {"partner_id", "u2"}, {"idempotency_key", "k1"}});
             return resultOf(s.completeCoopWorkout(done));
         },
         "POST", "/api/client/schedule/complete-coop", "",
         R"({"date":"2024-05-01","partner_id":"u2","idempotency_key":"k1"})", kMap, kMap},
        {"getUpcomingSchedule", [](ClientWorkoutOps& s) { return resultOf(s.getUpcomingSchedule()); },
         "GET", "/api/client/schedule/upcoming", "days=7", "", QJsonObject{{"days", kMaps}}, kMaps},
        {"getUpcomingSchedule, days absent",
         [](ClientWorkoutOps& s) { return resultOf(s.getUpcomingSchedule()); }, "GET",
         "/api/client/schedule/upcoming", "days=7", "", QJsonObject{}, QJsonArray{}},
    };
    runTable(rows);
}

// Covers the diet side. Query values are escaped like path segments, so "pane & olio" becomes
// q=pane%20%26%20olio and its ampersand cannot start a new parameter. Food search and recent meals
// unwrap their lists from "results" and "meals", giving an empty list when the key is absent.
TEST(ClientWorkoutOpsTest, MealPlanDiaryAndFoodRequests)
{
    const std::vector<Row> rows{
        {"getWeeklyMealPlan", [](ClientWorkoutOps& s) { return resultOf(s.getWeeklyMealPlan()); },
         "GET", "/api/client/weekly-meal-plan", "", "", kMap, kMap},
        {"addMealToPlan",
         [](ClientWorkoutOps& s) {
             // The numbers are all different, so swapped arguments would show in the body: 600
             // calories, 70 carbs, day 2, 20 fat, and 30 protein after the two names.
             return resultOf(
                 s.addMealToPlan(600, 70, 2, 20, "Pasta", "lunch", 30, QString("al pomodoro")));
         },
         "POST", "/api/client/weekly-meal-plan/add", "",
         R"({"day_of_week":2,"meal_type":"lunch","meal_name":"Pasta",)"
         R"("description":"al pomodoro","calories":600,"protein":30,"carbs":70,"fat":20})",
         kMap, kMap},
        {"addMealToPlan, no description",
         [](ClientWorkoutOps& s) {
             // A left-out description is sent as null instead of dropping the key, and day 0 is
             // sent like any other day.
             return resultOf(s.addMealToPlan(300, 40, 0, 10, "Yogurt", "breakfast", 15));
         },
         "POST", "/api/client/weekly-meal-plan/add", "",
         R"({"day_of_week":0,"meal_type":"breakfast","meal_name":"Yogurt",)"
         R"("description":null,"calories":300,"protein":15,"carbs":40,"fat":10})",
         kMap, kMap},
        {"deleteMealFromPlan", [](ClientWorkoutOps& s) { return resultOf(s.deleteMealFromPlan(42)); },
         "DELETE", "/api/client/weekly-meal-plan/42", "", "", kMap, kMap},
        {"logMeal",
         [](ClientWorkoutOps& s) {
             OJson meal = OJson::object({{"meal_type", "lunch"}, {"calories", 500}});
             return resultOf(s.logMeal(meal));
         },
         "POST", "/api/client/diet/log", "", R"({"meal_type":"lunch","calories":500})",
         QJsonObject{{"log_id", 9}}, QJsonObject{{"log_id", 9}}},
        {"deleteDietLog", [](ClientWorkoutOps& s) { return resultOf(s.deleteDietLog(9)); }, "DELETE",
         "/api/client/diet/log/9", "", "", kMap, kMap},
        {"getDietLogForDate",
         [](ClientWorkoutOps& s) { return resultOf(s.getDietLogForDate("2024-05-01")); }, "GET",
         "/api/client/diet-log/2024-05-01", "", "", kMap, kMap},
        {"searchFoods", [](ClientWorkoutOps& s) { return resultOf(s.searchFoods("pane & olio", 20)); },
         "GET", "/api/client/diet/food-search", "q=pane%20%26%20olio&limit=20", "",
         QJsonObject{{"results", kMaps}}, kMaps},
        {"searchFoods, results absent",
         [](ClientWorkoutOps& s) { return resultOf(s.searchFoods("x", 5)); }, "GET",
         "/api/client/diet/food-search", "q=x&limit=5", "", QJsonObject{}, QJsonArray{}},
        {"getRecentMeals", [](ClientWorkoutOps& s) { return resultOf(s.getRecentMeals()); }, "GET",
         "/api/client/diet/recent", "limit=12", "", QJsonObject{{"meals", kMaps}}, kMaps},
        {"getRecentMeals, meals absent",
         [](ClientWorkoutOps& s) { return resultOf(s.getRecentMeals()); }, "GET",
         "/api/client/diet/recent", "limit=12", "", QJsonObject{}, QJsonArray{}},
        {"scanMeal", [](ClientWorkoutOps& s) { return resultOf(s.scanMeal("\xff\xd8PHOTO")); }, "POST",
         "/api/client/diet/scan", "", std::nullopt, kMap, kMap, checkMealScanForm},
        {"lookupBarcode", [](ClientWorkoutOps& s) { return resultOf(s.lookupBarcode("8001 2/3")); },
         "GET", "/api/client/diet/barcode/8001%202%2F3", "", "", kMap, kMap},
        {"selfAssignDiet",
         [](ClientWorkoutOps& s) { return resultOf(s.selfAssignDiet(2000, 250, 70, 150)); }, "POST",
         "/api/client/diet/self-assign", "",
         R"({"calories":2000,"protein":150,"carbs":250,"fat":70,)"
         R"("hydration_target":2500,"consistency_target":80})",
         kMap, kMap},
        {"debugResetDietAndOnboarding",
         [](ClientWorkoutOps& s) { return resultOf(s.debugResetDietAndOnboarding()); }, "POST",
         "/api/client/debug/reset-diet-onboarding", "", "", kIgnored, kNothing},
    };
    // In the selfAssignDiet row the arguments are calories, carbs, fat and protein, while the body
    // puts protein second. The hydration target of 2500 and consistency target of 80 are added by
    // the operation, not passed by the caller.
    runTable(rows);
}

// Each case must end in one exception type: an error status, a successful reply of the wrong
// structure, or an id that cannot form a path. Getting a result at all is a failure.
TEST(ClientWorkoutOpsTest, FailuresReachTheCaller)
{
    // Maps to the three handlers below: api to ApiError, shape to service::ShapeError, path to
    // ApiPathError.
    enum class Expect { api, shape, path };
    struct Case {
        const char* name;
        Call call;
        Reply reply;
        Expect expect;
        // Status and detail are compared in the ApiError handler alone; the other cases leave them
        // at their defaults.
        int status = 0;
        QString detail;
    };
    // A list is checked entry by entry, so [{}, 3] is refused as a whole instead of losing its bad
    // entry. The split id " " shows that a blank id is refused like an empty one. The path cases
    // carry a good reply, so a request that slipped through would succeed and be reported.
    const std::vector<Case> cases{
        {"trainer's workout refused",
         [](ClientWorkoutOps& s) { return resultOf(s.updateClientWorkout("w1", OJson::object())); },
         Reply::json(QJsonObject{{"detail", "Scheda del trainer"}}, 403), Expect::api, 403,
         "Scheda del trainer"},
        {"unknown barcode", [](ClientWorkoutOps& s) { return resultOf(s.lookupBarcode("123")); },
         Reply::json(QJsonObject{{"detail", "Prodotto non trovato"}}, 404), Expect::api, 404,
         "Prodotto non trovato"},
        {"scan refused", [](ClientWorkoutOps& s) { return resultOf(s.scanMeal("x")); },
         Reply::json(QJsonObject{{"detail", "Immagine illeggibile"}}, 422), Expect::api, 422,
         "Immagine illeggibile"},
        {"server error on a nothing operation",
         [](ClientWorkoutOps& s) { return resultOf(s.deleteSplit("s1")); },
         Reply::json(QJsonObject{{"detail", "boom"}}, 500), Expect::api, 500, "boom"},
        {"library not a list", [](ClientWorkoutOps& s) { return resultOf(s.getExerciseLibrary()); },
         Reply::json(QJsonObject{{"exercises", QJsonArray{}}}), Expect::shape},
        {"library entry not a map",
         [](ClientWorkoutOps& s) { return resultOf(s.getExerciseLibrary()); },
         Reply::json(QJsonArray{QJsonObject{}, 3}), Expect::shape},
        {"days not a list", [](ClientWorkoutOps& s) { return resultOf(s.getUpcomingSchedule()); },
         Reply::json(QJsonObject{{"days", QJsonObject{}}}), Expect::shape},
        {"schedule answer a list",
         [](ClientWorkoutOps& s) { return resultOf(s.getUpcomingSchedule()); }, Reply::json(kMaps),
         Expect::shape},
        {"food result not a map", [](ClientWorkoutOps& s) { return resultOf(s.searchFoods("x", 1)); },
         Reply::json(QJsonObject{{"results", QJsonArray{"pane"}}}), Expect::shape},
        {"recent meals text", [](ClientWorkoutOps& s) { return resultOf(s.getRecentMeals()); },
         Reply::json(QJsonObject{{"meals", "none"}}), Expect::shape},
        {"map expected, list given",
         [](ClientWorkoutOps& s) { return resultOf(s.getWeeklyMealPlan()); }, Reply::json(kMaps),
         Expect::shape},
        {"empty workout id", [](ClientWorkoutOps& s) { return resultOf(s.deleteClientWorkout("")); },
         Reply::json(kMap), Expect::path},
        {"empty split id",
         [](ClientWorkoutOps& s) { return resultOf(s.updateSplit(" ", "x", OJson::object())); },
         Reply::json(kMap), Expect::path},
        {"empty day key", [](ClientWorkoutOps& s) { return resultOf(s.getDietLogForDate("")); },
         Reply::json(kMap), Expect::path},
    };
    TestApp app;
    ClientWorkoutOps service(app.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.backend().clearRequests();
        app.backend().on("*", "*", c.reply);
        try {
            c.call(service);
            // Reached when the call returned normally; it is non-fatal, so the request count below
            // is still checked.
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // Each handler compares the expected kind with its own, so an exception of the wrong
            // type is reported together with its message.
            EXPECT_EQ(c.expect, Expect::api) << e.what();
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_EQ(e.detail(), c.detail);
        } catch (const service::ShapeError& e) {
            EXPECT_EQ(c.expect, Expect::shape) << e.what();
        } catch (const ApiPathError& e) {
            EXPECT_EQ(c.expect, Expect::path) << e.what();
        }
        // Nothing is retried or sent twice; a refused path sends nothing at all.
        EXPECT_EQ(app.backend().count(), c.expect == Expect::path ? 0 : 1);
    }
}
