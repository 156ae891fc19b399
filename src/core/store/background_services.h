#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class Clock;
class PersistentCache;
class SecretStore;

// ---- backend warm-up ----

// GETs apiBase + "/health" once so that a sleeping backend wakes while the window opens.
// Plain request: no token, no pipeline steps. Always completes normally; only logs.
QCoro::Task<> warmUpBackend(QString apiBase, int connectTimeoutMs = 6000);

// ---- remote configuration ----

// The remote configuration: the defaults of AppSettings::remoteConfigDefaults() (each may be
// overridden by "remote_config/<key>" in the settings file) under the values of the last
// activated fetch. No remote backend exists on this machine, so the fetch is injected; without
// one the service keeps its defaults.
class RemoteConfigService : public QObject {
    Q_OBJECT
public:
    // The remote values; throws on failure.
    using FetchFunction = std::function<QCoro::Task<QVariantMap>()>;

    static constexpr int kFetchTimeoutMs = 10000;
    static constexpr qint64 kMinimumFetchIntervalS = 3600;
    // Preferences of the last successful fetch (UTC time and values as JSON).
    static constexpr const char* kFetchedAtKey = "remote_config_cache/fetched_at";
    static constexpr const char* kValuesKey = "remote_config_cache/values";

    RemoteConfigService(std::shared_ptr<AppSettings> settings, std::shared_ptr<Clock> clock,
                        FetchFunction fetch = {}, int fetchTimeoutMs = kFetchTimeoutMs,
                        QObject* parent = nullptr);

    bool hasRemoteSource() const { return static_cast<bool>(m_fetch); }

    // Fetches (unless the last successful fetch is younger than the minimum interval),
    // activates and subscribes to live updates. Always completes normally; only logs.
    QCoro::Task<> init();

    // A live configuration update; applied only once init() has subscribed.
    void liveUpdate(const QVariantMap& values);

    bool getBool(const QString& key) const;
    int getInt(const QString& key) const;
    QString getString(const QString& key) const;

private:
    QVariant value(const QString& key) const;
    bool fetchIsDue() const;
    QCoro::Task<> fetchAndActivate();
    void activate(const QVariantMap& values);

    std::shared_ptr<AppSettings> m_settings;
    std::shared_ptr<Clock> m_clock;
    FetchFunction m_fetch;
    int m_fetchTimeoutMs;
    QVariantMap m_active;
    bool m_subscribed = false;
};

// ---- background refresh task ----

inline constexpr const char* kBackgroundSyncTask = "corvanta.app.backgroundSync";

// The paths the background refresh stores, in the order it fetches them: the declared reads
// marked for it (core/net/endpoint.h).
QStringList backgroundSyncPaths();

struct BackgroundSyncLimits {
    int connectMs = 10000;
    int receiveMs = 15000;
};

// Where the background refresh puts what it fetched: the response cache.
class SyncedBodyStore {
public:
    virtual ~SyncedBodyStore() = default;
    virtual bool supportsIncremental(const QString& path) const = 0;
    virtual QCoro::Task<> writeScoped(std::optional<QString> user, std::optional<QString> gym,
                                      QString path, QJsonValue body) = 0;
    virtual QCoro::Task<> markSyncedScoped(std::optional<QString> user, std::optional<QString> gym,
                                           QString path) = 0;
};

// The response cache as the refresh's store.
class PersistentCacheSyncStore : public SyncedBodyStore {
public:
    explicit PersistentCacheSyncStore(std::shared_ptr<PersistentCache> cache);
    bool supportsIncremental(const QString& path) const override;
    QCoro::Task<> writeScoped(std::optional<QString> user, std::optional<QString> gym, QString path,
                              QJsonValue body) override;
    QCoro::Task<> markSyncedScoped(std::optional<QString> user, std::optional<QString> gym,
                                   QString path) override;

private:
    std::shared_ptr<PersistentCache> m_cache;
};

// The task handler the platform's background runner starts under its name: fills the
// response cache for the stored session. Reports success (true) in every case. secrets and
// store must outlive the task.
QCoro::Task<bool> runBackgroundSync(QString taskName, QString apiBase, SecretStore& secrets,
                                    SyncedBodyStore& store, BackgroundSyncLimits limits = {});

using BackgroundTaskHandler = std::function<QCoro::Task<bool>(QString taskName)>;

// The platform's background task runner.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;
    virtual void executeTask(BackgroundTaskHandler handler) = 0;
};

// The desktop has no background runner: nothing is ever scheduled.
class DesktopBackgroundRunner : public BackgroundRunner {
public:
    void executeTask(BackgroundTaskHandler) override {}
};

// The entry point a background runner starts: hands it the refresh handler, which keeps both
// stores alive while it runs.
void backgroundSyncDispatcher(BackgroundRunner& runner, QString apiBase,
                              std::shared_ptr<SecretStore> secrets,
                              std::shared_ptr<SyncedBodyStore> store);
