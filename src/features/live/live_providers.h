#pragma once

#include "core/platform/provider_container.h"
#include "features/live/websocket_service.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// The co-op workout state the client home, the co-op invite sheet and the workout screen share.
enum class CoopStatus { idle, inviting, active };

struct CoopState {
    CoopStatus status = CoopStatus::idle;
    std::optional<QString> partnerId;
    std::optional<QString> partnerName;
    std::optional<QString> partnerPicture;
    bool operator==(const CoopState&) const = default;
};

class CoopNotifier : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    const CoopState& state() const { return m_state; }

    // Back to idle with no partner (finished, declined or cancelled, or the partner finished).
    void reset();
    // The client has sent an invitation to partnerId.
    void setInviting(const QString& partnerId);
    // An invitation was accepted by either side.
    void setActive(const QString& partnerId, const QString& partnerName,
                   const QString& partnerPicture);

private:
    void setState(CoopState state);
    CoopState m_state;
};

extern const NotifierProvider<CoopNotifier> coopProvider;

// "/workouts?partner_id=...&partner_name=...[&partner_picture=...]", each value percent-encoded.
QString coopWorkoutLocation(const QString& partnerId, const QString& partnerName,
                            const std::optional<QString>& partnerPicture);

// One check-in or access denial as the front desk receives it. The sequence number tells two
// equal frames apart: each frame is its own event.
struct DeskFrameEvent {
    quint64 sequence = 0;
    QJsonObject frame;
    bool operator==(const DeskFrameEvent&) const = default;
};

// The last "client_checkin" and "client_denied" frames. Each publication first clears the
// holder (listeners ignore the empty value) and then sets the new event.
extern const StateProvider<std::optional<DeskFrameEvent>> checkinNotifier;
extern const StateProvider<std::optional<DeskFrameEvent>> denialNotifier;

// A local notification the live channel asks for.
struct LiveNotification {
    QString title;
    QString body;
    std::optional<QString> payload; // "chat_" + conversation id for chat messages
};
// Shows a local notification without blocking or throwing to the caller.
using LiveNotificationSink = std::function<void(const LiveNotification&)>;
extern const Provider<LiveNotificationSink> liveNotificationSinkProvider;

// The socket's timers (tests override them with a manual source).
extern const Provider<TimerSource> websocketTimersProvider;

// The session's socket: connects at sign-in (or at creation when signed in already),
// disconnects at sign-out, is disposed with the container.
extern const Provider<WebSocketService> websocketServiceProvider;

// The handler wired to the socket's messages: local notifications and the desk's holders.
void handleLocalNotification(ProviderContainer& container, const QJsonObject& frame);

// None for none; a text itself; for a map the text form of its first present key among
// content, text, body, message (none when none is present); any other value its text form.
std::optional<QString> extractText(const QJsonValue& value);

// The chat notification's body for a "new_message" frame.
QString chatNotificationBody(const QJsonObject& frame);
