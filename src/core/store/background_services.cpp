/*
 * Does the network work that runs beside the pages: a health request that warms the backend, the
 * remote configuration, and a background refresh of cached bodies. The warm-up and the refresh
 * send their requests through plainGet, which turns a missing answer into an exception; their
 * callers log it and go on. RemoteConfigService keeps the active values in memory and in the
 * preferences, and takes live updates only after init() has succeeded. The refresh reads token and
 * user from the secret store, then fetches its paths one after the other.
 */
#include "core/store/background_services.h"

#include "core/config/app_settings.h"
#include "core/net/endpoint.h"
#include "core/net/reply_watch.h"
#include "core/net/storage_service.h"
#include "core/platform/clock.h"
#include "core/platform/secret_store.h"
#include "core/utils/exception_text.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <climits>
#include <stdexcept>

namespace {

const QString kUnknownError = QStringLiteral("unknown error");

// INT_MAX milliseconds is about 24.8 days, in effect no limit on the receive time.
constexpr int kNoLimitMs = INT_MAX;

struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
// The coroutine resumes inside the reply's finished signal: neither the reply nor its
// manager may be deleted there.
using NetworkOwner = std::unique_ptr<QNetworkAccessManager, LaterDeleter>;

struct PlainAnswer {
    int status = 0;
    QByteArray body;
};

// The two limits are only for the text; a kind other than connection or receive gives a message
// without a duration.
QString timeoutText(ApiErrorType kind, int connectMs, int receiveMs)
{
    switch (kind) {
    case ApiErrorType::connectionTimeout:
        return QStringLiteral("Connection timed out after %1 ms").arg(connectMs);
    case ApiErrorType::receiveTimeout:
        return QStringLiteral("Receive timed out after %1 ms").arg(receiveMs);
    default:
        return QStringLiteral("Send timed out");
    }
}

// One GET outside the API pipeline. Any status is an answer; no answer throws with the
// error's text.
QCoro::Task<PlainAnswer> plainGet(QNetworkAccessManager& nam, QNetworkRequest request,
                                  int connectMs, int receiveMs)
{
    QNetworkReply* reply = nam.get(request);
    std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    auto* watch = new ReplyWatch(reply, connectMs, receiveMs, receiveMs);
    // A finished reply does not emit finished again, so one that is already done is not waited
    // for.
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    // Checked before the status: a reply cut off after its headers may already carry one, and
    // would otherwise pass as an answer with part of its body.
    if (const auto fired = watch->fired())
        throw std::runtime_error(timeoutText(*fired, connectMs, receiveMs).toStdString());
    // The attribute is set only when an HTTP response arrived. A 404 or 500 has it and is returned
    // to the caller; a refused connection or failed host lookup does not and throws with the
    // reply's error text.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    PlainAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    co_return answer;
}

} // namespace

// ---- backend warm-up ----

QCoro::Task<> warmUpBackend(QString apiBase, int connectTimeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    NetworkOwner nam(new QNetworkAccessManager);
    std::exception_ptr error;
    try {
        const QNetworkRequest request(QUrl(apiBase + QStringLiteral("/health")));
        // Only the connection is limited here, so a backend that accepts the connection and then
        // starts slowly is still given time to answer.
        const PlainAnswer answer = co_await plainGet(*nam, request, connectTimeoutMs, kNoLimitMs);
        qDebug().noquote() << QStringLiteral("[WarmUp] /health %1 in %2ms")
                                  .arg(answer.status)
                                  .arg(elapsed.elapsed());
    } catch (...) {
        error = std::current_exception();
    }
    // The failure ends here: whoever awaits the warm-up sees it complete normally either way.
    if (error)
        qDebug().noquote() << QStringLiteral("[WarmUp] failed (ignored): ") +
                                  exceptionText(error, kUnknownError);
}

// ---- remote configuration ----

namespace {

// Where a fetch ends up, even when it answers after its time is up.
class FetchRace : public QObject {
    Q_OBJECT
public:
    std::optional<QVariantMap> values;
    std::exception_ptr error;
    bool finished = false;

    void finish()
    {
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

// Holds the race by shared_ptr, so the object outlives a fetchWithin that has already given up.
// Both outcomes are stored before finish() emits, so a waiter woken by the signal finds them in
// place.
QCoro::Task<> runFetch(std::shared_ptr<FetchRace> race, RemoteConfigService::FetchFunction fetch)
{
    try {
        race->values = co_await fetch();
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finish();
}

// Limits the wait for the fetch, not the fetch itself: after timeoutMs the caller gets an
// exception while the request may still be running.
QCoro::Task<QVariantMap> fetchWithin(RemoteConfigService::FetchFunction fetch, int timeoutMs)
{
    auto race = std::make_shared<FetchRace>();
    // Not awaited: a late answer lands in the race, which nobody reads any more.
    runFetch(race, std::move(fetch));
    // A QCoro task runs at once up to its first suspension, so a fetch that answers without
    // suspending has already emitted done. Waiting for the signal then would last the whole
    // timeout.
    if (!race->finished)
        co_await qCoro(race.get(), &FetchRace::done, std::chrono::milliseconds(timeoutMs));
    // The wait ends on the signal or on the timeout; the flag tells which of them it was.
    if (!race->finished)
        throw std::runtime_error(
            QStringLiteral("fetch timed out after %1 ms").arg(timeoutMs).toStdString());
    if (race->error)
        std::rethrow_exception(race->error);
    // Finished without an error means that runFetch stored the values, so the optional is filled
    // here.
    QVariantMap values = *race->values;
    co_return values;
}

// Empty text, broken JSON or a top-level value other than an object gives an empty map, and
// lookups then use the defaults.
QVariantMap parseValues(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
}

} // namespace

// The stored values are read through m_settings because the settings parameter has been moved from
// by then. Members are initialised in declaration order, so m_settings has to be declared before
// m_active.
RemoteConfigService::RemoteConfigService(std::shared_ptr<AppSettings> settings,
                                         std::shared_ptr<Clock> clock, FetchFunction fetch,
                                         int fetchTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_clock(std::move(clock))
    , m_fetch(std::move(fetch))
    , m_fetchTimeoutMs(fetchTimeoutMs)
    // The values activated last time stay active until a fetch replaces them.
    , m_active(parseValues(m_settings->prefs().value(kValuesKey).toString()))
{
}

QCoro::Task<> RemoteConfigService::init()
{
    // No remote source is the case of a backend that failed to start: nothing to do or say.
    if (!m_fetch)
        co_return;
    // The service may be destroyed while the fetch is pending; the guarded pointer is tested after
    // the wait and before any member is touched.
    QPointer<RemoteConfigService> self = this;
    std::exception_ptr error;
    try {
        co_await fetchAndActivate();
        if (!self)
            co_return;
        qDebug().noquote() << QStringLiteral("[RC] Activated. feed_page_size=%1")
                                  .arg(getInt(QStringLiteral("feed_page_size")));
        // Also reached when no fetch was due, since fetchAndActivate then returns normally with
        // the stored values active. After an exception the flag is left unset.
        m_subscribed = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << QStringLiteral("[RC] Init failed: ") +
                                  exceptionText(error, kUnknownError);
}

bool RemoteConfigService::fetchIsDue() const
{
    const QDateTime last = QDateTime::fromString(
        m_settings->prefs().value(kFetchedAtKey).toString(), Qt::ISODateWithMs);
    // A time that was never stored, or that does not parse, counts as due.
    if (!last.isValid())
        return true;
    const qint64 age = last.secsTo(m_clock->nowUtc());
    // A clock set back makes the remembered time meaningless: fetch again.
    return age < 0 || age >= kMinimumFetchIntervalS;
}

// Replaces the active values with fetched ones when the last fetch is old enough. Errors and
// timeouts pass through to init(), which logs them.
QCoro::Task<> RemoteConfigService::fetchAndActivate()
{
    if (!fetchIsDue())
        co_return;
    QPointer<RemoteConfigService> self = this;
    const QVariantMap values = co_await fetchWithin(m_fetch, m_fetchTimeoutMs);
    if (!self)
        co_return;
    // Stored only after a successful fetch, so a failed or timed-out one does not start a new
    // interval and the next init() tries again.
    m_settings->prefs().setValue(kFetchedAtKey, m_clock->nowUtc().toString(Qt::ISODateWithMs));
    activate(values);
}

// Merges an update into the active values: with a=1 and b=2 active, an update of b=3 leaves a=1
// and b=3. A key missing from the update keeps its value, and the time of the last fetch is not
// changed. Before a successful init() the update is dropped.
void RemoteConfigService::liveUpdate(const QVariantMap& values)
{
    if (!m_subscribed)
        return;
    QVariantMap merged = m_active;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        merged.insert(it.key(), it.value());
    activate(merged);
    qDebug().noquote() << QStringLiteral("[RC] Live update activated");
}

// Replaces the whole set, so a caller with partial values has to merge first. Memory and
// preferences are written together, which lets the next service start from the same values.
void RemoteConfigService::activate(const QVariantMap& values)
{
    m_active = values;
    const QJsonDocument doc(QJsonObject::fromVariantMap(values));
    m_settings->prefs().setValue(kValuesKey, QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
}

// An active value wins over the settings' default, even when it is empty; the default serves only
// keys absent from the active set.
QVariant RemoteConfigService::value(const QString& key) const
{
    const auto it = m_active.constFind(key);
    if (it != m_active.cend())
        return *it;
    return m_settings->remoteConfigDefault(key);
}

// By QVariant's rules a text value is false when it is empty, "0" or "false", and true otherwise.
bool RemoteConfigService::getBool(const QString& key) const
{
    return value(key).toBool();
}

// A value that does not convert to a number reads as 0, with no error.
int RemoteConfigService::getInt(const QString& key) const
{
    return value(key).toInt();
}

QString RemoteConfigService::getString(const QString& key) const
{
    return value(key).toString();
}

// ---- background refresh task ----

QStringList backgroundSyncPaths()
{
    return endpoints::pathsKept(Endpoint::background);
}

namespace {

// Any JSON value (a bare number or text included); a body that is not JSON stays text.
QJsonValue decodeBody(const QByteArray& body)
{
    // Without this case an empty body would be wrapped as an empty array, fail the size check
    // below and be stored as empty text instead of null.
    if (body.isEmpty())
        return QJsonValue::Null;
    QJsonParseError err;
    // The brackets let the parser take a bare value: 42 becomes [42], whose only element is 42.
    // The size check turns away a body such as 1,2, which parses as two elements once wrapped and
    // so stays text.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QString::fromUtf8(body);
}

// The stored session's user, so that the cached bodies land where the session reads them.
QCoro::Task<std::optional<QString>> storedUserId(SecretStore& secrets)
{
    std::optional<QString> stored;
    try {
        stored = co_await secrets.read(QString::fromLatin1(StorageService::kUser));
    } catch (...) {
        // An unreadable secret store is treated like a missing user, so the refresh still goes on,
        // without a user in the scope.
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;
    const QJsonValue id = QJsonDocument::fromJson(stored->toUtf8()).object().value("id");
    // The id may be stored as a number or as text: 42 and "42" both give "42". A missing id, or
    // one of another type, gives empty text and so no user.
    const QString text = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// Takes the manager and the store by reference, so the caller has to keep both until the task
// ends, as syncAll does by awaiting each call.
QCoro::Task<> syncPath(QNetworkAccessManager& nam, QNetworkRequest request, QString path,
                       std::optional<QString> user, SyncedBodyStore& store,
                       BackgroundSyncLimits limits)
{
    const PlainAnswer answer = co_await plainGet(nam, request, limits.connectMs, limits.receiveMs);
    // A 200 or 204 goes on to be stored; a 304, 401 or 500 is skipped and leaves the body stored
    // earlier in place.
    if (answer.status <= 0 || answer.status > 299) {
        qDebug().noquote()
            << QStringLiteral("[BG_SYNC] %1 skipped: HTTP %2").arg(path).arg(answer.status);
        co_return;
    }
    const QJsonValue body = decodeBody(answer.body);
    // The gym is not part of the stored session: "_" as for any request without one.
    co_await store.writeScoped(user, std::nullopt, path, body);
    // Marked after the body is written: if the write throws, the path is not recorded as synced
    // without its data.
    if (store.supportsIncremental(path))
        co_await store.markSyncedScoped(user, std::nullopt, path);
}

// Reads the user once, so all paths of a run are written under the same scope, and shares one
// network manager between the requests. Each path is awaited before the next one starts.
QCoro::Task<> syncAll(QString apiBase, QString token, SecretStore& secrets, SyncedBodyStore& store,
                      BackgroundSyncLimits limits)
{
    const std::optional<QString> user = co_await storedUserId(secrets);
    NetworkOwner nam(new QNetworkAccessManager);
    const QStringList paths = backgroundSyncPaths();
    for (const QString& path : paths) {
        QNetworkRequest request(QUrl(apiBase + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Content-Type", "application/json");
        std::exception_ptr error;
        try {
            co_await syncPath(*nam, request, path, user, store, limits);
        } catch (...) {
            error = std::current_exception();
        }
        // One path failing must not cost the others their refresh.
        if (error)
            qDebug().noquote() << QStringLiteral("[BG_SYNC] %1 skipped: %2")
                                      .arg(path, exceptionText(error, kUnknownError));
    }
}

} // namespace

// Returns true on every way out: another task's name, no token, success or failure. A failure
// therefore shows only in the log, not in the result.
QCoro::Task<bool> runBackgroundSync(QString taskName, QString apiBase, SecretStore& secrets,
                                    SyncedBodyStore& store, BackgroundSyncLimits limits)
{
    if (taskName != QLatin1String(kBackgroundSyncTask))
        co_return true;
    std::exception_ptr error;
    try {
        const std::optional<QString> token =
            co_await secrets.read(QString::fromLatin1(StorageService::kToken));
        // Without a token nobody is signed in, so no request is sent.
        if (!token || token->isEmpty())
            co_return true;
        co_await syncAll(apiBase, *token, secrets, store, limits);
        // Also logged when single paths were skipped, since syncAll handles their errors itself.
        qDebug().noquote() << QStringLiteral("[BG_SYNC] Background sync completed");
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << QStringLiteral("[BG_SYNC] Background sync failed: ") +
                                  exceptionText(error, kUnknownError);
    co_return true;
}

namespace {

// Holds the secret store and the body store for as long as the task runs.
QCoro::Task<bool> runHolding(QString taskName, QString apiBase,
                             std::shared_ptr<SecretStore> secrets,
                             std::shared_ptr<SyncedBodyStore> store)
{
    const bool ok = co_await runBackgroundSync(taskName, apiBase, *secrets, *store);
    co_return ok;
}

} // namespace

void backgroundSyncDispatcher(BackgroundRunner& runner, QString apiBase,
                              std::shared_ptr<SecretStore> secrets,
                              std::shared_ptr<SyncedBodyStore> store)
{
    // The lambda owns copies because it can run after this function has returned. It passes the
    // shared pointers on by value, so a running task keeps both stores even if the runner drops
    // the lambda.
    runner.executeTask([apiBase, secrets, store](QString taskName) {
        return runHolding(taskName, apiBase, secrets, store);
    });
}

#include "background_services.moc"
