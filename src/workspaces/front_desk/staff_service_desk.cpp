/*
 * Sends the front desk's requests to the staff API and hands the answers back as JSON lists or
 * objects. The four private coroutines at the top do the sending through the shared m_api: they
 * pick the verb, await the response and shape its data, while the public methods mostly supply a
 * path and a body. A method talks to m_api itself where the answer needs other unwrapping. Nothing
 * is caught here, so a failed call surfaces as an exception where the task is awaited.
 */
#include "workspaces/front_desk/staff_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/net/write_once.h"
#include "workspaces/front_desk/front_desk_endpoints.h"

using service::asList;
using service::asMap;
using service::mapsOf;

StaffService::StaffService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{
}

// The path is taken by value so that the coroutine frame owns it while the request is suspended; a
// reference to the caller's temporary, such as the result of url(), could dangle. The frame stores
// only a bare this, so it does not keep the service alive.
QCoro::Task<QJsonArray> StaffService::getList(QString path)
{
    const ApiResponse r = co_await m_api->get(path);
    co_return mapsOf(asList(r.data), "staff list");
}

QCoro::Task<QJsonObject> StaffService::getMap(QString path)
{
    const ApiResponse r = co_await m_api->get(path);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> StaffService::postMap(QString path, OJson body)
{
    const ApiResponse r = co_await m_api->post(path, body);
    co_return asMap(r.data);
}

// Differs from postMap by passing the caller's key to writeonce::post. Check-in uses it, with the
// key coming from outside, so a repeat of the same attempt must bring the same key.
QCoro::Task<QJsonObject> StaffService::postOnce(QString path, OJson body, QString idempotencyKey)
{
    const ApiResponse r = co_await writeonce::post(*m_api, path, body, idempotencyKey);
    co_return asMap(r.data);
}

// Desk lists

QCoro::Task<QJsonArray> StaffService::getMembers()
{
    co_return co_await getList(kStaffMembers.url());
}

QCoro::Task<QJsonArray> StaffService::getTrainers()
{
    co_return co_await getList(kStaffTrainers.url());
}

QCoro::Task<QJsonArray> StaffService::getAppointmentsToday()
{
    co_return co_await getList(kStaffAppointmentsToday.url());
}

QCoro::Task<QJsonObject> StaffService::getCheckinsToday()
{
    co_return co_await getMap(kStaffCheckinsToday.url());
}

QCoro::Task<QJsonObject> StaffService::getGymInfo()
{
    co_return co_await getMap(kStaffGymInfo.url());
}

QCoro::Task<QJsonArray> StaffService::getSubscriptionPlans()
{
    co_return co_await getList(kStaffSubscriptionPlans.url());
}

// Reads the same address as getSubscriptionPlans. Only the shape of the answer is forgiven: a JSON
// object gives an empty list, but a request that throws still throws.
QCoro::Task<QJsonArray> StaffService::getGymSubscriptionPlans()
{
    const ApiResponse r = co_await m_api->get(kStaffSubscriptionPlans.url());
    // The invitation sheet shows no plans rather than an error on an odd answer.
    if (!r.data.isArray())
        co_return QJsonArray();
    co_return mapsOf(r.data.toArray(), "subscription plan");
}

QCoro::Task<QJsonObject> StaffService::getSubscriptionBuckets()
{
    co_return co_await getMap(kStaffSubscriptionBuckets.url());
}

QCoro::Task<QJsonArray> StaffService::getPendingTransfers()
{
    co_return co_await getList(kStaffPendingTransfers.url());
}

QCoro::Task<QJsonArray> StaffService::getOutgoingGymInvites()
{
    // Only pending invites are requested, and the list sits under "invites" in the answer, so the
    // object is opened before the list is read.
    const QueryParams query{{QStringLiteral("status"), QStringLiteral("pending")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/staff/gym-invites"), query);
    const QJsonObject body = asMap(r.data);
    co_return mapsOf(asList(body.value(QLatin1String("invites")), "invites"), "invite");
}

// Check-in and registration

QCoro::Task<QJsonObject> StaffService::checkIn(QString memberId, QString idempotencyKey)
{
    OJson body = OJson::object({{QStringLiteral("member_id"), memberId}});
    co_return co_await postOnce(QStringLiteral("/api/staff/checkin"), std::move(body),
                                idempotencyKey);
}

QCoro::Task<QJsonObject> StaffService::onboardClient(OJson client)
{
    // The argument goes through objectBody before anything is sent; the method's name is passed
    // along as a label.
    OJson body = service::objectBody(std::move(client), "onboardClient");
    co_return co_await postMap(QStringLiteral("/api/staff/onboard-client"), std::move(body));
}

QCoro::Task<QJsonObject> StaffService::getWaiverTemplate()
{
    co_return co_await getMap(QStringLiteral("/api/staff/waiver-template"));
}

QCoro::Task<QJsonObject> StaffService::createSigningSession(QString clientName, QString waiverText)
{
    OJson body = OJson::object(
        {{QStringLiteral("client_name"), clientName}, {QStringLiteral("waiver_text"), waiverText}});
    co_return co_await postMap(QStringLiteral("/api/staff/signing-session"), std::move(body));
}

QCoro::Task<QJsonObject> StaffService::pollSigningSession(QString sessionId)
{
    // Reads the status once, with no loop or delay; a caller that waits for a change has to call
    // again.
    co_return co_await getMap(ApiConfig::staffSigningSessionStatus(sessionId));
}

