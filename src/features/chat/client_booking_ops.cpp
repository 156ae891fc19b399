// Appointments, gym membership, receipts, trainer subscriptions and gym invitations of
// ClientMessagingOps.
#include "features/chat/client_messaging_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/net/write_once.h"
#include "features/chat/chat_endpoints.h"

#include <stdexcept>

namespace {

// Only the id passes through ApiConfig::segment; head and tail are joined as they are, so they
// must bring their own slashes. Head "/api/appointments/", id 42 and tail "/cancel" make
// "/api/appointments/42/cancel".
QString withSegment(const char* head, const QString& id, const char* tail = "")
{
    return QLatin1String(head) + ApiConfig::segment(id) + QLatin1String(tail);
}

// A list of maps, or [] for a body that is no list.
QJsonArray mapsOrEmpty(const QJsonValue& body)
{
    // An object, a text or null all end as an empty list here, so the caller cannot tell such a
    // body from a list with no entries.
    if (!body.isArray())
        return {};
    return service::asListOfMaps(body);
}

// Nothing for an empty body (none or JSON null); any other body must be a map.
std::optional<QJsonObject> mapOrNothing(const QJsonValue& body)
{
    // An empty object is neither null nor undefined, so {} goes on to asMap and does not become
    // nullopt.
    if (body.isNull() || body.isUndefined())
        return std::nullopt;
    return service::asMap(body);
}

// A booking map as the wizard built it; anything else never reaches the backend.
QCoro::Task<QJsonObject> postBooking(std::shared_ptr<ApiClient> api, QString path, OJson booking)
{
    // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller at
    // its co_await, not at the plain call. The path in the text tells which of the booking
    // endpoints was meant.
    if (!booking.isObject())
        throw std::invalid_argument("booking is not a map: " + path.toStdString());
    const ApiResponse r = co_await api->post(path, booking);
    co_return service::asMap(r.data);
}

// The client and the path are taken by value because the coroutine frame keeps its parameters
// across co_await; references could outlive what they point to. As a task of its own it can be
// handed to a wrapper, as getClientOffer does.
QCoro::Task<QJsonObject> getMap(std::shared_ptr<ApiClient> api, QString path)
{
    const ApiResponse r = co_await api->get(path);
    co_return service::asMap(r.data);
}

} // namespace

// ---- Appointments and bookings

QCoro::Task<QJsonArray> ClientMessagingOps::getAppointments()
{
    // The filter is left to the backend: include_past goes out as the text "false", and the list
    // that comes back is returned without sorting or filtering.
    const QueryParams query{{QStringLiteral("include_past"), QStringLiteral("false")}};
    const ApiResponse r = co_await m_api->get(kClientAppointments.url(), query);
    co_return service::asList(r.data);
}

QCoro::Task<QJsonArray> ClientMessagingOps::getGymTrainers()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/gym-trainers"));
    co_return service::asList(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::getTrainerSessionRate(QString trainerId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerSessionRate(trainerId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::getNutritionistSessionRate(QString nutritionistId)
{
    const ApiResponse r =
        co_await m_api->get(ApiConfig::clientNutritionistSessionRate(nutritionistId));
    co_return service::asMap(r.data);
}

// The day key goes into the query as given, with no parsing or check here, so the caller must
// already have it in the form the backend reads.
QCoro::Task<QJsonArray> ClientMessagingOps::getTrainerAvailableSlots(QString trainerId,
                                                                     QString dayKey)
{
    const QueryParams query{{QStringLiteral("date"), dayKey}};
    const ApiResponse r = co_await m_api->get(ApiConfig::trainerAvailableSlots(trainerId), query);
    co_return service::asList(r.data);
}

QCoro::Task<QJsonArray> ClientMessagingOps::getNutritionistAvailableSlots(QString nutritionistId,
                                                                          QString dayKey)
{
    const QueryParams query{{QStringLiteral("date"), dayKey}};
    const ApiResponse r =
        co_await m_api->get(ApiConfig::clientNutritionistAvailableSlots(nutritionistId), query);
    // The slots may come wrapped as {"slots": [...]}; any other body means none.
    if (r.data.isArray())
        co_return r.data.toArray();
    // toObject() on a body that is no object gives an empty one, and value() then gives undefined,
    // so a null body and {"slots": null} both end as an empty list and not as an error. The
    // trainer counterpart has no such fallback and hands its body straight to asList.
    const QJsonValue wrapped = r.data.toObject().value(QLatin1String("slots"));
    co_return wrapped.isArray() ? wrapped.toArray() : QJsonArray();
}

QCoro::Task<std::optional<QJsonObject>> ClientMessagingOps::getClientOffer(QString offerId)
{
    const QString path = withSegment("/api/client/offer/", offerId);
    // The request and the map check form one task, so nothingOn404 covers both and an offer that
    // is not found comes back as nullopt.
    std::optional<QJsonObject> offer = co_await service::nothingOn404(getMap(m_api, path));
    co_return offer;
}

QCoro::Task<QJsonObject> ClientMessagingOps::getGymInfo()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/gym-info"));
    co_return service::asMap(r.data);
}

// Posts to the same address getAppointments reads from. The shape check on the booking sits in
// postBooking, which this method shares with the nutrition booking and the two checkout sessions;
// a new booking call should go through it too.
QCoro::Task<QJsonObject> ClientMessagingOps::bookAppointment(OJson booking)
{
    co_return co_await postBooking(m_api, kClientAppointments.url(),
                                   std::move(booking));
}

QCoro::Task<QJsonObject> ClientMessagingOps::bookNutritionAppointment(OJson booking)
{
    co_return co_await postBooking(m_api, QStringLiteral("/api/client/nutrition-appointments"),
                                   std::move(booking));
}

// Hands back the whole answer as a map, leaving the caller to pick out what it needs, unlike
// createTrainerSubscriptionCheckout, which extracts the address itself.
QCoro::Task<QJsonObject> ClientMessagingOps::createAppointmentCheckoutSession(OJson booking)
{
    co_return co_await postBooking(
        m_api, QStringLiteral("/api/client/appointment-checkout-session"), std::move(booking));
}

QCoro::Task<QJsonObject> ClientMessagingOps::createNutritionCheckoutSession(OJson booking)
{
    co_return co_await postBooking(m_api, QStringLiteral("/api/client/nutrition-checkout-session"),
                                   std::move(booking));
}

QCoro::Task<QJsonObject> ClientMessagingOps::cancelAppointment(QString appointmentId)
{
    const QString path = withSegment("/api/appointments/", appointmentId, "/cancel");
    // This method takes no reason, yet the key is still sent, with an explicit null.
    // rejectGymInvite does the opposite and leaves its key out when there is no reason.
    const OJson body = OJson::object({{QStringLiteral("cancellation_reason"), nullptr}});
    const ApiResponse r = co_await m_api->post(path, body);
    co_return service::asMap(r.data);
}

// ---- Gym membership, receipts and trainer subscriptions

QCoro::Task<QJsonArray> ClientMessagingOps::getGymSubscriptionPlans(QString gymId)
{
    const ApiResponse r =
        co_await m_api->get(withSegment("/api/client/subscription-plans/", gymId));
    co_return mapsOrEmpty(r.data);
}

// For callers that hold the gym id as a number: 42 becomes "42" and takes the text overload's
// path, so both share one address and one fallback.
QCoro::Task<QJsonArray> ClientMessagingOps::getGymSubscriptionPlans(qint64 gymId)
{
    co_return co_await getGymSubscriptionPlans(QString::number(gymId));
}

// Nothing here means the backend answered with an empty body. A 404 is not turned into nullopt, as
// getClientOffer does for its offer.
QCoro::Task<std::optional<QJsonObject>> ClientMessagingOps::getMyGymSubscription(QString gymId)
{
    const ApiResponse r = co_await m_api->get(withSegment("/api/client/subscription/", gymId));
    co_return mapOrNothing(r.data);
}

QCoro::Task<std::optional<QJsonObject>> ClientMessagingOps::getMyGymSubscription(qint64 gymId)
{
    co_return co_await getMyGymSubscription(QString::number(gymId));
}

QCoro::Task<> ClientMessagingOps::cancelMyGymSubscription(QString subscriptionId)
{
    // The flag is fixed to false, so this method never asks for an immediate end. The answer is
    // dropped; a caller that wants the resulting state has to read it again with
    // getMyGymSubscription.
    const OJson body = OJson::object({{QStringLiteral("subscription_id"), subscriptionId},
                                      {QStringLiteral("cancel_immediately"), false}});
    co_await m_api->post(QStringLiteral("/api/client/cancel-subscription"), body);
}

// The key comes from the caller and is passed on unchanged. A repeat of the same renewal must
// carry the same key to be recognised as one, and a new renewal needs a fresh key.
QCoro::Task<QJsonObject> ClientMessagingOps::renewSubscriptionViaStripe(QString planId,
                                                                       QString idempotencyKey)
{
    const OJson body = OJson::object({{QStringLiteral("plan_id"), planId}});
    const ApiResponse r = co_await writeonce::post(
        *m_api, QStringLiteral("/api/client/subscription/renew-via-stripe"), body, idempotencyKey);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::applyOfferToRenewal(QString offerId)
{
    // The offer is named by the path alone and the request is sent without a body.
    const ApiResponse r =
        co_await m_api->post(withSegment("/api/client/offers/", offerId, "/apply-to-renewal"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonArray> ClientMessagingOps::getMyReceipts()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/receipts"));
    co_return mapsOrEmpty(r.data);
}

QCoro::Task<QJsonArray> ClientMessagingOps::getMyGymPaymentHistory(QString gymId)
{
    const ApiResponse r = co_await m_api->get(withSegment("/api/client/payment-history/", gymId));
    co_return mapsOrEmpty(r.data);
}

QCoro::Task<QJsonArray> ClientMessagingOps::getMyGymPaymentHistory(qint64 gymId)
{
    co_return co_await getMyGymPaymentHistory(QString::number(gymId));
}

// Takes no id, so the backend decides whose subscription is meant; an empty body gives nullopt,
// which callers must handle apart from a map.
QCoro::Task<std::optional<QJsonObject>> ClientMessagingOps::getActiveTrainerSubscription()
{
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/client/trainer-subscriptions/active"));
    co_return mapOrNothing(r.data);
}

QCoro::Task<QString> ClientMessagingOps::createTrainerSubscriptionCheckout(QString offeringId,
                                                                          QString idempotencyKey)
{
    const OJson body = OJson::object({{QStringLiteral("offering_id"), offeringId}});
    const ApiResponse r = co_await writeonce::post(
        *m_api, QStringLiteral("/api/client/trainer-subscriptions/checkout"), body, idempotencyKey);
    const QJsonValue url = service::asMap(r.data).value(QLatin1String("checkout_url"));
    // value() gives undefined for a missing key, so this one test catches a missing, null or
    // numeric address alike and stops it from turning into an empty string through toString().
    if (!url.isString())
        throw service::ShapeError(QStringLiteral("\"checkout_url\" is missing or not a text"));
    co_return url.toString();
}

QCoro::Task<> ClientMessagingOps::cancelTrainerSubscription(QString subscriptionId)
{
    // The subscription id travels in the path of a DELETE, while cancelMyGymSubscription sends its
    // id in a POST body.
    co_await m_api->del(withSegment("/api/client/trainer-subscriptions/", subscriptionId));
}

// ---- Gym invitations

QCoro::Task<QJsonArray> ClientMessagingOps::getIncomingGymInvites()
{
    const ApiResponse r = co_await m_api->get(kClientGymInvites.url());
    // Stricter than the mapsOrEmpty reads above: the list is expected under "invites" inside a
    // map, and a body of another shape goes through the service checks instead of passing for an
    // empty list.
    const QJsonValue invites = service::required(service::asMap(r.data), QStringLiteral("invites"));
    co_return service::asListOfMaps(invites, "invites");
}

QCoro::Task<QJsonObject> ClientMessagingOps::getGymInvite(QString inviteId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::clientGymInvite(inviteId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::acceptGymInvite(QString inviteId)
{
    const ApiResponse r = co_await m_api->post(ApiConfig::clientAcceptGymInvite(inviteId));
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientMessagingOps::rejectGymInvite(QString inviteId, std::optional<QString> reason)
{
    OJson body = OJson::object();
    // No reason and an empty reason both send {}, while "too far" sends {"reason": "too far"}. The
    // body is an object in either case.
    if (reason && !reason->isEmpty())
        body.set(QStringLiteral("reason"), *reason);
    co_await m_api->post(ApiConfig::clientRejectGymInvite(inviteId), body);
}

QCoro::Task<QJsonObject> ClientMessagingOps::getGymInvitePaymentOptions(QString inviteId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::clientGymInvitePaymentOptions(inviteId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::startGymInviteOnlineCheckout(QString inviteId,
                                                                         QString idempotencyKey)
{
    // The invitation is named by the path, so there is no body to send and nullopt stands in its
    // place. The caller's key is what ties repeated attempts at one checkout together.
    const ApiResponse r = co_await writeonce::post(
        *m_api, ApiConfig::clientGymInviteStartOnlineCheckout(inviteId), std::nullopt, idempotencyKey);
    co_return service::asMap(r.data);
}
