/*
 * Carries the staff calls that act on one member, on transfers between gyms and on invitations.
 * Bodies that fit go through the shared postMap; a PUT, a query or a POST without a body goes
 * straight to m_api and is shaped on the spot. Ids travel either in a path built by ApiConfig or
 * as a body field, depending on the call. Where arguments are checked, the check comes before the
 * request, so a rejected one sends nothing.
 */
#include "workspaces/front_desk/staff_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"

#include <QStringList>

#include <stdexcept>

using service::asList;
using service::asMap;
using service::mapsOf;

// Member account

QCoro::Task<QJsonObject> StaffService::getMember(QString memberId)
{
    co_return co_await getMap(ApiConfig::staffMember(memberId));
}

QCoro::Task<QJsonObject> StaffService::changeMemberUsername(QString memberId, QString newUsername)
{
    OJson body = OJson::object(
        {{QStringLiteral("member_id"), memberId}, {QStringLiteral("new_username"), newUsername}});
    co_return co_await postMap(QStringLiteral("/api/staff/change-member-username"),
                               std::move(body));
}

QCoro::Task<QJsonObject> StaffService::updateMemberPhone(QString memberId, QString phone)
{
    const QString path = ApiConfig::staffMemberPhone(memberId);
    const OJson body = OJson::object({{QStringLiteral("phone"), phone}});
    // There is no shared helper for PUT, so the answer is turned into an object here as postMap
    // would do it.
    const ApiResponse r = co_await m_api->put(path, body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> StaffService::updateRegistrationPhoto(QString memberId,
                                                               QString photoDataUrl)
{
    // Must stay ahead of the post: if this throws, the photo is not sent.
    service::requireDataUrl(photoDataUrl, "updateRegistrationPhoto: the photo");
    OJson body = OJson::object(
        {{QStringLiteral("member_id"), memberId}, {QStringLiteral("photo_data"), photoDataUrl}});
    co_return co_await postMap(QStringLiteral("/api/staff/update-registration-photo"),
                               std::move(body));
}

QCoro::Task<QJsonObject> StaffService::resetMemberPassword(QString memberId)
{
    OJson body = OJson::object({{QStringLiteral("member_id"), memberId}});
    co_return co_await postMap(QStringLiteral("/api/staff/reset-member-password"), std::move(body));
}

// All five parameters are QString, so a swapped pair still compiles. The order here is name,
// temporaryPassword, username, while the body below lists the username first; match by field name
// when changing either.
QCoro::Task<QJsonObject> StaffService::sendCredentials(QString clientId, QString method,
                                                       QString name, QString temporaryPassword,
                                                       QString username)
{
    static const QStringList methods{QStringLiteral("email"), QStringLiteral("whatsapp"),
                                     QStringLiteral("sms")};
    // The comparison is case-sensitive: "email" passes, "Email" throws. As this is a coroutine,
    // the exception is stored in the task and appears when it is awaited, not at the call itself.
    // A new channel has to be added to the list above first.
    if (!methods.contains(method))
        throw std::invalid_argument("sendCredentials: unknown method " + method.toStdString());
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("method"), method},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("temporary_password"), temporaryPassword},
                                {QStringLiteral("name"), name}});
    co_return co_await postMap(QStringLiteral("/api/staff/send-credentials"), std::move(body));
}

QCoro::Task<QJsonObject> StaffService::kickClientFromGym(QString memberId)
{
    const QString path = ApiConfig::staffKickClient(memberId);
    // The id is used only to build the path, so this POST has no body.
    const ApiResponse r = co_await m_api->post(path);
    co_return asMap(r.data);
}

QCoro::Task<QJsonArray> StaffService::searchFormerMembers(QString text)
{
    // The text goes as a query component, never into the path.
    const QueryParams query{{QStringLiteral("q"), text}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/staff/search-former-members"), query);
    // Here the answer itself is the list, unlike searchUsersToInvite, whose list is wrapped in an
    // object.
    co_return mapsOf(asList(r.data), "former member");
}

QCoro::Task<QJsonObject> StaffService::reactivateMember(QString memberId)
{
    OJson body = OJson::object({{QStringLiteral("member_id"), memberId}});
    co_return co_await postMap(QStringLiteral("/api/staff/reactivate-member"), std::move(body));
}

// Transfers between gyms

QCoro::Task<> StaffService::approveTransfer(QString transferId)
{
    // The answer is dropped. Since the task carries no value, finishing without an exception is
    // the caller's only sign of success.
    co_await m_api->post(ApiConfig::staffApproveTransfer(transferId));
}

QCoro::Task<> StaffService::rejectTransfer(QString transferId)
{
    const QString path = ApiConfig::staffRejectTransfer(transferId);
    const OJson body = OJson::object({{QStringLiteral("note"), QString()}});
    // Unlike the approval this posts a body with a "note" field, but the answer is dropped in the
    // same way.
    co_await m_api->post(path, body);
}

// Invitations of existing users to the gym

QCoro::Task<QJsonArray> StaffService::searchUsersToInvite(QString text)
{
    const QueryParams query{{QStringLiteral("q"), text}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/staff/search-users-to-invite"), query);
    const QJsonObject body = asMap(r.data);
    // The matches lie under "results", so the object is opened first and only then read as a list.
    co_return mapsOf(asList(body.value(QLatin1String("results")), "results"), "user to invite");
}

QCoro::Task<QJsonObject> StaffService::sendGymInvite(QString inviteeId, QString message,
                                                     QString planId)
{
    OJson body = OJson::object(
        {{QStringLiteral("invitee_id"), inviteeId}, {QStringLiteral("plan_id"), planId}});
    // The "message" field is left out altogether when there is no text, whereas "plan_id" is sent
    // whatever its value.
    if (!message.isEmpty())
        body.set(QStringLiteral("message"), message);
    co_return co_await postMap(QStringLiteral("/api/staff/gym-invite"), std::move(body));
}

QCoro::Task<> StaffService::cancelGymInvite(QString inviteId)
{
    // Returns nothing, as with the transfers; confirming the paperwork below does hand its answer
    // back.
    co_await m_api->post(ApiConfig::staffCancelGymInvite(inviteId));
}

QCoro::Task<QJsonObject> StaffService::confirmGymInvitePaperwork(QString inviteId)
{
    const QString path = ApiConfig::staffConfirmGymInvitePaperwork(inviteId);
    const ApiResponse r = co_await m_api->post(path);
    co_return asMap(r.data);
}
