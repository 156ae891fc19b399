/*
 * Registers the device's push token with the backend and turns opened notifications into
 * navigation. init() subscribes to the messaging source, handles a message that launched the
 * program, asks for permission and registers the token. Foreground messages are shown as local
 * notifications whose payload carries the data, and a tap on one leads back into handleOpened().
 * From there routeType() and applyRoute() choose a route by message type and role, often setting a
 * PushIntent before navigating so the target screen can know what to open. Failures of the
 * requests are logged and not passed on.
 */
#include "features/push/fcm_service.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/utils/ordered_json.h"
#include "features/push/deep_link_service.h"
#include "features/push/local_notification_service.h"
#include "core/platform/url_opener.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kRegister = QStringLiteral("/api/notifications/register-device");
const QString kUnregister = QStringLiteral("/api/notifications/unregister-device");

// applyRoute sends these to the role's home, with the conversation as a chat intent when the data
// names one.
const QSet<QString> kChatTypes{QStringLiteral("chat_message"), QStringLiteral("new_message"),
                               QStringLiteral("automated_message"),
                               QStringLiteral("whatsapp_pending")};
// These lead to the role's community page, with the post as an intent when the data has a post_id.
const QSet<QString> kCommunityTypes{QStringLiteral("community_comment"),
                                    QStringLiteral("community_like"),
                                    QStringLiteral("community_event"),
                                    QStringLiteral("community_mention"),
                                    QStringLiteral("event_participation"),
                                    QStringLiteral("new_comment"),
                                    QStringLiteral("new_post"),
                                    QStringLiteral("post_liked")};
// These open the role's schedule, or its home with an appointments intent where the role has no
// schedule route.
const QSet<QString> kAppointmentTypes{QStringLiteral("appointment"),
                                      QStringLiteral("appointment_scheduled"),
                                      QStringLiteral("appointment_confirmed"),
                                      QStringLiteral("appointment_canceled"),
                                      QStringLiteral("appointment_declined"),
                                      QStringLiteral("appointment_pending"),
                                      QStringLiteral("appointment_pending_reminder"),
                                      QStringLiteral("appointment_accepted"),
                                      QStringLiteral("nutrition_appointment"),
                                      QStringLiteral("nutrition_appointment_booked"),
                                      QStringLiteral("nutrition_appointment_canceled"),
                                      QStringLiteral("facility_booked"),
                                      QStringLiteral("facility_booking"),
                                      QStringLiteral("1on1_appointment")};
const QSet<QString> kProfileTypes{QStringLiteral("certificate_rejected"),
                                  QStringLiteral("medical_cert_expiring"),
                                  QStringLiteral("medical_cert_expired")};
const QSet<QString> kHomeTypes{QStringLiteral("course"), QStringLiteral("course_enrolled"),
                               QStringLiteral("waitlist_spot")};
// These open the role's home with the notifications intent. An unknown type ends the same way, so
// the set mainly spares them the extra log line for unknown types.
const QSet<QString> kNotificationListTypes{
    QStringLiteral("staff_password_reset_request"), QStringLiteral("gym_transfer"),
    QStringLiteral("gym_invite_received"),          QStringLiteral("gym_invite_cancelled"),
    QStringLiteral("gym_invite_accepted"),          QStringLiteral("gym_invite_rejected")};

QString roleText(const std::optional<Role>& role)
{
    return role ? roleName(*role) : QStringLiteral("null");
}

} // namespace

FcmService::FcmService(Deps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_messaging(m_deps.messaging ? m_deps.messaging : std::make_shared<PushMessaging>())
{
}

FcmService::~FcmService() = default;

bool FcmService::openedFromMessage() const
{
    return m_messaging->hasInitialMessage();
}

// The values are home, community, schedule and profile, in that order; nullopt marks a page the
// role lacks, for which applyRoute uses home and an intent. An unknown role is treated as a
// client. Staff have their schedule on the home route, and nutritionists their profile.
FcmService::RoleRoutes FcmService::routesFor(const std::optional<Role>& role)
{
    switch (role.value_or(Role::client)) {
    case Role::owner:
        return {QStringLiteral("/owner"), QStringLiteral("/owner/community"), std::nullopt,
                QStringLiteral("/owner/profile")};
    case Role::trainer:
        return {QStringLiteral("/trainer"), QStringLiteral("/trainer/community"),
                QStringLiteral("/trainer/schedule"), QStringLiteral("/trainer/profile")};
    case Role::nutritionist:
        return {QStringLiteral("/nutritionist"), QStringLiteral("/nutritionist/community"),
                QStringLiteral("/nutritionist/schedule"), QStringLiteral("/nutritionist")};
    case Role::staff:
        return {QStringLiteral("/staff"), std::nullopt, QStringLiteral("/staff"),
                QStringLiteral("/staff/settings")};
    case Role::client:
        break;
    }
    return {QStringLiteral("/home"), QStringLiteral("/community"), std::nullopt,
            QStringLiteral("/profile")};
}

std::optional<QString> FcmService::staffDocumentsRoute(const std::optional<Role>& role)
{
    if (role == Role::staff)
        return QStringLiteral("/staff/documents");
    return std::nullopt;
}

QString FcmService::describe(const QMap<QString, QString>& data)
{
    // The link may carry a one-time token: it never reaches the log.
    QStringList parts;
    // Entries come out in key order, as QMap iterates sorted.
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key() != QLatin1String("link"))
            parts << it.key() + QStringLiteral(": ") + it.value();
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Called from init() while m_listening is false. Running it twice would connect the signals twice,
// and one opened message would then navigate twice.
void FcmService::subscribe()
{
    connect(m_messaging.get(), &PushMessaging::foregroundMessage, this,
            &FcmService::handleForeground);
    connect(m_messaging.get(), &PushMessaging::openedMessage, this, &FcmService::handleOpened);
    m_listening = true;
    connect(m_messaging.get(), &PushMessaging::backgroundMessage, this,
            [](const PushMessage& message) {
                qDebug().noquote() << "[FCM] Background message: " + message.messageId;
            });
    if (m_deps.notifications) {
        if (auto notifications = m_deps.notifications())
            connect(notifications.get(), &LocalNotificationService::tapped, this,
                    &FcmService::handleNotificationTap);
    }
}

// May be called at each sign-in. The first complete run does the whole set-up; later ones take the
// current API client and register the token again with it. A run stopped by a refused permission
// or an exception leaves m_initialized false, so the next call tries again, without subscribing a
// second time.
QCoro::Task<> FcmService::init()
{
    QPointer<FcmService> self = this;
    // Fetched before the early exits, so that even a call that returns at once updates the client
    // used by registerToken and unregister.
    if (m_deps.apiClient)
        m_api = m_deps.apiClient();
    if (m_initialized) {
        try {
            const std::optional<QString> token = co_await m_messaging->deviceToken();
            if (self && token && !token->isEmpty())
                co_await registerToken(*token);
        } catch (const std::exception&) {
        }
        co_return;
    }
    // A second sign-in while the first init still runs only hands over its client.
    if (m_initRunning)
        co_return;
    m_initRunning = true;
    try {
        if (!m_listening) {
            subscribe();
            // The signals are connected before this first suspension, so messages opened during
            // the wait are not missed. The launching message is handled ahead of the permission
            // request, so a refusal does not stop its navigation.
            const std::optional<PushMessage> initial = co_await m_messaging->takeInitialMessage();
            if (!self)
                co_return;
            if (initial)
                handleOpened(*initial);
        }
        const PushPermission permission = co_await m_messaging->requestPermission();
        if (!self)
            co_return;
        qDebug().noquote() << "[FCM] Permission: " + pushPermissionName(permission);
        // Message handling stays subscribed after a refusal; just the token steps are left out.
        // The running flag must be cleared here because this return bypasses the end of the
        // function.
        if (permission == PushPermission::denied) {
            qDebug().noquote() << "[FCM] Permission denied — skipping token registration";
            m_initRunning = false;
            co_return;
        }
        const std::optional<QString> token = co_await m_messaging->deviceToken();
        if (!self)
            co_return;
        if (token && !token->isEmpty())
            co_await registerToken(*token);
        else
            qDebug().noquote() << "[FCM] No device token — registration skipped";
        if (!self)
            co_return;
        // Has its own flag so that the connection is made once, however often init() runs. A
        // refreshed token is then registered with whichever client is current at that time.
        if (!m_refreshSubscribed) {
            m_refreshSubscribed = true;
            connect(m_messaging.get(), &PushMessaging::tokenRefreshed, this,
                    [this](const QString& fresh) { fireAndForget(registerToken(fresh), "[FCM]"); });
        }
        // Also reached when there was no token or its registration failed, since registerToken
        // catches its own errors. The next init() then takes the short path above and tries the
        // registration again.
        m_initialized = true;
        qDebug().noquote() << "[FCM] Service initialized";
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[FCM] Init error: ") + QString::fromUtf8(e.what());
    }
    // The service may have been destroyed during one of the waits, so the member is touched only
    // after this check.
    if (self)
        m_initRunning = false;
}

QCoro::Task<> FcmService::registerToken(QString token)
{
    // The local shared pointer keeps this client alive during the request, even if init() replaces
    // m_api or the service goes away meanwhile.
    const std::shared_ptr<ApiClient> api = m_api;
    if (!api || token.isEmpty())
        co_return;
    try {
        const OJson body = OJson::object({{QStringLiteral("token"), token},
                                          {QStringLiteral("platform"), QStringLiteral("android")}});
        co_await api->post(kRegister, body);
        qDebug().noquote() << "[FCM] Token registered";
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[FCM] Token registration failed: ") +
                                  QString::fromUtf8(e.what());
    }
}

// Removes this device's token from the backend using the client held at the start of the call.
// m_initialized and the subscriptions are left alone, so the next init() only has to register the
// token again.
QCoro::Task<> FcmService::unregister()
{
    QPointer<FcmService> self = this;
    const std::shared_ptr<ApiClient> api = m_api;
    if (!api)
        co_return;
    try {
        const std::optional<QString> token = co_await m_messaging->deviceToken();
        // Without a token there is nothing to name in the request, so none is sent.
        if (!self || !token || token->isEmpty())
            co_return;
        const OJson body = OJson::object({{QStringLiteral("token"), *token}});
        co_await api->del(kUnregister, body);
        qDebug().noquote() << "[FCM] Token unregistered";
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[FCM] Unregister failed: ") +
                                  QString::fromUtf8(e.what());
    }
}

void FcmService::handleForeground(const PushMessage& message)
{
    qDebug().noquote() << "[FCM] Foreground: " + message.title + " data=" + describe(message.data);
    // Data-only messages are logged and not shown.
    if (!message.hasNotification || !m_deps.notifications)
        return;
    auto notifications = m_deps.notifications();
    if (!notifications)
        return;
    // The whole data map travels as compact JSON in the notification's payload, for example
    // {"post_id":"5","type":"new_comment"}. handleNotificationTap parses it back, so a tap routes
    // like a message opened directly.
    QJsonObject data;
    for (auto it = message.data.cbegin(); it != message.data.cend(); ++it)
        data.insert(it.key(), it.value());
    const QString payload = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    fireAndForget(notifications->show(message.title, message.body, payload), "[FCM]");
}

// Rebuilds a PushMessage from the payload and hands it to handleOpened, so taps and opened pushes
// share one routing path.
void FcmService::handleNotificationTap(const QString& payload)
{
    PushMessage message;
    // The short form names a conversation: "chat_17" becomes type chat_message with
    // conversation_id "17", the part after the five-character prefix.
    if (payload.startsWith(QLatin1String("chat_"))) {
        message.data.insert(QStringLiteral("type"), QStringLiteral("chat_message"));
        message.data.insert(QStringLiteral("conversation_id"), payload.mid(5));
    } else {
        // Text that is not a JSON object yields an empty object and so a message without data,
        // which handleOpened answers with the notifications. Values that are not strings are
        // skipped; the payloads from handleForeground contain strings throughout.
        const QJsonObject data = QJsonDocument::fromJson(payload.toUtf8()).object();
        for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
            if (it.value().isString())
                message.data.insert(it.key(), it.value().toString());
        }
    }
    handleOpened(message);
}

// The type decides first, and a link is looked at here just when there is no type. With neither,
// the notifications intent is set and "/home" opened.
void FcmService::handleOpened(const PushMessage& message)
{
    const QMap<QString, QString>& data = message.data;
    qDebug().noquote() << "[FCM] Opened app from notification: " + describe(data);
    const QString type = data.value(QStringLiteral("type"));
    if (!type.isEmpty()) {
        routeType(type, data);
        return;
    }
    const QString link = data.value(QStringLiteral("link"));
    if (!link.isEmpty()) {
        // Accepts "post" and "posts" and stops at a slash, query or fragment:
        // "/community/posts/42?x=1" captures "42". Links without such a path go to the URL opener.
        static const QRegularExpression post(QStringLiteral("/community/posts?/([^/?#]+)"));
        const QRegularExpressionMatch match = post.match(link);
        if (match.hasMatch()) {
            set(PushIntent::Kind::post, match.captured(1));
            go(QStringLiteral("/community"));
        } else {
            openExternal(link);
        }
        return;
    }
    qDebug().noquote() << "[FCM] No type/link in payload — opening notifications sheet";
    bump(PushIntent::Kind::notifications);
    go(QStringLiteral("/home"));
}

// Does nothing while the navigator has no view. An intent set beforehand remains set in that case.
void FcmService::go(const QString& location)
{
    if (m_deps.navigator && m_deps.navigator->hasView())
        m_deps.navigator->go(location);
}

// An intent without an id, for targets that are a list or a section rather than one item.
void FcmService::bump(PushIntent::Kind kind)
{
    if (m_deps.setIntent)
        m_deps.setIntent(PushIntent{kind, QString()});
}

void FcmService::set(PushIntent::Kind kind, const QString& id)
{
    if (m_deps.setIntent)
        m_deps.setIntent(PushIntent{kind, id});
}

void FcmService::openExternal(const QString& link)
{
    // A link from a push is backend data: the opener lets only the web and the share schemes
    // leave the app.
    if (!m_deps.urlOpener)
        m_deps.urlOpener = std::make_shared<UrlOpener>();
    // The log line leaves the link out, since it may contain a token.
    if (!m_deps.urlOpener->open(link))
        qDebug().noquote() << "[FCM] Link not opened";
}

void FcmService::routeType(const QString& type, const QMap<QString, QString>& data)
{
    qDebug().noquote() << "[FCM] _deepLink type=" + type + " data=" + describe(data);
    // Checked before applyRoute, so a message that cannot be routed sets no intent either.
    if (!m_deps.navigator || !m_deps.navigator->hasView()) {
        qDebug().noquote() << "[FCM] No navigator context available — cannot deep link";
        return;
    }
    std::optional<Role> role;
    try {
        if (m_deps.role)
            role = m_deps.role();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[FCM] Could not read role: ") +
                                  QString::fromUtf8(e.what());
        // A role that cannot be read counts as none, and routesFor then gives the client's routes,
        // so the message still leads somewhere.
        role.reset();
    }
    try {
        applyRoute(type, data, role);
        qDebug().noquote() << "[FCM] Deep-linked to " + type + " (role=" + roleText(role) + ")";
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[FCM] Deep link failed: ") +
                                  QString::fromUtf8(e.what());
    }
}

// Tests the type against the sets and single names in turn; the first match decides and the last
// branch takes what is unknown. Intents are set before go(), so they are in place when the target
// page opens.
void FcmService::applyRoute(const QString& type, const QMap<QString, QString>& data,
                            const std::optional<Role>& role)
{
    const RoleRoutes routes = routesFor(role);
    // A route the role lacks falls back to its home, with the intent that stands in for it.
    auto goOr = [&](const std::optional<QString>& route, PushIntent::Kind fallback) {
        // Returns true when the fallback was taken. An owner has no schedule route, so an
        // appointment message sets the appointments intent and opens "/owner"; for a trainer it
        // opens "/trainer/schedule" and sets nothing.
        if (route) {
            go(*route);
            return false;
        }
        bump(fallback);
        go(routes.home);
        return true;
    };
    if (kChatTypes.contains(type)) {
        const QString conversation = data.value(QStringLiteral("conversation_id"));
        if (!conversation.isEmpty()) {
            set(PushIntent::Kind::chat, conversation);
            qDebug().noquote() << "[FCM] Set pendingOpenChatId=" + conversation;
        }
        go(routes.home);
    } else if (kCommunityTypes.contains(type)) {
        const QString postId = data.value(QStringLiteral("post_id"));
        if (!postId.isEmpty()) {
            set(PushIntent::Kind::post, postId);
            qDebug().noquote() << "[FCM] Set pendingOpenPostId=" + postId;
        }
        goOr(routes.community, PushIntent::Kind::notifications);
    } else if (kAppointmentTypes.contains(type)) {
        if (goOr(routes.schedule, PushIntent::Kind::appointments))
            qDebug().noquote() << "[FCM] Bumped pendingOpenAppointments";
    } else if (type == QLatin1String("friend_request")) {
        bump(PushIntent::Kind::friends);
        qDebug().noquote() << "[FCM] Bumped pendingOpenFriends";
        go(routes.home);
    } else if (type == QLatin1String("certificate_pending")) {
        // Staff go to their documents page; other roles get their home with the notifications
        // intent.
        goOr(staffDocumentsRoute(role), PushIntent::Kind::notifications);
    } else if (kProfileTypes.contains(type)) {
        go(routes.profile);
    } else if (kHomeTypes.contains(type)) {
        go(routes.home);
    } else if (kNotificationListTypes.contains(type)) {
        // Passing nullopt forces the fallback: home with the notifications intent.
        goOr(std::nullopt, PushIntent::Kind::notifications);
    } else if (type == QLatin1String("send_credentials_link") &&
               !data.value(QStringLiteral("link")).isEmpty()) {
        // With a link this type leaves the app through the URL opener and no route changes.
        // Without one the next branch shows the notifications.
        openExternal(data.value(QStringLiteral("link")));
    } else if (type == QLatin1String("send_credentials_link")) {
        goOr(std::nullopt, PushIntent::Kind::notifications);
    } else {
        goOr(std::nullopt, PushIntent::Kind::notifications);
        qDebug().noquote() << "[FCM] Bumped pendingOpenNotifications (type=" + type + ")";
    }
}
