#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class ApiError;
struct RequestOptions;
class Clock;
class Connectivity;
class DocumentStore;

// The writes that must survive a lost connection, kept on disk and replayed in the order they
// were made, each under the user who made it. An item leaves only when the backend took it
// (2xx) or refused it for good (a 4xx that no retry can change); everything else keeps it.
class SyncQueue : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBox = "sync_queue";
    // After a refusal that may pass (5xx, 408, 429, ...), an item waits before its next try:
    // the cadence, doubled at each further failure, at most the cap.
    static constexpr qint64 kBackoffBaseMs = 10000;
    static constexpr qint64 kBackoffCapMs = 120000;
    static qint64 backoffMs(int failures);

    // What a failed replay means for its item.
    enum class Outcome {
        offline,        // no answer (refused, time-out, cut off, captive page): keep it, stop the pass
        sessionEnded,   // 401: keep it for its user's next session, stop the pass
        retryLater,     // a refusal that may pass: keep it, try again after its backoff
        rejected,       // the write can never succeed: drop it and tell the user
    };
    static Outcome outcomeOf(const ApiError& e);
    // Delivered items are deleted from the file together, this many at a time (and at the
    // end of each pass).
    static constexpr int kDeleteBatch = 64;

    // store may be null (no document store): the queue then keeps nothing.
    SyncQueue(std::shared_ptr<DocumentStore> store, std::shared_ptr<Clock> clock,
              QObject* parent = nullptr);
    ~SyncQueue() override;
    SyncQueue(std::nullptr_t, std::shared_ptr<Clock> clock, QObject* parent = nullptr)
        : SyncQueue(std::shared_ptr<DocumentStore>(), std::move(clock), parent)
    {
    }
    // The store is opened by openStore on first need (the first read, write or init), so that
    // a start-up that does not touch the queue does not open the file.
    SyncQueue(std::function<std::shared_ptr<DocumentStore>()> openStore, std::shared_ptr<Clock> clock,
              QObject* parent = nullptr);

    // Starts replaying through client: drains what a previous run left, follows the
    // connectivity and a periodic timer. currentUser names the signed-in user.
    QCoro::Task<> init(ApiClient* client, Connectivity* connectivity,
                       std::function<std::optional<QString>()> currentUser);

    // Stores the POST (on disk when this returns) and starts a drain; gives the item's id
    // (itemId when given, else a new one). The idempotency key defaults to the id. localId,
    // when given, names the local record the write stands for (a chat message's temporary id),
    // kept on the item as "localId" for onItemSynced and onItemDropped.
    QCoro::Task<QString> enqueue(QJsonObject body, QString path,
                                 std::optional<QString> idempotencyKey = std::nullopt,
                                 std::optional<QString> itemId = std::nullopt,
                                 QString localId = {});
    QCoro::Task<> drain();
    void remove(const QString& id);
    // Removes the items carrying this idempotency key; how many there were.
    int removeByKey(const QString& idempotencyKey);
    // Items of the signed-in user.
    int pendingCount() const;
    bool hasPending() const { return pendingCount() > 0; }
    // Every stored item, whoever made it.
    int storedCount() const;
    int syncTick() const { return m_syncTick; }
    bool isDraining() const { return m_draining; }
    // Whether a new write can be kept on this computer, as far as the queue knows (its store
    // opens on first need): not while the store lives in memory (the data folder could not be
    // written at start) nor after the file refused a write (a full disk), until a later write
    // or the periodic check goes through. enqueue refuses meanwhile.
    bool canStore() const { return m_canStore; }
    // While the store lives in memory, each enqueue and each tick of the timer try this for a
    // store on disk (null, or none: the queue stays in memory).
    std::function<std::shared_ptr<DocumentStore>()> openOnDisk;

    void setTimerInterval(int ms) { m_timer.setInterval(ms); }
    std::function<void(const QJsonObject& item)> onItemSynced;
    // Called with an item the backend refused for good, before itemRejected.
    std::function<void(const QJsonObject& item)> onItemDropped;

    // A failure for want of a connection (no connection, connect or send time-out).
    static bool isOfflineError(const ApiError& e);

    // The header that carries an item's key, on its first sending and on every replay, so
    // that the backend can tell a replay from a new write.
    static constexpr const char* kKeyHeader = "Idempotency-Key";

Q_SIGNALS:
    void syncTickChanged(int tick);
    void pendingChanged(int pending);
    // An item dropped because the backend refused it for good: its answer's status and detail.
    void itemRejected(const QJsonObject& item, int status, const QString& detail);
    // A pass ended (the rejections of one pass come before it).
    void drainFinished();
    void canStoreChanged(bool canStore);

private:
    std::optional<QString> user() const;
    // The box that checks whether a full file has room again (never holds an item).
    static constexpr const char* kProbeBox = "sync_queue_probe";
    // The check's write: more than a page, so that it needs room a small write may not.
    static constexpr int kProbeBytes = 6000;
    // The store, opened on first call (null when there is none); the box's keys are then
    // counted into memory, and every change made through the queue keeps the counts.
    DocumentStore* store() const;
    void remember(const QString& key, const QString& owner);
    // Counts the box's items by owner, from the file.
    void countStored() const;
    void setCanStore(bool canStore);
    // On a tick while nothing can be stored: a store on disk in place of the one in memory,
    // or a write to a file that was full.
    void checkStoreAgain();
    // Takes a store on disk from openOnDisk, in place of the one in memory; false when none.
    bool moveToDisk();
    void forget(const QString& key);
    // Deletes the delivered items not yet deleted from the file, in one commit.
    void flushDelivered();
    // Copies the log of the pass's deletes back into the file: one checkpoint for them all, on
    // the store's own thread.
    void checkpointDeletes();
    // What the pass does after one replay.
    enum class Next { goOn, holdLane, stop };
    // whileSent runs once the request has left, while its answer is awaited.
    QCoro::Task<Next> replay(QString key, QJsonObject item, RequestOptions request,
                             std::function<void()> whileSent = {});
    // The POST that replays a stored item.
    static RequestOptions requestOf(const QString& key, const QJsonObject& item);
    // Whether an item's backoff (if any) has run out.
    bool isDue(const QJsonObject& item) const;
    // Items of one lane keep their order: a later one waits while an earlier one is held back
    // (the same path, and for a message the same receiver: one post's likes, one chat).
    static QString laneOf(const QJsonObject& item);

    mutable std::function<std::shared_ptr<DocumentStore>()> m_openStore;
    mutable std::shared_ptr<DocumentStore> m_store;
    // Every stored item's owner, the items per owner, and the write that last stored each
    // item (to tell a pass's snapshot from a newer copy).
    mutable QHash<QString, QString> m_owner;
    mutable QHash<QString, int> m_perUser;
    QHash<QString, quint64> m_written;
    quint64 m_writes = 0;
    // Delivered in this pass, still in the file until the next flush.
    QStringList m_delivered;
    // Deletes made since the log was last copied back into the file (at the end of a pass).
    bool m_uncheckpointed = false;
    std::shared_ptr<Clock> m_clock;
    ApiClient* m_client = nullptr;
    std::function<std::optional<QString>()> m_currentUser;
    QTimer m_timer;
    bool m_draining = false;
    int m_syncTick = 0;
    mutable bool m_canStore = true;
};
