// The network leg of ApiClient: one QNetworkReply with connect, send and receive limits.
#include "services/api_client.h"

#include "config/api_config.h"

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

// Aborts a reply that spends too long connecting, sending or waiting for data. Qt offers
// only one overall limit, so the phases are told apart by the reply's progress signals.
class ReplyWatch : public QObject {
public:
    // The phase only moves forward; a request without a body can go from Connecting straight to
    // Receiving.
    enum class Phase { Connecting, Sending, Receiving };

    // The reply is the parent, so the watch and its timer go away together with the reply.
    ReplyWatch(QNetworkReply* reply, int connectMs, int sendMs, int receiveMs)
        : QObject(reply)
        , m_reply(reply)
        , m_sendMs(sendMs)
        , m_receiveMs(receiveMs)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWatch::expired);
        // A signal with 0 bytes sent leaves the connect limit running. Later ones restart the send
        // limit, so it bounds a stall and not the whole upload; once Receiving, they change
        // nothing.
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (m_phase == Phase::Connecting && sent > 0)
                m_phase = Phase::Sending;
            if (m_phase == Phase::Sending)
                m_timer.start(m_sendMs);
        });
        // The wait for the first byte of the answer already counts against the receive limit.
        connect(reply, &QNetworkReply::requestSent, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { receiving(); });
        // Without this stop, a finished reply could still be marked as timed out.
        connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        m_timer.start(connectMs);
    }

    std::optional<ApiErrorType> fired() const { return m_fired; }

private:
    // Each chunk of the answer restarts the receive limit: it bounds silence, not the total.
    void receiving()
    {
        m_phase = Phase::Receiving;
        m_timer.start(m_receiveMs);
    }

    void expired()
    {
        // m_fired is set before abort(), because abort() finishes the reply and transport() reads
        // fired() once it resumes.
        switch (m_phase) {
        case Phase::Connecting:
            m_fired = ApiErrorType::connectionTimeout;
            break;
        case Phase::Sending:
            m_fired = ApiErrorType::sendTimeout;
            break;
        case Phase::Receiving:
            m_fired = ApiErrorType::receiveTimeout;
            break;
        }
        if (m_reply)
            m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    Phase m_phase = Phase::Connecting;
    int m_sendMs;
    int m_receiveMs;
    std::optional<ApiErrorType> m_fired;
};

// Keys and values are percent-encoded one by one, so "a&b" becomes "a%26b" and cannot split the
// query. A path that already holds "?" gets its further parameters after "&".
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
    // Parsed as already encoded text, so the "%26" from above is not encoded a second time.
    return QUrl::fromEncoded(url, QUrl::TolerantMode);
}

// Any JSON value, a bare number, text or flag included (QJsonDocument takes only maps and lists).
std::optional<QJsonValue> decodeJson(const QByteArray& body)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // Wrapping turns 42 into [42], which parses. The size check refuses a body such as 1,2, which
    // would wrap into a valid list of two.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

bool isJsonType(const QByteArray& contentType)
{
    // Matching a part of the type also accepts "application/problem+json" and types followed by a
    // charset.
    return contentType.toLower().contains("json");
}

// Used only for a reply without an HTTP status; with one, the status decides.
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

// The options are read again after the wait, so they must outlive the task. Every failure leaves
// as an ApiError with the method and path.
QCoro::Task<ApiResponse> ApiClient::transport(const RequestOptions& o)
{
    QNetworkRequest req(requestUrl(o));
    req.setHeader(QNetworkRequest::ContentTypeHeader, o.contentType);
    req.setRawHeader("Accept", "application/json");
    // Set last, so a caller's header replaces the content type or Accept value of the same name.
    for (auto it = o.headers.cbegin(); it != o.headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());

    QNetworkReply* reply = o.body ? m_network->sendCustomRequest(req, o.method.toLatin1(), *o.body)
                                  : m_network->sendCustomRequest(req, o.method.toLatin1());
    // Deletion is deferred because the coroutine may resume from inside the reply's own finished
    // signal. It covers the throwing exits too.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    auto* watch = new ReplyWatch(reply, m_timeouts.connectMs, o.sendTimeoutMs.value_or(m_timeouts.sendMs),
                                 o.receiveTimeoutMs.value_or(m_timeouts.receiveMs));
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();

    // Checked before the reply's error: the abort leaves OperationCanceledError, which kindOf()
    // would report as a cancel.
    if (const auto fired = watch->fired())
        throw ApiError(*fired, o.method, o.path, std::nullopt);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 also sets a reply error, but it has a status and so goes on to badResponse below, with
    // its body.
    if (!statusAttr.isValid())
        throw ApiError(kindOf(reply->error()), o.method, o.path, std::nullopt, reply->errorString());

    ApiResponse response;
    response.statusCode = statusAttr.toInt();
    response.rawBody = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    const bool ok = response.statusCode >= 200 && response.statusCode < 300;

    // An empty body is null whatever its content type, as with a 204 answer.
    if (response.rawBody.isEmpty()) {
        response.data = QJsonValue::Null;
    } else if (isJsonType(response.header("content-type"))) {
        if (const auto value = decodeJson(response.rawBody)) {
            response.data = *value;
        } else {
            // The raw text is stored before the throw so that the error carries it. With a failed
            // status, undecodable JSON is tolerated and the status is reported instead.
            response.data = QString::fromUtf8(response.rawBody);
            if (ok)
                throw ApiError(ApiErrorType::unknown, o.method, o.path, response,
                               QStringLiteral("risposta non valida del server"));
        }
    } else {
        response.data = QString::fromUtf8(response.rawBody);
    }
    // Thrown only after decoding, so the caller can read the backend's explanation from the error.
    // Any status outside 200-299 counts, 304 included.
    if (!ok)
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, response);
    co_return response;
}
