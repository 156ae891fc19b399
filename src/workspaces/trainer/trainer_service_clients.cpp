/*
 * Reads and writes what the trainer sees of a single client: progress figures, workout log, notes
 * and assigned split. Each method builds a path from the id, awaits one request on the shared
 * client and checks the shape of the answer before returning it. Parameters are taken by value
 * because the coroutine may outlive the caller's own strings.
 */
#include "workspaces/trainer/trainer_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"

using service::asList;
using service::asMap;

QCoro::Task<QJsonObject> TrainerService::getClientWeekStreak(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerClientWeekStreak(clientId));
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::getClientWeightHistory(QString clientId, QString period)
{
    const QString path = ApiConfig::trainerClientWeightHistory(clientId);
    // The period goes out as given, without a check here; callers that leave it out send "month".
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(path, query);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::getClientDietConsistency(QString clientId, QString period)
{
    const QString path = ApiConfig::trainerClientDietConsistency(clientId);
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(path, query);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::getClientStrengthProgress(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerClientStrengthProgress(clientId));
    co_return asMap(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getClientWorkoutLog(QString clientId)
{
    const QString path = ApiConfig::trainerClientWorkoutLog(clientId);
    // The server is asked for the limit; nothing is cut here if it sends more.
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("30")}};
    const ApiResponse r = co_await m_api->get(path, query);
    // Uses asList rather than asListOfMaps, so elements are passed on as they come and callers
    // must check each one before treating it as an object.
    co_return asList(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getClientNotes(QString clientId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerClientNotes(clientId));
    co_return asList(r.data);
}

QCoro::Task<QJsonObject> TrainerService::saveClientNote(QString clientId, QString text)
{
    const QString path = ApiConfig::trainerClientNotes(clientId);
    // Every note gets the fixed title "Nota"; only the content comes from the caller.
    const OJson body = OJson::object(
        {{QStringLiteral("title"), QStringLiteral("Nota")}, {QStringLiteral("content"), text}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::deleteNote(QString noteId)
{
    co_await m_api->del(ApiConfig::trainerNoteById(noteId));
}

QCoro::Task<std::optional<QJsonObject>> TrainerService::getClientAssignedSplit(QString clientId)
{
    const QString path = QStringLiteral("/api/trainer/clients/") + ApiConfig::segment(clientId) +
                         QStringLiteral("/assigned-split");
    const ApiResponse r = co_await m_api->get(path);
    // An empty body arrives as null as well: both mean that no split is assigned.
    if (r.data.isNull())
        co_return std::nullopt;
    // Only null counts as unassigned. An empty object {} gives a filled optional holding an empty
    // map, and a body that is neither null nor an object throws from asMap.
    co_return std::optional<QJsonObject>(asMap(r.data));
}
