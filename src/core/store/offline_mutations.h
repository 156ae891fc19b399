#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "core/utils/ordered_json.h"

#include <memory>
#include <optional>

class ApiClient;
class SyncQueue;

// A new version-4 UUID in its usual text form, for writes that must not be applied twice.
QString generateIdempotencyKey();

// The writes that survive a lost connection: sent at once, queued when the backend cannot be
// reached. A queued write completes with no result (std::nullopt) and no error.
class OfflineMutations {
public:
    OfflineMutations(std::shared_ptr<ApiClient> api, std::shared_ptr<SyncQueue> queue);

    // true when sent, false when queued.
    QCoro::Task<bool> toggleLike(bool liked, QString postId);
    QCoro::Task<std::optional<QJsonObject>> addComment(QString content, QString postId);
    // localId: the message's temporary id in the chat and the local store, which a queued copy
    // names (the key is a UUID of its own).
    QCoro::Task<std::optional<QJsonObject>> sendMessage(QString content, QString idempotencyKey,
                                                        QString receiverId,
                                                        std::optional<QString> replyToMessageId = {},
                                                        QString localId = {});
    QCoro::Task<std::optional<QJsonObject>> completeWorkout(QString date, QJsonArray exercises);
    // The same with the caller's key (kept across retries, so a completion is recorded once)
    // and the exercise records in the caller's key order.
    QCoro::Task<std::optional<QJsonObject>> completeWorkout(QString date, OJson exercises,
                                                            QString idempotencyKey);

private:
    // Sends the POST; on a connection error queues it and gives nothing.
    QCoro::Task<std::optional<QJsonObject>> send(QString path, OJson body,
                                                 std::optional<QString> key, const char* queuedLine,
                                                 QString localId = {});

    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<SyncQueue> m_queue;
};
