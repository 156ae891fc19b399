/*
 * Covers the trainer's own side: profile, rate, weekly slots, commissions, offerings, appointments
 * and plan change requests. Reads check the shape of the answer before handing it on, and simple
 * saves send a small object and ignore the reply. The profile is the one answer turned into a
 * model; the rest stay JSON. Fixed paths are written in place unless a provider shares them, in
 * which case the endpoint constant is used.
 */
#include "workspaces/trainer/trainer_service.h"

#include "core/config/api_config.h"
#include "core/models/model_error.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "workspaces/trainer/trainer_endpoints.h"

using service::asListOfMaps;
using service::asMap;

// Takes a share in the client's ownership, so the client lives at least as long as the service.
TrainerService::TrainerService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{
}

QCoro::Task<TrainerProfile> TrainerService::getTrainerData()
{
    const ApiResponse r = co_await m_api->get(kTrainerData.url());
    // Outside the try block, since asMap already reports a wrong shape as ShapeError; only the
    // model's own error needs translating.
    const QJsonObject body = asMap(r.data);
    // Screens handle one kind of malformed answer, whichever layer noticed it.
    try {
        co_return TrainerProfile::fromJson(body);
    } catch (const ModelError& e) {
        // Keeps the model's message, so the text still tells what was wrong with the body.
        throw service::ShapeError(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QJsonObject> TrainerService::getWeeklyOverview()
{
    const ApiResponse r = co_await m_api->get(kTrainerWeeklyOverview.url());
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::saveBio(QString bio)
{
    // Bio and specialties are saved under /api/profile, while the rate and the slots go under
    // /api/trainer.
    const OJson body = OJson::object({{QStringLiteral("bio"), bio}});
    co_await m_api->post(QStringLiteral("/api/profile/bio"), body);
}

QCoro::Task<> TrainerService::saveSpecialties(QStringList specialties)
{
    const OJson body = OJson::object({{QStringLiteral("specialties"), specialties}});
    co_await m_api->post(QStringLiteral("/api/profile/specialties"), body);
}

QCoro::Task<> TrainerService::setSessionRate(double rate)
{
    const OJson body = OJson::object({{QStringLiteral("session_rate"), rate}});
    co_await m_api->post(QStringLiteral("/api/trainer/session-rate"), body);
}

QCoro::Task<> TrainerService::saveAvailability(QJsonArray availabilitySlots)
{
    // Only these keys are copied from each slot: one that also holds an "id" is sent without it.
    // Slots read from the server can therefore be passed back without stripping them first.
    const QStringList keys{QStringLiteral("day_of_week"), QStringLiteral("start_time"),
                           QStringLiteral("end_time")};
    const OJson body = OJson::object(
        {{QStringLiteral("availability"), service::orderedList(availabilitySlots, keys)}});
    co_await m_api->post(QStringLiteral("/api/trainer/availability"), body);
}

QCoro::Task<QJsonObject> TrainerService::getMyCommissions(QString period)
{
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/trainer/my-commissions"), query);
    co_return asMap(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getDirectHireClients()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/trainer/direct-hire-clients"));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getMyOfferings()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/trainer/offerings"));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonArray> TrainerService::getTrainerPublicOfferings(QString trainerId)
{
    // The public path starts with /api/trainers, in the plural, and takes the id of any trainer;
    // getMyOfferings has no id because the server knows the caller.
    const QString path = QStringLiteral("/api/trainers/") + ApiConfig::segment(trainerId) +
                         QStringLiteral("/offerings");
    const ApiResponse r = co_await m_api->get(path);
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::createOffering(QString title, QString description,
                                                        double price, QString interval)
{
    OJson body = OJson::object({{QStringLiteral("title"), title}});
    // An empty description is left out rather than sent as "". With the title "Base", no
    // description, price 30 and interval "monthly", the body holds just title, price and interval.
    if (!description.isEmpty())
        body.set(QStringLiteral("description"), description);
    body.set(QStringLiteral("price"), price);
    body.set(QStringLiteral("interval"), interval);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/trainer/offerings"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::updateOffering(QString offeringId, OJson fields)
{
    const QString path = QStringLiteral("/api/trainer/offerings/") + ApiConfig::segment(offeringId);
    const OJson body = service::objectBody(std::move(fields), "updateOffering");
    // Sent as PATCH, where the library's updates use PUT; the changed offering comes back and is
    // returned.
    const ApiResponse r = co_await m_api->patch(path, body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::deleteOffering(QString offeringId)
{
    const QString path = QStringLiteral("/api/trainer/offerings/") + ApiConfig::segment(offeringId);
    co_await m_api->del(path);
}

// Agenda and requests

QCoro::Task<QJsonArray> TrainerService::getPendingAppointments()
{
    const ApiResponse r = co_await m_api->get(kTrainerPendingAppointments.url());
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::acceptAppointment(QString appointmentId)
{
    const QString path = ApiConfig::trainerAcceptAppointment(appointmentId);
    const ApiResponse r = co_await m_api->post(path);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> TrainerService::declineAppointment(QString appointmentId,
                                                            std::optional<QString> reason)
{
    const QString path = ApiConfig::trainerDeclineAppointment(appointmentId);
    std::optional<OJson> body;
    // Tests whether a reason was given, not whether it has text: nullopt sends no body, but an
    // empty string still sends {"reason": ""}.
    if (reason)
        body = OJson::object({{QStringLiteral("reason"), *reason}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

QCoro::Task<> TrainerService::completeScheduleEntry(OJson entry)
{
    const OJson body = service::objectBody(std::move(entry), "completeScheduleEntry");
    co_await m_api->post(QStringLiteral("/api/trainer/schedule/complete"), body);
}

QCoro::Task<QJsonArray> TrainerService::listPlanChangeRequests()
{
    // Only requests still waiting for a decision are asked for, so an answered one should not be
    // expected in a later read.
    const QueryParams query{{QStringLiteral("status"), QStringLiteral("pending")}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/trainer/plan-change-requests"), query);
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> TrainerService::respondToPlanChangeRequest(qint64 requestId,
                                                                    QString decision)
{
    // Request 12 is answered at /api/trainer/plan-change-requests/12/respond.
    const QString path = QStringLiteral("/api/trainer/plan-change-requests/") +
                         ApiConfig::segment(requestId) + QStringLiteral("/respond");
    // The decision is sent as given, with no check here, so the caller must keep to the two
    // accepted words.
    const OJson body = OJson::object({{QStringLiteral("decision"), decision}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}
