/*
 * Keeps one websocket to the API open while it is wanted and turns its JSON text frames into typed
 * signals. connect() reads the token, lets a window frame paint and calls openSocket(), which
 * wires the socket and arms the ping timer. A lost socket goes through onSocketLost() to a delayed
 * connect(). Incoming text is decoded and checked in onFrame(), then reaches publish() through the
 * event queue. m_socket is the current socket, and handlers compare their own socket with it, so
 * late signals of a released one change nothing. m_attempt does the same for attempts that are
 * still waiting.
 */
#include "features/live/websocket_service.h"

#include "core/config/api_config.h"
#include "core/models/json_read.h"
#include "core/net/storage_service.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/startup_gate.h"
#include "features/live/live_frame_check.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {

class QtArmedTimer : public ArmedTimer {
public:
    QtArmedTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeat);
        m_timer->setInterval(interval);
        // The timer owns the callback through this connection, so the callback lives as long as
        // the QTimer, not as long as this handle.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fire));
        m_timer->start();
    }
    ~QtArmedTimer() override
    {
        // The delete is deferred, so without stop() a repeating timer could still fire once its
        // handle is gone.
        m_timer->stop();
        m_timer->deleteLater(); // the owner may drop it from inside its own timeout
    }

private:
    QTimer* m_timer;
};

// Wherever idText yields nothing the result is an empty string, so event fields need no optional.
QString textOf(const QJsonObject& frame, QLatin1StringView key)
{
    return jsonread::idText(frame.value(key)).value_or(QString());
}

// Log lines name the socket by this tag, never by its address: the address carries the token.
const char* kTag = "[WS]";
// The longest a socket waits for the frame it opens after.
constexpr int kOpenAfterFrameMs = 300;

} // namespace

std::unique_ptr<ArmedTimer> TimerSource::singleShot(std::chrono::milliseconds delay,
                                                    std::function<void()> fire)
{
    return std::make_unique<QtArmedTimer>(delay, false, std::move(fire));
}

std::unique_ptr<ArmedTimer> TimerSource::repeating(std::chrono::milliseconds interval,
                                                   std::function<void()> fire)
{
    return std::make_unique<QtArmedTimer>(interval, true, std::move(fire));
}

// A null clock or timer source falls back to the real one. Storage has no fallback and is
// dereferenced by connect().
WebSocketService::WebSocketService(std::shared_ptr<StorageService> storage,
                                   std::shared_ptr<Clock> clock,
                                   std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_clock(clock ? std::move(clock) : std::make_shared<Clock>())
    , m_timers(timers ? std::move(timers) : std::make_shared<TimerSource>())
{
}

WebSocketService::~WebSocketService()
{
    dispose();
}

QCoro::Task<> WebSocketService::connect()
{
    // m_connecting covers the time before m_socket exists: the token read and the wait for a
    // frame.
    if (m_disposed || m_socket || m_connecting)
        co_return;
    m_connecting = true;
    m_disconnectRequested = false;
    // Example: this attempt holds 0, disconnect() raises m_attempt to 1 and a new connect() holds
    // 1. When the first resumes, 0 differs from 1 and it stops.
    const quint64 attempt = m_attempt;
    QPointer<WebSocketService> self = this;
    std::optional<QString> token;
    try {
        token = co_await m_storage->getToken();
    } catch (const std::exception& e) {
        // A failed read leaves the token unset and ends like a missing one: no socket and no
        // retry.
        qDebug().noquote() << kTag << "token read failed:" << e.what();
    }
    // self is tested first because m_attempt lives in the object. m_connecting is left alone, as
    // it may now belong to a newer attempt.
    if (!self || attempt != m_attempt)
        co_return; // disconnected (or disposed) while the token was read
    if (!token || token->isEmpty()) {
        // Left raised, this flag would make later connect() calls return at the first guard.
        m_connecting = false;
        co_return;
    }
    // A socket's first construction loads the TLS backend (over 10 ms): after the window's
    // next frame, so a page that has just been built paints first. Still connecting meanwhile.
    StartupGate::afterNextFrame(
        this,
        [this, attempt, tokenText = *token] {
            // Checked a second time, since disconnect() may have run between the token read and
            // this call.
            if (attempt != m_attempt || m_disposed || m_socket)
                return;
            m_connecting = false;
            openSocket(tokenText);
        },
        kOpenAfterFrameMs);
}

// For a clock reading of 1000 and the token a+b the path ends in /ws/1000?token=a%2Bb; unencoded,
// characters such as & or # would cut the token short.
void WebSocketService::openSocket(const QString& token)
{
    const QString address = ApiConfig::wsUrl() + QStringLiteral("/ws/") +
                            QString::number(m_clock->nowMs()) + QStringLiteral("?token=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(token));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // An empty base address still parses as a valid relative URL, so the host needs its own test.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        qDebug().noquote() << kTag << "cannot open the socket: the API address is not usable";
        scheduleReconnect();
        return;
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Both limits are needed: a message may be split over several frames, each of them under the
    // frame limit.
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingMessageBytes));
    m_socket = socket;
    // A connect() called by hand during the reconnect delay overtakes the pending attempt.
    m_reconnectTimer.reset();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) { onFrame(socket, text); });
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket) {
            qDebug().noquote() << kTag << "connected";
            Q_EMIT openChanged(true);
        }
    });
    // One failure can raise both this signal and the error signal; the first to arrive clears
    // m_socket and the second is then ignored.
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, socket] { onSocketLost(socket); });
    // QWebSocket has a getter and a signal both called error; the overload picks the signal.
    const auto errorSignal = QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error);
    QObject::connect(socket, errorSignal, this, [this, socket](QAbstractSocket::SocketError error) {
        // The error code only: Qt's error texts may quote the address.
        if (socket == m_socket)
            qDebug().noquote() << kTag << "socket error" << int(error);
        onSocketLost(socket);
    });
    // Armed before open(): a socket that fails at once must find it to cancel.
    m_pingTimer = m_timers->repeating(kPingInterval, [this] {
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}});
    });
    qDebug().noquote() << kTag << "connecting";
    socket->open(url);
}

void WebSocketService::onFrame(QWebSocket* socket, const QString& text)
{
    if (socket != m_socket || m_disposed)
        return;
    const std::optional<QJsonObject> frame = decodeFrame(text);
    // Pongs only answer the keep-alive ping, so they stop here and do not reach messages().
    if (!frame || frame->value(QLatin1String("type")).toString() == QLatin1String("pong"))
        return;
    // A frame its pop-up cannot show reaches no listener.
    const std::optional<QJsonObject> checked = checkedLiveFrame(*frame, m_storageBaseUrl);
    if (!checked)
        return;
    // Listeners run after the receiving call, in arrival order (queued events keep it).
    const QJsonObject copy = *checked;
    QMetaObject::invokeMethod(
        this, [this, copy] { publish(copy); }, Qt::QueuedConnection);
}

std::optional<QJsonObject> WebSocketService::decodeFrame(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Emits messages() for the frame, then at most one typed signal. A frame of unknown or missing
// type reaches messages() alone.
void WebSocketService::publish(const QJsonObject& f)
{
    // dispose() may have run after the frame was queued.
    if (m_disposed)
        return;
    const QString type = f.value(QLatin1String("type")).toString();
    Q_EMIT messages(LiveFrame{type, f});
    const auto t = [&type](const char* name) { return type == QLatin1String(name); };
    const auto s = [&f](const char* key) { return textOf(f, QLatin1StringView(key)); };
    if (t("new_message")) {
        // If "message" is missing or not an object the event still goes out, with an empty map.
        const QJsonValue message = f.value(QLatin1String("message"));
        Q_EMIT newMessages(ChatMessageEvent{message.toObject(), s("conversation_id"),
                                            s("sender_name"), s("text"), f});
    } else if (t("messages_read")) {
        Q_EMIT messagesRead(MessagesReadEvent{s("conversation_id"), f});
    } else if (t("message_deleted")) {
        Q_EMIT messagesDeleted(
            MessageDeletedEvent{s("conversation_id"), s("message_id"), s("deleted_at"), f});
    } else if (t("message_reacted")) {
        Q_EMIT messagesReacted(MessageReactedEvent{s("conversation_id"), s("message_id"),
                                                   f.value(QLatin1String("reactions")).toArray(),
                                                   f});
    } else if (t("coop_invite")) {
        Q_EMIT coopInvites(CoopInviteEvent{s("from_id"), s("from_name"), s("from_picture"), f});
    } else if (t("coop_accepted")) {
        Q_EMIT coopAccepted(
            CoopAcceptedEvent{s("partner_id"), s("partner_name"), s("partner_picture"), f});
    } else if (t("coop_declined")) {
        Q_EMIT coopDeclined(CoopDeclinedEvent{s("partner_name"), f});
    } else if (t("coop_invite_failed")) {
        Q_EMIT coopInviteFailed(CoopInviteFailedEvent{s("reason"), f});
    } else if (t("coop_completed")) {
        Q_EMIT coopCompleted(CoopCompletedEvent{f});
    } else if (t("gate_result")) {
        // Only a JSON true grants access; a missing key, the number 1 or the text "true" reads as
        // false.
        const bool access = f.value(QLatin1String("access")).toBool(false);
        Q_EMIT gateResults(GateResultEvent{access, s("reason"), s("member_name"), f});
    } else if (t("gym_invite.received")) {
        Q_EMIT gymInvitesReceived(GymInviteReceivedEvent{f});
    } else if (t("gym_invite.status_changed")) {
        Q_EMIT gymInviteStatusChanged(GymInviteStatusEvent{
            s("invite_id"), s("status"), s("paperwork_signed_at"), s("reason"), f});
    }
}

void WebSocketService::onSocketLost(QWebSocket* socket)
{
    if (socket == nullptr || socket != m_socket)
        return; // a socket replaced or closed on purpose changes nothing
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        qDebug().noquote() << kTag << "frame over" << kMaxIncomingMessageBytes / (1024 * 1024)
                           << "MiB received: connection closed";
    // Released before the signals below, so a listener asking hasSocket() or calling connect()
    // finds the old socket gone.
    releaseSocket(false);
    m_pingTimer.reset();
    Q_EMIT openChanged(false);
    // Tested after openChanged(), because a listener may have called disconnect() or dispose()
    // from it.
    if (m_disconnectRequested || m_disposed)
        return;
    qDebug().noquote() << kTag << "connection lost, reconnecting in"
                       << kReconnectDelay.count() / 1000 << "s";
    // Scheduled before connectionLost(), so a listener that calls disconnect() there also cancels
    // the retry.
    scheduleReconnect();
    Q_EMIT connectionLost();
}

void WebSocketService::scheduleReconnect()
{
    if (m_disposed)
        return;
    // Replacing the pointer cancels a pending attempt: never two timers.
    m_reconnectTimer = m_timers->singleShot(kReconnectDelay, [this] {
        // Clears isReconnectPending() before the attempt starts. The running callback survives
        // this because QtArmedTimer defers the delete.
        m_reconnectTimer.reset();
        fireAndForget(connect(), kTag);
    });
}

// Clears m_socket and cuts the signals before closing, so close() or abort() cannot lead back into
// onSocketLost().
void WebSocketService::releaseSocket(bool close)
{
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (close)
        socket->close();
    else
        socket->abort();
    // Deferred because this often runs inside one of the socket's own signals.
    socket->deleteLater();
}

void WebSocketService::disconnect()
{
    m_disconnectRequested = true;
    // Cancels an attempt waiting for the token or the frame; dropping the timers alone would not
    // reach it.
    ++m_attempt;
    m_connecting = false;
    m_pingTimer.reset();
    m_reconnectTimer.reset();
    if (m_socket) {
        // Must be read before releaseSocket() clears m_socket. A socket still in its handshake
        // closes without openChanged(false).
        const bool wasOpen = isOpen();
        releaseSocket(true);
        qDebug().noquote() << kTag << "disconnected";
        if (wasOpen)
            Q_EMIT openChanged(false);
    }
}

void WebSocketService::dispose()
{
    if (m_disposed)
        return;
    disconnect();
    // Set last, so the closing above can still emit openChanged(false).
    m_disposed = true;
}

bool WebSocketService::hasSocket() const
{
    return !m_socket.isNull();
}

// During the handshake hasSocket() is already true while this is false.
bool WebSocketService::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketService::send(const QJsonObject& frame)
{
    if (!m_socket)
        return;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return; // still opening: QWebSocket cannot queue a frame; the socket is not lost
    const QByteArray text = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    const qint64 written = m_socket->sendTextMessage(QString::fromUtf8(text));
    // The count is in UTF-8 bytes, so it is compared with the byte array and not with the string
    // length: "è" is one character but two bytes.
    if (written < text.size())
        onSocketLost(m_socket); // a failed write counts as a lost socket
}

// Like the three senders below it goes through send(), so the frame is dropped, not queued, while
// the socket is not open.
void WebSocketService::sendCoopInvite(const QString& partnerId)
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("coop_invite")},
                     {QStringLiteral("partner_id"), partnerId}});
}

void WebSocketService::sendCoopAccept(const QString& inviterId)
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("coop_accept")},
                     {QStringLiteral("inviter_id"), inviterId}});
}

void WebSocketService::sendCoopDecline(const QString& inviterId)
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("coop_decline")},
                     {QStringLiteral("inviter_id"), inviterId}});
}

void WebSocketService::sendCoopCompleted(const QString& partnerId)
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("coop_completed")},
                     {QStringLiteral("partner_id"), partnerId}});
}
