/*
 * Turns the desk's renewal actions into HTTP calls on one shared ApiClient and hands back the
 * answer bodies as JSON objects or arrays. The renewal, the checkout and the terminal charge pass
 * through renewalOpsPostOnce, which carries an idempotency key, while the other writes go out as
 * plain posts or puts. No failure is caught here, so exceptions reach whoever awaits the task. The
 * strings are taken by value because a coroutine's reference parameters could dangle once it is
 * suspended.
 */
#include "features/payments/renewals/renewal_desk_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/net/write_once.h"
#include "core/state/api_service_provider.h"
#include "core/utils/ordered_json.h"
#include "features/live/websocket_service.h"


#include <cmath>
#include <stdexcept>

const Provider<RenewalDeskOps> renewalDeskOpsProvider =
    apiServiceProvider<RenewalDeskOps>("renewalDeskOpsProvider");

const Provider<TimerSource> renewalTimersProvider{
    QStringLiteral("renewalTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};


namespace {

// The client comes as a shared_ptr by value, so the coroutine's frame keeps it alive until the
// answer is in, even if the RenewalDeskOps that started the call is gone.
QCoro::Task<QJsonObject> renewalOpsPost(std::shared_ptr<ApiClient> api, QString path, OJson body)
{
    const ApiResponse r = co_await api->post(path, body);
    co_return service::asMap(r.data);
}

// Differs from renewalOpsPost by the key. A caller whose answer was lost can send the same body
// with the same key again, and the backend can tell the repeat from a second order.
QCoro::Task<QJsonObject> renewalOpsPostOnce(std::shared_ptr<ApiClient> api, QString path,
                                            OJson body, QString key)
{
    const ApiResponse r = co_await writeonce::post(*api, path, body, key);
    co_return service::asMap(r.data);
}

} // namespace

QCoro::Task<QJsonArray> RenewalDeskOps::getSubscriptionPlans()
{
    // The filter is left to the backend; nothing here drops an inactive plan that the answer might
    // still hold.
    const QueryParams query{{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/owner/subscription-plans"), query);
    co_return service::asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> RenewalDeskOps::getGymSettings()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/gym-settings"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RenewalDeskOps::renewSubscription(QString clientId, QString planId,
                                                           QString paymentMethod,
                                                           std::optional<QString> intentId,
                                                           QString idempotencyKey)
{
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("plan_id"), planId},
                                {QStringLiteral("payment_method"), paymentMethod}});
    // Without an intent the field is left out rather than sent as null, so a cash renewal's body
    // has just the client, the plan and the method.
    if (intentId)
        body.set(QStringLiteral("stripe_payment_intent_id"), *intentId);
    co_return co_await renewalOpsPostOnce(m_api, QStringLiteral("/api/owner/subscription/renew"),
                                          body, idempotencyKey);
}

QCoro::Task<QJsonObject> RenewalDeskOps::createRenewalCheckout(QString clientId, QString planId,
                                                               QString idempotencyKey)
{
    const OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("plan_id"), planId}});
    co_return co_await renewalOpsPostOnce(
        m_api, QStringLiteral("/api/owner/subscription/renewal-checkout"), body, idempotencyKey);
}

QCoro::Task<QJsonObject> RenewalDeskOps::getRenewalCheckoutStatus(QString sessionId)
{
    // The session id is joined into the query string by hand, so it goes through queryValue: a raw
    // "&" or "#" would end the value early.
    const QString path =
        QStringLiteral("/api/owner/subscription/renewal-checkout-status?session_id=") +
        ApiConfig::queryValue(sessionId);
    const ApiResponse r = co_await m_api->get(path);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RenewalDeskOps::processTerminalPayment(QString currency,
                                                                QString description,
                                                                OJson metadata, double amount,
                                                                QString idempotencyKey)
{
    // The isfinite test is needed besides the comparison, because NaN <= 0 is false and infinity
    // is above zero. As this is a coroutine, the exception surfaces when the task is awaited, not
    // at the call.
    if (!std::isfinite(amount) || amount <= 0)
        throw std::invalid_argument("processTerminalPayment: the amount must be above zero");
    OJson body = OJson::object({{QStringLiteral("amount"), amount},
                                {QStringLiteral("description"), description},
                                {QStringLiteral("currency"), currency}});
    // metadata is moved from here, so it must not be read after this line.
    body.set(QStringLiteral("metadata"), service::objectBody(std::move(metadata), "processTerminalPayment"));
    co_return co_await renewalOpsPostOnce(
        m_api, QStringLiteral("/api/terminal/process-custom-payment"), body, idempotencyKey);
}

QCoro::Task<QJsonObject> RenewalDeskOps::getTerminalPaymentStatus(QString paymentIntentId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::terminalPaymentStatus(paymentIntentId));
    co_return service::asMap(r.data);
}

// The answer is dropped. How the payment really ended has to be read with
// getTerminalPaymentStatus.
QCoro::Task<> RenewalDeskOps::cancelTerminalPayment(QString paymentIntentId)
{
    const OJson body = OJson::object({{QStringLiteral("payment_intent_id"), paymentIntentId}});
    co_await m_api->post(QStringLiteral("/api/terminal/cancel-payment"), body);
}

// Sends neither a body nor a payment id, so the caller cannot choose which payment is meant.
QCoro::Task<> RenewalDeskOps::simulateTerminalPayment()
{
    co_await m_api->post(QStringLiteral("/api/terminal/simulate-payment"));
}

QCoro::Task<QJsonObject> RenewalDeskOps::getRenewalsDue()
{
    // The window of fourteen days is fixed here; callers cannot ask for another one.
    const QueryParams query{{QStringLiteral("horizon_days"), QStringLiteral("14")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/renewals-due"), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RenewalDeskOps::generateWhatsappLink(QString phone, QString message)
{
    const OJson body =
        OJson::object({{QStringLiteral("phone"), phone}, {QStringLiteral("message"), message}});
    co_return co_await renewalOpsPost(m_api, QStringLiteral("/api/owner/crm/whatsapp-link"), body);
}

QCoro::Task<QJsonObject> RenewalDeskOps::updateMemberPhone(QString memberId, QString phone)
{
    const QString path = ApiConfig::staffMemberPhone(memberId);
    const OJson body = OJson::object({{QStringLiteral("phone"), phone}});
    const ApiResponse r = co_await m_api->put(path, body);
    co_return service::asMap(r.data);
}
