/*
 * Keeps the message list of one chat in step with the local store, the server's page, live events
 * and the user's own sends. start() shows stored messages first and replaces them when the page
 * arrives, keeping those not yet sent. A send appears at once under a temporary id and is later
 * swapped for the server's message, marked queued or marked failed. Live copies of the user's own
 * texts are recognised through m_pendingTexts, so that they do not show twice. Work that waits
 * checks afterwards that the chat still exists and looks list positions up again.
 */
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_conversation_parts.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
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

namespace {

// The newest stored messages shown before the first frame: more than a tall screen holds.
constexpr int kChatFirstScreen = 60;
// How long live messages are gathered before one read mark goes out for them.
constexpr int kChatReadMarkDelayMs = 200;

// The line break between the ids keeps pairs such as "1" with "23" and "12" with "3" apart.
QString chatCacheKey(const QString& userId, const QString& conversationId)
{
    return userId + QLatin1Char('\n') + conversationId;
}

} // namespace

QString chatKeyOf(const QJsonObject& message)
{
    const QString key = chatmsg::textOf(message, kChatKeyField);
    // A message kept from before messages had keys of their own was sent under its id.
    return key.isEmpty() ? chatmsg::idOf(message) : key;
}

QString chatNowText()
{
    return toServerTime(QDateTime::currentDateTimeUtc());
}

// A deletion's tombstone of a message.
QJsonObject chatTombstoneOf(QJsonObject m, const QJsonValue& deletedAt, bool clearBlurhash)
{
    // Works on its own copy and leaves id, sender and creation time alone, so the message keeps
    // its identity and place in the list.
    m.insert(QStringLiteral("deleted_at"), deletedAt);
    m.insert(QStringLiteral("content"), QString());
    m.insert(QStringLiteral("media_type"), QJsonValue::Null);
    m.insert(QStringLiteral("file_url"), QJsonValue::Null);
    m.insert(QStringLiteral("reply_to"), QJsonValue::Null);
    if (clearBlurhash)
        m.insert(QStringLiteral("file_url_blurhash"), QJsonValue::Null);
    return m;
}

// Fractions are cut off, so 2.9 gives 2. A count that is absent or not a JSON number, the text "3"
// included, gives the caller's fallback.
int chatCountOf(const QJsonObject& entry, int missing)
{
    const QJsonValue v = entry.value(QLatin1String("count"));
    return v.isDouble() ? int(std::trunc(v.toDouble())) : missing;
}

// An unknown pair gives an empty list, which load() treats the same as nothing cached.
QList<QJsonObject> ChatMessageCache::get(const QString& userId, const QString& conversationId) const
{
    return m_lists.value(chatCacheKey(userId, conversationId));
}

void ChatMessageCache::put(const QString& userId, const QString& conversationId,
                           QList<QJsonObject> messages)
{
    m_lists.insert(chatCacheKey(userId, conversationId), std::move(messages));
}

const Provider<ChatMessageCache> chatMessageCacheProvider{
    QStringLiteral("chatMessageCacheProvider"), [](ProviderContainer& c) {
        auto cache = std::make_shared<ChatMessageCache>();
        // One user's messages never reach the next one: emptied with the disk caches.
        std::weak_ptr<ChatMessageCache> weak = cache;
        // The wiper holds a weak pointer, so being registered does not keep the cache alive, and a
        // wipe after the cache is gone does nothing.
        c.read(diskCachesProvider)->registerWiper(QStringLiteral("chat messages"),
                                                  [weak]() -> QCoro::Task<> {
                                                      if (auto k = weak.lock())
                                                          k->clear();
                                                      co_return;
                                                  });
        return cache;
    }};

ChatConversation::ChatConversation(ProviderContainer& container, const QJsonObject& conversation,
                                   QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    // May be empty for a chat without a conversation yet. Loading and live updates then stand
    // still until deliver() takes the id from the answer to the first message.
    m_convId = chatmsg::idText(conversation.value(QLatin1String("id")));
    m_otherUserId = chatmsg::idText(conversation.value(QLatin1String("other_user_id")));
    const QString name = conversation.value(QLatin1String("other_user_name")).toString();
    m_otherName = name.isEmpty() ? QStringLiteral("Utente") : name;
    m_otherPicture = conversation.value(QLatin1String("other_user_profile_picture")).toString();
    // The result is not used: after this read the cache exists and its wiper is registered, before
    // this chat puts messages into it.
    m_container.read(chatMessageCacheProvider);

    // The voice player comes with the first play: a media backend costs its start (and may
    // not start at all) for a chat that never plays a message.
}

ChatConversation::~ChatConversation()
{
    // These are the websocket and queue connections made in start().
    for (const auto& c : m_connections)
        disconnect(c);
    if (m_channel)
        m_channel->unsubscribe();
    if (m_player)
        m_player->stop();
}

// Empty when nobody is signed in; takeEcho relies on that to match nothing.
QString ChatConversation::userId() const
{
    const auto& user = m_container.read(authProvider)->state().user;
    return user ? user->id : QString();
}

bool ChatConversation::isMine(const QJsonObject& message) const
{
    return chatmsg::isMine(message, m_otherUserId, userId());
}

// Begins loading and connects the live sources. The guard matters because a second run would
// connect every signal again, and each live event would then be handled twice.
void ChatConversation::start()
{
    if (m_started)
        return;
    m_started = true;
    fireAndForget(load(), "[Chat]");
    subscribeToMessages();
    auto ws = m_container.read(websocketServiceProvider);
    m_connections << connect(ws.get(), &WebSocketService::newMessages, this,
                             [this](const ChatMessageEvent& e) { onNewMessage(e.message); });
    m_connections << connect(ws.get(), &WebSocketService::messagesRead, this,
                             [this](const MessagesReadEvent& e) { onMessagesRead(e.conversationId); });
    m_connections << connect(ws.get(), &WebSocketService::messagesDeleted, this,
                             [this](const MessageDeletedEvent& e) {
                                 // A missing field reads as Undefined, and inserting that into a
                                 // QJsonObject removes the key. It is turned into null so that the
                                 // tombstone still carries "deleted_at".
                                 const QJsonValue at = e.frame.value(QLatin1String("deleted_at"));
                                 onMessageDeleted(e.conversationId, e.messageId,
                                                  at.isUndefined() || at.isNull()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(chatmsg::idText(at)));
                             });
    m_connections << connect(ws.get(), &WebSocketService::messagesReacted, this,
                             [this](const MessageReactedEvent& e) {
                                 onMessageReacted(e.conversationId, e.messageId,
                                                  e.frame.value(QLatin1String("reactions")));
                             });
    if (auto queue = m_container.read(syncQueueProvider)) {
        m_connections << connect(queue.get(), &SyncQueue::syncTickChanged, this,
                                 [this] { onSyncTick(); });
        // A message the backend refused for good shows as failed at once.
        m_connections << connect(queue.get(), &SyncQueue::itemRejected, this,
                                 [this] { onSyncTick(); });
    }
}

// ---- Loading

QCoro::Task<> ChatConversation::load()
{
    // There is nothing to fetch for a new chat. Counting it as loaded also makes reloadPage and
    // loadOlderStored return at once.
    if (m_convId.isEmpty()) {
        m_loaded = true;
        Q_EMIT changed();
        co_return;
    }
    const QString convId = m_convId;
    const QString user = userId();
    auto localDb = m_container.read(localDbProvider);
    auto cache = m_container.read(chatMessageCacheProvider);
    QList<QJsonObject> first;
    bool olderStored = false;
    try {
        first = localDb->getLatestMessages(convId, kChatFirstScreen);
        // A full batch means there may be more. With exactly 60 stored messages the later read
        // finds nothing new and changes nothing.
        olderStored = first.size() >= kChatFirstScreen;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] stored messages unavailable:" << e.what();
    }
    chatmsg::sortByTime(first);
    // The memory cache steps in both when the store holds nothing and when reading it threw.
    if (first.isEmpty())
        first = cache->get(user, convId);
    if (!first.isEmpty()) {
        m_model.setMessages(first);
        Q_EMIT scrollToBottomRequested();
    }
    // The older stored messages after the first frame.
    if (olderStored)
        QTimer::singleShot(0, this, [this] { loadOlderStored(); });
    fireAndForget(markRead(), "[Chat]");
    // The time limit is for an empty screen. With stored messages showing, a slow page needs no
    // error.
    if (m_model.size() == 0)
        limitPageWait();
    co_await loadPage();
}

// Starts another try for the page. The failure flag has to be cleared before limitPageWait,
// because its timer does nothing while the flag is set. Once a page has arrived this has no
// effect.
void ChatConversation::reloadPage()
{
    if (m_loaded || m_convId.isEmpty())
        return;
    m_pageFailed = false;
    m_pageFailure.clear();
    Q_EMIT changed();
    limitPageWait();
    fireAndForget(loadPage(), "[Chat]");
}

// Reports a page that takes too long without cancelling the request: a page that still arrives
// clears the failure in loadPage. Each call takes a new number, so the timer of try 1 finds the
// counter at 2 after a retry and leaves the newer try alone.
void ChatConversation::limitPageWait()
{
    const int tryNumber = ++m_pageTries;
    m_container.afterFirstLoadLimit(this, [this, tryNumber] {
        if (tryNumber != m_pageTries || m_loaded || m_pageFailed || m_model.size() > 0)
            return;
        qDebug().noquote() << "[Chat] messages page still loading past its limit";
        m_pageFailed = true;
        m_pageFailure = kFirstLoadTimedOut;
        Q_EMIT changed();
    });
}

// Fetches the server's page and makes it the list, followed by messages that have not reached the
// server: those waiting in the store and those still being sent from this view. If the request
// fails, the list stays as it is and the failure is reported unless another try has succeeded
// meanwhile.
QCoro::Task<> ChatConversation::loadPage()
{
    // The chat can be destroyed during the wait. What the rest needs from the container is read
    // beforehand, and members are touched only after this pointer has been checked.
    QPointer<ChatConversation> self = this;
    const QString convId = m_convId;
    const QString user = userId();
    auto localDb = m_container.read(localDbProvider);
    auto cache = m_container.read(chatMessageCacheProvider);
    auto ops = m_container.read(clientMessagingOpsProvider);
    QJsonArray page;
    try {
        const QJsonObject body = co_await ops->getConversationMessages(convId);
        page = body.value(QLatin1String("messages")).toArray();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] messages page failed:" << e.what();
        // A page another try already brought stays.
        if (self && !m_loaded) {
            m_pageFailed = true;
            m_pageFailure = userMessage(e, "[Chat]");
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    QList<QJsonObject> list;
    QSet<QString> ids;
    for (const QJsonValue& v : page) {
        if (!v.isObject())
            continue;
        list << v.toObject();
        ids.insert(chatmsg::idOf(list.last()));
    }
    cache->put(user, convId, list);
    try {
        // The save is not waited for. The read below does not depend on it, since it adds only
        // unsent messages whose ids the page lacks.
        fireAndForget(localDb->saveMessages(convId, page), "[Chat]");
        QList<QJsonObject> stored = localDb->getMessages(convId);
        chatmsg::sortByTime(stored);
        for (const QJsonObject& m : stored) {
            const QString id = chatmsg::idOf(m);
            // Either still in the queue, or failed while under its temporary id. Other stored
            // messages missing from the page are left out, so the page decides which delivered
            // messages show.
            const bool waiting = chatmsg::flag(m, "_queued") ||
                                 (chatmsg::flag(m, "_failed") && chatmsg::isPending(m));
            if (waiting && !ids.contains(id)) {
                list << m;
                ids.insert(id);
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] local store unavailable:" << e.what();
    }
    // Sends made while the page was loading stay on screen.
    for (const QJsonObject& m : m_model.messages())
        if (chatmsg::isPending(m) && !ids.contains(chatmsg::idOf(m)))
            list << m;
    // The list is not sorted again: unsent messages stand after the page, whatever their time.
    m_model.setMessages(list);
    m_loaded = true;
    m_pageFailed = false;
    m_pageFailure.clear();
    Q_EMIT changed();
    Q_EMIT scrollToBottomRequested();
}

void ChatConversation::loadOlderStored()
{
    // The server page, when it came first, replaced the list already.
    if (m_loaded || m_convId.isEmpty())
        return;
    QList<QJsonObject> stored;
    try {
        stored = m_container.read(localDbProvider)->getMessages(m_convId);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] stored messages unavailable:" << e.what();
        return;
    }
    // What is listed already (the first page, live messages, sends) stays as it is.
    QList<QJsonObject> older;
    older.reserve(stored.size());
    for (QJsonObject& m : stored)
        if (!m_model.containsId(chatmsg::idOf(m)))
            older << std::move(m);
    if (older.isEmpty())
        return;
    chatmsg::sortByTime(older);
    // After sorting, last() is the newest of the older ones and row 0 the oldest shown. If they do
    // not overlap, the older ones can go in front without rebuilding the list; equal instants
    // count as no overlap.
    if (m_model.size() == 0 || chatmsg::instantKey(older.last()) <= chatmsg::instantKey(m_model.at(0))) {
        m_model.insertOlder(std::move(older));
        return;
    }
    // A stored message is newer than one shown (its time text sorts apart from its instant).
    QList<QJsonObject> all = std::move(older);
    all.append(m_model.messages());
    chatmsg::sortByTime(all);
    m_model.setMessages(std::move(all));
}

// Marks the conversation read at the server first and then in the local store. If the server
// refuses, the local copy stays unread and the badges are not refreshed.
QCoro::Task<> ChatConversation::markRead()
{
    const QString convId = m_convId;
    auto ops = m_container.read(clientMessagingOpsProvider);
    auto localDb = m_container.read(localDbProvider);
    // After the waits this works with locals alone, because the chat may be gone by then. The
    // container can go too, so it is watched by a pointer of its own.
    QPointer<ProviderContainer> container = &m_container;
    try {
        co_await ops->markConversationRead(convId);
        co_await localDb->markConversationRead(convId);
    } catch (const std::exception&) {
        co_return;
    }
    // Also when the chat was closed meanwhile: the badges still show the count read before.
    if (!container)
        co_return;
    container->invalidate(QStringLiteral("unreadMessagesProvider"));
    container->invalidate(QStringLiteral("conversationsProvider"));
}

// Stores the whole current list, unsent messages included. A chat without an id has no key to
// store it under.
void ChatConversation::writeCache()
{
    if (!m_convId.isEmpty())
        m_container.read(chatMessageCacheProvider)->put(userId(), m_convId, m_model.messages());
}

// The flag is the gate shared by send, retry and sendMedia: while it is set, each of them returns
// without doing anything. Every start therefore has to reach the matching reset.
void ChatConversation::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT changed();
}

// ---- Sending

bool ChatConversation::send(const QString& input)
{
    const QString text = input.trimmed();
    // False means nothing was taken over. True means that the bubble was added, not that the
    // message was delivered.
    if (text.isEmpty() || m_sending)
        return false;
    Haptics::light();
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The id is how deliver() finds the bubble again, so it must be unique in the list: if
    // pending-1000 is taken, pending-1001 is tried.
    while (m_model.positionOfId(QStringLiteral("pending-%1").arg(ms)) >= 0)
        ++ms;
    const QString pendingId = QStringLiteral("pending-%1").arg(ms);
    // The temporary id marks the bubble; the write carries a key of its own, which every
    // retry of this message (and the queue's replays) sends again.
    const QString key = generateIdempotencyKey();
    // The key goes into the record so that retry() can read it back through chatKeyOf.
    QJsonObject record{{QStringLiteral("id"), pendingId},
                       {QString::fromLatin1(kChatKeyField), key},
                       {QStringLiteral("sender_id"), QStringLiteral("me")},
                       {QStringLiteral("content"), text},
                       {QStringLiteral("created_at"), chatNowText()},
                       {QStringLiteral("is_read"), false}};
    std::optional<QString> replyId;
    if (m_replyTarget) {
        replyId = chatmsg::idOf(*m_replyTarget);
        record.insert(QStringLiteral("reply_to_message_id"), *replyId);
        record.insert(QStringLiteral("reply_to"), *m_replyTarget);
    }
    // Entered before delivery starts, because the live copy can arrive ahead of the answer and has
    // to find its text here.
    m_pendingTexts.insert(pendingId, text);
    m_model.append(record);
    m_replyTarget.reset();
    setSending(true);
    Q_EMIT scrollToBottomRequested();
    fireAndForget(deliver(pendingId, key, text, replyId), "[Chat]");
    return true;
}

// Sends a failed message again in its old bubble and under its old key. The reply id comes from
// m_failedReplies, where deliver() left it; take also removes it, and a further failure puts it
// back.
void ChatConversation::retry(const QString& pendingId)
{
    const int pos = m_model.positionOfId(pendingId);
    if (m_sending || pos < 0 || !chatmsg::flag(m_model.at(pos), "_failed"))
        return;
    QJsonObject record = m_model.at(pos);
    record.remove(QStringLiteral("_failed"));
    m_model.replaceAt(pos, record);
    const QString text = chatmsg::textOf(record, "content");
    const std::optional<QString> replyId = m_failedReplies.take(pendingId);
    m_pendingTexts.insert(pendingId, text);
    setSending(true);
    fireAndForget(deliver(pendingId, chatKeyOf(record), text, replyId), "[Chat]");
}

// Has three outcomes: an exception marks the bubble failed, an empty answer marks it queued, and a
// real answer puts the server's message in its place. The parameters are taken by value because
// they must live in the coroutine across its waits; references to the locals of send() would
// dangle.
QCoro::Task<> ChatConversation::deliver(QString pendingId, QString key, QString text,
                                        std::optional<QString> replyId)
{
    QPointer<ChatConversation> self = this;
    auto mutations = m_container.read(offlineMutationsProvider);
    auto localDb = m_container.read(localDbProvider);
    const QString receiver = m_otherUserId;
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        answer = co_await mutations->sendMessage(text, key, receiver, replyId, pendingId);
    } catch (...) {
        // Kept for later, so that the check for a closed chat and the cleanup below are shared by
        // success and failure.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // From here on, a live copy of this text counts as a new message. If takeEcho has already used
    // up the entry, this does nothing.
    m_pendingTexts.remove(pendingId);
    // Looked up after the wait, since the list may have changed. A negative position means the
    // bubble is gone and the steps that touch it are skipped.
    const int pos = m_model.positionOfId(pendingId);
    if (failure) {
        // The bubble stays, marked failed, for a retry with the same key.
        if (pos >= 0) {
            QJsonObject record = m_model.at(pos);
            record.insert(QStringLiteral("_failed"), true);
            m_model.replaceAt(pos, record);
            m_failedReplies.insert(pendingId, replyId);
        }
        if (isEmailNotVerifiedError(failure))
            Q_EMIT emailVerificationRequired();
        else
            Q_EMIT snack(QStringLiteral("Errore invio messaggio"), true);
    } else if (!answer) {
        if (pos >= 0) {
            QJsonObject record = m_model.at(pos);
            record.insert(QStringLiteral("_queued"), true);
            if (!m_convId.isEmpty()) {
                record.insert(QStringLiteral("_conv_id"), m_convId);
                try {
                    // Storing the record is what lets loadPage show the message again later and
                    // onSyncTick learn what became of it. If storing fails, the bubble is still
                    // marked queued.
                    co_await localDb->addMessage(record);
                    co_await localDb->updateConversationPreview(m_convId, text, chatNowText());
                } catch (const std::exception& e) {
                    qDebug().noquote() << "[Chat] queued message not stored:" << e.what();
                }
                if (!self)
                    co_return;
            }
            // The two store writes were waits as well, so the earlier position may no longer fit;
            // a page arriving in between replaces the whole list.
            const int now = m_model.positionOfId(pendingId);
            if (now >= 0)
                m_model.replaceAt(now, record);
        }
    } else {
        const QString convId = chatmsg::idText(answer->value(QLatin1String("conversation_id")));
        // The answer to the first message names the conversation. The channel could not be opened
        // in start() without that id, so it is opened now.
        if (m_convId.isEmpty() && !convId.isEmpty()) {
            m_convId = convId;
            subscribeToMessages();
        }
        const QJsonValue message = answer->value(QLatin1String("message"));
        if (message.isObject()) {
            QJsonObject delivered = message.toObject();
            delivered.insert(QStringLiteral("_queued"), false);
            const QString id = chatmsg::idOf(delivered);
            if (pos >= 0) {
                // A live copy listed first takes the place; the temporary one goes.
                if (!id.isEmpty() && m_model.positionOfId(id) >= 0)
                    m_model.removeAt(pos);
                else
                    m_model.replaceAt(pos, delivered);
            }
            writeCache();
        }
    }
    setSending(false);
}

// Carries the outcome of queued messages from the store into the list. A message whose stored copy
// has left the queue loses its mark, and if that copy also failed, the bubble shows as failed.
// Messages not marked queued in the list are left alone.
void ChatConversation::onSyncTick()
{
    if (m_convId.isEmpty())
        return;
    QHash<QString, QJsonObject> stored;
    try {
        for (const QJsonObject& m : m_container.read(localDbProvider)->getMessages(m_convId))
            stored.insert(chatmsg::idOf(m), m);
    } catch (const std::exception&) {
        return;
    }
    m_model.updateWhere([&](QJsonObject& m) {
        const auto it = stored.constFind(chatmsg::idOf(m));
        if (it == stored.cend() || !chatmsg::flag(m, "_queued"))
            return false;
        const QJsonValue q = it->value(QLatin1String("_queued"));
        // Needs an explicit false: a stored copy without the field says nothing about delivery and
        // leaves the bubble waiting.
        if (!q.isBool() || q.toBool())
            return false;
        m.insert(QStringLiteral("_queued"), false);
        if (chatmsg::flag(*it, "_failed"))
            m.insert(QStringLiteral("_failed"), true);
        return true;
    });
}

// ---- Live updates

void ChatConversation::subscribeToMessages()
{
    // Opens at most one channel, so it can be called from both start() and deliver(). Without a
    // usable database client the chat goes on with the websocket events alone.
    if (m_convId.isEmpty() || m_channel)
        return;
    HostedDbClient* db = supabaseOrNull(m_container);
    if (!db || !db->isInitialized())
        return;
    QPointer<ChatConversation> self = this;
    m_channel = db->channel(QStringLiteral("chat:") + m_convId);
    m_channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                                 QStringLiteral("messages"), QString(),
                                 RealtimeChannel::Callback([self](const QJsonObject& row) {
                                     if (self)
                                         self->onRealtimeRow(row);
                                 }));
    m_channel->subscribe();
}

// Tells whether a live message is the copy of a text this view is still sending. Ids cannot show
// that, since the bubble has a temporary one, so sender and text are compared. Each match uses up
// one entry. If the same message then comes through the other live source, it finds no entry and
// is listed, and deliver() removes the temporary bubble in its favour.
bool ChatConversation::takeEcho(const QJsonObject& message)
{
    const QString me = userId();
    if (me.isEmpty() || chatmsg::textOf(message, "sender_id") != me)
        return false;
    const QString content = chatmsg::textOf(message, "content");
    for (auto it = m_pendingTexts.begin(); it != m_pendingTexts.end(); ++it) {
        if (it.value() == content) {
            m_pendingTexts.erase(it);
            return true;
        }
    }
    return false;
}

void ChatConversation::appendLive(const QJsonObject& message)
{
    m_model.append(message);
    writeCache();
    Q_EMIT scrollToBottomRequested();
    // Live messages within a short while mark the conversation read once, after their frames.
    if (m_markReadQueued)
        return;
    m_markReadQueued = true;
    // The first message starts the wait and later ones join it: arrivals at 0, 50 and 150 ms lead
    // to one mark at 200 ms.
    QTimer::singleShot(kChatReadMarkDelayMs, this, [this] {
        // Cleared before the request goes out, so a message arriving during it starts a new wait.
        m_markReadQueued = false;
        auto ops = m_container.read(clientMessagingOpsProvider);
        // Takes its values as parameters and captures nothing: parameters are copied into the
        // coroutine, whereas captures would end with the lambda object while the request is still
        // running.
        auto mark = [](std::shared_ptr<ClientMessagingOps> o, QString id) -> QCoro::Task<> {
            try {
                co_await o->markConversationRead(id);
            } catch (const std::exception&) {
                // Nothing reports it; the next live message tries again.
            }
        };
        fireAndForget(mark(ops, m_convId), "[Chat]");
        m_container.invalidate(QStringLiteral("unreadMessagesProvider"));
    });
}

// Takes a newly inserted row from the realtime channel. The echo check comes before the id check,
// so that the copy of an own text uses up its pending entry.
void ChatConversation::onRealtimeRow(const QJsonObject& row)
{
    if (m_convId.isEmpty() || chatmsg::textOf(row, "conversation_id") != m_convId)
        return;
    if (takeEcho(row))
        return;
    // Listed already under the same id (its text form covers equal JSON values too).
    const QString id = chatmsg::idOf(row);
    // A row whose id has no text form is compared by its raw JSON value instead.
    if (id.isEmpty() ? m_model.containsIdValue(row.value(QLatin1String("id"))) : m_model.containsId(id))
        return;
    appendLive(row);
}

// The websocket counterpart of onRealtimeRow. The same message can come through both, and the id
// check keeps the second copy out.
void ChatConversation::onNewMessage(const QJsonObject& message)
{
    if (m_convId.isEmpty() || chatmsg::textOf(message, "conversation_id") != m_convId)
        return;
    const QString id = chatmsg::idOf(message);
    if (m_model.containsId(id))
        return;
    // A message without text cannot be the echo of a pending one, because send() refuses blank
    // input.
    if (!chatmsg::textOf(message, "content").isEmpty() && takeEcho(message))
        return;
    appendLive(message);
}

void ChatConversation::onMessagesRead(const QString& conversationId)
{
    if (m_convId.isEmpty() || conversationId != m_convId)
        return;
    // Changes only the user's own messages that are still unread, and returns true just for those
    // it changed.
    m_model.updateWhere([this](QJsonObject& m) {
        if (!isMine(m) || chatmsg::flag(m, "is_read"))
            return false;
        m.insert(QStringLiteral("is_read"), true);
        return true;
    });
}

void ChatConversation::onMessageDeleted(const QString& conversationId, const QString& messageId,
                                        const QJsonValue& deletedAt)
{
    if (m_convId.isEmpty() || conversationId != m_convId || messageId.isEmpty())
        return;
    // The message is replaced in its row, not removed, so the rows around it keep their positions.
    // The blurhash is cleared too, so no blurred preview of the picture remains.
    const int pos = m_model.positionOfId(messageId);
    if (pos >= 0)
        m_model.replaceAt(pos, chatTombstoneOf(m_model.at(pos), deletedAt, true));
    writeCache();
}

void ChatConversation::onMessageReacted(const QString& conversationId, const QString& messageId,
                                        const QJsonValue& reactions)
{
    if (m_convId.isEmpty() || conversationId != m_convId || messageId.isEmpty() ||
        !reactions.isArray())
        return;
    const int pos = m_model.positionOfId(messageId);
    if (pos < 0)
        return;
    QJsonObject m = m_model.at(pos);
    // The event counts everyone; the user's own vote is the one this view knew.
    const QString mine = myReactionFor(m);
    QJsonArray list;
    for (const QJsonValue& v : reactions.toArray()) {
        if (!v.isObject()) {
            list.append(v);
            continue;
        }
        QJsonObject entry = v.toObject();
        // If the user's known vote is a heart, the heart entry gets by_me true and the others
        // false. With no known vote, all entries get false, whatever the event carried.
        const bool byMe = !mine.isEmpty() && entry.value(QLatin1String("emoji")).toString() == mine;
        entry.insert(QStringLiteral("by_me"), byMe);
        list.append(entry);
    }
    m.insert(QStringLiteral("reactions"), list);
    m_model.replaceAt(pos, m);
    writeCache();
}

// ---- Media

QCoro::Task<> ChatConversation::sendMedia(QByteArray bytes, QString contentType, QString failureText,
                                          std::optional<QByteArray> cover)
{
    // Media shares the gate with text messages. Unlike send() it adds no temporary bubble: the
    // message appears once the upload has been answered.
    if (m_sending)
        co_return;
    QPointer<ChatConversation> self = this;
    std::optional<QString> replyId;
    if (m_replyTarget)
        replyId = chatmsg::idOf(*m_replyTarget);
    m_replyTarget.reset();
    setSending(true);
    auto ops = m_container.read(clientMessagingOpsProvider);
    const QString receiver = m_otherUserId;
    bool failed = false;
    QJsonValue message;
    try {
        if (contentType.startsWith(QLatin1String("image/")))
            bytes = co_await prepareImageForChat(bytes);
        // Determined after the image preparation, so that the type describes the bytes that are
        // really uploaded. The first 16 bytes are passed along with the declared type.
        const QString type = sniffChatMediaType(bytes.left(16), contentType);
        const QJsonObject answer = co_await ops->uploadMediaBytes(bytes, type, receiver, replyId, cover);
        message = answer.value(QLatin1String("message"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] media upload failed:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        Q_EMIT snack(failureText, true);
    } else if (message.isObject()) {
        const QJsonObject m = message.toObject();
        const QString id = chatmsg::idOf(m);
        // The live event for this upload may have arrived before the answer; the message is then
        // listed already and must not be added twice.
        if (!m_model.containsIdValue(m.value(QLatin1String("id"))) &&
            (id.isEmpty() || m_model.positionOfId(id) < 0)) {
            m_model.append(m);
            Q_EMIT scrollToBottomRequested();
        }
    }
    setSending(false);
}

// ---- Voice

bool ChatConversation::isVoicePlaying() const
{
    return m_player && m_player->isPlaying();
}

// Makes the voice player on first use and connects it once, since later calls return the existing
// one. If the factory throws or gives nothing, the member stays null and the next call tries
// again.
ChatMediaPlayer* ChatConversation::ensureVoicePlayer()
{
    if (m_player)
        return m_player;
    try {
        m_player = (*m_container.read(chatMediaPlayerFactoryProvider))(this);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] voice player not made:" << e.what();
        m_player = nullptr;
    }
    if (!m_player)
        return nullptr;
    connect(m_player, &ChatMediaPlayer::positionChanged, this, [this](qint64 ms) {
        m_voicePos = ms;
        Q_EMIT changed();
    });
    connect(m_player, &ChatMediaPlayer::durationChanged, this, [this](qint64 ms) {
        m_voiceDur = ms;
        Q_EMIT changed();
    });
    connect(m_player, &ChatMediaPlayer::finished, this, [this] {
        // With the address cleared, a new tap on the same tile starts playback from the beginning
        // in togglePlayVoice instead of taking the resume path.
        m_voiceUrl.clear();
        m_voicePos = 0;
        Q_EMIT changed();
    });
    connect(m_player, &ChatMediaPlayer::playingChanged, this, [this] { Q_EMIT changed(); });
    connect(m_player, &ChatMediaPlayer::failed, this, &ChatConversation::voiceFailed);
    return m_player;
}

void ChatConversation::voiceFailed()
{
    // The tile goes back to its play icon and says it cannot play; a tap tries again.
    m_voiceFailedUrl = m_voiceUrl;
    m_voiceUrl.clear();
    m_voicePos = 0;
    Q_EMIT snack(QStringLiteral("Impossibile riprodurre il messaggio vocale"), true);
    Q_EMIT changed();
}

// A tap on the current message pauses or resumes it. A tap on another one stops the player, resets
// position and length, and starts the new address.
void ChatConversation::togglePlayVoice(const QString& url)
{
    if (url.isEmpty())
        return;
    if (m_player && url == m_voiceUrl) {
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->resume();
        return;
    }
    ChatMediaPlayer* player = ensureVoicePlayer();
    if (player)
        player->stop();
    // Set before the check for a missing player, because voiceFailed reads the address from here
    // to mark the right tile.
    m_voiceUrl = url;
    m_voicePos = 0;
    m_voiceDur = 0;
    m_voiceFailedUrl.clear();
    Q_EMIT changed();
    if (!player) {
        voiceFailed();
        return;
    }
    player->play(url);
}
