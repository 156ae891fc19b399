/*
 * Handles the medical certificate requests and the phone photo session of RecordsOps. Uploads and
 * expiry changes check their input before the request goes out, so a bad day or an empty file ends
 * in std::invalid_argument with nothing sent. A photo session is created first, and its token is
 * then used to ask for the status until the photo is there.
 */
#include "features/records/records_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"

#include <QDate>

#include <stdexcept>

namespace {

// Both tests are needed: "2025-02-30" has ten characters but is no real day, while
// "2025-02-03T10:00" starts with a real day and fails on its length. what names the calling method
// in the error text.
void recordsRequireDay(const QString& day, const char* what)
{
    const bool valid = day.size() == 10 && QDate::fromString(day, Qt::ISODate).isValid();
    if (!valid)
        throw std::invalid_argument(std::string(what) + ": not a YYYY-MM-DD day");
}

} // namespace

QCoro::Task<QJsonObject> RecordsOps::uploadCertificate(QString clientId, QString fileData, QString fileName,
                                                       std::optional<QString> expirationDate)
{
    const QString path = ApiConfig::staffUploadCertificate(clientId);
    // Trimming serves this test only; the data itself is sent untouched.
    if (fileData.trimmed().isEmpty())
        throw std::invalid_argument("uploadCertificate: no file data");
    OJson body = OJson::object({{QStringLiteral("file_data"), fileData}, {QStringLiteral("filename"), fileName}});
    // A date left blank means no expiry.
    if (expirationDate && !expirationDate->trimmed().isEmpty()) {
        // The date is checked untrimmed, so " 2025-01-31" with its leading space has 11 characters
        // and is refused.
        recordsRequireDay(*expirationDate, "uploadCertificate");
        body.set(QStringLiteral("expiration_date"), *expirationDate);
    }
    const ApiResponse r = co_await m_api->post(path, body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::updateCertificateExpiry(QString clientId, QString expiryDay)
{
    const QString path = ApiConfig::staffUpdateCertificate(clientId);
    // A blank day is refused here, unlike in the upload, because the expiry is all this request
    // carries.
    recordsRequireDay(expiryDay, "updateCertificateExpiry");
    const OJson body = OJson::object({{QStringLiteral("expiration_date"), expiryDay}});
    const ApiResponse r = co_await m_api->put(path, body);
    co_return service::asMap(r.data);
}

QCoro::Task<> RecordsOps::approveCertificate(qint64 certificateId)
{
    // The answer's body is dropped; a failure shows only as an exception from the awaited call.
    co_await m_api->post(ApiConfig::staffApproveCertificate(certificateId));
}

QCoro::Task<> RecordsOps::rejectCertificate(qint64 certificateId, QString reason)
{
    const QString path = ApiConfig::staffRejectCertificate(certificateId);
    const OJson body = OJson::object({{QStringLiteral("reason"), reason}});
    co_await m_api->post(path, body);
}

QCoro::Task<> RecordsOps::deleteCertificate(QString clientId)
{
    co_await m_api->del(ApiConfig::staffDeleteCertificate(clientId));
}

QCoro::Task<QJsonObject> RecordsOps::createPhotoSnapSession()
{
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/staff/photo-snap-session"), OJson::object());
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> RecordsOps::pollPhotoSnapSession(QString sessionId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::staffPhotoSnapSessionStatus(sessionId));
    co_return service::asMap(r.data);
}
