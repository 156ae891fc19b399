/*
 * Sends the nutritionist's client and diet requests to the backend and hands each reply back as a
 * JSON object. Each method is a coroutine that builds its path or body first, awaits one call on
 * the shared m_api, then passes the reply's data through asMap. Arguments are taken by value, so
 * the coroutine frame keeps its own copies while the request is in flight. After the await only
 * the response is read, no member of the service.
 */
#include "workspaces/nutritionist/nutritionist_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"

#include <stdexcept>

using service::asMap;

QCoro::Task<QJsonObject> NutritionistService::getClientDetail(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::nutritionistClientDetail(clientId));
    co_return asMap(r.data);
}

// The client is named by the path and the period goes in the query string. The period is passed on
// as given, so the server decides which values it accepts.
QCoro::Task<QJsonObject> NutritionistService::getClientWeightHistory(QString clientId,
                                                                     QString period)
{
    const QString path = ApiConfig::nutritionistClientWeightHistory(clientId);
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(path, query);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::getClientDietConsistency(QString clientId,
                                                                       QString period)
{
    const QString path = ApiConfig::nutritionistClientDietConsistency(clientId);
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(path, query);
    co_return asMap(r.data);
}

// Unlike the reads above, the path is fixed and the client is named by client_id in the body.
QCoro::Task<QJsonObject> NutritionistService::setWeightGoal(QString clientId, double goal)
{
    const OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("weight_goal"), goal}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/nutritionist/client/weight-goal"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::addBodyComposition(QString clientId, double weight,
                                                                 std::optional<double> bodyFatPct,
                                                                 std::optional<double> fatMass,
                                                                 std::optional<double> leanMass)
{
    // Not const, because the optional measurements are added below only when the caller has them.
    OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("weight"), weight}});
    // Tests whether a value is present, not whether it is non-zero: a body fat of 0.0 is still
    // sent, while nullopt leaves the key out of the request altogether.
    if (bodyFatPct)
        body.set(QStringLiteral("body_fat_pct"), *bodyFatPct);
    if (fatMass)
        body.set(QStringLiteral("fat_mass"), *fatMass);
    if (leanMass)
        body.set(QStringLiteral("lean_mass"), *leanMass);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/nutritionist/client/body-composition"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::updateHealthData(OJson fields)
{
    // Consumes the caller's fields, which must not be read after this line. The string is the
    // method's own name, so keep it in step if the method is renamed.
    const OJson body = service::objectBody(std::move(fields), "updateHealthData");
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/nutritionist/client/health-data"), body);
    co_return asMap(r.data);
}

// Diet and weekly meal plan

QCoro::Task<QJsonObject> NutritionistService::assignDiet(QString clientId, int calories,
                                                         int protein, int carbs, int fat)
{
    // The four macro figures come from the caller. The hydration and consistency targets are
    // constants here, so each assignment sends 2500 and 80 whatever the client had before.
    const OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                      {QStringLiteral("calories"), calories},
                                      {QStringLiteral("protein"), protein},
                                      {QStringLiteral("carbs"), carbs},
                                      {QStringLiteral("fat"), fat},
                                      {QStringLiteral("hydration_target"), 2500},
                                      {QStringLiteral("consistency_target"), 80}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/nutritionist/assign_diet"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::getClientWeeklyMealPlan(QString clientId)
{
    const ApiResponse r =
        co_await m_api->get(ApiConfig::nutritionistClientWeeklyMealPlan(clientId));
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> NutritionistService::setClientWeeklyMealPlan(QString clientId, int weekday,
                                                                      OJson meals)
{
    // The same path serves the read above and this write; only the HTTP verb differs.
    const QString path = ApiConfig::nutritionistClientWeeklyMealPlan(clientId);
    // Checked before anything is sent. As this is a coroutine, the exception reaches the caller
    // when the task is awaited. An empty array passes the check and is sent as an empty meals
    // list.
    if (!meals.isArray())
        throw std::invalid_argument("setClientWeeklyMealPlan: meals is not a list");
    const OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                      {QStringLiteral("day_of_week"), weekday},
                                      {QStringLiteral("meals"), meals}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}
