#include "core/state/cache_providers.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"

#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/net/server_reachability.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/state/startup_gate.h"
#include "core/store/disk_caches.h"
#include "core/store/local_db.h"
#include "core/store/sync_queue.h"

#include <QDebug>
#include <QPointer>

namespace {

// The local id of a queued chat message: the item's "localId"; an item queued before messages
// had keys of their own carries it as its key.
QString queuedMessageId(const QJsonObject& item)
{
    if (item.value(QLatin1String("path")).toString() != QLatin1String("/api/messages/send"))
        return {};
    const QString local = item.value(QLatin1String("localId")).toString();
    return local.isEmpty() ? item.value(QLatin1String("idempotencyKey")).toString() : local;
}

} // namespace

void startOfflineQueue(ProviderContainer& c, ApiClient& client)
{
    // The response cache's hook comes first, so it sees every answer, the queue's replays too.
    installResponseCache(c, client);
    auto queue = c.read(syncQueueProvider);
    std::weak_ptr<SyncQueue> weakQueue = queue;
    QObject::connect(c.read(appLifecycleProvider).get(), &AppLifecycle::resumed, queue.get(), [weakQueue] {
        if (auto q = weakQueue.lock())
            fireAndForget(q->drain(), "[SyncQueue]");
    });
    std::weak_ptr<LocalDb> localDb = c.read(localDbProvider);
    std::weak_ptr<CacheScope> scope = c.read(cacheScopeProvider);
    // A delivered chat message is no longer "queued" in its local copy; one the backend refused
    // for good is marked failed, so the chat shows it instead of waiting forever (the notice of
    // every refused write, whatever its kind, is the application's: SyncQueue::itemRejected).
    queue->onItemSynced = [localDb](const QJsonObject& item) {
        const QString id = queuedMessageId(item);
        if (auto db = localDb.lock(); db && !id.isEmpty())
            fireAndForget(db->markMessageSynced(id), "[SyncQueue]");
    };
    queue->onItemDropped = [localDb](const QJsonObject& item) {
        const QString id = queuedMessageId(item);
        if (auto db = localDb.lock(); db && !id.isEmpty())
            fireAndForget(db->markMessageFailed(id), "[SyncQueue]");
    };
    // Every request tells whether the backend answers. When it answers again after an outage
    // the queue drains (it follows the same report), then what failed meanwhile is read again.
    c.read(serverReachabilityProvider)->follow(&client);
    c.read(serverRecoveryProvider);
    // Once the first page is on screen: the queue opens its store and drains what is left.
    // A write made before that is stored at once all the same (the store opens on demand).
    ProviderContainer* container = &c;
    QPointer<ApiClient> api = &client;
    StartupGate::run(queue.get(), [container, api, weakQueue, scope] {
        auto q = weakQueue.lock();
        if (!q || !api)
            return;
        fireAndForget(q->init(api.data(), container->read(serverReachabilityProvider).get(),
                              [scope]() -> std::optional<QString> {
                                  auto s = scope.lock();
                                  return s ? s->user() : std::nullopt;
                              }),
                      "[SyncQueue]");
    });
    // The local copies belong to one user: wiped when another signs in. The queue is not:
    // its items wait for the user who made them.
    c.read(diskCachesProvider)->registerWiper(QStringLiteral("local store"), [localDb]() -> QCoro::Task<> {
        if (auto db = localDb.lock(); db && db->open())
            co_await db->clearAll();
    });
}
