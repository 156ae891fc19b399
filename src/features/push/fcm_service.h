#pragma once

#include "core/models/role.h"
#include "core/platform/push_service.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class UrlOpener;
class ApiClient;
class AppNavigator;
class LocalNotificationService;

// What an opened push asks a role home to open once it is shown.
struct PushIntent {
    enum class Kind { chat, post, appointments, friends, notifications };
    Kind kind;
    QString id; // the conversation or post; empty for the counters (they are incremented)
};

// Registers this device for push messages, shows foreground pushes as local notifications and
// turns an opened push into a route and, where a home has to open something, a pending intent.
class FcmService : public QObject, public PushService {
    Q_OBJECT
public:
    // What the service needs of the application; the provider that builds it fills this in.
    struct Deps {
        std::function<std::shared_ptr<ApiClient>()> apiClient;
        std::shared_ptr<AppNavigator> navigator;
        std::function<std::optional<Role>()> role; // of the signed-in user; may throw
        std::function<void(const PushIntent&)> setIntent;
        std::function<std::shared_ptr<LocalNotificationService>()> notifications;
        std::shared_ptr<PushMessaging> messaging; // none: this machine's facility
        std::shared_ptr<UrlOpener> urlOpener; // none: the system's opener
    };

    struct RoleRoutes {
        QString home;
        std::optional<QString> community;
        std::optional<QString> schedule;
        QString profile;
    };

    explicit FcmService(Deps deps, QObject* parent = nullptr);
    ~FcmService() override;

    // Never fails; callers do not depend on its outcome.
    QCoro::Task<> init() override;
    QCoro::Task<> unregister() override;
    bool openedFromMessage() const override;

    bool isListening() const { return m_listening; }
    bool isInitialized() const { return m_initialized; }
    PushMessaging& messaging() const { return *m_messaging; }

    static RoleRoutes routesFor(const std::optional<Role>& role);
    static std::optional<QString> staffDocumentsRoute(const std::optional<Role>& role);
    // The data map as logged: every entry but the link.
    static QString describe(const QMap<QString, QString>& data);

    // A push the user opened (or the one that launched the application).
    void handleOpened(const PushMessage& message);
    void handleForeground(const PushMessage& message);
    // A local notification the user opened: its payload as a push's data.
    void handleNotificationTap(const QString& payload);

private:
    void subscribe();
    QCoro::Task<> registerToken(QString token);
    void routeType(const QString& type, const QMap<QString, QString>& data);
    void applyRoute(const QString& type, const QMap<QString, QString>& data,
                    const std::optional<Role>& role);
    void go(const QString& location);
    void bump(PushIntent::Kind kind);
    void set(PushIntent::Kind kind, const QString& id);
    void openExternal(const QString& link);

    Deps m_deps;
    std::shared_ptr<PushMessaging> m_messaging;
    std::shared_ptr<ApiClient> m_api;
    bool m_listening = false;
    bool m_initialized = false;
    bool m_initRunning = false;
    bool m_refreshSubscribed = false;
};
