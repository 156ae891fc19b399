#include "core/store/persistent_cache.h"

#include "core/config/private_files.h"

#include "core/net/cache_scope.h"
#include "core/net/endpoint.h"
#include "core/platform/clock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace {

const QString kIncrementalFeed = QStringLiteral("/api/community/feed");

QString part(const std::optional<QString>& id)
{
    return id && !id->isEmpty() ? *id : QStringLiteral("_");
}

bool isOurKey(const QString& key)
{
    return key.startsWith(QLatin1String("rc:")) || key.startsWith(QLatin1String("sync:"));
}

// QJsonDocument only takes a map or a list at the top: a scalar body travels inside a list.
QByteArray encode(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    QJsonArray wrapper;
    wrapper.append(v.isUndefined() ? QJsonValue() : v);
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

std::optional<QJsonValue> decode(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const bool container = trimmed.startsWith('{') || trimmed.startsWith('[');
    QJsonParseError err{};
    const QByteArray input = container ? trimmed : QByteArray("[") + trimmed + QByteArray("]");
    const QJsonDocument doc = QJsonDocument::fromJson(input, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    if (doc.isObject())
        return QJsonValue(doc.object());
    if (container)
        return QJsonValue(doc.array());
    if (doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::atomic<quint64> g_serial{0};

void logError(const char* what, const QSqlError& e)
{
    qDebug().noquote() << "[Cache]" << what << "failed:" << e.text();
}

bool prepareSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // WAL lets the UI thread read while the writer thread commits.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        logError("journal mode", q.lastError());
    if (!q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT)"))) {
        logError("create table", q.lastError());
        return false;
    }
    return true;
}

bool openConnection(const QString& name, const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        logError("open", db.lastError());
        return false;
    }
    return true;
}

void closeConnection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void putText(QSqlDatabase& db, const QString& key, const QString& value)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    if (!q.exec())
        logError("write", q.lastError());
}

} // namespace

struct PersistentCache::Impl {
    QString filePath;
    std::shared_ptr<CacheScope> scope;
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    QString readConnection;  // the UI thread's
    QString writeConnection; // the writer thread's
    QString loadConnection;  // the reader thread's
    bool readOpen = false;
    bool readTried = false;
    bool loadStarted = false;
    // One thread that never expires: a SQLite connection belongs to the thread that made it,
    // and one thread keeps the writes in the order they were started.
    QThreadPool writer;
    // Reads for readAsync, beside the writer: WAL lets them run while it commits.
    QThreadPool reader;
    std::atomic<int> pending{0};
    // Decoded bodies and sync times known to this process: a read of a large body costs no
    // parse once it was written, read or loaded at start.
    QHash<QString, QJsonValue> memory;
    quint64 epoch = 0; // bumped by clearAll: a start-up load begun before it is dropped

    // Writes not yet on disk, the newest per key: every job the writer runs stores them first
    // (one transaction), so a key's text on disk is never older than an earlier write of it.
    struct Staged {
        QJsonValue value;
        bool json = true; // a body, encoded by the writer; otherwise a text stored as it is
    };
    QMutex stagedLock;
    QHash<QString, Staged> staged;
    bool stagedFlushTimed = false;

    using Job = std::function<void(QSqlDatabase&)>;
    QFuture<void> post(Job job);
    void stage(const QString& key, QJsonValue value, bool json);
    void storeStaged(QSqlDatabase& db);
    std::optional<QJsonValue> lookup(const QString& key, bool json);
    // The UI thread's connection, opened on its first read rather than at start.
    bool ensureReadOpen();
};

namespace {

// The stored text under key, as UTF-8; on the calling thread, through connection name.
std::optional<QByteArray> selectText(const QString& name, const QString& key)
{
    QSqlQuery q(QSqlDatabase::database(name, false));
    // As a blob the UTF-8 text comes as it is, without a round trip through UTF-16.
    q.prepare(QStringLiteral("SELECT CAST(value AS BLOB) FROM kv WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        logError("read", q.lastError());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

// The stored body under key, decoded; on the calling thread, through connection name.
std::optional<QJsonValue> selectBody(const QString& name, const QString& key)
{
    const std::optional<QByteArray> text = selectText(name, key);
    if (!text)
        return std::nullopt;
    return decode(*text);
}

} // namespace

QFuture<void> PersistentCache::Impl::post(Job job)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    ++pending;
    writer.start([this, promise, job = std::move(job), name = writeConnection, file = filePath] {
        // The writer's connection makes the table: the UI thread's may not be open yet.
        if (!QSqlDatabase::contains(name) && openConnection(name, file)) {
            QSqlDatabase made = QSqlDatabase::database(name, false);
            prepareSchema(made);
        }
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            try {
                storeStaged(db);
                job(db);
            } catch (const std::exception& e) {
                qDebug() << "[Cache] job failed:" << e.what();
            }
        } else {
            // A file that cannot be opened keeps nothing; the memory still answers.
            QMutexLocker lock(&stagedLock);
            staged.clear();
        }
        --pending;
        promise->finish();
    });
    return future;
}

void PersistentCache::Impl::stage(const QString& key, QJsonValue value, bool json)
{
    QMutexLocker lock(&stagedLock);
    staged.insert(key, Staged{std::move(value), json});
}

void PersistentCache::Impl::storeStaged(QSqlDatabase& db)
{
    QHash<QString, Staged> batch;
    {
        QMutexLocker lock(&stagedLock);
        batch.swap(staged);
    }
    if (batch.isEmpty())
        return;
    const bool inTransaction = db.transaction();
    for (auto it = batch.constBegin(); it != batch.constEnd(); ++it)
        putText(db, it.key(),
                it->json ? QString::fromUtf8(encode(it->value)) : it->value.toString());
    if (inTransaction && !db.commit())
        logError("commit", db.lastError());
}

bool PersistentCache::Impl::ensureReadOpen()
{
    if (!readTried) {
        readTried = true;
        if (openConnection(readConnection, filePath)) {
            QSqlDatabase db = QSqlDatabase::database(readConnection, false);
            readOpen = prepareSchema(db);
        }
    }
    return readOpen;
}

std::optional<QJsonValue> PersistentCache::Impl::lookup(const QString& key, bool json)
{
    auto it = memory.constFind(key);
    if (it != memory.constEnd())
        return *it;
    if (!ensureReadOpen())
        return std::nullopt;
    const std::optional<QByteArray> text = selectText(readConnection, key);
    if (!text)
        return std::nullopt;
    std::optional<QJsonValue> value =
        json ? decode(*text) : std::optional<QJsonValue>(QString::fromUtf8(*text));
    if (value)
        memory.insert(key, *value);
    return value;
}

PersistentCache::PersistentCache(QString filePath, std::shared_ptr<CacheScope> scope,
                                 QObject* parent)
    : PersistentCache(std::move(filePath), std::move(scope), Load::atOnce, parent)
{
}

void PersistentCache::loadStored()
{
    if (d->loadStarted)
        return;
    d->loadStarted = true;
    startLoad();
}

PersistentCache::PersistentCache(QString filePath, std::shared_ptr<CacheScope> scope, Load load,
                                 QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->filePath = std::move(filePath);
    d->scope = scope ? std::move(scope) : std::make_shared<CacheScope>();
    const quint64 serial = ++g_serial;
    d->readConnection = QStringLiteral("response_cache_read_%1").arg(serial);
    d->writeConnection = QStringLiteral("response_cache_write_%1").arg(serial);
    d->loadConnection = QStringLiteral("response_cache_load_%1").arg(serial);
    d->writer.setMaxThreadCount(1);
    d->writer.setExpiryTimeout(-1);
    d->reader.setMaxThreadCount(1);
    d->reader.setExpiryTimeout(-1);

    // The members' data: the file and its side files are the user's alone.
    privatefiles::prepareDatabase(d->filePath);
    // The file is opened by the writer thread (the load, or the first write) and by the UI
    // thread's first synchronous read, not here.
    if (load == Load::atOnce)
        loadStored();
}

PersistentCache::~PersistentCache()
{
    // Every started write, and every staged one, reaches the disk before the file is let go.
    d->post([](QSqlDatabase&) {});
    d->writer.start([name = d->writeConnection] {
        if (QSqlDatabase::contains(name))
            closeConnection(name);
    });
    d->writer.waitForDone();
    d->reader.start([name = d->loadConnection] {
        if (QSqlDatabase::contains(name))
            closeConnection(name);
    });
    d->reader.waitForDone();
    if (QSqlDatabase::contains(d->readConnection))
        closeConnection(d->readConnection);
}

void PersistentCache::setClock(std::shared_ptr<Clock> clock)
{
    if (clock)
        d->clock = std::move(clock);
}

// Decodes every stored entry on the writer thread, so that the first reads after a start
// find their bodies already parsed.
void PersistentCache::startLoad()
{
    const quint64 epoch = d->epoch;
    QPointer<PersistentCache> self = this;
    d->post([self, epoch](QSqlDatabase& db) {
        QHash<QString, QJsonValue> loaded;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT key, CAST(value AS BLOB) FROM kv "
                                   "WHERE key GLOB 'rc:*' OR key GLOB 'sync:*'"))) {
            logError("load", q.lastError());
            return;
        }
        while (q.next()) {
            const QString key = q.value(0).toString();
            const QByteArray text = q.value(1).toByteArray();
            std::optional<QJsonValue> v = key.startsWith(QLatin1String("rc:"))
                                              ? decode(text)
                                              : std::optional<QJsonValue>(QString::fromUtf8(text));
            if (v)
                loaded.insert(key, *v);
        }
        // The cache outlives this job (its destructor waits for the writer), and a queued
        // call to a deleted object is dropped.
        QMetaObject::invokeMethod(
            self.data(),
            [self, epoch, loaded = std::move(loaded)] {
                if (self)
                    self->adoptLoaded(loaded, epoch);
            },
            Qt::QueuedConnection);
    });
}

void PersistentCache::adoptLoaded(const QHash<QString, QJsonValue>& loaded, quint64 epoch)
{
    if (epoch != d->epoch)
        return;
    // A write made since the load began is newer than what the load read.
    for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it)
        if (!d->memory.contains(it.key()))
            d->memory.insert(it.key(), it.value());
}

bool PersistentCache::isCacheable(const QString& path)
{
    if (path.startsWith(QLatin1String(kFeedKeyPrefix)))
        return true;
    const std::optional<Endpoint> e = endpoints::find(path);
    return e && e->keeps(Endpoint::stored);
}

bool PersistentCache::supportsIncremental(const QString& path)
{
    const std::optional<Endpoint> e = endpoints::find(path);
    return e && e->keeps(Endpoint::incremental);
}

QString PersistentCache::bodyKey(const std::optional<QString>& user,
                                 const std::optional<QString>& gym, const QString& path)
{
    return QStringLiteral("rc:") + part(user) + QLatin1Char(':') + part(gym) + QLatin1Char(':') +
           path;
}

QString PersistentCache::syncKey(const std::optional<QString>& user,
                                 const std::optional<QString>& gym, const QString& path)
{
    return QStringLiteral("sync:") + part(user) + QLatin1Char(':') + part(gym) + QLatin1Char(':') +
           path;
}

std::optional<QString> PersistentCache::scopeUser() const
{
    return d->scope->user();
}

std::optional<QJsonValue> PersistentCache::read(const QString& path)
{
    return d->lookup(bodyKey(d->scope->user(), d->scope->gym(), path), true);
}

QCoro::Task<std::optional<QJsonValue>> PersistentCache::readAsync(QString path)
{
    const QString key = bodyKey(d->scope->user(), d->scope->gym(), path);
    if (auto it = d->memory.constFind(key); it != d->memory.constEnd()) {
        std::optional<QJsonValue> known = *it;
        co_return known;
    }
    // A file known to be unusable is not tried again; otherwise the reader thread opens it.
    if (d->readTried && !d->readOpen)
        co_return std::nullopt;
    const quint64 epoch = d->epoch;
    auto promise = std::make_shared<QPromise<std::optional<QJsonValue>>>();
    QFuture<std::optional<QJsonValue>> future = promise->future();
    promise->start();
    // The job holds nothing of the cache: the destructor waits for this thread anyway.
    d->reader.start([promise, key, name = d->loadConnection, file = d->filePath] {
        if (!QSqlDatabase::contains(name) && openConnection(name, file)) {
            QSqlDatabase made = QSqlDatabase::database(name, false);
            prepareSchema(made);
        }
        std::optional<QJsonValue> value;
        if (QSqlDatabase::database(name, false).isOpen())
            value = selectBody(name, key);
        promise->addResult(std::move(value));
        promise->finish();
    });
    QPointer<PersistentCache> self = this;
    std::optional<QJsonValue> value = co_await future;
    if (!self || epoch != d->epoch)
        co_return std::nullopt;
    // A write or the start-up load that came meanwhile is at least as new as this read.
    if (auto it = d->memory.constFind(key); it != d->memory.constEnd()) {
        std::optional<QJsonValue> known = *it;
        co_return known;
    }
    if (value)
        d->memory.insert(key, *value);
    co_return value;
}

QCoro::Task<> PersistentCache::write(QString path, QJsonValue body)
{
    return writeScoped(d->scope->user(), d->scope->gym(), std::move(path), std::move(body));
}

QCoro::Task<> PersistentCache::markSynced(QString path)
{
    return markSyncedScoped(d->scope->user(), d->scope->gym(), std::move(path));
}

std::optional<QString> PersistentCache::lastSyncedAt()
{
    const auto v = d->lookup(syncKey(d->scope->user(), d->scope->gym(), kIncrementalFeed), false);
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

QCoro::Task<> PersistentCache::writeScoped(std::optional<QString> user, std::optional<QString> gym,
                                           QString path, QJsonValue body)
{
    if (!stageBody(user, gym, path, std::move(body)))
        co_return;
    co_await flush();
}

QCoro::Task<> PersistentCache::markSyncedScoped(std::optional<QString> user,
                                                std::optional<QString> gym, QString path)
{
    stageSynced(user, gym, path);
    co_await flush();
}

void PersistentCache::writeSoonScoped(std::optional<QString> user, std::optional<QString> gym,
                                      QString path, QJsonValue body)
{
    if (stageBody(user, gym, path, std::move(body)))
        storeStagedSoon();
}

void PersistentCache::markSyncedSoonScoped(std::optional<QString> user, std::optional<QString> gym,
                                           QString path)
{
    stageSynced(user, gym, path);
    storeStagedSoon();
}

bool PersistentCache::stageBody(const std::optional<QString>& user,
                                const std::optional<QString>& gym, const QString& path,
                                QJsonValue body)
{
    if (!isCacheable(path))
        return false;
    const QString key = bodyKey(user, gym, path);
    d->memory.insert(key, body);
    // Encoding a large body costs milliseconds: it happens on the writer thread.
    d->stage(key, std::move(body), true);
    return true;
}

void PersistentCache::stageSynced(const std::optional<QString>& user,
                                  const std::optional<QString>& gym, const QString& path)
{
    const QString key = syncKey(user, gym, path);
    const QString now = d->clock->nowUtc().toUTC().toString(Qt::ISODateWithMs);
    d->memory.insert(key, QJsonValue(now));
    d->stage(key, QJsonValue(now), false);
}

void PersistentCache::storeStagedSoon()
{
    if (d->stagedFlushTimed)
        return;
    d->stagedFlushTimed = true;
    QTimer::singleShot(kStoreDelayMs, this, [this] {
        d->stagedFlushTimed = false;
        d->post([](QSqlDatabase&) {});
    });
}

QCoro::Task<> PersistentCache::clearAll()
{
    ++d->epoch;
    for (auto it = d->memory.begin(); it != d->memory.end();) {
        if (isOurKey(it.key()))
            it = d->memory.erase(it);
        else
            ++it;
    }
    {
        // Every staged key is one of these.
        QMutexLocker lock(&d->stagedLock);
        d->staged.clear();
    }
    QFuture<void> done = d->post([](QSqlDatabase& db) {
        QSqlQuery q(db);
        // GLOB, unlike LIKE, is case-sensitive and has no "_" wildcard.
        if (!q.exec(QStringLiteral("DELETE FROM kv WHERE key GLOB 'rc:*' OR key GLOB 'sync:*'")))
            logError("clear", q.lastError());
    });
    co_await done;
}

QCoro::Task<> PersistentCache::flush()
{
    QFuture<void> done = d->post([](QSqlDatabase&) {});
    co_await done;
}

int PersistentCache::pendingWrites() const
{
    QMutexLocker lock(&d->stagedLock);
    return d->pending.load() + int(d->staged.size());
}
