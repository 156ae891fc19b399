#pragma once

#include "core/platform/provider_decl.h"
#include "features/chat/chat_message_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ChatMediaPlayer;
class RealtimeChannel;
struct ChatMessageEvent;
struct MessagesReadEvent;
struct MessageDeletedEvent;
struct MessageReactedEvent;

// The last list each conversation showed, per signed-in user, for the next opening when the
// local store has nothing. Emptied whenever the session's user changes.
class ChatMessageCache {
public:
    QList<QJsonObject> get(const QString& userId, const QString& conversationId) const;
    void put(const QString& userId, const QString& conversationId, QList<QJsonObject> messages);
    void clear() { m_lists.clear(); }
    bool isEmpty() const { return m_lists.isEmpty(); }

private:
    QHash<QString, QList<QJsonObject>> m_lists;
};
extern const Provider<ChatMessageCache> chatMessageCacheProvider;

// One open conversation: its list, loading (local store first, then one server page), the
// optimistic send with its offline queue, the live updates, reactions, deletions and media.
class ChatConversation : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kReactionSet[] = {"\u2764\ufe0f", "\U0001F44D", "\U0001F602",
                                                   "\U0001F62E", "\U0001F622", "\U0001F64F"};

    ChatConversation(ProviderContainer& container, const QJsonObject& conversation,
                     QObject* parent = nullptr);
    ~ChatConversation() override;

    // Shows the stored copy at once, then the server page; opens the live sources.
    void start();

    ChatMessageModel* model() { return &m_model; }
    QString conversationId() const { return m_convId; }
    QString otherUserId() const { return m_otherUserId; }
    QString otherName() const { return m_otherName; }
    QString otherPicture() const { return m_otherPicture; }
    bool isLoaded() const { return m_loaded; }
    // The server page failed, or gave no answer within a page's first-load limit, and nothing
    // was stored to show: the page says so (pageFailure) rather than waiting on for an answer
    // that may not come (loaded stays false). An answer that comes later still lands.
    bool pageFailed() const { return m_pageFailed; }
    QString pageFailure() const { return m_pageFailure; }
    // "Riprova": the server page is read again.
    void reloadPage();
    bool isSending() const { return m_sending; }
    bool hasRealtimeChannel() const { return !m_channel.isNull(); }
    std::optional<QJsonObject> replyTarget() const { return m_replyTarget; }
    bool isMine(const QJsonObject& message) const;

    // The trimmed text as a new message; false when nothing was sent (empty, or busy).
    bool send(const QString& text);
    // Sends a failed message again with its own key.
    void retry(const QString& pendingId);
    void startReplyTo(const QJsonObject& message);
    void clearReply();
    // The user's emoji on the message, "" for none.
    QString myReactionFor(const QJsonObject& message) const;
    void react(const QJsonObject& message, const QString& emoji);
    // A pending or queued message goes at once; a delivered one needs confirmed.
    bool deleteNeedsConfirmation(const QJsonObject& message) const;
    void deleteForEveryone(const QJsonObject& message);
    // Uploads one photo or video as a message; contentType is what the bytes are.
    QCoro::Task<> sendMedia(QByteArray bytes, QString contentType,
                            QString failureText = QStringLiteral("Errore invio media"),
                            std::optional<QByteArray> cover = {});

    // Voice playback.
    void togglePlayVoice(const QString& url);
    QString playingUrl() const { return m_voiceUrl; }
    qint64 voicePositionMs() const { return m_voicePos; }
    qint64 voiceDurationMs() const { return m_voiceDur; }
    bool isVoicePlaying() const;
    // The player, made on the first play (none until then); nullptr when it cannot be made.
    ChatMediaPlayer* voicePlayer() const { return m_player; }
    // The voice message that last could not be played, until it is tapped again.
    QString voiceFailedUrl() const { return m_voiceFailedUrl; }

    // The live sources (also reached by the websocket and the realtime channel).
    void onRealtimeRow(const QJsonObject& row);
    void onNewMessage(const QJsonObject& message);
    void onMessagesRead(const QString& conversationId);
    void onMessageDeleted(const QString& conversationId, const QString& messageId,
                          const QJsonValue& deletedAt);
    void onMessageReacted(const QString& conversationId, const QString& messageId,
                          const QJsonValue& reactions);
    void onSyncTick();

Q_SIGNALS:
    void changed();                 // loaded, sending or the reply target
    void scrollToBottomRequested();
    void snack(const QString& text, bool isError);
    void emailVerificationRequired();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadPage();
    // Starts the first-load limit of the page being read.
    void limitPageWait();
    QCoro::Task<> markRead();
    void loadOlderStored();
    QCoro::Task<> deliver(QString pendingId, QString key, QString text, std::optional<QString> replyId);
    QCoro::Task<> sendReaction(QString id, QString emoji, QJsonValue before);
    QCoro::Task<> sendDelete(QString id, int position, QJsonObject before);
    void subscribeToMessages();
    void appendLive(const QJsonObject& message);
    void applyLocalReaction(const QString& id, const QString& emoji);
    void writeCache();
    void setSending(bool sending);
    QString userId() const;
    // An echo of one's own pending send: the same content from the signed-in user.
    bool takeEcho(const QJsonObject& message);
    // The conversation's one player, made and connected on first use.
    ChatMediaPlayer* ensureVoicePlayer();
    void voiceFailed();

    ProviderContainer& m_container;
    ChatMessageModel m_model;
    QString m_convId;
    QString m_otherUserId;
    QString m_otherName;
    QString m_otherPicture;
    bool m_loaded = false;
    bool m_pageFailed = false;
    QString m_pageFailure;
    int m_pageTries = 0;
    bool m_sending = false;
    bool m_started = false;
    bool m_markReadQueued = false;
    // Sends awaiting their answer: temporary id -> text.
    QHash<QString, QString> m_pendingTexts;
    // Failed sends kept for a retry: temporary id -> reply id.
    QHash<QString, std::optional<QString>> m_failedReplies;
    std::optional<QJsonObject> m_replyTarget;
    QPointer<RealtimeChannel> m_channel;
    QList<QMetaObject::Connection> m_connections;
    ChatMediaPlayer* m_player = nullptr;
    QString m_voiceUrl;
    qint64 m_voicePos = 0;
    qint64 m_voiceDur = 0;
    QString m_voiceFailedUrl;
};
