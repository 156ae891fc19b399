/*
 * Feeds the app from the session's socket: frames become local notifications or desk events, and
 * invitation signals invalidate the invitation lists. Creating websocketServiceProvider's value
 * builds the socket service and hangs a LiveWiring on it, which follows the auth state, connecting
 * and subscribing at sign-in and undoing both at sign-out. From there a frame goes through
 * handleLocalNotification, which chooses by the frame's type between the sink in
 * liveNotificationSinkProvider and the holders checkinNotifier and denialNotifier. The co-op
 * workout state is kept here as well, but the frame handler leaves it alone.
 */
#include "features/live/live_providers.h"

#include "core/config/app_settings.h"
#include "core/models/auth_state.h"
#include "core/models/json_read.h"
#include "core/net/server_reachability.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "features/push/local_notification_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"

#include <QDebug>
#include <QUrl>

#include <array>

namespace {

// Counted in UTF-16 units, before the three dots are added.
constexpr qsizetype kBodyLimit = 100;

// The three subscriptions of the session's socket, and the session changes that open and
// close it. A child of the service, so it goes with it.
class LiveWiring : public QObject {
public:
    // The service is the parent, so the plain m_service pointer cannot outlive its target. The
    // container has no such tie, hence the QPointer and the checks in the handlers.
    LiveWiring(ProviderContainer& container, WebSocketService& service)
        : QObject(&service)
        , m_container(&container)
        , m_service(&service)
    {
    }

    // Runs on every auth state change, so it can see authenticated several times in a row.
    void onSession(const AuthState& state)
    {
        if (state.status == AuthStatus::authenticated) {
            fireAndForget(m_service->connect(), "[WS]");
            wire();
        } else if (state.status == AuthStatus::unauthenticated || !state.user) {
            // Signed out, or signing out: nothing more goes over the old session's socket.
            cancel();
            // Comes after cancel(), so whatever the service emits while closing no longer reaches
            // these handlers.
            m_service->disconnect();
        }
        // A locked session keeps its socket.
    }

private:
    void wire()
    {
        // Drops the previous subscriptions first. Without this, a second authenticated state would
        // leave two sets, and one chat message would raise two notifications.
        cancel();
        m_subscriptions[0] =
            connect(m_service, &WebSocketService::messages, this, [this](const LiveFrame& frame) {
                if (m_container)
                    handleLocalNotification(*m_container, frame.data);
            });
        // The invitation lists belong to the client's and the desk's workspaces: by name.
        m_subscriptions[1] = connect(m_service, &WebSocketService::gymInvitesReceived, this,
                                     [this](const GymInviteReceivedEvent&) {
                                         if (m_container)
                                             m_container->invalidate(QStringLiteral("incomingGymInvitesProvider"));
                                     });
        // A changed status can concern an invitation received or one sent, so both lists are
        // invalidated, where a new invitation touches the incoming list alone.
        m_subscriptions[2] = connect(m_service, &WebSocketService::gymInviteStatusChanged, this,
                                     [this](const GymInviteStatusEvent&) {
                                         if (!m_container)
                                             return;
                                         m_container->invalidate(QStringLiteral("incomingGymInvitesProvider"));
                                         m_container->invalidate(QStringLiteral("staffOutgoingInvitesProvider"));
                                     });
    }

    void cancel()
    {
        // Disconnecting an empty or already disconnected handle does nothing, so this works before
        // the first wire() and twice in a row.
        for (QMetaObject::Connection& c : m_subscriptions)
            QObject::disconnect(c);
    }

    QPointer<ProviderContainer> m_container;
    WebSocketService* m_service;
    std::array<QMetaObject::Connection, 3> m_subscriptions;
};

// Each frame becomes an event of its own, even when equal to the previous one.
void publishDeskFrame(ProviderContainer& container,
                      const StateProvider<std::optional<DeskFrameEvent>>& holder,
                      const QJsonObject& frame)
{
    // Shared by both holders and counted from 1: a check-in followed by a denial gives 1 and 2.
    // The increment is not atomic, so frames have to be published from one thread.
    static quint64 sequence = 0;
    container.set(holder, std::optional<DeskFrameEvent>());
    container.set(holder, std::optional<DeskFrameEvent>(DeskFrameEvent{++sequence, frame}));
}

// Reads the sink inside the try, so an exception while the provider is being created is caught
// like one from the sink itself. A null or empty sink drops the notification.
void notify(ProviderContainer& container, LiveNotification notification)
{
    try {
        const std::shared_ptr<LiveNotificationSink> sink =
            container.read(liveNotificationSinkProvider);
        if (sink && *sink)
            (*sink)(notification);
    } catch (const std::exception& e) {
        // A notification that cannot be shown never affects the socket or the frame.
        qDebug().noquote() << "[WS] local notification failed:" << e.what();
    }
}

// A missing key and an empty text both come out as an empty string. Callers that must tell them
// apart use extractText directly.
QString frameText(const QJsonObject& frame, const char* key)
{
    return extractText(frame.value(QLatin1String(key))).value_or(QString());
}

} // namespace

// ---- co-op state ----

void CoopNotifier::reset()
{
    setState(CoopState{});
}

void CoopNotifier::setInviting(const QString& partnerId)
{
    // Builds a whole new state, so the name and picture of an earlier partner do not linger beside
    // the new id.
    setState(CoopState{CoopStatus::inviting, partnerId, std::nullopt, std::nullopt});
}

void CoopNotifier::setActive(const QString& partnerId, const QString& partnerName,
                             const QString& partnerPicture)
{
    // An empty picture is stored as a present, empty text, not as none.
    setState(CoopState{CoopStatus::active, partnerId, partnerName, partnerPicture});
}

QString coopWorkoutLocation(const QString& partnerId, const QString& partnerName,
                            const std::optional<QString>& partnerPicture)
{
    // Encoding keeps a value from being read as more of the query: the name "Anna & Li" becomes
    // "Anna%20%26%20Li", so its "&" cannot start another parameter.
    QString location = QStringLiteral("/workouts?partner_id=") + QString::fromUtf8(QUrl::toPercentEncoding(partnerId)) +
                       QStringLiteral("&partner_name=") + QString::fromUtf8(QUrl::toPercentEncoding(partnerName));
    // Tests presence, not content: a present but empty picture still adds "&partner_picture=" with
    // nothing after it.
    if (partnerPicture)
        location += QStringLiteral("&partner_picture=") + QString::fromUtf8(QUrl::toPercentEncoding(*partnerPicture));
    return location;
}

void CoopNotifier::setState(CoopState state)
{
    // After disposal the new state is dropped and no signal goes out.
    if (isDisposed())
        return;
    // Stored before the signal, so a listener that calls state() sees the new value. There is no
    // comparison with the old one: setting an equal state still emits changed().
    m_state = std::move(state);
    Q_EMIT changed();
}

const NotifierProvider<CoopNotifier> coopProvider{
    QStringLiteral("coopProvider"), [](ProviderContainer&) { return new CoopNotifier; }};

// ---- desk holders ----

const StateProvider<std::optional<DeskFrameEvent>> checkinNotifier{
    QStringLiteral("checkinNotifier"),
    [](ProviderContainer&) { return std::optional<DeskFrameEvent>(); }};

const StateProvider<std::optional<DeskFrameEvent>> denialNotifier{
    QStringLiteral("denialNotifier"),
    [](ProviderContainer&) { return std::optional<DeskFrameEvent>(); }};

// ---- socket ----

const Provider<LiveNotificationSink> liveNotificationSinkProvider{
    QStringLiteral("liveNotificationSinkProvider"), [](ProviderContainer& c) {
        // The function may be kept longer than the container, so it holds a guarded pointer and
        // drops the notification once the container is gone.
        QPointer<ProviderContainer> container = &c;
        return std::make_shared<LiveNotificationSink>([container](const LiveNotification& n) {
            if (!container)
                return;
            // Read at each call rather than when the sink is made, so creating the sink does not
            // create the notification service.
            auto service = container->read(localNotificationServiceProvider);
            fireAndForget(service->show(n.title, n.body, n.payload), "[WS]");
        });
    }};

const Provider<TimerSource> websocketTimersProvider{
    QStringLiteral("websocketTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

const Provider<WebSocketService> websocketServiceProvider{
    QStringLiteral("websocketServiceProvider"), [](ProviderContainer& c) {
        auto service = std::make_shared<WebSocketService>(
            c.read(storageServiceProvider), c.read(clockProvider), c.read(websocketTimersProvider));
        // Without settings the service keeps its own storage base URL.
        if (const auto settings = c.read(appSettingsProvider))
            service->setStorageBaseUrl(settings->hostedDbUrl());
        // A lost socket may be the backend gone: the offline banner asks it at once.
        QObject::connect(service.get(), &WebSocketService::connectionLost, service.get(),
                         [reach = std::weak_ptr<ServerReachability>(c.read(serverReachabilityProvider))] {
                             if (const auto r = reach.lock())
                                 r->suspect();
                         });
        // Owned by the service through its QObject parent, so nothing here deletes it.
        auto* wiring = new LiveWiring(c, *service);
        const std::shared_ptr<AuthNotifier> auth = c.read(authProvider);
        // With wiring as the context object, Qt drops this connection when wiring is destroyed, so
        // the captured pointer is not used afterwards.
        QObject::connect(auth.get(), &AuthNotifier::stateChanged, wiring,
                         [wiring](const AuthState& state) { wiring->onSession(state); });
        // The signal reports later changes only, so a session already signed in is handed over by
        // hand. Any other state needs nothing, as this socket has not been connected yet.
        if (auth->state().status == AuthStatus::authenticated)
            wiring->onSession(auth->state());
        return service;
    }};

// ---- frame handler ----

std::optional<QString> extractText(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        // The order decides when several keys are present: {"text": "A", "content": "B"} gives
        // "B".
        for (const char* key : {"content", "text", "body", "message"}) {
            const QJsonValue v = map.value(QLatin1String(key));
            // The first present key settles the result, even if its text form is none. The value
            // goes to idText and not back through extractText, so a map nested inside is not
            // searched for these keys.
            if (!jsonread::isAbsent(v))
                return jsonread::idText(v);
        }
        return std::nullopt;
    }
    return jsonread::idText(value);
}

QString chatNotificationBody(const QJsonObject& frame)
{
    std::optional<QString> body = extractText(frame.value(QLatin1String("text")));
    // Tried only when "text" gives none. An empty "text" counts as found, so the message's own
    // text is then passed over and the media label below is tried.
    if (!body)
        body = extractText(frame.value(QLatin1String("message")));
    QString text = body.value_or(QString());
    if (text.isEmpty()) {
        // If "message" is a plain text or missing, toObject() gives an empty object and media
        // stays empty. The body then stays empty too, as it does for a media type not listed here.
        const QString media = frame.value(QLatin1String("message"))
                                  .toObject()
                                  .value(QLatin1String("media_type"))
                                  .toString();
        if (media == QLatin1String("image"))
            text = QStringLiteral("📷 Foto");
        else if (media == QLatin1String("video"))
            text = QStringLiteral("🎥 Video");
        else if (media == QLatin1String("voice"))
            text = QStringLiteral("🎙️ Messaggio vocale");
    }
    if (text.size() > kBodyLimit) {
        // A body of 120 units keeps 100 and ends up 103 long with the dots. If unit 100 is the
        // first half of a surrogate pair, the cut moves to 99 and the result is 102 long. A body
        // of exactly 100 is left whole.
        qsizetype cut = kBodyLimit;
        if (text.at(cut - 1).isHighSurrogate())
            --cut; // never split an emoji in half
        text = text.left(cut) + QStringLiteral("...");
    }
    return text;
}

// Compares the type exactly. A frame with no "type", or one that is not a text, gives an empty
// type and matches no branch.
void handleLocalNotification(ProviderContainer& container, const QJsonObject& frame)
{
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("notification") || type == QLatin1String("automated_message")) {
        // Looks in "message" before "body", and turns to "body" only when "message" gives none,
        // not when it is empty.
        std::optional<QString> body = extractText(frame.value(QLatin1String("message")));
        if (!body)
            body = extractText(frame.value(QLatin1String("body")));
        notify(container,
               LiveNotification{frameText(frame, "title"), body.value_or(QString()), std::nullopt});
    } else if (type == QLatin1String("client_checkin")) {
        qDebug().noquote() << "[CHECKIN] Setting checkinNotifier with: " +
                                  frameText(frame, "username");
        // Desk frames are published whole and raise no local notification here; what is shown is
        // up to the holder's listeners.
        publishDeskFrame(container, checkinNotifier, frame);
    } else if (type == QLatin1String("client_denied")) {
        qDebug().noquote() << "[DENIAL] Setting denialNotifier with: " +
                                  frameText(frame, "username") + QStringLiteral(" reason=") +
                                  frameText(frame, "reason");
        publishDeskFrame(container, denialNotifier, frame);
    } else if (type == QLatin1String("new_message")) {
        // A missing and an empty sender name both lead to the generic title. The payload carries
        // the conversation: id "c7" gives "chat_c7", and a frame without an id gives just "chat_".
        const QString sender = frameText(frame, "sender_name");
        notify(container,
               LiveNotification{sender.isEmpty() ? QStringLiteral("Nuovo messaggio") : sender,
                                chatNotificationBody(frame),
                                QStringLiteral("chat_") + frameText(frame, "conversation_id")});
    }
    // Every other type (pong, ping, the co-op frames, unknown ones): nothing here.
}
