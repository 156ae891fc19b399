// The network leg of ApiClient: one QNetworkReply with connect, send and receive limits.
#include "core/net/api_client.h"

#include "core/config/api_config.h"
#include "core/net/reply_watch.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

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

bool isHtmlType(const QByteArray& contentType)
{
    return contentType.toLower().contains("html");
}

const QString kTooLarge = QStringLiteral("La risposta del server è troppo grande.");
const QString kTooSlow = QStringLiteral("La risposta del server arriva troppo lentamente.");
const QString kNoTempFile = QStringLiteral("Impossibile salvare il file ricevuto.");

// Reads the body as it arrives, into memory or (a download's 2xx body) into a temporary file,
// and aborts the reply once the body passes its cap, so no more bytes are read.
class AnswerReader : public QObject {
public:
    AnswerReader(QNetworkReply* reply, bool download, qint64 cap)
        : QObject(reply)
        , m_reply(reply)
        , m_download(download)
        , m_cap(cap)
    {
        // Qt would otherwise buffer the whole answer on its side too.
        reply->setReadBufferSize(256 * 1024);
        connect(reply, &QNetworkReply::metaDataChanged, this, &AnswerReader::begin);
        connect(reply, &QNetworkReply::readyRead, this, &AnswerReader::read);
    }

    bool overflowed() const { return m_overflow; }
    bool fileFailed() const { return m_fileFailed; }
    QByteArray takeBytes() { return std::exchange(m_bytes, {}); }
    std::shared_ptr<QTemporaryFile> file() const { return m_file; }

    void read()
    {
        begin();
        while (!m_overflow && !m_fileFailed && m_reply && m_reply->bytesAvailable() > 0) {
            const qint64 available = m_reply->bytesAvailable();
            if (m_size + available > m_cap) {
                stop(m_overflow);
                return;
            }
            if (m_file) {
                const QByteArray chunk = m_reply->read(qMin<qint64>(available, 64 * 1024));
                if (chunk.isEmpty())
                    break;
                m_size += chunk.size();
                if (m_file->write(chunk) != chunk.size()) {
                    stop(m_fileFailed);
                    return;
                }
                continue;
            }
            // Straight into the body: one copy instead of a chunk and its append.
            const qsizetype at = m_bytes.size();
            m_bytes.resize(at + available);
            const qint64 got = m_reply->read(m_bytes.data() + at, available);
            m_bytes.resize(at + qMax<qint64>(got, 0));
            if (got <= 0)
                break;
            m_size += got;
        }
    }

private:
    void begin()
    {
        if (m_begun || !m_reply)
            return;
        m_begun = true;
        const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_cap) {
            stop(m_overflow);
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool toFile = m_download && status >= 200 && status < 300;
        if (toFile) {
            m_file = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/corvanta-download-XXXXXX"));
            if (!m_file->open())
                stop(m_fileFailed);
        }
    }

    void stop(bool& flag)
    {
        flag = true;
        m_bytes.clear();
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    bool m_download;
    qint64 m_cap;
    qint64 m_size = 0;
    bool m_begun = false;
    bool m_overflow = false;
    bool m_fileFailed = false;
    QByteArray m_bytes;
    std::shared_ptr<QTemporaryFile> m_file;
};

// Status and headers of an answer that ended early (its body is not kept).
std::optional<ApiResponse> headOf(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    ApiResponse r;
    r.statusCode = status.toInt();
    r.data = QJsonValue::Null;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        r.headers.insert(name.toLower(), value);
    return r;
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

std::optional<QJsonValue> decodeJsonBody(const QByteArray& body)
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

QString notJsonAnswerText()
{
    return QStringLiteral("Risposta non valida del server.");
}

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
    const int receiveMs = o.receiveTimeoutMs.value_or(m_timeouts.receiveMs);
    // A JSON body must arrive whole within the receive limit; a download (up to its larger
    // cap) may not stall for longer, and gets ten of them in all.
    const std::optional<int> wholeBodyMs =
        o.download ? std::optional<int>(receiveMs * 10) : std::nullopt;
    auto* watch = new ReplyWatch(reply, m_timeouts.connectMs, o.sendTimeoutMs.value_or(m_timeouts.sendMs),
                                 receiveMs, wholeBodyMs);
    auto* reader = new AnswerReader(
        reply, o.download, o.maxAnswerBytes.value_or(o.download ? kMaxDownloadBytes : kMaxJsonAnswerBytes));
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    reader->read();

    if (reader->overflowed())
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, headOf(reply), kTooLarge);
    if (reader->fileFailed())
        throw ApiError(ApiErrorType::unknown, o.method, o.path, headOf(reply), kNoTempFile);
    if (watch->bodyTooSlow())
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, headOf(reply), kTooSlow);
    if (const auto fired = watch->fired())
        throw ApiError(*fired, o.method, o.path, std::nullopt);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        throw ApiError(kindOf(reply->error()), o.method, o.path, std::nullopt, reply->errorString());

    ApiResponse response;
    response.statusCode = statusAttr.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    const bool ok = response.statusCode >= 200 && response.statusCode < 300;
    // A connection lost half-way through the body leaves a short answer: never a success.
    if (ok && reply->error() != QNetworkReply::NoError)
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, headOf(reply), reply->errorString());

    if (const auto file = reader->file()) {
        // A download: the bytes stay on disk, unread.
        file->flush();
        file->seek(0);
        response.bodyFile = file;
        response.data = QJsonValue::Null;
        co_return response;
    }

    response.rawBody = reader->takeBytes();
    if (response.rawBody.isEmpty()) {
        response.data = QJsonValue::Null;
    } else if (o.download) {
        // The error answer of a download: its detail, when it has one, is JSON.
        response.data = decodeJsonBody(response.rawBody).value_or(QString::fromUtf8(response.rawBody));
    } else if (ok && o.decodeLater && !isHtmlType(response.header("content-type"))) {
        // The caller decodes it (decodeJsonBody), away from the UI thread.
        response.data = QJsonValue::Null;
    } else {
        // A JSON endpoint: a page (a captive portal, a proxy) or a body that does not parse is
        // not an answer, whatever its status.
        const auto value = isHtmlType(response.header("content-type"))
                               ? std::nullopt
                               : decodeJsonBody(response.rawBody);
        if (value) {
            response.data = *value;
        } else {
            response.data = QString::fromUtf8(response.rawBody);
            if (ok)
                throw ApiError(ApiErrorType::badResponse, o.method, o.path, response, notJsonAnswerText());
        }
    }
    if (!ok)
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, response);
    co_return response;
}
