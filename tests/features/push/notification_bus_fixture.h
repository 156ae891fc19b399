#pragma once

// A private session bus (its own dbus-daemon on a socket in a temporary folder) with a
// stand-in notification server on it, so that the notification code talks real D-Bus without
// touching the desktop's bus.

#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace testutil {

// Answers the org.freedesktop.Notifications calls and records them.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QVariantList args;
    };

    bool failNotify = false; // Notify answers an error
    bool silent = false;     // nothing is answered at all

    QList<Call> calls(const QString& member = {}) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Call> out;
        for (const Call& c : m_calls)
            if (member.isEmpty() || c.member == member)
                out << c;
        return out;
    }

    // The ids Notify answered with, in order.
    QList<uint> issued() const
    {
        QMutexLocker lock(&m_mutex);
        return m_issued;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_calls << Call{message.member(), message.arguments()};
        }
        if (silent)
            return true;
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{"body", "actions"}));
        } else if (member == QLatin1String("Notify")) {
            if (failNotify) {
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             QStringLiteral("refused")));
                return true;
            }
            const uint replaces = message.arguments().value(1).toUInt();
            QMutexLocker lock(&m_mutex);
            const uint id = replaces ? replaces : m_nextId++;
            m_issued << id;
            connection.send(message.createReply(QVariant::fromValue(id)));
        } else if (member == QLatin1String("CloseNotification")) {
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QList<uint> m_issued;
    uint m_nextId = 1;
};

class NotificationBus {
public:
    // Starts the bus; withServer also puts the notification server on it.
    explicit NotificationBus(bool withServer = true)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                "1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
        file.close();
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!waitUntil([this] {
                return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning;
            }))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty())
            return;
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_clientName = QStringLiteral("client-") + tag;
        m_serverName = QStringLiteral("server-") + tag;
        QDBusConnection::connectToBus(m_address, m_clientName);
        if (withServer) {
            QDBusConnection server = QDBusConnection::connectToBus(m_address, m_serverName);
            server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                         &m_server);
            server.registerService(QStringLiteral("org.freedesktop.Notifications"));
        }
    }

    ~NotificationBus()
    {
        if (!m_serverName.isEmpty()) {
            QDBusConnection(m_serverName)
                .unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(m_serverName);
        }
        if (!m_clientName.isEmpty())
            QDBusConnection::disconnectFromBus(m_clientName);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    bool isUp() const { return !m_clientName.isEmpty() && client().isConnected(); }
    QDBusConnection client() const { return QDBusConnection(m_clientName); }
    FakeNotificationServer& server() { return m_server; }

    // The server announces that the user opened notification id.
    void invoke(uint id, const QString& action = QStringLiteral("default"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection(m_serverName).send(signal);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_clientName;
    QString m_serverName;
    FakeNotificationServer m_server;
};

} // namespace testutil
