/*
 * Reactions and deletions show in the list first and are confirmed afterwards: the public call
 * copies the old state, changes the model, writes the cache and starts a coroutine that asks the
 * server. On success the coroutine touches nothing, so the local change stands. On an exception it
 * finds the message again by id, puts the copied state back, writes the cache again and emits a
 * snack. Messages still pending never take this path: reacting to one does nothing, and deleting
 * one is purely local.
 */
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_conversation_parts.h"

#include "core/net/api_client.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/disk_caches.h"
#include "core/store/local_db.h"
#include "core/store/offline_mutations.h"
#include "core/store/sync_queue.h"
#include "core/utils/haptics.h"
#include "core/utils/server_time.h"
#include "features/chat/chat_media.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <cmath>

// ---- Reply, reactions and deletion

void ChatConversation::startReplyTo(const QJsonObject& message)
{
    if (chatmsg::isDeleted(message))
        return;
    Haptics::light();
    auto textOrNull = [&](const char* key) {
        const QJsonValue v = message.value(QLatin1String(key));
        return v.isUndefined() || v.isNull() ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(chatmsg::textOf(message, key));
    };
    // Only these five fields are kept, so later changes to the message do not reach the quote.
    // Missing values become explicit nulls, except content, which is stored as text in either
    // case.
    m_replyTarget = QJsonObject{{QStringLiteral("id"), textOrNull("id")},
                                {QStringLiteral("sender_id"), textOrNull("sender_id")},
                                {QStringLiteral("content"), chatmsg::textOf(message, "content")},
                                {QStringLiteral("media_type"), textOrNull("media_type")},
                                {QStringLiteral("file_url"), textOrNull("file_url")}};
    Q_EMIT changed();
}

void ChatConversation::clearReply()
{
    m_replyTarget.reset();
    Q_EMIT changed();
}

QString ChatConversation::myReactionFor(const QJsonObject& message) const
{
    for (const QJsonValue& v : message.value(QLatin1String("reactions")).toArray()) {
        const QJsonObject e = v.toObject();
        if (v.isObject() && e.value(QLatin1String("by_me")).toBool(false))
            return e.value(QLatin1String("emoji")).toString();
    }
    return {};
}

// Keeps at most one reaction per user by withdrawing the old one before adding the new. With 👍 at
// 3 (mine) and ❤️ at 1, choosing ❤️ gives 👍 2 and ❤️ 2, now mine. An empty emoji only withdraws.
void ChatConversation::applyLocalReaction(const QString& id, const QString& emoji)
{
    const int pos = m_model.positionOfId(id);
    if (pos < 0)
        return;
    QJsonObject m = m_model.at(pos);
    QList<QJsonObject> entries;
    for (const QJsonValue& v : m.value(QLatin1String("reactions")).toArray()) {
        if (!v.isObject())
            continue;
        QJsonObject e = v.toObject();
        if (e.value(QLatin1String("by_me")).toBool(false)) {
            // An own entry without a count stands for one reaction, the user's, so withdrawing it
            // drops the entry instead of leaving a zero.
            const int count = chatCountOf(e, 1);
            if (count < 2)
                continue;
            e.insert(QStringLiteral("count"), count - 1);
            e.insert(QStringLiteral("by_me"), false);
        }
        entries << e;
    }
    if (!emoji.isEmpty()) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const QJsonObject& e) {
            return e.value(QLatin1String("emoji")).toString() == emoji;
        });
        if (it != entries.end()) {
            // A missing count starts from 0 here, since the user's own share has already been
            // taken out above.
            it->insert(QStringLiteral("count"), chatCountOf(*it, 0) + 1);
            it->insert(QStringLiteral("by_me"), true);
        } else {
            entries << QJsonObject{{QStringLiteral("emoji"), emoji},
                                   {QStringLiteral("count"), 1},
                                   {QStringLiteral("by_me"), true}};
        }
    }
    // Highest count first; the stable sort leaves equal counts in their existing order, so tied
    // emojis do not swap places.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return chatCountOf(a, 0) > chatCountOf(b, 0);
    });
    QJsonArray list;
    for (const QJsonObject& e : entries)
        list.append(e);
    m.insert(QStringLiteral("reactions"), list);
    m_model.replaceAt(pos, m);
    writeCache();
}

void ChatConversation::react(const QJsonObject& message, const QString& emoji)
{
    if (chatmsg::isPending(message))
        return;
    const QString id = chatmsg::idOf(message);
    const int pos = m_model.positionOfId(id);
    // The list's copy is preferred because the caller's may predate a live update. For a message
    // not in the list nothing changes on screen, but the request still goes out.
    const QJsonObject current = pos >= 0 ? m_model.at(pos) : message;
    // Tapping the emoji already chosen turns into an empty string, which withdraws it.
    const QString chosen = emoji == myReactionFor(current) ? QString() : emoji;
    // Must be read before the local change, as it is what a refusal restores.
    const QJsonValue before = current.value(QLatin1String("reactions"));
    applyLocalReaction(id, chosen);
    fireAndForget(sendReaction(id, chosen, before), "[Chat]");
}

QCoro::Task<> ChatConversation::sendReaction(QString id, QString emoji, QJsonValue before)
{
    // The conversation can be destroyed while the request is awaited, so members are touched only
    // after this pointer is checked. The parameters are taken by value for the same reason: they
    // live in the coroutine, not the caller.
    QPointer<ChatConversation> self = this;
    auto ops = m_container.read(clientMessagingOpsProvider);
    bool failed = false;
    try {
        co_await ops->reactToMessage(id, emoji);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || !failed)
        co_return;
    // Refused: the reactions go back to what they were before this tap.
    const int pos = m_model.positionOfId(id);
    if (pos >= 0) {
        QJsonObject m = m_model.at(pos);
        // Undefined means the message had no reactions field at all, so the field is removed
        // rather than written.
        if (before.isUndefined())
            m.remove(QStringLiteral("reactions"));
        else
            m.insert(QStringLiteral("reactions"), before);
        m_model.replaceAt(pos, m);
        writeCache();
    }
    Q_EMIT snack(QStringLiteral("Impossibile reagire"), true);
}

bool ChatConversation::deleteNeedsConfirmation(const QJsonObject& message) const
{
    return !chatmsg::isPending(message);
}

void ChatConversation::deleteForEveryone(const QJsonObject& message)
{
    const QString id = chatmsg::idOf(message);
    if (chatmsg::isPending(message)) {
        // Not on the backend yet: it leaves the view, the offline queue and the local store.
        for (int i = m_model.size() - 1; i >= 0; --i)
            if (chatmsg::idOf(m_model.at(i)) == id)
                m_model.removeAt(i);
        if (!id.isEmpty()) {
            m_pendingTexts.remove(id);
            m_failedReplies.remove(id);
            try {
                // The queue is searched by idempotency key, not by the temporary id used elsewhere
                // here. Without a queue this step is skipped.
                if (auto queue = m_container.read(syncQueueProvider))
                    queue->removeByKey(chatKeyOf(message));
                m_container.read(localDbProvider)->removeMessage(id);
            } catch (const std::exception& e) {
                qDebug().noquote() << "[Chat] queued message not removed:" << e.what();
            }
        }
        return;
    }
    const int pos = m_model.positionOfId(id);
    QJsonObject before;
    if (pos >= 0) {
        before = m_model.at(pos);
        // The tombstone is built from a copy, leaving the full message in before for a failed
        // delete.
        m_model.replaceAt(pos, chatTombstoneOf(before, chatNowText(), false));
        writeCache();
    }
    fireAndForget(sendDelete(id, pos, before), "[Chat]");
}

QCoro::Task<> ChatConversation::sendDelete(QString id, int position, QJsonObject before)
{
    QPointer<ChatConversation> self = this;
    auto ops = m_container.read(clientMessagingOpsProvider);
    bool failed = false;
    try {
        co_await ops->deleteMessage(id);
    } catch (const std::exception&) {
        failed = true;
    }
    // A position of -1 means the message was not listed and before is empty, so there is nothing
    // to put back.
    if (!self || !failed || position < 0)
        co_return;
    // Rows may have moved during the wait, so the id decides. The old position serves only when
    // the message has left the list.
    const int now = m_model.positionOfId(id);
    if (now >= 0)
        m_model.replaceAt(now, before);
    else if (position < m_model.size())
        m_model.insertAt(position, before);
    writeCache();
    Q_EMIT snack(QStringLiteral("Impossibile eliminare"), true);
}
