#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CacheScope;
class Clock;

// The last good body of selected GET paths, per user and gym, on disk:
// "rc:" + user + ":" + gym + ":" + path, and "sync:" ... for the incremental paths.
// Keys hold "/" and ":" as they are.
class PersistentCache : public QObject {
    Q_OBJECT
public:
    // filePath: the cache's SQLite file; scope: the session's user and gym.
    PersistentCache(QString filePath, std::shared_ptr<CacheScope> scope, QObject* parent = nullptr);
    // When the stored entries are decoded into memory in the background: at once, or when
    // loadStored() is called (reads before that go to the file).
    enum class Load { atOnce, onRequest };
    PersistentCache(QString filePath, std::shared_ptr<CacheScope> scope, Load load,
                    QObject* parent = nullptr);
    // Starts the background load (once).
    void loadStored();
    ~PersistentCache() override;

    // The community feed's pages are stored under keys of their own, with this prefix.
    static constexpr const char* kFeedKeyPrefix = "community_feed:";
    // Declared reads kept on disk (core/net/endpoint.h), and the feed's pages.
    static bool isCacheable(const QString& path);
    static bool supportsIncremental(const QString& path);
    // "rc:<user>:<gym>:<path>" with "_" for a missing user or gym.
    static QString bodyKey(const std::optional<QString>& user, const std::optional<QString>& gym,
                           const QString& path);
    static QString syncKey(const std::optional<QString>& user, const std::optional<QString>& gym,
                           const QString& path);

    // Under the scope in force now. read decodes a body not yet in memory on the calling
    // thread; readAsync reads and decodes it on a thread of its own (a 1 MB body costs the
    // UI thread neither the read nor the parse); a body in memory is there at once.
    std::optional<QJsonValue> read(const QString& path);
    QCoro::Task<std::optional<QJsonValue>> readAsync(QString path);
    QCoro::Task<> write(QString path, QJsonValue body);
    QCoro::Task<> markSynced(QString path);
    std::optional<QString> lastSyncedAt();
    // Under a scope captured elsewhere (a response is stored under its request's scope).
    QCoro::Task<> writeScoped(std::optional<QString> user, std::optional<QString> gym, QString path,
                              QJsonValue body);
    QCoro::Task<> markSyncedScoped(std::optional<QString> user, std::optional<QString> gym,
                                   QString path);
    // The same without a task to wait for: in memory at once, on disk with the writes of the
    // next kStoreDelayMs in one transaction, or sooner with any other write, flush() or the
    // cache's end (a response is kept this way: one commit for a burst of answers).
    static constexpr int kStoreDelayMs = 200;
    void writeSoonScoped(std::optional<QString> user, std::optional<QString> gym, QString path,
                         QJsonValue body);
    void markSyncedSoonScoped(std::optional<QString> user, std::optional<QString> gym,
                              QString path);
    // The user of the scope in force now (none while signed out).
    std::optional<QString> scopeUser() const;
    // Removes every "rc:" and "sync:" entry.
    QCoro::Task<> clearAll();

    // The time markSynced records (the system clock unless set).
    void setClock(std::shared_ptr<Clock> clock);
    // Ends once every write started before it is on disk and the start-up load is handed over.
    QCoro::Task<> flush();
    // Writes started or staged and not yet on disk.
    int pendingWrites() const;

private:
    bool stageBody(const std::optional<QString>& user, const std::optional<QString>& gym,
                   const QString& path, QJsonValue body);
    void stageSynced(const std::optional<QString>& user, const std::optional<QString>& gym,
                     const QString& path);
    void storeStagedSoon();
    void startLoad();
    void adoptLoaded(const QHash<QString, QJsonValue>& loaded, quint64 epoch);

    struct Impl;
    std::unique_ptr<Impl> d;
};
