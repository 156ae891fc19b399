/*
 * Builds the response cache with its helpers and attaches it to an API client. The cache is keyed
 * to the shared cache scope and clock, and its stored bodies are loaded through the start-up gate
 * rather than while it is being built. Installing it puts an interceptor on the client, then
 * registers wipers that hold the cache and the cold-boot tracker weakly, so registration does not
 * prolong their lives.
 */
#include "core/state/cache_providers.h"

#include "core/config/private_files.h"
#include "core/net/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/startup_gate.h"
#include "core/state/swr.h"
#include "core/store/disk_caches.h"
#include "core/store/persistent_cache.h"
#include "core/store/response_cache_interceptor.h"

#include <QDir>

const Provider<Clock> clockProvider{QStringLiteral("clockProvider"),
                                    [](ProviderContainer&) { return std::make_shared<Clock>(); }};

const Provider<AppLifecycle> appLifecycleProvider{
    QStringLiteral("appLifecycleProvider"),
    [](ProviderContainer&) { return std::make_shared<AppLifecycle>(); }};

const Provider<PersistentCache> persistentCacheProvider{
    QStringLiteral("persistentCacheProvider"), [](ProviderContainer& c) {
        const QString dir = c.read(appPathsProvider)->cacheDir;
        privatefiles::makeOwnFolder(dir); // members' data: the user's alone
        const QString file = QDir(dir).filePath(QStringLiteral("response_cache.db"));
        auto cache = std::make_shared<PersistentCache>(file, c.read(cacheScopeProvider),
                                                       PersistentCache::Load::onRequest);
        // Set before the load is handed to the gate: a gate already released with no jobs left
        // runs the load at once, inside this call.
        cache->setClock(c.read(clockProvider));
        // The stored bodies are decoded once the first page is on screen (at once in tests).
        PersistentCache* raw = cache.get();
        // The cache is also the job's context, so the gate drops the job if the cache has gone by
        // then; that makes the raw pointer enough and keeps the waiting job from owning the cache.
        StartupGate::run(raw, [raw] { raw->loadStored(); });
        return cache;
    }};

const Provider<ColdBootTracker> coldBootTrackerProvider{
    QStringLiteral("coldBootTrackerProvider"),
    [](ProviderContainer&) { return std::make_shared<ColdBootTracker>(); }};

const Provider<SwrRegistry> swrRegistryProvider{
    QStringLiteral("swrRegistryProvider"),
    [](ProviderContainer& c) { return std::make_shared<SwrRegistry>(c); }};

void installResponseCache(ProviderContainer& c, ApiClient& client)
{
    static const char* const kInstalled = "corvantaResponseCache";
    // The mark sits on the client itself, so a second call for the same client adds no second
    // interceptor, while a new client still gets its own.
    if (client.property(kInstalled).toBool())
        return;
    client.setProperty(kInstalled, true);

    auto cache = c.read(persistentCacheProvider);
    std::weak_ptr<LocalDb> localDb = c.read(localDbProvider);
    client.addInterceptor(std::make_shared<ResponseCacheInterceptor>(cache, localDb));

    auto caches = c.read(diskCachesProvider);
    // The disk caches can outlast one client. Both wipers are registered together, so finding the
    // first name means the tracker's is there too.
    if (caches->names().contains(QStringLiteral("response cache")))
        return;
    std::weak_ptr<PersistentCache> weakCache = cache;
    caches->registerWiper(QStringLiteral("response cache"), [weakCache]() -> QCoro::Task<> {
        // The locked pointer lives in the coroutine and keeps the cache alive until clearAll has
        // finished.
        if (auto cache = weakCache.lock())
            co_await cache->clearAll();
    });
    std::weak_ptr<ColdBootTracker> tracker = c.read(coldBootTrackerProvider);
    caches->registerWiper(QStringLiteral("cold boot tracker"), [tracker]() -> QCoro::Task<> {
        if (auto t = tracker.lock())
            t->clear();
        // Nothing is awaited here; this statement is what makes the lambda a coroutine that
        // returns a task.
        co_return;
    });
}
