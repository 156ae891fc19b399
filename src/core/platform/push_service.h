#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// Push registration of this installation. The desktop build has no push service: the default
// implementation does nothing; the live-channel layer replaces it.
class PushService {
public:
    virtual ~PushService() = default;
    virtual QCoro::Task<> init() { co_return; }
    virtual QCoro::Task<> unregister() { co_return; }
    // The application was opened from a push message that is still being routed.
    virtual bool openedFromMessage() const { return false; }
};

// One push message: its data texts, its optional notification (title, body) and its id.
struct PushMessage {
    QString messageId;
    QMap<QString, QString> data;
    bool hasNotification = false;
    QString title;
    QString body;
};

enum class PushPermission { authorized, provisional, denied, notDetermined };
QString pushPermissionName(PushPermission permission);

// The platform's push facility. This machine has none: nobody is asked for permission, there
// is no device token and no launch message, and nothing arrives unless something hands it to
// deliver...() (a platform bridge, or a test).
class PushMessaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<PushPermission> requestPermission();
    virtual QCoro::Task<std::optional<QString>> deviceToken();
    // The push that launched the application, taken once.
    virtual QCoro::Task<std::optional<PushMessage>> takeInitialMessage();
    // A launch message is waiting to be taken.
    virtual bool hasInitialMessage() const { return false; }

    void deliverForeground(const PushMessage& message) { Q_EMIT foregroundMessage(message); }
    void deliverOpened(const PushMessage& message) { Q_EMIT openedMessage(message); }
    void deliverBackground(const PushMessage& message) { Q_EMIT backgroundMessage(message); }
    void deliverNewToken(const QString& token) { Q_EMIT tokenRefreshed(token); }

Q_SIGNALS:
    void foregroundMessage(const PushMessage& message);
    void openedMessage(const PushMessage& message);
    void backgroundMessage(const PushMessage& message);
    void tokenRefreshed(const QString& token);
};
