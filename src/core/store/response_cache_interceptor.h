#pragma once

#include "core/net/api_client.h"

#include <memory>

class PersistentCache;
class LocalDb;

// The first response hook: stores each 2xx GET body of a cacheable path under the scope its
// request was sent with, and copies notification, conversation and feed lists into the local
// store. It starts the writes and returns: the caller never waits for the disk.
class ResponseCacheInterceptor : public ApiInterceptor {
public:
    ResponseCacheInterceptor(std::shared_ptr<PersistentCache> cache,
                             std::weak_ptr<LocalDb> localDb);

    void onResponse(const RequestOptions& request, const ApiResponse& response) override;

    // The request's path as a cache key: without the API base and without a query.
    static QString cachePath(const QString& requestPath);

private:
    void copyToLocalDb(const QString& path, const QJsonValue& body) const;

    std::shared_ptr<PersistentCache> m_cache;
    std::weak_ptr<LocalDb> m_localDb;
};
