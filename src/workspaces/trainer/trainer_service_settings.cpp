/*
 * Fetches the trainer's availability and session rate with one GET request each and unwraps the
 * JSON reply before returning it.
 */
#include "workspaces/trainer/trainer_service.h"

#include "core/net/api_client.h"
#include "core/net/service_support.h"

QCoro::Task<QJsonArray> TrainerService::getAvailability()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/trainer/availability"));
    // Either the list itself or {"availability": [...]}.
    const QJsonValue list = r.data.isObject() ? r.data.toObject().value(QStringLiteral("availability")) : r.data;
    co_return service::asListOfMaps(list);
}

QCoro::Task<std::optional<double>> TrainerService::getSessionRate()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/trainer/session-rate"));
    // A reply that is no object, a missing rate or a number sent as text all end as nullopt, while
    // 0 stays a real rate.
    const QJsonValue rate = r.data.toObject().value(QStringLiteral("session_rate"));
    std::optional<double> out;
    if (rate.isDouble())
        out = rate.toDouble();
    co_return out;
}
