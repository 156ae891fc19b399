/*
 * Sends the plan and card-terminal requests of StaffService. Arguments are checked first, then a
 * JSON body is built and handed to one of the shared helpers or straight to the API client.
 * Operations that must happen once go through postOnce with an idempotency key; the preview uses
 * postMap and carries none. The two static helpers produce the description and metadata for a plan
 * change paid by card, which a caller passes to processTerminalPayment.
 */
#include "workspaces/front_desk/staff_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"

#include <QStringList>

#include <cmath>
#include <stdexcept>

using service::asMap;

// Plans and card-terminal payments

QCoro::Task<QJsonObject> StaffService::subscribeClient(QString clientId, QString planId,
                                                       QString idempotencyKey)
{
    OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("plan_id"), planId}});
    // An empty key is passed on as it is, and a new one is then used. A caller that wants to retry
    // the same subscription has to supply its own key and reuse it.
    co_return co_await postOnce(QStringLiteral("/api/staff/subscribe-client"), std::move(body),
                                idempotencyKey);
}

QCoro::Task<QJsonObject> StaffService::previewSubscriptionChange(QString clientId, QString planId)
{
    OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("plan_id"), planId}});
    co_return co_await postMap(QStringLiteral("/api/staff/change-subscription/preview"),
                               std::move(body));
}

QCoro::Task<QJsonObject> StaffService::changeSubscription(QString clientId, QString planId,
                                                          QString paymentMethod,
                                                          QString paymentIntentId,
                                                          QString idempotencyKey)
{
    // The match is exact, so "Cash" is refused. As this is a coroutine, the exception reaches the
    // caller when the task is awaited, not at the call itself.
    if (paymentMethod != QLatin1String("cash") && paymentMethod != QLatin1String("pos"))
        throw std::invalid_argument("changeSubscription: unknown payment method " +
                                    paymentMethod.toStdString());
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("plan_id"), planId},
                                {QStringLiteral("payment_method"), paymentMethod}});
    // The field is left out when there is no card payment, instead of being sent as an empty
    // string.
    if (!paymentIntentId.isEmpty())
        body.set(QStringLiteral("payment_intent_id"), paymentIntentId);
    co_return co_await postOnce(QStringLiteral("/api/staff/change-subscription"), std::move(body),
                                idempotencyKey);
}

QCoro::Task<QJsonObject> StaffService::processTerminalPayment(QString description, OJson metadata,
                                                              double amount,
                                                              QString idempotencyKey)
{
    // A charge of nothing (or of a number JSON cannot carry) must never reach the terminal.
    if (!std::isfinite(amount) || amount <= 0)
        throw std::invalid_argument("processTerminalPayment: the amount must be above zero");
    // Done before the rest of the body is built: metadata of the wrong shape throws here and
    // nothing is sent.
    OJson meta = service::objectBody(std::move(metadata), "processTerminalPayment");
    // The amount goes out in euros as given, with no conversion to cents: 49.9 is sent as 49.9.
    OJson body = OJson::object({{QStringLiteral("amount"), amount},
                                {QStringLiteral("description"), description},
                                {QStringLiteral("currency"), QStringLiteral("eur")}});
    body.set(QStringLiteral("metadata"), std::move(meta));
    // A POST: the client never re-sends it on its own, and a retry of the same charge carries
    // the same key, so a lost answer cannot start a second charge.
    co_return co_await postOnce(QStringLiteral("/api/terminal/process-custom-payment"),
                                std::move(body), idempotencyKey);
}

QCoro::Task<QJsonObject> StaffService::getTerminalPaymentStatus(QString paymentIntentId)
{
    co_return co_await getMap(ApiConfig::terminalPaymentStatus(paymentIntentId));
}

QCoro::Task<> StaffService::cancelTerminalPayment(QString paymentIntentId)
{
    // The id travels in the body here, not in the path, so an empty one has to be caught by hand
    // before the request.
    if (paymentIntentId.isEmpty())
        throw std::invalid_argument("cancelTerminalPayment: no payment id");
    const OJson body = OJson::object({{QStringLiteral("payment_intent_id"), paymentIntentId}});
    co_await m_api->post(QStringLiteral("/api/terminal/cancel-payment"), body);
}

QCoro::Task<> StaffService::simulateTerminalPayment()
{
    co_await m_api->post(QStringLiteral("/api/terminal/simulate-payment"));
}

// "Base" and "Gold" give "Cambio piano: Base → Gold"; an empty old name is shown as "-". Both
// names go into a single arg call, which fills the placeholders in one pass, so a plan name
// containing "%2" is not expanded.
QString StaffService::planChangeDescription(const QString& oldPlanName, const QString& newPlanName)
{
    const QString from = oldPlanName.isEmpty() ? QStringLiteral("-") : oldPlanName;
    return QStringLiteral("Cambio piano: %1 \u2192 %2").arg(from, newPlanName);
}

// The "type" entry marks the payment as a plan change, and the two ids say whose plan changes and
// to which one.
OJson StaffService::planChangeMetadata(const QString& clientId, const QString& planId)
{
    return OJson::object({{QStringLiteral("client_id"), clientId},
                          {QStringLiteral("plan_id"), planId},
                          {QStringLiteral("type"), QStringLiteral("subscription_change")}});
}


