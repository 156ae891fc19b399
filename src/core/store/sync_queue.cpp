#include "core/store/sync_queue.h"

#include "core/net/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/platform/provider_container.h"
#include "core/store/document_store.h"
#include "core/utils/server_time.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <utility>

SyncQueue::SyncQueue(std::shared_ptr<DocumentStore> store, std::shared_ptr<Clock> clock,
                     QObject* parent)
    : SyncQueue([store] { return store; }, std::move(clock), parent)
{
    this->store();
}

SyncQueue::SyncQueue(std::function<std::shared_ptr<DocumentStore>()> openStore,
                     std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent)
    , m_openStore(std::move(openStore))
    , m_clock(std::move(clock))
{
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_canStore)
            checkStoreAgain();
        if (pendingCount() > 0)
            fireAndForget(drain(), "[SyncQueue]");
    });
}

bool SyncQueue::isOfflineError(const ApiError& e)
{
    return e.type() == ApiErrorType::connectionError ||
           e.type() == ApiErrorType::connectionTimeout || e.type() == ApiErrorType::sendTimeout;
}

qint64 SyncQueue::backoffMs(int failures)
{
    qint64 delay = kBackoffBaseMs;
    for (int i = 1; i < failures && delay < kBackoffCapMs; ++i)
        delay *= 2;
    return std::min(delay, kBackoffCapMs);
}

SyncQueue::Outcome SyncQueue::outcomeOf(const ApiError& e)
{
    const int status = e.statusCode();
    // A page where the backend answers JSON comes from something in between (a captive
    // portal, a proxy): it says nothing about the write.
    const bool page = e.response() && e.response()->header("content-type").toLower().contains("html");
    // No answer at all, or a portal's page in place of it: the backend may not have the write.
    if (status == 0 || (page && status >= 200 && status < 300))
        return Outcome::offline;
    if (status == 401)
        return Outcome::sessionEnded;
    switch (status) {
    case 400:
    case 403:
    case 404:
    case 409:
    case 410:
    case 422:
        return page ? Outcome::retryLater : Outcome::rejected;
    default:
        // A 2xx whose body could not be read is tried again too, under its key: nothing is
        // dropped on an answer the queue cannot read.
        return Outcome::retryLater;
    }
}

bool SyncQueue::isDue(const QJsonObject& item) const
{
    const auto at = parseServerTime(item.value(QLatin1String("retryAt")).toString());
    if (!at)
        return true;
    const qint64 wait = m_clock->nowUtc().msecsTo(*at);
    // A wait longer than any backoff means the clock went back: try now.
    return wait <= 0 || wait > kBackoffCapMs;
}

QString SyncQueue::laneOf(const QJsonObject& item)
{
    return item.value(QLatin1String("path")).toString() + QLatin1Char('\n') +
           item.value(QLatin1String("body")).toObject().value(QLatin1String("receiver_id")).toString();
}

std::optional<QString> SyncQueue::user() const
{
    return m_currentUser ? m_currentUser() : std::nullopt;
}

DocumentStore* SyncQueue::store() const
{
    if (m_openStore) {
        auto open = std::move(m_openStore);
        m_openStore = nullptr;
        m_store = open();
        if (m_store) {
            // The queue reads its box by user and time, or by key: no index on time alone.
            m_store->openBox(QLatin1String(kBox), DocumentStore::SortIndex::none);
            countStored();
        }
        if (!m_store || m_store->inMemory()) {
            // Told on the next turn: the store opens from any read, a const one too.
            m_canStore = false;
            QPointer<SyncQueue> self = const_cast<SyncQueue*>(this);
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        Q_EMIT self->canStoreChanged(self->m_canStore);
                },
                Qt::QueuedConnection);
        }
    }
    return m_store.get();
}

void SyncQueue::countStored() const
{
    m_owner.clear();
    m_perUser.clear();
    for (const auto& [key, owner] : m_store->keysAndTags(QLatin1String(kBox))) {
        m_owner.insert(key, owner);
        ++m_perUser[owner];
    }
}

void SyncQueue::setCanStore(bool canStore)
{
    if (canStore == m_canStore)
        return;
    m_canStore = canStore;
    qDebug().noquote() << (canStore ? QStringLiteral("[SyncQueue] Writes are kept on disk again")
                                    : QStringLiteral("[SyncQueue] Writes cannot be kept on disk"));
    Q_EMIT canStoreChanged(canStore);
}

bool SyncQueue::moveToDisk()
{
    std::shared_ptr<DocumentStore> disk = openOnDisk ? openOnDisk() : nullptr;
    if (!disk || disk->inMemory())
        return false;
    try {
        disk->openBox(QLatin1String(kBox), DocumentStore::SortIndex::none);
    } catch (const DocumentStore::Error&) {
        return false;
    }
    // The store in memory holds nothing (every write was refused): the file's items, a
    // previous run's, are the queue's.
    m_store = std::move(disk);
    m_written.clear();
    m_delivered.clear();
    countStored();
    setCanStore(true);
    const int pending = pendingCount();
    Q_EMIT pendingChanged(pending);
    if (pending > 0 && m_client)
        fireAndForget(drain(), "[SyncQueue]");
    return true;
}

void SyncQueue::checkStoreAgain()
{
    if (!store())
        return;
    if (m_store->inMemory()) {
        moveToDisk();
        return;
    }
    try {
        m_store->openBox(QLatin1String(kProbeBox), DocumentStore::SortIndex::none);
        const QString probe = QStringLiteral("probe");
        m_store->put(QLatin1String(kProbeBox), probe,
                     QJsonObject{{QStringLiteral("room"), QString(kProbeBytes, QLatin1Char('x'))}});
        m_store->remove(QLatin1String(kProbeBox), probe);
    } catch (const DocumentStore::Error&) {
        return;
    }
    setCanStore(true);
}

void SyncQueue::remember(const QString& key, const QString& owner)
{
    auto it = m_owner.find(key);
    if (it != m_owner.end()) {
        if (*it == owner)
            return;
        --m_perUser[*it];
        *it = owner;
    } else {
        m_owner.insert(key, owner);
    }
    ++m_perUser[owner];
}

void SyncQueue::flushDelivered()
{
    if (m_delivered.isEmpty() || !m_store)
        return;
    const QStringList keys = std::exchange(m_delivered, {});
    try {
        // Not synced on its own: a power cut may undo it, and the items are then sent again
        // under their keys, which the backend knows.
        m_store->removeAll(QLatin1String(kBox), keys, DocumentStore::Sync::relaxed);
        m_uncheckpointed = true;
    } catch (const DocumentStore::Error& e) {
        // Kept in the file: the next run sends them again under the same keys.
        qDebug().noquote() << QStringLiteral("[SyncQueue] Sent but not removed: %1 items — %2")
                                  .arg(keys.size())
                                  .arg(QString::fromUtf8(e.what()));
        // The counts follow the file again: the kept items are pending.
        try {
            const auto stored = m_store->keysAndTags(QLatin1String(kBox));
            m_owner.clear();
            m_perUser.clear();
            for (const auto& [key, owner] : stored)
                remember(key, owner);
        } catch (const DocumentStore::Error&) {
        }
    }
}

void SyncQueue::checkpointDeletes()
{
    if (!m_uncheckpointed || !m_store)
        return;
    m_uncheckpointed = false;
    // Off the UI thread: the copy and its syncs take longer than the pass's last POST.
    m_store->checkpointAside();
}

SyncQueue::~SyncQueue()
{
    // The store's close copies the log back.
    flushDelivered();
}

void SyncQueue::forget(const QString& key)
{
    m_written.remove(key);
    auto it = m_owner.find(key);
    if (it == m_owner.end())
        return;
    --m_perUser[*it];
    m_owner.erase(it);
}

int SyncQueue::pendingCount() const
{
    const auto u = user();
    if (!u || !store())
        return 0;
    return m_perUser.value(*u);
}

int SyncQueue::storedCount() const
{
    return store() ? int(m_owner.size()) : 0;
}

QCoro::Task<> SyncQueue::init(ApiClient* client, Connectivity* connectivity,
                              std::function<std::optional<QString>()> currentUser)
{
    m_client = client;
    m_currentUser = std::move(currentUser);
    store();
    if (connectivity) {
        connect(connectivity, &Connectivity::changed, this, [this](const QStringList& kinds) {
            const int pending = pendingCount();
            qDebug().noquote() << QStringLiteral("[SyncQueue] Connectivity changed: [%1] (pending: %2)")
                                      .arg(kinds.join(QStringLiteral(", ")))
                                      .arg(pending);
            if (!kinds.isEmpty() && pending > 0)
                fireAndForget(drain(), "[SyncQueue]");
        });
    }
    if (const int stored = pendingCount(); stored > 0) {
        qDebug().noquote()
            << QStringLiteral("[SyncQueue] %1 items from previous session — draining").arg(stored);
        fireAndForget(drain(), "[SyncQueue]");
    }
    m_timer.start();
    co_return;
}

QCoro::Task<QString> SyncQueue::enqueue(QJsonObject body, QString path,
                                        std::optional<QString> idempotencyKey,
                                        std::optional<QString> itemId, QString localId)
{
    if (!store())
        throw std::runtime_error("offline queue unavailable");
    // Refused rather than kept in memory, where it would be gone when the program ends.
    if (m_store->inMemory() && !moveToDisk())
        throw DocumentStore::Error("the data folder cannot be written: the write is not kept");
    const QString id = itemId && !itemId->isEmpty() ? *itemId
                                                    : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString createdAt = toServerTime(m_clock->nowUtc());
    const QString owner = user().value_or(QString());
    QJsonObject item{
        {QStringLiteral("id"), id},
        {QStringLiteral("method"), QStringLiteral("POST")},
        {QStringLiteral("path"), path},
        {QStringLiteral("body"), body},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("retries"), 0},
        {QStringLiteral("idempotencyKey"), idempotencyKey.value_or(id)},
        {QStringLiteral("userId"), owner},
    };
    if (!localId.isEmpty())
        item.insert(QStringLiteral("localId"), localId);
    // Tagged with its user and ordered by its time: replayed as made, and only for its user.
    try {
        m_store->put(QLatin1String(kBox), id, item, owner, createdAt);
    } catch (const DocumentStore::Error&) {
        // A full disk: refused, and the window says so until a write goes through again.
        setCanStore(false);
        throw;
    }
    setCanStore(true);
    m_delivered.removeAll(id);
    remember(id, owner);
    m_written.insert(id, ++m_writes);
    const int pending = pendingCount();
    qDebug().noquote() << QLatin1String("[SyncQueue] Enqueued POST ") + path + QLatin1String(" (") +
                              QString::number(pending) + QLatin1String(" pending)");
    Q_EMIT pendingChanged(pending);
    fireAndForget(drain(), "[SyncQueue]");
    co_return id;
}

void SyncQueue::remove(const QString& id)
{
    if (store()) {
        m_delivered.removeAll(id);
        m_store->remove(QLatin1String(kBox), id);
        forget(id);
        Q_EMIT pendingChanged(pendingCount());
    }
}

int SyncQueue::removeByKey(const QString& idempotencyKey)
{
    if (!store() || idempotencyKey.isEmpty())
        return 0;
    QStringList ids;
    for (const auto& r : m_store->all(QLatin1String(kBox)))
        if (r.value.value(QLatin1String("idempotencyKey")).toString() == idempotencyKey)
            ids << r.key;
    for (const QString& id : ids)
        remove(id);
    return int(ids.size());
}

QCoro::Task<> SyncQueue::drain()
{
    const auto u = user();
    if (m_draining || !m_client || !u || !store())
        co_return;
    // Read undecoded: each item is decoded while the one before it is on its way.
    const auto items = m_store->byTagUndecoded(QLatin1String(kBox), *u);
    if (items.isEmpty())
        co_return;
    const quint64 snapshotAt = m_writes;
    m_draining = true;
    QPointer<SyncQueue> self = this;
    std::exception_ptr unexpected;
    QSet<QString> held;   // lanes whose earlier item waits: their later items wait too
    // The next item still stored, decoded and its request made ahead.
    qsizetype aheadAt = -1;
    QJsonObject ahead;
    RequestOptions aheadRequest;
    // The store's work of the pass, done while an item is on its way rather than between
    // items: the delivered batch deleted once it is full, the next item decoded.
    auto whileSent = [&](qsizetype at) {
        if (m_delivered.size() >= kDeleteBatch)
            flushDelivered();
        for (qsizetype next = at + 1; next < items.size(); ++next) {
            if (m_owner.contains(items[next].key)) {
                ahead = DocumentStore::decode(items[next].json);
                aheadRequest = requestOf(items[next].key, ahead);
                aheadAt = next;
                break;
            }
        }
    };
    try {
        for (qsizetype at = 0; at < items.size(); ++at) {
            const auto& record = items[at];
            // Another session since the pass began: its token must not carry this user's writes.
            if (user() != u)
                break;
            // The snapshot is the user's items by time; one that went meanwhile is skipped, one
            // stored again meanwhile is read back.
            if (!m_owner.contains(record.key))
                continue;
            QJsonObject current;
            std::optional<RequestOptions> request;
            if (m_written.value(record.key) > snapshotAt) {
                auto stored = m_store->get(QLatin1String(kBox), record.key);
                if (!stored)
                    continue;
                current = *stored;
            } else if (aheadAt == at) {
                current = std::exchange(ahead, {});
                request = std::exchange(aheadRequest, {});
            } else {
                current = DocumentStore::decode(record.json);
            }
            // The lane is named only when one is held or this one is to be (most passes hold none).
            if (!held.isEmpty() && held.contains(laneOf(current)))
                continue;
            if (!isDue(current)) {
                held.insert(laneOf(current));
                continue;
            }
            std::function<void()> meanwhile = [&whileSent, at] { whileSent(at); };
            if (!request)
                request = requestOf(record.key, current);
            const Next next =
                co_await replay(record.key, current, std::move(*request), std::move(meanwhile));
            if (!self)
                co_return;
            if (next == Next::stop)
                break;
            if (next == Next::holdLane)
                held.insert(laneOf(current));
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!self)
        co_return;
    flushDelivered();
    checkpointDeletes();
    m_draining = false;
    Q_EMIT pendingChanged(pendingCount());
    if (!self)
        co_return;
    Q_EMIT drainFinished();
    if (unexpected)
        std::rethrow_exception(unexpected);
}

RequestOptions SyncQueue::requestOf(const QString& key, const QJsonObject& item)
{
    RequestOptions request;
    request.method = item.value(QLatin1String("method")).toString(QStringLiteral("POST"));
    request.path = item.value(QLatin1String("path")).toString();
    request.body = QJsonDocument(item.value(QLatin1String("body")).toObject()).toJson(QJsonDocument::Compact);
    // The stored key, so that the backend can tell a replay of a write it already applied
    // (the program was ended between its answer and the delete that follows it).
    QString idempotencyKey = item.value(QLatin1String("idempotencyKey")).toString();
    if (idempotencyKey.isEmpty())
        idempotencyKey = item.value(QLatin1String("id")).toString(key);
    request.headers.insert(kKeyHeader, idempotencyKey.toUtf8());
    return request;
}

QCoro::Task<SyncQueue::Next> SyncQueue::replay(QString key, QJsonObject item, RequestOptions request,
                                               std::function<void()> whileSent)
{
    QPointer<SyncQueue> self = this;
    const QString method = request.method;
    const QString path = request.path;
    qDebug().noquote() << QLatin1String("[SyncQueue] Draining: ") + method + QLatin1Char(' ') + path;
    std::optional<ApiError> failure;
    try {
        // The pass's store work runs once the request has left, while the server answers (not
        // before: the body reaches the network thread through this thread's event loop).
        if (whileSent)
            request.whileAnswered = [self, whileSent = std::move(whileSent)] {
                if (!self)
                    return;
                try {
                    whileSent();
                } catch (const std::exception& e) {
                    qDebug().noquote() << QLatin1String("[SyncQueue] ") + QString::fromUtf8(e.what());
                }
            };
        co_await m_client->fetch(std::move(request));
    } catch (const ApiError& e) {
        failure = e;
    }
    if (!self)
        co_return Next::stop;
    if (!failure) {
        // Delivered: deleted from the file with the next few (one commit for them all). A run
        // ended before that commit sends it again under the same key, which the backend knows.
        forget(key);
        m_delivered << key;
        qDebug().noquote() << QLatin1String("[SyncQueue] Synced ") + method + QLatin1Char(' ') + path;
        if (onItemSynced)
            onItemSynced(item);
        Q_EMIT syncTickChanged(++m_syncTick);
        co_return Next::goOn;
    }
    const int status = failure->statusCode();
    switch (outcomeOf(*failure)) {
    case Outcome::offline:
        // Nothing is counted: the next trigger tries again, as long as it takes.
        qDebug().noquote() << QStringLiteral("[SyncQueue] Offline — will retry later (") + path + QLatin1Char(')');
        co_return Next::stop;
    case Outcome::sessionEnded:
        // The session ended: not the item's fault; it waits for its user's next sign-in.
        qDebug().noquote() << QStringLiteral("[SyncQueue] Session ended — keeping ") + path;
        co_return Next::stop;
    case Outcome::rejected: {
        const QString detail = failure->detail();
        qDebug().noquote() << QStringLiteral("[SyncQueue] Rejected %1 (%2) — dropped: %3")
                                  .arg(path)
                                  .arg(status)
                                  .arg(detail);
        m_store->remove(QLatin1String(kBox), key);
        m_delivered.removeAll(key);
        forget(key);
        if (onItemDropped)
            onItemDropped(item);
        if (!self)
            co_return Next::stop;
        Q_EMIT itemRejected(item, status, detail);
        co_return self ? Next::goOn : Next::stop;
    }
    case Outcome::retryLater:
        break;
    }
    const int n = item.value(QLatin1String("retries")).toInt(0) + 1;
    const qint64 wait = backoffMs(n);
    qDebug().noquote() << QStringLiteral("[SyncQueue] Server error: %1 — %2")
                              .arg(path, QString::fromUtf8(failure->what()));
    item.insert(QStringLiteral("retries"), n);
    item.insert(QStringLiteral("retryAt"), toServerTime(m_clock->nowUtc().addMSecs(wait)));
    m_store->put(QLatin1String(kBox), key, item, item.value(QLatin1String("userId")).toString(),
                 item.value(QLatin1String("createdAt")).toString());
    m_delivered.removeAll(key);
    remember(key, item.value(QLatin1String("userId")).toString());
    m_written.insert(key, ++m_writes);
    qDebug().noquote() << QStringLiteral("[SyncQueue] Retry %1 for %2 in %3 s").arg(n).arg(path).arg(wait / 1000);
    co_return Next::holdLane;
}
