// The network leg of ApiClient: one QNetworkReply with connect, send and receive limits.
#include "core/net/api_client.h"

#include "core/config/api_config.h"
#include "core/net/reply_watch.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

QUrl requestUrl(const RequestOptions& o)
{
    QByteArray url = (ApiConfig::baseUrl() + o.path).toUtf8();
    if (!o.query.isEmpty()) {
        QByteArray q;
        for (const auto& [k, v] : o.query) {
            if (!q.isEmpty())
                q += '&';
            q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
        url += (url.contains('?') ? '&' : '?') + q;
    }
    return QUrl::fromEncoded(url, QUrl::TolerantMode);
}

// Any JSON value, a bare number, text or flag included (QJsonDocument takes only maps and lists).
std::optional<QJsonValue> decodeJson(const QByteArray& body)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

bool isJsonType(const QByteArray& contentType)
{
    return contentType.toLower().contains("json");
}

ApiErrorType kindOf(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return ApiErrorType::cancel;
    case QNetworkReply::SslHandshakeFailedError:
        return ApiErrorType::badCertificate;
    case QNetworkReply::TimeoutError:
        return ApiErrorType::receiveTimeout;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return ApiErrorType::unknown;
    default:
        return ApiErrorType::connectionError;
    }
}

} // namespace

QCoro::Task<ApiResponse> ApiClient::transport(const RequestOptions& o)
{
    QNetworkRequest req(requestUrl(o));
    req.setHeader(QNetworkRequest::ContentTypeHeader, o.contentType);
    req.setRawHeader("Accept", "application/json");
    for (auto it = o.headers.cbegin(); it != o.headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());

    QNetworkReply* reply = o.body ? m_network->sendCustomRequest(req, o.method.toLatin1(), *o.body)
                                  : m_network->sendCustomRequest(req, o.method.toLatin1());
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    auto* watch = new ReplyWatch(reply, m_timeouts.connectMs, o.sendTimeoutMs.value_or(m_timeouts.sendMs),
                                 o.receiveTimeoutMs.value_or(m_timeouts.receiveMs));
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();

    if (const auto fired = watch->fired())
        throw ApiError(*fired, o.method, o.path, std::nullopt);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        throw ApiError(kindOf(reply->error()), o.method, o.path, std::nullopt, reply->errorString());

    ApiResponse response;
    response.statusCode = statusAttr.toInt();
    response.rawBody = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    const bool ok = response.statusCode >= 200 && response.statusCode < 300;

    if (response.rawBody.isEmpty()) {
        response.data = QJsonValue::Null;
    } else if (isJsonType(response.header("content-type"))) {
        if (const auto value = decodeJson(response.rawBody)) {
            response.data = *value;
        } else {
            response.data = QString::fromUtf8(response.rawBody);
            if (ok)
                throw ApiError(ApiErrorType::unknown, o.method, o.path, response,
                               QStringLiteral("risposta non valida del server"));
        }
    } else {
        response.data = QString::fromUtf8(response.rawBody);
    }
    if (!ok)
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, response);
    co_return response;
}
