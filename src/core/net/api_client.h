#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QTemporaryFile;
class StorageService;
class CacheScope;

// The kinds of failure a request can end in.
enum class ApiErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};
QString apiErrorTypeName(ApiErrorType type);

struct ApiResponse {
    int statusCode = 0;
    QJsonValue data;                        // decoded JSON body (a text body stays text)
    QByteArray rawBody;
    QMap<QByteArray, QByteArray> headers;   // lower-case names
    // A download's bytes (RequestOptions::download), kept on disk instead of in rawBody; the
    // file goes when the last copy of the response does.
    std::shared_ptr<QTemporaryFile> bodyFile;

    QByteArray header(const QByteArray& name) const;
};

// The HTTP client's error: the request, the response when there was one and the failure kind.
class ApiError : public std::exception {
public:
    ApiError(ApiErrorType type, QString method, QString path, std::optional<ApiResponse> response,
             QString message = {});

    ApiErrorType type() const { return m_type; }
    QString method() const { return m_method; }
    QString path() const { return m_path; }
    const std::optional<ApiResponse>& response() const { return m_response; }
    // The status code, or 0 without a response.
    int statusCode() const { return m_response ? m_response->statusCode : 0; }
    // The body's "detail" as text when the body is a map holding a non-null one, else "".
    QString detail() const;
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ApiErrorType m_type;
    QString m_method;
    QString m_path;
    std::optional<ApiResponse> m_response;
    QString m_message;
    std::string m_what;
};

// A request path as log lines and error texts show it: the token of a phone session (the
// segment after "signing-session/" or "photo-snap-session/") is masked.
QString loggablePath(const QString& path);

// A header name in lower case, as answers' headers are kept (no copy when it already is).
QByteArray lowerHeaderName(const QByteArray& name);
// Any JSON value, a bare number, text or flag included; none when the body does not parse.
std::optional<QJsonValue> decodeJsonBody(const QByteArray& body);
// The failure text of a JSON answer that does not parse.
QString notJsonAnswerText();
// The failure texts of an answer past its size cap and of one that does not arrive whole
// within its receive limit (the message of their badResponse errors).
QString answerTooLargeText();
QString answerTooSlowText();

// "detail" of a JSON body as text ("" when absent, null or the body is not a map).
QString detailOf(const QJsonValue& body);

// Time limits; tests shrink them, the application keeps the defaults.
struct ApiTimeouts {
    int connectMs = 8000;
    int sendMs = 10000;
    int receiveMs = 12000;          // the default every request starts with
    int receiveGetMs = 25000;       // reads
    int receiveExportMs = 60000;    // the personal-data export
    int uploadMs = 60000;           // uploads, for sending and receiving
    int retryDelayMs = 500;
};

// Size caps of an answer's body.
inline constexpr qint64 kMaxJsonAnswerBytes = qint64(16) << 20;
inline constexpr qint64 kMaxDownloadBytes = qint64(512) << 20;

using QueryParams = QList<std::pair<QString, QString>>;

// A multipart form: fields and files, encoded into one body.
struct MultipartForm {
    struct File {
        QString field;
        QString fileName;
        QString contentType;
        QByteArray bytes;
    };
    QList<std::pair<QString, QString>> fields;
    QList<File> files;
    QByteArray boundary;

    QByteArray contentType() const;
    QByteArray encode() const;
};

// One request as it travels through the pipeline.
struct RequestOptions {
    QString method = QStringLiteral("GET");
    QString path;                       // relative to the API base, as callers wrote it
    QueryParams query;
    std::optional<QByteArray> body;
    QByteArray contentType = "application/json";
    QMap<QByteArray, QByteArray> headers;
    std::optional<int> receiveTimeoutMs;   // set by the caller, or raised by the request step
    std::optional<int> sendTimeoutMs;
    // Sent without the stored token (an exchange that signs someone in): its 401 is not the
    // signed-in user's.
    bool anonymous = false;
    // A file download: a 2xx body is streamed to a temporary file (ApiResponse::bodyFile) and
    // not decoded. Any other request answers JSON, read into memory.
    bool download = false;
    // The largest body accepted; unset means kMaxJsonAnswerBytes, or kMaxDownloadBytes for a
    // download. A larger answer ends the request as badResponse.
    std::optional<qint64> maxAnswerBytes;
    // A 2xx JSON body is kept undecoded in rawBody (data stays Null) for the caller to decode
    // off the UI thread with decodeJsonBody; interceptors do not see such an answer. Any
    // other answer is decoded as usual.
    bool decodeLater = false;
    // Work of the caller's to run while the server answers: once, when the whole request has
    // left or when the reply ends, whichever comes first. Not run for a request refused before
    // it is made (no session).
    std::function<void()> whileAnswered;

    // Set by the request step and sent after the caller's headers, replacing any of the same
    // name: the Authorization and X-Gym-Id values (shared by every request until the token or
    // gym changes; null: not sent) and the request id.
    QByteArray authorization;
    QByteArray gym;
    // Extra data carried with the request (kept when it is sent again).
    QString rid;
    bool retried = false;
    // Captured when the request is sent: the token it carries and the cache scope it belongs to.
    std::optional<QString> tokenAtSend;
    std::optional<QString> scopeUser;
    std::optional<QString> scopeGym;
};

// Acts on successful responses before the caller sees them (the response cache).
class ApiInterceptor {
public:
    virtual ~ApiInterceptor() = default;
    virtual void onResponse(const RequestOptions& request, const ApiResponse& response) = 0;
};

// The only road to the REST backend.
class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient(std::shared_ptr<StorageService> storage, std::shared_ptr<CacheScope> scope,
              ApiTimeouts timeouts = {}, QObject* parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<ApiResponse> get(QString path, QueryParams query = {});
    QCoro::Task<ApiResponse> post(QString path, std::optional<OJson> data = std::nullopt,
                                  QueryParams query = {});
    QCoro::Task<ApiResponse> put(QString path, std::optional<OJson> data = std::nullopt);
    QCoro::Task<ApiResponse> del(QString path, std::optional<OJson> data = std::nullopt);
    QCoro::Task<ApiResponse> patch(QString path, OJson data);
    QCoro::Task<ApiResponse> upload(QString path, MultipartForm form);

    // The HTTP client itself: every request passes the request and error steps.
    QCoro::Task<ApiResponse> fetch(RequestOptions options);

    void addInterceptor(std::shared_ptr<ApiInterceptor> interceptor);

    std::optional<QString> activeGymId() const { return m_activeGymId; }
    void setActiveGymId(std::optional<QString> gymId);

    std::optional<QString> pendingLogoutMessage() const { return m_pendingLogoutMessage; }
    // What the user reads when the backend no longer takes the session's token.
    static QString sessionEndedText()
    {
        return QStringLiteral("Sessione terminata: accedi di nuovo.");
    }
    void setPendingLogoutMessage(std::optional<QString> message) { m_pendingLogoutMessage = message; }

    void setOnUnauthorized(std::function<void()> callback) { m_onUnauthorized = std::move(callback); }

    // The signed-in session ends (sign-out, or a 401): until the next one starts, a read that
    // needs a session and has no token fails at once (cancel) instead of leaving without one.
    void markSessionEnded() { m_sessionEnded = true; }
    void markSessionStarted() { m_sessionEnded = false; }
    bool sessionEnded() const { return m_sessionEnded; }

    const ApiTimeouts& timeouts() const { return m_timeouts; }
    QNetworkAccessManager* network() const { return m_network; }
    std::shared_ptr<StorageService> storage() const { return m_storage; }

    static QString newRequestId();
    // A path the backend answers without a session (sign-in, registration, recovery).
    static bool isPublicPath(const QString& path);

    // Requests started and not yet ended (their retries included).
    int requestsInFlight() const { return m_inFlight; }

    // A failure in which nothing came back from the server: no connection, a connect, send
    // or receive time-out, a connection cut before any answer.
    static bool isNoAnswer(const ApiError& e);

Q_SIGNALS:
    // Each attempt that reached the server: any status, an error status too.
    void serverAnswered();
    // Each attempt that got nothing back (isNoAnswer).
    void serverMissed(ApiErrorType type);

private:
    // Headers, limits, request id and cache scope of a request about to be sent with token.
    void requestStep(RequestOptions& options, const std::optional<QString>& token);
    QCoro::Task<ApiResponse> transport(const RequestOptions& options);
    QCoro::Task<ApiResponse> errorStep(RequestOptions options, ApiError error);
    QCoro::Task<> handleUnauthorized(const RequestOptions& options, const ApiError& error);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<CacheScope> m_scope;
    ApiTimeouts m_timeouts;
    QNetworkAccessManager* m_network;
    QList<std::shared_ptr<ApiInterceptor>> m_interceptors;
    std::optional<QString> m_activeGymId;
    std::optional<QString> m_pendingLogoutMessage;
    std::function<void()> m_onUnauthorized;
    int m_inFlight = 0;
    bool m_sessionEnded = false;
    // The Authorization and X-Gym-Id values last made, and the token and gym they were made of.
    QString m_bearerOf;
    QByteArray m_bearer;
    QString m_gymHeaderOf;
    QByteArray m_gymHeader;
};
