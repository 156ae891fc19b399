#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class Clock;
class StorageService;

// An armed timer; destroying it disarms it (also from inside its own callback).
class ArmedTimer {
public:
    virtual ~ArmedTimer() = default;
};

// Where the socket's timers come from: Qt timers in the application; tests hand in a manual
// source and move time, so the 30 s keep-alive and the 5 s reconnect need no waiting.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<ArmedTimer> singleShot(std::chrono::milliseconds delay,
                                                   std::function<void()> fire);
    virtual std::unique_ptr<ArmedTimer> repeating(std::chrono::milliseconds interval,
                                                  std::function<void()> fire);
};

// Every published frame: its type and the whole decoded map.
struct LiveFrame {
    QString type;
    QJsonObject data;
};

// The typed frames. Each keeps the whole frame for keys it does not model; missing texts are "".
struct ChatMessageEvent { // "new_message"
    QJsonObject message;  // the chat message map (id, conversation_id, content, ...)
    QString conversationId;
    QString senderName;
    QString text;
    QJsonObject frame;
};
struct MessagesReadEvent { // "messages_read"
    QString conversationId;
    QJsonObject frame;
};
struct MessageDeletedEvent { // "message_deleted"
    QString conversationId;
    QString messageId;
    QString deletedAt;
    QJsonObject frame;
};
struct MessageReactedEvent { // "message_reacted"
    QString conversationId;
    QString messageId;
    QJsonArray reactions;
    QJsonObject frame;
};
struct CoopInviteEvent { // "coop_invite"
    QString fromId;
    QString fromName;
    QString fromPicture;
    QJsonObject frame;
};
struct CoopAcceptedEvent { // "coop_accepted"
    QString partnerId;
    QString partnerName;
    QString partnerPicture;
    QJsonObject frame;
};
struct CoopDeclinedEvent { // "coop_declined"
    QString partnerName;
    QJsonObject frame;
};
struct CoopInviteFailedEvent { // "coop_invite_failed"
    QString reason;
    QJsonObject frame;
};
struct CoopCompletedEvent { // "coop_completed"
    QJsonObject frame;
};
struct GateResultEvent { // "gate_result"
    bool access = false; // true when the gate opened
    QString reason;
    QString memberName;
    QJsonObject frame;
};
struct GymInviteReceivedEvent { // "gym_invite.received"
    QJsonObject frame;
};
struct GymInviteStatusEvent { // "gym_invite.status_changed"
    QString inviteId;
    QString status;
    QString paperworkSignedAt;
    QString reason;
    QJsonObject frame;
};

// The session's realtime socket: while a user is signed in it keeps one websocket open and
// republishes every frame as a typed stream (the signals below), always after the receiving
// call has returned and in arrival order. It also carries the few frames the client sends.
class WebSocketService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPingInterval{30000};
    static constexpr std::chrono::milliseconds kReconnectDelay{5000};
    // The largest frame and message taken in; a larger one closes the socket (then it
    // reconnects), before its body is held in memory.
    static constexpr qint64 kMaxIncomingMessageBytes = 4 * 1024 * 1024;

    WebSocketService(std::shared_ptr<StorageService> storage, std::shared_ptr<Clock> clock,
                     std::shared_ptr<TimerSource> timers, QObject* parent = nullptr);
    ~WebSocketService() override;

    // Opens the socket unless one is open or being opened; without a stored token nothing is
    // opened and nothing is scheduled.
    QCoro::Task<> connect();
    // Closes the socket for good until the next connect().
    void disconnect();
    // disconnect(), then no signal is emitted any more.
    void dispose();

    // Writes the map as one JSON text frame; nothing while there is no open socket.
    void send(const QJsonObject& frame);
    void sendCoopInvite(const QString& partnerId);
    void sendCoopAccept(const QString& inviterId);
    void sendCoopDecline(const QString& inviterId);
    void sendCoopCompleted(const QString& partnerId);

    bool hasSocket() const;
    bool isOpen() const;
    bool isConnecting() const { return m_connecting; }
    bool isReconnectPending() const { return m_reconnectTimer != nullptr; }
    bool isDisposed() const { return m_disposed; }
    // The hosted storage's address, whose pictures the frames may name (checkedLiveFrame).
    void setStorageBaseUrl(const QString& url) { m_storageBaseUrl = url; }

    // The map a text frame holds; nothing for what is not a JSON object.
    static std::optional<QJsonObject> decodeFrame(const QString& text);

Q_SIGNALS:
    void messages(const LiveFrame& frame); // every published frame
    void newMessages(const ChatMessageEvent& event);
    void messagesRead(const MessagesReadEvent& event);
    void messagesDeleted(const MessageDeletedEvent& event);
    void messagesReacted(const MessageReactedEvent& event);
    void coopInvites(const CoopInviteEvent& event);
    void coopAccepted(const CoopAcceptedEvent& event);
    void coopDeclined(const CoopDeclinedEvent& event);
    void coopInviteFailed(const CoopInviteFailedEvent& event);
    void coopCompleted(const CoopCompletedEvent& event);
    void gateResults(const GateResultEvent& event);
    void gymInvitesReceived(const GymInviteReceivedEvent& event);
    void gymInviteStatusChanged(const GymInviteStatusEvent& event);
    // The socket finished its opening handshake (true) or was lost or closed (false).
    void openChanged(bool open);
    // The connection went, or could not be made, while it was wanted.
    void connectionLost();

private:
    void openSocket(const QString& token);
    void onFrame(QWebSocket* socket, const QString& text);
    void onSocketLost(QWebSocket* socket);
    void scheduleReconnect();
    void releaseSocket(bool close);
    void publish(const QJsonObject& frame);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    QString m_storageBaseUrl;
    QPointer<QWebSocket> m_socket;
    std::unique_ptr<ArmedTimer> m_pingTimer;
    std::unique_ptr<ArmedTimer> m_reconnectTimer;
    bool m_connecting = false;
    bool m_disconnectRequested = false;
    bool m_disposed = false;
    // Raised by disconnect(): an attempt still reading the token must not open a socket after it.
    quint64 m_attempt = 0;
};
