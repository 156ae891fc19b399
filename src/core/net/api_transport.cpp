// The network leg of ApiClient: one QNetworkReply with connect, send and receive limits.
#include "core/net/api_client.h"

#include "core/config/api_config.h"
#include "core/net/reply_watch.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

QUrl requestUrl(const RequestOptions& o)
{
    // A path without a query is parsed once: the same few paths are asked again and again.
    struct Parsed {
        QString base;
        QHash<QString, QUrl> byPath;
    };
    static thread_local Parsed parsed;
    const QString base = ApiConfig::baseUrl();
    if (o.query.isEmpty()) {
        if (parsed.base != base || parsed.byPath.size() >= 256) {
            parsed.base = base;
            parsed.byPath.clear();
        }
        const auto it = parsed.byPath.constFind(o.path);
        if (it != parsed.byPath.cend())
            return *it;
        const QUrl url = QUrl::fromEncoded((base + o.path).toUtf8(), QUrl::TolerantMode);
        parsed.byPath.insert(o.path, url);
        return url;
    }
    QByteArray url = (base + o.path).toUtf8();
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

// The plain verbs go by their own calls (a custom verb costs Qt a copy of the request).
QNetworkReply* send(QNetworkAccessManager& network, const QNetworkRequest& req, const RequestOptions& o)
{
    if (o.method == QLatin1String("GET") && !o.body)
        return network.get(req);
    if (o.method == QLatin1String("POST") && o.body)
        return network.post(req, *o.body);
    if (o.method == QLatin1String("PUT") && o.body)
        return network.put(req, *o.body);
    // As a custom verb Qt would wait for the body a HEAD answer's length declares.
    if (o.method == QLatin1String("HEAD") && !o.body)
        return network.head(req);
    return o.body ? network.sendCustomRequest(req, o.method.toLatin1(), *o.body)
                  : network.sendCustomRequest(req, o.method.toLatin1());
}


// "html" anywhere in the type, in any case (no copy made).
bool isHtmlType(QByteArrayView contentType)
{
    for (qsizetype i = 0; i + 4 <= contentType.size(); ++i)
        if (qstrnicmp(contentType.data() + i, 4, "html", 4) == 0)
            return true;
    return false;
}

// The answer's headers under lower-case names; a name already lower-case is not copied.
void readHeaders(const QNetworkReply* reply, QMap<QByteArray, QByteArray>& headers)
{
    for (const auto& [name, value] : reply->rawHeaderPairs())
        headers.insert(lowerHeaderName(name), value);
}

const QByteArray kContentType = QByteArrayLiteral("content-type");
const QByteArray kContentEncoding = QByteArrayLiteral("content-encoding");
const QString kIncomplete = QStringLiteral("La risposta del server è arrivata incompleta.");
const QString kTooLarge = QStringLiteral("La risposta del server è troppo grande.");
const QString kTooSlow = QStringLiteral("La risposta del server arriva troppo lentamente.");
const QString kNoTempFile = QStringLiteral("Impossibile salvare il file ricevuto.");

// Watches the reply's time limits and reads the body as it arrives, into memory or (a
// download's 2xx body) into a temporary file, and aborts the reply once the body passes its
// cap, so no more bytes are read.
class AnswerReader : public ReplyWatch {
public:
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    static constexpr qint64 kReserveCapBytes = 16 * 1024 * 1024;

    AnswerReader(QNetworkReply* reply, int connectMs, int sendMs, int receiveMs,
                 std::optional<int> wholeBodyMs, bool download, bool decodeEarly, qint64 cap)
        : ReplyWatch(reply, connectMs, sendMs, receiveMs, wholeBodyMs)
        , m_download(download)
        , m_decodeEarly(decodeEarly)
        , m_cap(cap)
    {
        // Qt would otherwise buffer the whole answer on its side too (its thread reads ahead
        // of this one: bounded only once the head is here, a fast peer's body is in by then).
        reply->setReadBufferSize(kReadBufferBytes);
    }

    bool overflowed() const { return m_overflow; }
    bool fileFailed() const { return m_fileFailed; }
    // Fewer body bytes came than the head declared (a body sent as it is, not compressed).
    bool cutShort() const
    {
        const QNetworkReply* reply = watchedReply();
        if (m_declared < 0 || m_size >= m_declared || !reply)
            return false;
        const QByteArray coding = reply->rawHeader(kContentEncoding).trimmed();
        return coding.isEmpty() || coding.compare("identity", Qt::CaseInsensitive) == 0;
    }
    QByteArray takeBytes() { return std::exchange(m_bytes, {}); }

    // The JSON value of body, the whole body read: decoded while the reply was still
    // finishing when its declared length was in (and nothing came after), else now.
    std::optional<QJsonValue> decoded(const QByteArray& body) const
    {
        if (m_decodedAt >= 0 && m_decodedAt == m_size && body.size() == m_size)
            return m_decoded;
        return decodeJsonBody(body);
    }
    std::shared_ptr<QTemporaryFile> file() const { return m_file; }

    void read()
    {
        begin();
        while (!m_overflow && !m_fileFailed && watchedReply()) {
            const qint64 available = watchedReply()->bytesAvailable();
            if (available <= 0)
                break;
            if (m_size + available > m_cap) {
                stop(m_overflow);
                return;
            }
            if (m_file) {
                const QByteArray chunk = watchedReply()->read(std::min<qint64>(available, 64 * 1024));
                if (chunk.isEmpty())
                    break;
                m_size += chunk.size();
                if (m_file->write(chunk) != chunk.size()) {
                    stop(m_fileFailed);
                    return;
                }
                continue;
            }
            // Straight into the body's own block (reserved from the declared length, else
            // grown), not through a chunk of fresh memory each time.
            const qsizetype held = m_bytes.size();
            m_bytes.resize(held + available);
            const qint64 got = watchedReply()->read(m_bytes.data() + held, available);
            m_bytes.resize(held + std::max<qint64>(got, 0));
            if (got <= 0)
                break;
            m_size += got;
        }
        // The whole declared body is in: decode it now, while Qt still finishes the reply on
        // its thread, rather than after its end. decoded() takes the value only if no byte
        // came after.
        if (m_decodeEarly && m_declared > 0 && m_size == m_declared && m_decodedAt != m_size &&
            !m_overflow && watchedReply() &&
            !isHtmlType(watchedReply()->rawHeader(kContentType))) {
            m_decoded = decodeJsonBody(m_bytes);
            m_decodedAt = m_size;
        }
    }

protected:
    void onHead() override { begin(); }
    void onBody() override { read(); }

private:
    void begin()
    {
        QNetworkReply* reply = watchedReply();
        if (m_begun || !reply)
            return;
        m_begun = true;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_cap) {
            stop(m_overflow);
            return;
        }
        if (declared.isValid())
            m_declared = declared.toLongLong();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body's block once, from its declared length (a length past a few megabytes may
        // be a lie: then it grows as the bytes come).
        if (!m_download && m_declared > 0)
            m_bytes.reserve(qsizetype(std::min<qint64>(m_declared, kReserveCapBytes)));
        if (m_download && status >= 200 && status < 300) {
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
        if (QNetworkReply* reply = watchedReply(); reply && reply->isRunning())
            reply->abort();
    }

    bool m_download;
    bool m_decodeEarly;
    qint64 m_cap;
    qint64 m_size = 0;
    qint64 m_declared = -1;
    qint64 m_decodedAt = -1;
    std::optional<QJsonValue> m_decoded;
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
    readHeaders(reply, r.headers);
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

QString answerTooLargeText()
{
    return kTooLarge;
}

QString answerTooSlowText()
{
    return kTooSlow;
}

QCoro::Task<ApiResponse> ApiClient::transport(const RequestOptions& o)
{
    static const QByteArray kAccept = QByteArrayLiteral("Accept");
    static const QByteArray kJson = QByteArrayLiteral("application/json");
    QNetworkRequest req(requestUrl(o));
    req.setHeader(QNetworkRequest::ContentTypeHeader, o.contentType);
    req.setRawHeader(kAccept, kJson);
    for (auto it = o.headers.cbegin(); it != o.headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());
    // The request step's headers replace the caller's of the same name (in any case); a null
    // value removes it.
    static const QByteArray kAuthorization = QByteArrayLiteral("Authorization");
    static const QByteArray kGym = QByteArrayLiteral("X-Gym-Id");
    static const QByteArray kRequestId = QByteArrayLiteral("X-Request-ID");
    if (!o.authorization.isNull() || !o.headers.isEmpty())
        req.setRawHeader(kAuthorization, o.authorization);
    if (!o.gym.isNull() || !o.headers.isEmpty())
        req.setRawHeader(kGym, o.gym);
    req.setRawHeader(kRequestId, o.rid.toLatin1());

    QNetworkReply* reply = send(*m_network, req, o);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Not at once: the upload's bytes reach the network thread through this thread's event
    // loop, which the caller's work would hold up.
    if (o.whileAnswered) {
        auto work = std::make_shared<std::function<void()>>(o.whileAnswered);
        const auto once = [work] {
            if (const std::function<void()> w = std::exchange(*work, {}))
                w();
        };
        QObject::connect(reply, &QNetworkReply::requestSent, reply, once);
        QObject::connect(reply, &QNetworkReply::finished, reply, once);
    }
    const int receiveMs = o.receiveTimeoutMs.value_or(m_timeouts.receiveMs);
    // A JSON body must arrive whole within the receive limit; a download (up to its larger
    // cap) may not stall for longer, and gets ten of them in all.
    const std::optional<int> wholeBodyMs =
        o.download ? std::optional<int>(receiveMs * 10) : std::nullopt;
    auto* reader = new AnswerReader(
        reply, m_timeouts.connectMs, o.sendTimeoutMs.value_or(m_timeouts.sendMs), receiveMs,
        wholeBodyMs, o.download, !o.download && !o.decodeLater,
        o.maxAnswerBytes.value_or(o.download ? kMaxDownloadBytes : kMaxJsonAnswerBytes));
    const ReplyWatch* watch = reader;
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
    readHeaders(reply, response.headers);
    const bool ok = response.statusCode >= 200 && response.statusCode < 300;
    // A connection lost half-way through the body leaves a short answer: never a success. Said
    // so when the body came short of its declared length (HEAD, 204 and 304 declare a length
    // they never send).
    if (ok && response.statusCode != 204 && response.statusCode != 304 &&
        o.method.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) != 0 && reader->cutShort())
        throw ApiError(ApiErrorType::badResponse, o.method, o.path, headOf(reply), kIncomplete);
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
    const bool html = isHtmlType(response.headers.value(kContentType));
    if (response.rawBody.isEmpty()) {
        response.data = QJsonValue::Null;
    } else if (o.download) {
        // The error answer of a download: its detail, when it has one, is JSON.
        response.data = decodeJsonBody(response.rawBody).value_or(QString::fromUtf8(response.rawBody));
    } else if (ok && o.decodeLater && !html) {
        // The caller decodes it (decodeJsonBody), away from the UI thread.
        response.data = QJsonValue::Null;
    } else {
        // A JSON endpoint: a page (a captive portal, a proxy) or a body that does not parse is
        // not an answer, whatever its status.
        const auto value = html ? std::nullopt : reader->decoded(response.rawBody);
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
