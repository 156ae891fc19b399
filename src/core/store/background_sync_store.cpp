// The response cache behind the background refresh; apart so that the refresh links without it.
#include "core/store/background_services.h"

#include "core/store/persistent_cache.h"

PersistentCacheSyncStore::PersistentCacheSyncStore(std::shared_ptr<PersistentCache> cache)
    : m_cache(std::move(cache))
{
}

bool PersistentCacheSyncStore::supportsIncremental(const QString& path) const
{
    // Asked of the class, not of m_cache: the path alone is passed on.
    return PersistentCache::supportsIncremental(path);
}

QCoro::Task<> PersistentCacheSyncStore::writeScoped(std::optional<QString> user,
                                                    std::optional<QString> gym, QString path,
                                                    QJsonValue body)
{
    // The coroutine frame holds its own reference, so the cache outlives a suspended write even if
    // this store is destroyed meanwhile. A QCoro task starts at once, so m_cache is read before
    // the first suspension.
    const std::shared_ptr<PersistentCache> cache = m_cache;
    co_await cache->writeScoped(user, gym, path, body);
}

QCoro::Task<> PersistentCacheSyncStore::markSyncedScoped(std::optional<QString> user,
                                                         std::optional<QString> gym, QString path)
{
    // Held across the co_await for the same reason as in writeScoped().
    const std::shared_ptr<PersistentCache> cache = m_cache;
    co_await cache->markSyncedScoped(user, gym, path);
}
