/*
 * Sends each client operation as one HTTP request through the shared m_api and hands the reply
 * back as plain Qt JSON. Replies that are objects go through asMap, lists wrapped in an object are
 * taken out with listUnder, and the Task<> operations drop the reply. Nothing is cached, so no
 * call depends on an earlier one having run. No status is looked at here: an exception thrown by a
 * request passes to whoever awaits the task, which is what SplitEditorPage::save relies on.
 * Arguments are taken by value so that they live in the coroutine while it is suspended.
 */
#include "features/workouts/client_workout_ops.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "features/workouts/workout_endpoints.h"

namespace {

// The targets every self-assigned diet starts with (the same as the diet progress defaults).
constexpr int kHydrationTarget = 2500;
constexpr int kConsistencyTarget = 80;

} // namespace

// ---- Workouts, splits and schedule

QCoro::Task<QJsonObject> ClientWorkoutOps::getClientWorkouts()
{
    // The coroutine reaches m_api through this object and holds no share of its own, so the caller
    // must keep the object alive until the task ends. SplitEditorPage::save does that with a local
    // shared_ptr.
    const ApiResponse r = co_await m_api->get(kClientWorkouts.url());
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::createWorkout(QString title, QString duration,
                                                         QString difficulty, OJson exercises)
{
    // The duration is sent as the caller's text, unit included, for example the "45 min" that
    // WorkoutDraft::durationText makes from "45".
    const OJson body = OJson::object({{QStringLiteral("title"), title},
                                      {QStringLiteral("duration"), duration},
                                      {QStringLiteral("difficulty"), difficulty},
                                      {QStringLiteral("exercises"), std::move(exercises)}});
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/workout/create"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::updateClientWorkout(QString workoutId, OJson fields)
{
    // The backend refuses a workout made by the trainer; that change goes through a plan
    // change request instead.
    const ApiResponse r =
        co_await m_api->put(ApiConfig::clientUpdateWorkout(workoutId), std::move(fields));
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientWorkoutOps::deleteClientWorkout(QString workoutId)
{
    // Update and delete use the same path and differ only in the HTTP verb, so a change to
    // clientUpdateWorkout moves both.
    co_await m_api->del(ApiConfig::clientUpdateWorkout(workoutId));
}

QCoro::Task<> ClientWorkoutOps::activateWorkout(QString workoutId)
{
    // The id travels in the body here, not in the path as it does for update and delete.
    const OJson body = OJson::object({{QStringLiteral("workout_id"), workoutId}});
    co_await m_api->post(QStringLiteral("/api/client/workout/activate"), body);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::createPlanChangeRequest(QString message,
                                                                   QString workoutId)
{
    // The parameters are message first and workout id second. Both are QString, so swapped
    // arguments would compile and send each text under the other's key.
    const OJson body = OJson::object(
        {{QStringLiteral("workout_id"), workoutId}, {QStringLiteral("message"), message}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/plan-change-requests"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientWorkoutOps::createSplit(QString name, OJson schedule)
{
    // The reply is dropped, so a caller that needs the new split's id has to load the splits
    // again.
    const OJson body = OJson::object(
        {{QStringLiteral("name"), name}, {QStringLiteral("schedule"), std::move(schedule)}});
    co_await m_api->post(QStringLiteral("/api/client/split"), body);
}

QCoro::Task<> ClientWorkoutOps::updateSplit(QString splitId, QString name, OJson schedule)
{
    // The id passes through ApiConfig::segment before it is joined to the path; deleteSplit builds
    // the same path and has to stay in step.
    const QString path = QStringLiteral("/api/client/split/") + ApiConfig::segment(splitId);
    // Name and schedule both go on each update, so a caller that only renames a split must still
    // pass its full schedule.
    const OJson body = OJson::object(
        {{QStringLiteral("name"), name}, {QStringLiteral("schedule"), std::move(schedule)}});
    co_await m_api->put(path, body);
}

QCoro::Task<> ClientWorkoutOps::deleteSplit(QString splitId)
{
    const QString path = QStringLiteral("/api/client/split/") + ApiConfig::segment(splitId);
    co_await m_api->del(path);
}

QCoro::Task<QJsonArray> ClientWorkoutOps::getExerciseLibrary()
{
    // This reply is a bare list rather than an object holding one, hence asListOfMaps instead of
    // listUnder.
    const ApiResponse r = co_await m_api->get(kExercises.url());
    co_return service::asListOfMaps(r.data, "exercise library");
}

QCoro::Task<QJsonObject> ClientWorkoutOps::completeCoopWorkout(OJson completion)
{
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/schedule/complete-coop"),
                                               std::move(completion));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonArray> ClientWorkoutOps::getUpcomingSchedule()
{
    // The word "days" has two roles: in the query it is the length of the period, in the reply it
    // is the key of the list.
    const QueryParams query{{QStringLiteral("days"), QStringLiteral("7")}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/client/schedule/upcoming"), query);
    co_return service::listUnder(service::asMap(r.data), QStringLiteral("days"));
}

// ---- Weekly meal plan, diary and food

QCoro::Task<QJsonObject> ClientWorkoutOps::getWeeklyMealPlan()
{
    const ApiResponse r = co_await m_api->get(kClientWeeklyMealPlan.url());
    co_return service::asMap(r.data);
}

// The four amounts and the day are all int and come in the order calories, carbs, day, fat,
// protein, which is not the order of the body. A call with two of them swapped still compiles, so
// check the order at each call.
QCoro::Task<QJsonObject> ClientWorkoutOps::addMealToPlan(int calories, int carbs, int dayOfWeek,
                                                         int fat, QString mealName,
                                                         QString mealType, int protein,
                                                         std::optional<QString> description)
{
    // Every key goes, a missing description as an explicit null.
    const OJson body = OJson::object(
        {{QStringLiteral("day_of_week"), dayOfWeek},
         {QStringLiteral("meal_type"), mealType},
         {QStringLiteral("meal_name"), mealName},
         {QStringLiteral("description"), description ? OJson(*description) : OJson(nullptr)},
         {QStringLiteral("calories"), calories},
         {QStringLiteral("protein"), protein},
         {QStringLiteral("carbs"), carbs},
         {QStringLiteral("fat"), fat}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/weekly-meal-plan/add"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::deleteMealFromPlan(qint64 plannedMealId)
{
    const ApiResponse r = co_await m_api->del(ApiConfig::weeklyMealPlanDelete(plannedMealId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::logMeal(OJson meal)
{
    // The caller builds the whole entry; no key is added or checked on the way.
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/diet/log"), std::move(meal));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::deleteDietLog(qint64 logId)
{
    const QString path = QStringLiteral("/api/client/diet/log/") + ApiConfig::segment(logId);
    const ApiResponse r = co_await m_api->del(path);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::getDietLogForDate(QString dayKey)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::dietLogForDate(dayKey));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonArray> ClientWorkoutOps::searchFoods(QString text, int limit)
{
    // The text goes out as typed, and an empty one still causes a request, so trimming or waiting
    // for more letters is up to the caller. Query values are text: a limit of 20 is sent as "20".
    const QueryParams query{{QStringLiteral("q"), text},
                            {QStringLiteral("limit"), QString::number(limit)}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/client/diet/food-search"), query);
    co_return service::listUnder(service::asMap(r.data), QStringLiteral("results"));
}

QCoro::Task<QJsonArray> ClientWorkoutOps::getRecentMeals()
{
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("12")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/diet/recent"), query);
    co_return service::listUnder(service::asMap(r.data), QStringLiteral("meals"));
}

QCoro::Task<QJsonObject> ClientWorkoutOps::scanMeal(QByteArray photoBytes)
{
    // The file name and type are fixed whatever the bytes hold, so the caller has to supply JPEG
    // data for them to be true.
    MultipartForm form;
    form.files.append(MultipartForm::File{QStringLiteral("file"), QStringLiteral("meal.jpg"),
                                          QStringLiteral("image/jpeg"), std::move(photoBytes)});
    const ApiResponse r =
        co_await m_api->upload(QStringLiteral("/api/client/diet/scan"), std::move(form));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::lookupBarcode(QString barcode)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::dietBarcode(barcode));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientWorkoutOps::selfAssignDiet(int calories, int carbs, int fat,
                                                          int protein)
{
    // Only the four amounts come from the caller; the hydration and consistency targets are the
    // constants above.
    const OJson body = OJson::object({{QStringLiteral("calories"), calories},
                                      {QStringLiteral("protein"), protein},
                                      {QStringLiteral("carbs"), carbs},
                                      {QStringLiteral("fat"), fat},
                                      {QStringLiteral("hydration_target"), kHydrationTarget},
                                      {QStringLiteral("consistency_target"), kConsistencyTarget}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/diet/self-assign"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientWorkoutOps::debugResetDietAndOnboarding()
{
    co_await m_api->post(QStringLiteral("/api/client/debug/reset-diet-onboarding"));
}
