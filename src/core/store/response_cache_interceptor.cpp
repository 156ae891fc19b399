#include "core/store/response_cache_interceptor.h"

#include "core/config/api_config.h"
#include "core/net/endpoint.h"
#include "core/platform/provider_container.h"
#include "core/store/local_db.h"
#include "core/store/persistent_cache.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QCoro::Task<> saveList(std::weak_ptr<LocalDb> weakDb, QString kind, QJsonArray list)
{
    auto db = weakDb.lock();
    if (!db)
        co_return;
    if (!db->isInitialized())
        co_await db->init();
    if (kind == QLatin1String("notifications"))
        co_await db->saveNotifications(list);
    else if (kind == QLatin1String("conversations"))
        co_await db->saveConversations(list);
    else
        co_await db->savePosts(list);
}

} // namespace

ResponseCacheInterceptor::ResponseCacheInterceptor(std::shared_ptr<PersistentCache> cache,
                                                   std::weak_ptr<LocalDb> localDb)
    : m_cache(std::move(cache))
    , m_localDb(std::move(localDb))
{
}

QString ResponseCacheInterceptor::cachePath(const QString& requestPath)
{
    QString path = requestPath;
    const QString base = ApiConfig::baseUrl();
    if (!base.isEmpty() && path.startsWith(base))
        path = path.mid(base.size());
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    return path;
}

void ResponseCacheInterceptor::onResponse(const RequestOptions& request,
                                          const ApiResponse& response)
{
    if (request.method != QLatin1String("GET") || response.statusCode <= 0 ||
        response.statusCode >= 300 || !m_cache)
        return;
    // An answer that arrives after its session ended is not kept anywhere.
    if (request.scopeUser && !m_cache->scopeUser())
        return;
    const QString path = cachePath(request.path);
    // Nothing is filed under nobody. Otherwise the scope the request was sent under: a gym
    // switch while the answer was on its way must not file it under the new scope.
    if (request.scopeUser) {
        m_cache->writeSoonScoped(request.scopeUser, request.scopeGym, path, response.data);
        if (PersistentCache::supportsIncremental(path))
            m_cache->markSyncedSoonScoped(request.scopeUser, request.scopeGym, path);
    }
    copyToLocalDb(path, response.data);
}

void ResponseCacheInterceptor::copyToLocalDb(const QString& path, const QJsonValue& body) const
{
    const std::optional<Endpoint> e = endpoints::localListFor(path);
    if (!e)
        return;
    const QJsonValue entries =
        e->listField ? body.toObject().value(QLatin1String(e->listField)) : body;
    if (!entries.isArray())
        return;
    const QString kind = QString::fromLatin1(e->localList);
    const QJsonArray list = entries.toArray();
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The local store writes synchronously: queued, so the caller gets its answer first.
    QMetaObject::invokeMethod(
        app, [db = m_localDb, kind, list] { fireAndForget(saveList(db, kind, list), "[LocalDb]"); },
        Qt::QueuedConnection);
}
