/*
 * Sends each write as a POST under an idempotency key and hands it to the SyncQueue when the
 * failure counts as offline. The public methods only build a path and a body; send() does the rest
 * and has three outcomes: an object when the backend answered, nothing when the write was queued,
 * and an exception for other failures. Callers must keep these apart, because a queued write is
 * not an error.
 */
#include "core/store/offline_mutations.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/store/sync_queue.h"

#include <QDebug>
#include <QUuid>

QString generateIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

OfflineMutations::OfflineMutations(std::shared_ptr<ApiClient> api, std::shared_ptr<SyncQueue> queue)
    : m_api(std::move(api))
    , m_queue(std::move(queue))
{
}

// The parameters are taken by value because the coroutine outlives the call while it waits.
// queuedLine is a bare pointer read after that wait, so it must stay valid until then; the callers
// pass string literals.
QCoro::Task<std::optional<QJsonObject>> OfflineMutations::send(QString path, OJson body,
                                                               std::optional<QString> key,
                                                               const char* queuedLine,
                                                               QString localId)
{
    // Every write carries a key from its first sending on: a like or a comment gets a new
    // one, which is also the id of its queued item (and so its key there).
    const bool ownKey = !key;
    const QString sentKey = key.value_or(generateIdempotencyKey());
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.body = body.toJson();
    request.headers.insert(SyncQueue::kKeyHeader, sentKey.toUtf8());
    // C++ does not allow co_await inside a catch block, so the handler only sets this flag and the
    // queueing happens after it.
    bool offline = false;
    try {
        const ApiResponse r = co_await m_api->fetch(std::move(request));
        // A reply that is not an object, such as a list or an empty body, becomes an empty object,
        // so that having a value still means sent; toggleLike() relies on this.
        co_return r.data.isObject() ? std::optional<QJsonObject>(r.data.toObject())
                                    : std::optional<QJsonObject>(QJsonObject());
    } catch (const ApiError& e) {
        // An error that is not an offline one goes to the caller and is not queued.
        if (!SyncQueue::isOfflineError(e))
            throw;
        offline = true;
    }
    if (offline) {
        // Either way the queue receives the key that went out in the header. localId is passed on
        // only with a caller's key, and only sendMessage() fills it.
        if (ownKey)
            co_await m_queue->enqueue(body.toJsonValue().toObject(), path, std::nullopt, sentKey);
        else
            co_await m_queue->enqueue(body.toJsonValue().toObject(), path, key, std::nullopt, localId);
        qDebug().noquote() << queuedLine;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> OfflineMutations::toggleLike(bool liked, QString postId)
{
    const QString path = QStringLiteral("/api/community/posts/") + ApiConfig::segment(postId) +
                         QStringLiteral("/like");
    // The body states the wanted state, not a flip, so sending it twice asks for the same result.
    const OJson body = OJson::object({{QStringLiteral("liked"), liked}});
    const auto r = co_await send(path, body, std::nullopt, "[Offline] Like queued");
    co_return r.has_value();
}

QCoro::Task<std::optional<QJsonObject>> OfflineMutations::addComment(QString content, QString postId)
{
    const QString path = QStringLiteral("/api/community/posts/") + ApiConfig::segment(postId) +
                         QStringLiteral("/comments");
    const OJson body = OJson::object({{QStringLiteral("content"), content}});
    co_return co_await send(path, body, std::nullopt, "[Offline] Comment queued");
}

QCoro::Task<std::optional<QJsonObject>> OfflineMutations::sendMessage(
    QString content, QString idempotencyKey, QString receiverId, std::optional<QString> replyTo,
    QString localId)
{
    // The key travels in the body as well as in the header that send() adds, and both hold the
    // same value.
    OJson body = OJson::object({{QStringLiteral("receiver_id"), receiverId},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("idempotency_key"), idempotencyKey}});
    // The field is left out, not sent as null, when the message is no reply.
    if (replyTo)
        body.set(QStringLiteral("reply_to_message_id"), *replyTo);
    co_return co_await send(QStringLiteral("/api/messages/send"), body, idempotencyKey,
                            "[Offline] Message queued for later delivery", localId);
}

QCoro::Task<std::optional<QJsonObject>> OfflineMutations::completeWorkout(QString date,
                                                                          QJsonArray exercises)
{
    // Each call makes a new key, so calling this again counts as another completion; a caller that
    // retries needs the overload that takes a key.
    co_return co_await completeWorkout(std::move(date), OJson(QJsonValue(exercises)),
                                       generateIdempotencyKey());
}

QCoro::Task<std::optional<QJsonObject>> OfflineMutations::completeWorkout(QString date,
                                                                          OJson exercises,
                                                                          QString key)
{
    const OJson body = OJson::object({{QStringLiteral("date"), date},
                                      {QStringLiteral("exercises"), exercises},
                                      {QStringLiteral("idempotency_key"), key}});
    co_return co_await send(QStringLiteral("/api/client/schedule/complete"), body, key,
                            "[Offline] Workout completion queued");
}
