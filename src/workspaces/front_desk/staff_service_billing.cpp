#include "workspaces/front_desk/staff_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"

#include <QDate>
#include <QStringList>

#include <cmath>
#include <stdexcept>

using service::asMap;

namespace {

void requireDay(const QString& day, const char* what)
{
    const bool valid = day.size() == 10 && QDate::fromString(day, Qt::ISODate).isValid();
    if (!valid)
        throw std::invalid_argument(std::string(what) + ": not a YYYY-MM-DD day");
}

} // namespace

// Plans and card-terminal payments

QCoro::Task<QJsonObject> StaffService::subscribeClient(QString clientId, QString planId,
                                                       QString idempotencyKey)
{
    OJson body = OJson::object(
        {{QStringLiteral("client_id"), clientId}, {QStringLiteral("plan_id"), planId}});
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
    if (paymentMethod != QLatin1String("cash") && paymentMethod != QLatin1String("pos"))
        throw std::invalid_argument("changeSubscription: unknown payment method " +
                                    paymentMethod.toStdString());
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("plan_id"), planId},
                                {QStringLiteral("payment_method"), paymentMethod}});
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
    OJson meta = service::objectBody(std::move(metadata), "processTerminalPayment");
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
    if (paymentIntentId.isEmpty())
        throw std::invalid_argument("cancelTerminalPayment: no payment id");
    const OJson body = OJson::object({{QStringLiteral("payment_intent_id"), paymentIntentId}});
    co_await m_api->post(QStringLiteral("/api/terminal/cancel-payment"), body);
}

QCoro::Task<> StaffService::simulateTerminalPayment()
{
    co_await m_api->post(QStringLiteral("/api/terminal/simulate-payment"));
}

QString StaffService::planChangeDescription(const QString& oldPlanName, const QString& newPlanName)
{
    const QString from = oldPlanName.isEmpty() ? QStringLiteral("-") : oldPlanName;
    return QStringLiteral("Cambio piano: %1 \u2192 %2").arg(from, newPlanName);
}

OJson StaffService::planChangeMetadata(const QString& clientId, const QString& planId)
{
    return OJson::object({{QStringLiteral("client_id"), clientId},
                          {QStringLiteral("plan_id"), planId},
                          {QStringLiteral("type"), QStringLiteral("subscription_change")}});
}

// Medical certificates

QCoro::Task<QJsonObject> StaffService::uploadCertificate(QString memberId, QString fileDataUrl,
                                                         QString fileName,
                                                         std::optional<QString> expirationDate)
{
    const QString path = ApiConfig::staffUploadCertificate(memberId);
    service::requireDataUrl(fileDataUrl, "uploadCertificate: the file");
    OJson body = OJson::object(
        {{QStringLiteral("file_data"), fileDataUrl}, {QStringLiteral("filename"), fileName}});
    // A date field left blank on the sheet means no expiry.
    if (expirationDate && !expirationDate->trimmed().isEmpty()) {
        requireDay(*expirationDate, "uploadCertificate");
        body.set(QStringLiteral("expiration_date"), *expirationDate);
    }
    co_return co_await postMap(path, std::move(body));
}

QCoro::Task<QJsonObject> StaffService::updateCertificateExpiry(QString certificateId,
                                                               QString expiryDay)
{
    const QString path = ApiConfig::staffUpdateCertificate(certificateId);
    requireDay(expiryDay, "updateCertificateExpiry");
    const OJson body = OJson::object({{QStringLiteral("expiration_date"), expiryDay}});
    const ApiResponse r = co_await m_api->put(path, body);
    co_return asMap(r.data);
}

QCoro::Task<> StaffService::approveCertificate(qint64 certificateId)
{
    co_await m_api->post(ApiConfig::staffApproveCertificate(certificateId));
}

QCoro::Task<> StaffService::rejectCertificate(qint64 certificateId, QString reason)
{
    const QString path = ApiConfig::staffRejectCertificate(certificateId);
    const OJson body = OJson::object({{QStringLiteral("reason"), reason}});
    co_await m_api->post(path, body);
}

QCoro::Task<> StaffService::deleteCertificate(QString certificateId)
{
    co_await m_api->del(ApiConfig::staffDeleteCertificate(certificateId));
}

