// The owner's gym, team, plans, client pipeline, facilities and automated messages.
#include "workspaces/owner/owner_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "workspaces/owner/owner_endpoints.h"

using service::asListOfMaps;
using service::asMap;
using service::objectBody;

// The service shares ownership of the client. The methods use m_api without a null check, so api
// must point to a real client.
OwnerService::OwnerService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{
}

// Common POST path for the methods here and in the payments file that return the reply's object.
// The body is handed on as given, so std::nullopt and an empty object stay two different requests.
// Path and body are taken by value because the coroutine can suspend while a caller's temporary is
// already gone.
QCoro::Task<QJsonObject> OwnerService::postForMap(QString path, std::optional<OJson> body)
{
    // Nothing is caught here, so an exception from the client or from asMap reaches whoever awaits
    // the task.
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

// Gym, settings and bundles

QCoro::Task<QJsonObject> OwnerService::getDashboardBundle()
{
    const ApiResponse r = co_await m_api->get(kOwnerDashboardBundle.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getCrmBundle()
{
    const ApiResponse r = co_await m_api->get(kOwnerCrmBundle.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getFacilitiesBundle()
{
    const ApiResponse r = co_await m_api->get(kOwnerFacilitiesBundle.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getSettingsBundle()
{
    const ApiResponse r = co_await m_api->get(kOwnerSettingsBundle.url());
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getGymSettings()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/gym-settings"));
    co_return asMap(r.data);
}

// The reply is dropped, so a caller that needs the stored values has to read them again with
// getGymSettings.
QCoro::Task<> OwnerService::updateGymSettings(OJson settings)
{
    // settings is the coroutine's own copy, so it can be moved from. The literal repeats the
    // method's name, as in each objectBody call of this file; rename the two together.
    const OJson body = objectBody(std::move(settings), "updateGymSettings");
    co_await m_api->post(QStringLiteral("/api/owner/gym-settings"), body);
}

// Posts to the same address as updateGymSettings, but with a fixed body of two keys. The name goes
// out as given, without trimming.
QCoro::Task<> OwnerService::updateGymName(QString name, QString password)
{
    const OJson body =
        OJson::object({{QStringLiteral("gym_name"), name}, {QStringLiteral("password"), password}});
    co_await m_api->post(QStringLiteral("/api/owner/gym-settings"), body);
}

QCoro::Task<QJsonObject> OwnerService::createGym(QString name)
{
    const OJson body = OJson::object({{QStringLiteral("name"), name}});
    co_return co_await postForMap(QStringLiteral("/api/owner/gyms"), body);
}

// Has three outcomes: a missing or null code gives an empty string, a code that is not text throws
// ShapeError, and text is returned unchanged. A caller can therefore take an empty result as "no
// code" without mistaking a malformed reply for it.
QCoro::Task<QString> OwnerService::getGymCode()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/gym-code"));
    const QJsonValue code = asMap(r.data).value(QLatin1String("gym_code"));
    // QJsonObject::value gives Undefined for a missing key, which is not the same as a JSON null,
    // so both are tested.
    if (code.isUndefined() || code.isNull())
        co_return QString();
    // toString() would turn a number such as 1234 into an empty string, and the caller would read
    // that as no code. Throwing keeps the two cases apart.
    if (!code.isString())
        throw service::ShapeError(QStringLiteral("\"gym_code\" is not text"));
    co_return code.toString();
}

QCoro::Task<QJsonObject> OwnerService::generateDeviceKey()
{
    // std::nullopt sends the request without a body, where createTrainerInvite always sends an
    // object.
    co_return co_await postForMap(QStringLiteral("/api/owner/generate-device-key"), std::nullopt);
}

QCoro::Task<> OwnerService::updateShowerSettings(OJson settings)
{
    const OJson body = objectBody(std::move(settings), "updateShowerSettings");
    co_await m_api->put(QStringLiteral("/api/owner/shower-settings"), body);
}

// Team

QCoro::Task<> OwnerService::approveTrainer(QString trainerId)
{
    co_await m_api->post(ApiConfig::ownerApproveTrainer(trainerId));
}

QCoro::Task<> OwnerService::rejectTrainer(QString trainerId)
{
    co_await m_api->post(ApiConfig::ownerRejectTrainer(trainerId));
}

QCoro::Task<QJsonArray> OwnerService::getCommissions(QString period)
{
    // The query is joined on by hand, so the period passes through queryValue first.
    // getSubscriptionPlans hands its query to the client as QueryParams instead.
    const QString path =
        QStringLiteral("/api/owner/commissions?period=") + ApiConfig::queryValue(period);
    const ApiResponse r = co_await m_api->get(path);
    co_return asListOfMaps(r.data);
}

// The rate is sent as given: its range is not checked and its unit is not converted here, so the
// caller must already use the backend's scale.
QCoro::Task<> OwnerService::setCommissionRate(QString trainerId, double rate)
{
    const QString path = ApiConfig::ownerTrainerCommission(trainerId);
    const OJson body = OJson::object({{QStringLiteral("commission_rate"), rate}});
    co_await m_api->put(path, body);
}

QCoro::Task<QJsonObject> OwnerService::createTrainerInvite(std::optional<QString> label,
                                                           QString role)
{
    OJson body = OJson::object();
    // An absent label and an empty one are treated alike: the key is left out. A label of blanks
    // only is not trimmed and is still sent.
    if (label && !label->isEmpty())
        body.set(QStringLiteral("label"), *label);
    // The role is set whatever its value, so even an empty one reaches the backend as a key.
    body.set(QStringLiteral("role"), role);
    co_return co_await postForMap(QStringLiteral("/api/owner/trainer-invites"), body);
}

QCoro::Task<QJsonObject> OwnerService::inviteStaff(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "inviteStaff");
    co_return co_await postForMap(QStringLiteral("/api/owner/invite-staff"), body);
}

// Plans and offers

QCoro::Task<QJsonArray> OwnerService::getSubscriptionPlans()
{
    // Fixed to "false", so callers of this method cannot ask for inactive plans.
    const QueryParams query{{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/owner/subscription-plans"), query);
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> OwnerService::createPlan(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createPlan");
    co_return co_await postForMap(QStringLiteral("/api/owner/subscription-plans"), body);
}

// The body is settled before the request starts, so an exception from objectBody would leave
// nothing sent. The other update methods that take fields keep the same order.
QCoro::Task<> OwnerService::updatePlan(QString planId, OJson fields)
{
    const QString path = ApiConfig::ownerSubscriptionPlan(planId);
    const OJson body = objectBody(std::move(fields), "updatePlan");
    co_await m_api->put(path, body);
}

// Uses the same address as updatePlan; only the HTTP verb differs, so a change to
// ownerSubscriptionPlan affects both.
QCoro::Task<> OwnerService::deletePlan(QString planId)
{
    co_await m_api->del(ApiConfig::ownerSubscriptionPlan(planId));
}

QCoro::Task<QJsonObject> OwnerService::createPlanTemplates()
{
    co_return co_await postForMap(QStringLiteral("/api/owner/setup-plan-templates"), std::nullopt);
}

QCoro::Task<QJsonArray> OwnerService::getOffers()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/offers"));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> OwnerService::createOffer(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createOffer");
    co_return co_await postForMap(QStringLiteral("/api/owner/offers"), body);
}

QCoro::Task<> OwnerService::updateOffer(QString offerId, OJson fields)
{
    const QString path = ApiConfig::ownerOffer(offerId);
    const OJson body = objectBody(std::move(fields), "updateOffer");
    co_await m_api->put(path, body);
}

QCoro::Task<> OwnerService::deleteOffer(QString offerId)
{
    co_await m_api->del(ApiConfig::ownerOffer(offerId));
}

// Client pipeline

QCoro::Task<QJsonArray> OwnerService::getPipelineClients(QString status)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::ownerCrmPipelineClients(status));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonArray> OwnerService::getSubscriptionPipelineClients(QString bucket)
{
    const QString path = ApiConfig::ownerCrmSubscriptionPipelineClients(bucket);
    const ApiResponse r = co_await m_api->get(path);
    co_return asListOfMaps(r.data);
}

// Phone and message are sent as given, with no trimming or number formatting. The whole reply
// object is returned, and the caller picks what it needs from it.
QCoro::Task<QJsonObject> OwnerService::generateWhatsappLink(QString phone, QString message)
{
    const OJson body =
        OJson::object({{QStringLiteral("phone"), phone}, {QStringLiteral("message"), message}});
    co_return co_await postForMap(QStringLiteral("/api/owner/crm/whatsapp-link"), body);
}

// Facilities and activity types

QCoro::Task<QJsonArray> OwnerService::getFacilities(QString activityTypeId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::ownerFacilitiesForType(activityTypeId));
    co_return asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> OwnerService::createFacility(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createFacility");
    co_return co_await postForMap(QStringLiteral("/api/owner/facilities"), body);
}

QCoro::Task<> OwnerService::updateFacility(QString facilityId, OJson fields)
{
    // The path builder that getFacilities calls with an activity type id gets a facility id here
    // and in deleteFacility. A change to it touches listing, updating and deleting at once.
    const QString path = ApiConfig::ownerFacilitiesForType(facilityId);
    const OJson body = objectBody(std::move(fields), "updateFacility");
    co_await m_api->put(path, body);
}

QCoro::Task<> OwnerService::deleteFacility(QString facilityId)
{
    co_await m_api->del(ApiConfig::ownerFacilitiesForType(facilityId));
}

QCoro::Task<QJsonArray> OwnerService::getFacilityAvailability(QString facilityId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::ownerFacilityAvailability(facilityId));
    // The one list in this file read with asList instead of asListOfMaps. Check what entries the
    // callers expect before making it like the others.
    co_return service::asList(r.data);
}

// Writes with POST to the address that getFacilityAvailability reads, where the facility itself is
// updated with PUT.
QCoro::Task<> OwnerService::setFacilityAvailability(QString facilityId, OJson fields)
{
    const QString path = ApiConfig::ownerFacilityAvailability(facilityId);
    const OJson body = objectBody(std::move(fields), "setFacilityAvailability");
    co_await m_api->post(path, body);
}

QCoro::Task<QJsonObject> OwnerService::createActivityType(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createActivityType");
    co_return co_await postForMap(QStringLiteral("/api/owner/activity-types"), body);
}

QCoro::Task<> OwnerService::updateActivityType(QString typeId, OJson fields)
{
    const QString path = ApiConfig::ownerActivityType(typeId);
    const OJson body = objectBody(std::move(fields), "updateActivityType");
    co_await m_api->put(path, body);
}

QCoro::Task<> OwnerService::deleteActivityType(QString typeId)
{
    co_await m_api->del(ApiConfig::ownerActivityType(typeId));
}

// Automated messages

QCoro::Task<QJsonObject> OwnerService::createAutomatedMessage(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createAutomatedMessage");
    co_return co_await postForMap(QStringLiteral("/api/owner/automated-messages"), body);
}

QCoro::Task<> OwnerService::updateAutomatedMessage(QString automationId, OJson fields)
{
    const QString path = ApiConfig::ownerAutomatedMessage(automationId);
    const OJson body = objectBody(std::move(fields), "updateAutomatedMessage");
    co_await m_api->put(path, body);
}

QCoro::Task<> OwnerService::deleteAutomatedMessage(QString automationId)
{
    co_await m_api->del(ApiConfig::ownerAutomatedMessage(automationId));
}

// The body names the wanted state instead of asking for a flip, so the caller passes the new value
// and not the current one.
QCoro::Task<> OwnerService::setAutomatedMessageEnabled(QString automationId, bool enabled)
{
    const QString path = ApiConfig::ownerAutomatedMessageToggle(automationId);
    const OJson body = OJson::object({{QStringLiteral("enabled"), enabled}});
    co_await m_api->post(path, body);
}
