// The owner's renewals, card terminal, payment provider account, ledger, fiscal receipts and
// outgoing e-mail. Intent ids and checkout sessions travel exactly as the caller gave them, and
// nothing here is sent twice: a second charge or refund must only ever be the caller's choice.
#include "workspaces/owner/owner_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/net/write_once.h"

using service::asMap;
using service::objectBody;

namespace {
// An absent value travels as JSON null.
template <typename T> OJson orNull(const std::optional<T>& value)
{
    // Both branches are spelled as OJson because the conditional operator needs one common type.
    return value ? OJson(*value) : OJson();
}
} // namespace

// Renewals

QCoro::Task<QJsonObject> OwnerService::getRenewalsDue()
{
    // The horizon is fixed at 14 days, and the caller has no say in it.
    const QueryParams query{{QStringLiteral("horizon_days"), QStringLiteral("14")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/renewals-due"), query);
    co_return asMap(r.data);
}

// Goes through writeonce::post with the caller's key instead of postForMap. The key is never made
// here, so the caller decides which calls count as the same renewal.
QCoro::Task<QJsonObject>
OwnerService::renewSubscription(QString clientId, QString planId,
                                std::optional<QString> paymentMethod,
                                std::optional<QString> stripePaymentIntentId,
                                QString idempotencyKey)
{
    // A missing payment method becomes "cash". value_or looks only at presence, so an empty string
    // is sent as an empty string.
    OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId},
         {QStringLiteral("plan_id"), planId},
         {QStringLiteral("payment_method"), paymentMethod.value_or(QStringLiteral("cash"))}});
    // Without an intent id the key is left out altogether instead of being sent as null.
    if (stripePaymentIntentId)
        body.set(QStringLiteral("stripe_payment_intent_id"), *stripePaymentIntentId);
    const ApiResponse r = co_await writeonce::post(
        *m_api, QStringLiteral("/api/owner/subscription/renew"), body, idempotencyKey);
    co_return asMap(r.data);
}

// Only starts the checkout. Its progress is read separately with getRenewalCheckoutStatus, which
// needs the session id.
QCoro::Task<QJsonObject> OwnerService::createRenewalCheckout(QString clientId, QString planId)
{
    const OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("plan_id"), planId}});
    co_return co_await postForMap(QStringLiteral("/api/owner/subscription/renewal-checkout"), body);
}

// Makes one read per call; repeating it until the session is settled is up to the caller.
QCoro::Task<QJsonObject> OwnerService::getRenewalCheckoutStatus(QString sessionId)
{
    // The session id is joined into the address by hand, so it passes through queryValue first.
    const QString path =
        QStringLiteral("/api/owner/subscription/renewal-checkout-status?session_id=") +
        ApiConfig::queryValue(sessionId);
    const ApiResponse r = co_await m_api->get(path);
    co_return asMap(r.data);
}

// Card terminal

QCoro::Task<QJsonObject> OwnerService::getTerminalStatus()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/terminal/readers"));
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getTerminalTestMode()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/terminal/test-mode"));
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::createTerminalLocation(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "createTerminalLocation");
    co_return co_await postForMap(QStringLiteral("/api/terminal/create-location"), body);
}

QCoro::Task<QJsonObject> OwnerService::registerTerminalReader(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "registerTerminalReader");
    co_return co_await postForMap(QStringLiteral("/api/terminal/register-reader"), body);
}

QCoro::Task<QJsonObject> OwnerService::importTerminalReader(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "importTerminalReader");
    co_return co_await postForMap(QStringLiteral("/api/terminal/import-reader"), body);
}

// The amount is a double sent unchanged, with no conversion to cents, whereas refundPayment takes
// whole cents. Keep the two units apart when calling them.
QCoro::Task<QJsonObject> OwnerService::processTerminalPayment(QString currency, QString description,
                                                              OJson metadata, double amount,
                                                              QString idempotencyKey)
{
    OJson body = OJson::object({{QStringLiteral("amount"), amount},
                                {QStringLiteral("description"), description},
                                {QStringLiteral("currency"), currency}});
    // The metadata is checked while the body is being built, so an exception from objectBody ends
    // the call before any payment is sent.
    body.set(QStringLiteral("metadata"), objectBody(std::move(metadata), "processTerminalPayment"));
    // A charge takes the write-once path with the caller's key, as renewals and refunds do.
    const ApiResponse r = co_await writeonce::post(
        *m_api, QStringLiteral("/api/terminal/process-custom-payment"), body, idempotencyKey);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::getTerminalPaymentStatus(QString paymentIntentId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::terminalPaymentStatus(paymentIntentId));
    co_return asMap(r.data);
}

// The reply is dropped, so a caller that wants to know how the payment ended has to ask
// getTerminalPaymentStatus.
QCoro::Task<> OwnerService::cancelTerminalPayment(QString paymentIntentId)
{
    const OJson body = OJson::object({{QStringLiteral("payment_intent_id"), paymentIntentId}});
    co_await m_api->post(QStringLiteral("/api/terminal/cancel-payment"), body);
}

// Sends neither a body nor an id, so the caller cannot choose which payment is simulated.
QCoro::Task<> OwnerService::simulateTerminalPayment()
{
    co_await m_api->post(QStringLiteral("/api/terminal/simulate-payment"));
}

// Payment provider account

QCoro::Task<QJsonObject> OwnerService::startStripeOnboard(std::optional<QString> businessType,
                                                          std::optional<QString> email)
{
    // Collects only what was given. A present business type is added even when empty, which is
    // enough to make the request carry a body.
    OJson fields = OJson::object();
    if (businessType)
        fields.set(QStringLiteral("business_type"), *businessType);
    // An absent e-mail and one made of blanks both end as an empty string here and are left out;
    // otherwise the trimmed text is sent.
    const QString trimmed = email.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        fields.set(QStringLiteral("stripe_email"), trimmed);
    // With nothing to say the request carries no body: the backend then resumes the
    // onboarding already under way instead of starting one from an empty form.
    std::optional<OJson> body;
    if (fields.size() > 0)
        body = fields;
    co_return co_await postForMap(QStringLiteral("/api/owner/stripe-connect/onboard"), body);
}

QCoro::Task<QJsonObject> OwnerService::getStripeDashboard()
{
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/owner/stripe-connect/dashboard"));
    co_return asMap(r.data);
}

// Returns the reply's object, unlike disconnectSmtpOAuth, which drops it.
QCoro::Task<QJsonObject> OwnerService::disconnectStripe()
{
    const ApiResponse r = co_await m_api->del(QStringLiteral("/api/owner/stripe-connect"));
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::backfillStripeRefunds()
{
    // The 180 days travel in the query, not in the body. postForMap has no query parameter, so
    // this method calls the client directly.
    const QueryParams query{{QStringLiteral("days"), QStringLiteral("180")}};
    const OJson body = OJson::object();
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/owner/backfill-stripe-refunds"), body, query);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::backfillStripeCustomerEmails()
{
    // An empty object is a body, unlike the std::nullopt that testSmtpSettings passes. The other
    // backfills and the branding sync send one too.
    const OJson body = OJson::object();
    co_return co_await postForMap(QStringLiteral("/api/owner/backfill-stripe-customer-emails"),
                                  body);
}

QCoro::Task<QJsonObject> OwnerService::backfillStripeTaxRates()
{
    const OJson body = OJson::object();
    co_return co_await postForMap(QStringLiteral("/api/owner/backfill-stripe-tax-rates"), body);
}

QCoro::Task<QJsonObject> OwnerService::syncStripeBranding()
{
    const OJson body = OJson::object();
    co_return co_await postForMap(QStringLiteral("/api/owner/sync-stripe-branding"), body);
}

// Payments ledger and fiscal receipts

QCoro::Task<QJsonObject>
OwnerService::refundPayment(QString paymentId, std::optional<qint64> amountCents, QString reason,
                            QString idempotencyKey)
{
    const QString path = ApiConfig::ownerRefundPayment(paymentId);
    OJson body = OJson::object();
    // An absent amount leaves the key out instead of sending 0 or null. A given amount is whole
    // cents: 1250 stands for 12.50. Zero counts as given and is sent as 0.
    if (amountCents)
        body.set(QStringLiteral("amount_cents"), *amountCents);
    body.set(QStringLiteral("reason"), reason);
    // A refund moves money, so it is posted with the caller's key and not through postForMap.
    const ApiResponse r = co_await writeonce::post(*m_api, path, body, idempotencyKey);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::refiscalizePayment(QString paymentId)
{
    // The payment is named by the address alone; the body stays an empty object.
    const QString path = ApiConfig::ownerRefiscalizePayment(paymentId);
    const OJson body = OJson::object();
    co_return co_await postForMap(path, body);
}

QCoro::Task<QJsonObject>
OwnerService::confirmLocalFiscalPrint(QString paymentId, QString receiptNumber,
                                      std::optional<QString> emittedAt,
                                      std::optional<QJsonObject> rawResponse)
{
    const QString path = ApiConfig::ownerConfirmFiscalPrint(paymentId);
    OJson body = OJson::object({{QStringLiteral("receipt_number"), receiptNumber}});
    // Both optional values are left out when absent, unlike in saveFiscalProviderConfig, which
    // sends null.
    if (emittedAt)
        body.set(QStringLiteral("emitted_at"), *emittedAt);
    // The object is wrapped in a QJsonValue to convert it to OJson, so the device's answer is
    // passed on whole and not picked apart.
    if (rawResponse)
        body.set(QStringLiteral("raw_response"), OJson(QJsonValue(*rawResponse)));
    co_return co_await postForMap(path, body);
}

QCoro::Task<QJsonObject> OwnerService::getFiscalProviderConfig()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/fiscal-provider"));
    co_return asMap(r.data);
}

// All three keys are sent on every call, with null for whatever is absent. Saving with only a
// provider therefore also sends a null rt_matricola and a null config; a caller must pass each
// value it wants the backend to receive.
QCoro::Task<QJsonObject> OwnerService::saveFiscalProviderConfig(std::optional<OJson> config,
                                                                std::optional<QString> provider,
                                                                std::optional<QString> rtMatricola)
{
    // Stays null unless a config was given. objectBody runs only in that case, so an absent config
    // is not put through its check.
    OJson configValue;
    if (config)
        configValue = objectBody(std::move(*config), "saveFiscalProviderConfig");
    const OJson body = OJson::object({{QStringLiteral("fiscal_provider"), orNull(provider)},
                                      {QStringLiteral("fiscal_rt_matricola"), orNull(rtMatricola)},
                                      {QStringLiteral("fiscal_provider_config"), configValue}});
    const ApiResponse r = co_await m_api->put(QStringLiteral("/api/owner/fiscal-provider"), body);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::fiscalAdeSummary()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/fiscal-ade-summary"));
    co_return asMap(r.data);
}

// No date is sent, so the caller cannot choose a day.
QCoro::Task<QJsonObject> OwnerService::fiscalAdePushDaily()
{
    const OJson body = OJson::object();
    co_return co_await postForMap(QStringLiteral("/api/owner/fiscal-ade-push"), body);
}

// Outgoing e-mail

QCoro::Task<QJsonObject> OwnerService::getSmtpSettings()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/smtp-settings"));
    co_return asMap(r.data);
}

// Returns the reply's object, so the caller can use it without a second read.
QCoro::Task<QJsonObject> OwnerService::updateSmtpSettings(OJson fields)
{
    const OJson body = objectBody(std::move(fields), "updateSmtpSettings");
    const ApiResponse r = co_await m_api->put(QStringLiteral("/api/owner/smtp-settings"), body);
    co_return asMap(r.data);
}

// The request carries no settings, so values typed but not yet saved play no part in it.
QCoro::Task<QJsonObject> OwnerService::testSmtpSettings()
{
    co_return co_await postForMap(QStringLiteral("/api/owner/smtp-settings/test"), std::nullopt);
}

// Only fetches the reply; opening the address for the user is left to the caller.
QCoro::Task<QJsonObject> OwnerService::getSmtpOAuthAuthorizeUrl(QString provider)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::ownerSmtpOAuthAuthorize(provider));
    co_return asMap(r.data);
}

QCoro::Task<> OwnerService::disconnectSmtpOAuth()
{
    co_await m_api->del(QStringLiteral("/api/owner/smtp-oauth"));
}
