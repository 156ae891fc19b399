/*
 * Uploads a file to storage and returns its object path and public URL. The backend is first asked
 * for signed URLs, to which the bytes are then PUT directly, with an optional thumbnail alongside.
 * If that request is answered with 503, the file goes through the API as a multipart form instead.
 * The last field of the result is true for the direct way and false for the form. A failed
 * thumbnail is logged, while a failed main file reaches the caller.
 */
#include "core/net/upload_service.h"

#include "core/net/api_client.h"
#include "core/net/reply_watch.h"
#include "core/net/service_support.h"
#include "core/utils/ordered_json.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

// A PUT of bytes to a signed storage URL: no token, no API headers, limits of its own.
QCoro::Task<> putBytes(QNetworkAccessManager& nam, QString url, QByteArray bytes,
                       QByteArray contentType, UploadService::Limits limits)
{
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    req.setRawHeader("x-upsert", "true");
    QNetworkReply* reply = nam.put(req, bytes);
    // Releases the reply on each way out, throws included. deleteLater is needed because the
    // coroutine may be resumed from the reply's own signal, where deleting it at once would pull
    // the sender away.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    auto* watch = new ReplyWatch(reply, limits.sendMs, limits.sendMs, limits.receiveMs);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    // The path alone goes into the errors, so whatever the signed URL carries in its query stays
    // out of them.
    const QString path = QUrl(url).path();
    // Asked before the status, so that an expired limit is reported as its own type and not as a
    // connection error.
    if (const auto fired = watch->fired())
        throw ApiError(*fired, QStringLiteral("PUT"), path, std::nullopt);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, so the cause is the connection.
    if (!status.isValid())
        throw ApiError(ApiErrorType::connectionError, QStringLiteral("PUT"), path, std::nullopt,
                       reply->errorString());
    // An HTTP refusal such as 403 has a valid status and lands here; its body travels with the
    // error as text.
    if (status.toInt() < 200 || status.toInt() >= 300) {
        ApiResponse r;
        r.statusCode = status.toInt();
        r.rawBody = reply->readAll();
        r.data = QString::fromUtf8(r.rawBody);
        throw ApiError(ApiErrorType::badResponse, QStringLiteral("PUT"), path, r);
    }
}

QString requiredText(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    // Absent, null and non-text values all throw; an empty string passes.
    if (!v.isString())
        throw service::ShapeError(QStringLiteral("upload answer without \"%1\"").arg(QLatin1String(key)));
    return v.toString();
}

bool isMediaType(const QString& contentType)
{
    // Type, slash and subtype, then optional parameters: "image/jpeg" and "text/plain;
    // charset=utf-8" match, "jpeg" does not.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*(\\s*;.*)?$"));
    return re.match(contentType.trimmed()).hasMatch();
}

} // namespace

UploadService::UploadService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{
}

QCoro::Task<DirectUploadResult> UploadService::uploadToStorage(QByteArray bytes, QString contentType,
                                                               QString ext, QString kind,
                                                               std::optional<QByteArray> thumbBytes)
{
    // An empty thumbnail counts as none. The flag also guards the later dereference of thumbBytes.
    const bool withThumb = thumbBytes && !thumbBytes->isEmpty();
    OJson body = OJson::object({{QStringLiteral("kind"), kind}, {QStringLiteral("ext"), ext}});
    if (withThumb)
        body.set(QStringLiteral("with_thumb"), true);

    // Kept outside the try because co_await is not allowed in a catch block: the handler only lets
    // 503 through, and the empty optional then selects the fallback.
    std::optional<ApiResponse> signedAnswer;
    try {
        signedAnswer = co_await m_api->post(QStringLiteral("/api/uploads/signed-url"), body);
    } catch (const ApiError& e) {
        if (e.statusCode() != 503)
            throw;
    }
    if (!signedAnswer)
        co_return co_await uploadViaMultipart(bytes, contentType, ext, kind);

    // The answer is checked in full before the first byte is sent, so a malformed one starts no
    // PUT.
    const QJsonObject answer = service::asMap(signedAnswer->data, "upload answer");
    const QString uploadUrl = requiredText(answer, "upload_url");
    const QString objectPath = requiredText(answer, "object_path");
    const QString publicUrl = requiredText(answer, "public_url");
    // Called for its check alone; the value is not used.
    requiredText(answer, "bucket");
    const QString thumbUrl = answer.value(QLatin1String("thumb_upload_url")).toString();

    // Both PUTs hold a reference to this local manager, so it must outlive them.
    QNetworkAccessManager nam;
    // Both PUTs run at once; the thumbnail is best effort.
    std::optional<QCoro::Task<>> thumbPut;
    // A QCoro task starts running when it is created, so this PUT is under way before the main one
    // begins. Without a thumbnail URL in the answer it is skipped.
    if (withThumb && !thumbUrl.isEmpty())
        thumbPut.emplace(putBytes(nam, thumbUrl, *thumbBytes, "image/jpeg", m_limits));
    std::exception_ptr mainFailure;
    try {
        co_await putBytes(nam, uploadUrl, bytes, contentType.toUtf8(), m_limits);
    } catch (...) {
        // Held back until the thumbnail has ended: throwing now would destroy the manager while
        // that PUT still uses it.
        mainFailure = std::current_exception();
    }
    if (thumbPut) {
        try {
            co_await std::move(*thumbPut);
        } catch (const std::exception& e) {
            qDebug() << "[Upload] thumbnail upload failed (ignored):" << e.what();
        }
    }
    if (mainFailure)
        std::rethrow_exception(mainFailure);
    co_return DirectUploadResult{objectPath, publicUrl, true};
}

QCoro::Task<DirectUploadResult> UploadService::uploadViaMultipart(QByteArray bytes,
                                                                  QString contentType, QString ext,
                                                                  QString kind)
{
    // The type becomes a header of the form part, so it is checked before the form is built.
    if (!isMediaType(contentType))
        throw std::invalid_argument("not a media type: " + contentType.toStdString());
    MultipartForm form;
    form.fields << std::pair{QStringLiteral("kind"), kind};
    // The file gets a fixed base name: ext "jpg" gives "upload.jpg".
    form.files << MultipartForm::File{QStringLiteral("file"), QStringLiteral("upload.") + ext,
                                      contentType.trimmed(), bytes};
    const ApiResponse r = co_await m_api->upload(QStringLiteral("/api/uploads/multipart"), form);
    const QJsonObject answer = service::asMap(r.data, "upload answer");
    co_return DirectUploadResult{requiredText(answer, "object_path"),
                                 requiredText(answer, "public_url"), false};
}
