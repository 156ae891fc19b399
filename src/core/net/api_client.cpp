/*
 * Carries requests to the REST backend and turns their failures into ApiError. The verbs fill a
 * RequestOptions and pass it to fetch, which picks the token, lets requestStep stamp the headers,
 * limits, id and cache scope, and then awaits transport. A decoded success goes through the
 * interceptors to the caller; a failure goes to errorStep, which may send a read once more through
 * fetch, or end the session on a 401. The active gym, the session-ended flag and the cached header
 * values are shared by all requests of one client, so each request captures what it was sent with.
 */
#include "core/net/api_client.h"

#include "core/config/api_config.h"
#include "core/net/cache_scope.h"
#include "core/net/storage_service.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <chrono>

// The switch has no default, so compilers can warn when a new kind lacks a name; the last return
// only serves a value outside the enum.
QString apiErrorTypeName(ApiErrorType type)
{
    switch (type) {
    case ApiErrorType::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case ApiErrorType::sendTimeout:
        return QStringLiteral("sendTimeout");
    case ApiErrorType::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case ApiErrorType::badCertificate:
        return QStringLiteral("badCertificate");
    case ApiErrorType::badResponse:
        return QStringLiteral("badResponse");
    case ApiErrorType::cancel:
        return QStringLiteral("cancel");
    case ApiErrorType::connectionError:
        return QStringLiteral("connectionError");
    case ApiErrorType::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString detailOf(const QJsonValue& body)
{
    if (!body.isObject())
        return {};
    const QJsonValue d = body.toObject().value(QLatin1String("detail"));
    if (d.isNull() || d.isUndefined())
        return {};
    if (d.isString())
        return d.toString();
    if (d.isDouble())
        return QString::number(d.toDouble());
    if (d.isBool())
        return d.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A list or object, such as a set of validation errors, is given as compact JSON text.
    return QString::fromUtf8(QJsonDocument::fromVariant(d.toVariant()).toJson(QJsonDocument::Compact));
}

QString loggablePath(const QString& path)
{
    QString out = path;
    for (const QLatin1String route :
         {QLatin1String("/signing-session/"), QLatin1String("/photo-snap-session/")}) {
        const qsizetype at = out.indexOf(route);
        if (at < 0)
            continue;
        const qsizetype from = at + route.size();
        qsizetype to = from;
        // The segment ends at the next slash, the query or the end of the path, so what follows
        // the token stays readable in logs.
        while (to < out.size() && out.at(to) != u'/' && out.at(to) != u'?')
            ++to;
        if (to > from)
            out.replace(from, to - from, QStringLiteral("***"));
    }
    return out;
}

// The text is built once here because what() is noexcept and returns a pointer that must outlive
// the call. It reads the members, not the parameters, which have been moved from by then.
ApiError::ApiError(ApiErrorType type, QString method, QString path,
                   std::optional<ApiResponse> response, QString message)
    : m_type(type)
    , m_method(std::move(method))
    , m_path(std::move(path))
    , m_response(std::move(response))
    , m_message(std::move(message))
{
    // Never the body: it may carry tokens.
    QString w =
        QStringLiteral("ApiError(%1, %2 %3, status=%4)")
            .arg(apiErrorTypeName(m_type), m_method, loggablePath(m_path),
                 m_response ? QString::number(m_response->statusCode) : QStringLiteral("null"));
    if (!m_message.isEmpty())
        w += QStringLiteral(": ") + m_message;
    m_what = w.toStdString();
}

QByteArray lowerHeaderName(const QByteArray& name)
{
    const bool lower =
        std::none_of(name.cbegin(), name.cend(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return lower ? name : name.toLower();
}

// The stored names are lower case, so the lookup ignores the caller's case; an absent header gives
// an empty value.
QByteArray ApiResponse::header(const QByteArray& name) const
{
    return headers.value(lowerHeaderName(name));
}

QString ApiError::detail() const
{
    return m_response ? detailOf(m_response->data) : QString();
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + boundary;
}

// Each part is a delimiter line, its headers, a blank line and the content, with fields before
// files. The boundary must be set beforehand, be the same one contentType() announces, and not
// occur in the content.
QByteArray MultipartForm::encode() const
{
    // A quote would close the quoted name early and a line break would start a new header line, so
    // all three characters are percent-encoded: a"b becomes a%22b.
    auto quoted = [](const QString& s) {
        QByteArray b = s.toUtf8();
        b.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return b;
    };
    QByteArray out;
    for (const auto& [name, value] : fields) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n";
        out += value.toUtf8() + "\r\n";
    }
    for (const File& f : files) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + quoted(f.field) + "\"; filename=\"" +
               quoted(f.fileName) + "\"\r\n";
        out += "Content-Type: " +
               (f.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                        : f.contentType.toUtf8()) +
               "\r\n\r\n";
        out += f.bytes + "\r\n";
    }
    // The two dashes after the boundary mark the end of the form; without them a parser would wait
    // for another part.
    out += "--" + boundary + "--\r\n";
    return out;
}

// A null scope is replaced by a private one, so the rest of the class uses m_scope without a
// check. Storage has no such fallback and must not be null. The network manager is a child of the
// client and is deleted with it.
ApiClient::ApiClient(std::shared_ptr<StorageService> storage, std::shared_ptr<CacheScope> scope,
                     ApiTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_scope(scope ? std::move(scope) : std::make_shared<CacheScope>())
    , m_timeouts(timeouts)
    , m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed, but not from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QString ApiClient::newRequestId()
{
    // 48 random bits as 12 lower-case hex digits.
    quint64 bits = QRandomGenerator::global()->generate64();
    char16_t digits[12];
    // Filled from the last digit, four bits a turn: bits ending in 0x2f put 'f' at index 11 and
    // '2' at index 10. Twelve turns use the low 48 bits and ignore the rest.
    for (int i = 11; i >= 0; --i, bits >>= 4)
        digits[i] = u"0123456789abcdef"[bits & 0xf];
    return QString(reinterpret_cast<const QChar*>(digits), 12);
}

// The gym header and the cache scope have to change together, or answers for one gym would be
// filed under another. The header value itself is remade by the next requestStep.
void ApiClient::setActiveGymId(std::optional<QString> gymId)
{
    m_activeGymId = std::move(gymId);
    m_scope->setGym(m_activeGymId);
}

// Interceptors run in the order they were added, and fetch calls them without a null check.
void ApiClient::addInterceptor(std::shared_ptr<ApiInterceptor> interceptor)
{
    m_interceptors << std::move(interceptor);
}

// The verbs hand their request straight to fetch: no coroutine frame of their own.
QCoro::Task<ApiResponse> ApiClient::get(QString path, QueryParams query)
{
    RequestOptions o;
    o.method = QStringLiteral("GET");
    o.path = std::move(path);
    o.query = std::move(query);
    return fetch(std::move(o));
}

namespace {
// Without data the body stays unset, which differs from a body holding the JSON value null.
RequestOptions withJson(const QString& method, QString path, const std::optional<OJson>& data)
{
    RequestOptions o;
    o.method = method;
    o.path = std::move(path);
    if (data)
        o.body = data->toJson();
    return o;
}
} // namespace

QCoro::Task<ApiResponse> ApiClient::post(QString path, std::optional<OJson> data, QueryParams query)
{
    RequestOptions o = withJson(QStringLiteral("POST"), std::move(path), data);
    o.query = std::move(query);
    return fetch(std::move(o));
}

QCoro::Task<ApiResponse> ApiClient::put(QString path, std::optional<OJson> data)
{
    return fetch(withJson(QStringLiteral("PUT"), std::move(path), data));
}

QCoro::Task<ApiResponse> ApiClient::del(QString path, std::optional<OJson> data)
{
    return fetch(withJson(QStringLiteral("DELETE"), std::move(path), data));
}

QCoro::Task<ApiResponse> ApiClient::patch(QString path, OJson data)
{
    return fetch(withJson(QStringLiteral("PATCH"), std::move(path), data));
}

QCoro::Task<ApiResponse> ApiClient::upload(QString path, MultipartForm form)
{
    // Chosen before encode() and contentType(), since both read it. A random boundary makes a
    // clash with the file bytes practically impossible; a boundary set by the caller is kept.
    if (form.boundary.isEmpty())
        form.boundary = "corvanta-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    RequestOptions o;
    o.method = QStringLiteral("POST");
    o.path = std::move(path);
    o.body = form.encode();
    o.contentType = form.contentType();
    // Both limits are set here, so requestStep leaves the receive limit alone. As a POST, an
    // upload is not retried by errorStep.
    o.sendTimeoutMs = m_timeouts.uploadMs;
    o.receiveTimeoutMs = m_timeouts.uploadMs;
    co_return co_await fetch(std::move(o));
}

// Runs for every attempt, the retry included, so it must overwrite whatever an earlier attempt
// left in the options.
void ApiClient::requestStep(RequestOptions& o, const std::optional<QString>& token)
{
    // The header values of the token and gym are made again only when those change; the
    // request shares them (no header map of its own to fill).
    if (token && !token->isEmpty()) {
        if (m_bearerOf != *token) {
            m_bearerOf = *token;
            m_bearer = "Bearer " + token->toUtf8();
        }
        o.authorization = m_bearer;
    } else {
        // Cleared explicitly: a retried request still carries the first attempt's value, and the
        // token may have gone since.
        o.authorization = QByteArray();
    }
    // handleUnauthorized compares this with the token stored when a 401 arrives.
    o.tokenAtSend = token;
    if (m_activeGymId && !m_activeGymId->isEmpty()) {
        if (m_gymHeaderOf != *m_activeGymId) {
            m_gymHeaderOf = *m_activeGymId;
            m_gymHeader = m_activeGymId->toUtf8();
        }
        o.gym = m_gymHeader;
    } else {
        o.gym = QByteArray();
    }
    // A limit set by the caller wins. The export is tested first because its path would otherwise
    // get the shorter read limit when fetched with GET; other methods keep the limit unset.
    if (!o.receiveTimeoutMs) {
        if (o.path.contains(QLatin1String("/me/export-data")))
            o.receiveTimeoutMs = m_timeouts.receiveExportMs;
        else if (o.method == QLatin1String("GET"))
            o.receiveTimeoutMs = m_timeouts.receiveGetMs;
    }
    o.rid = newRequestId();
    // The cache scope of the answer is the one in force now, not when it arrives.
    o.scopeUser = m_scope->user();
    o.scopeGym = m_scope->gym();
}

namespace {
// Counts a request while its coroutine runs; the client may be gone when it ends.
struct InFlight {
    // Becomes null when the client is destroyed. count points into that client, so the destructor
    // may only touch it while this is set.
    QPointer<ApiClient> client;
    int* count;
    InFlight(ApiClient* c, int* n)
        : client(c)
        , count(n)
    {
        ++*count;
    }
    ~InFlight()
    {
        if (client)
            --*count;
    }
};
} // namespace

// Matches the whole path once the query is cut off: "/health?x=1" is public, "/health/db" is not.
bool ApiClient::isPublicPath(const QString& path)
{
    const QString p = path.section(QLatin1Char('?'), 0, 0);
    // Signing in, registering, recovering credentials, waking the backend.
    static const QStringList open{
        QStringLiteral("/api/auth/login"),
        QStringLiteral("/api/auth/register"),
        QStringLiteral("/api/auth/accept-trainer-invite"),
        QStringLiteral("/api/auth/google"),
        QStringLiteral("/api/auth/google/register"),
        QStringLiteral("/api/auth/exchange-one-time-token"),
        QStringLiteral("/api/auth/forgot-password"),
        QStringLiteral("/api/auth/forgot-username"),
        QStringLiteral("/api/auth/reset-password"),
        QStringLiteral("/api/auth/staff-request-password-reset"),
        QStringLiteral("/health"),
    };
    return open.contains(p);
}

QCoro::Task<ApiResponse> ApiClient::fetch(RequestOptions options)
{
    const InFlight counted(this, &m_inFlight);
    // The stored token, without a wait once it is known (every request after the first).
    std::optional<QString> token;
    // An anonymous request leaves token unset, so requestStep gives it no Authorization value and
    // records no token for it.
    if (!options.anonymous) {
        if (const auto& known = m_storage->knownToken())
            token = *known;
        else
            token = co_await m_storage->getToken();
    }
    // Must come before the session check below, which reads tokenAtSend.
    requestStep(options, token);
    // Once a session has ended, no read leaves without a token until the next one (a post
    // stays readable signed out): it would read as nobody, and its answer would be kept for
    // nobody. A write still goes: the offline queue keeps an item its 401 answers.
    const bool signedOut = !options.tokenAtSend || options.tokenAtSend->isEmpty();
    const bool read = options.method == QLatin1String("GET");
    const bool openRead = read && options.path.startsWith(QLatin1String("/api/community/posts/"));
    if (read && signedOut && m_sessionEnded && !options.anonymous && !openRead &&
        !isPublicPath(options.path)) {
        qDebug().noquote() << QStringLiteral("[API] not sent without a session: %1 %2")
                                  .arg(options.method, loggablePath(options.path));
        // Thrown before the try block, so it emits no signal and skips the error step: no retry,
        // and no effect on what is known of the server's reachability.
        throw ApiError(ApiErrorType::cancel, options.method, options.path, std::nullopt,
                       sessionEndedText());
    }
    // Keeps the error past the catch block, because C++ does not allow co_await inside a handler
    // and the error step has to be awaited.
    std::optional<ApiError> failure;
    // Turns null if the client is destroyed while transport is waiting, and the signals below are
    // emitted only if it is still there.
    QPointer<ApiClient> self = this;
    try {
        ApiResponse response = co_await transport(options);
        if (self)
            Q_EMIT serverAnswered();
        // An undecoded answer is the caller's alone (see RequestOptions::decodeLater).
        if (!options.decodeLater)
            for (const auto& interceptor : std::as_const(m_interceptors))
                interceptor->onResponse(options, response);
        co_return response;
    } catch (const ApiError& e) {
        // Only ApiError is caught; another exception reaches the caller without a signal or the
        // error step.
        failure = e;
    }
    // Told before the error step, whose retry may take a while: whoever follows the server's
    // reachability hears of each attempt as it ends.
    if (self) {
        // A 500 counts as answered and a time-out without a response as missed. A cancel or a bad
        // certificate without a response emits neither.
        if (failure->response())
            Q_EMIT serverAnswered();
        else if (isNoAnswer(*failure))
            Q_EMIT serverMissed(failure->type());
    }
    co_return co_await errorStep(std::move(options), std::move(*failure));
}

// A response settles it whatever the error type. Without one, cancel, badCertificate, badResponse
// and unknown still give false, as they do not show that the server was out of reach.
bool ApiClient::isNoAnswer(const ApiError& e)
{
    if (e.response())
        return false;
    switch (e.type()) {
    case ApiErrorType::connectionError:
    case ApiErrorType::connectionTimeout:
    case ApiErrorType::sendTimeout:
    case ApiErrorType::receiveTimeout:
        return true;
    default:
        return false;
    }
}

// Ends in a retried answer or a throw; there is no other way out.
QCoro::Task<ApiResponse> ApiClient::errorStep(RequestOptions o, ApiError error)
{
    QString rid = o.rid;
    if (rid.isEmpty() && error.response())
        rid = QString::fromLatin1(error.response()->header("x-request-id"));
    if (rid.isEmpty())
        rid = QStringLiteral("-");
    qDebug().noquote() << QStringLiteral("[API] ERROR rid=%1 %2 %3 status=%4 type=%5")
                              .arg(rid, o.method, loggablePath(o.path),
                                   error.response() ? QString::number(error.statusCode())
                                                    : QStringLiteral("null"),
                                   apiErrorTypeName(error.type()));

    // Narrower than isNoAnswer: a send time-out counts as no answer there but is not retried here.
    const bool retryable = error.type() == ApiErrorType::receiveTimeout ||
                           error.type() == ApiErrorType::connectionTimeout ||
                           error.type() == ApiErrorType::connectionError;
    // Only GET is repeated, since a write may have taken effect although its answer was lost. The
    // flag travels with the options: if the second attempt fails too, its own errorStep finds
    // retried set and throws, so there are at most two attempts.
    if (o.method == QLatin1String("GET") && retryable && !o.retried) {
        o.retried = true;
        o.whileAnswered = nullptr; // ran with the first attempt's end
        QPointer<ApiClient> self = this;
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timeouts.retryDelayMs));
        // The client may have been destroyed during the pause; the first failure is then thrown
        // instead of calling fetch on it.
        if (!self)
            throw error;
        // The retry runs the request step again: a fresh id and the token as stored now.
        co_return co_await fetch(std::move(o));
    }

    // The session is ended before the caller sees the error, and the 401 is thrown either way.
    // Without a response the status is 0, so this is skipped.
    if (error.statusCode() == 401)
        co_await handleUnauthorized(o, error);
    throw error;
}

QCoro::Task<> ApiClient::handleUnauthorized(const RequestOptions& o, const ApiError& error)
{
    // A late 401 for a token that is no longer the stored one belongs to an ended session:
    // it must not end the session that replaced it, nor one being signed in.
    // Only a 401 for the token stored now (or with no token on either side, as a failed
    // sign-in) ends the session.
    const QString current = (co_await m_storage->getToken()).value_or(QString());
    const QString sent = o.tokenAtSend.value_or(QString());
    // If "A" was sent and "B" is stored, the 401 is ignored. An anonymous request sent "", so its
    // 401 cannot end a session with a stored token. With nothing sent and nothing stored the two
    // are equal, and the steps below run.
    if (current != sent) {
        qDebug().noquote() << "[API] 401 for a replaced session ignored rid=" + o.rid;
        co_return;
    }
    // Set before the callback runs, so the callback can already read it. Any other detail leaves
    // an earlier pending message as it was.
    if (error.detail() == QLatin1String("session_taken_over"))
        m_pendingLogoutMessage = QStringLiteral(
            "Sei stato disconnesso perché il tuo account è stato usato su un altro dispositivo.");
    // Storage is cleared and the flag set before the callback, so whatever it starts meets the
    // ended session. The flag stays set until markSessionStarted().
    co_await m_storage->clearAll();
    m_sessionEnded = true;
    if (m_onUnauthorized)
        m_onUnauthorized();
}
