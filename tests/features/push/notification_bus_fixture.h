/*
 * Starts a D-Bus daemon of its own for a test, opens a client connection to it and, on request, a
 * second connection that owns the notification service name. Calls that reach the service are
 * recorded first and then answered, refused or left unanswered, depending on two flags. A test
 * checks isUp(), hands client() to the code it exercises, waits on calls() or issued(), and then
 * uses invoke() with an issued id to play the user's click. A mutex guards the recorded lists, so
 * they can be read while a call is being handled.
 */
#pragma once

// A private session bus (support/private_bus.h) with a
// stand-in notification server on it, so that the notification code talks real D-Bus without
// touching the desktop's bus.

#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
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
    // The call is still recorded, but the caller gets neither a reply nor an error.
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
            // This lock ends before the answer is built, because the Notify branch takes the same
            // non-recursive mutex again and would otherwise deadlock.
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
            // Argument 1 is the id to replace. With 0 a fresh id is taken from m_nextId; with 3
            // the answer is 3 and m_nextId stays put.
            const uint replaces = message.arguments().value(1).toUInt();
            QMutexLocker lock(&m_mutex);
            const uint id = replaces ? replaces : m_nextId++;
            // Stored before the reply is sent, so a client that has its reply can count on
            // issued() holding the id.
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
    // Starts at 1 because 0 means "replaces nothing" in a Notify call.
    uint m_nextId = 1;
};

class NotificationBus {
public:
    // Starts the bus; withServer also puts the notification server on it.
    explicit NotificationBus(bool withServer = true)
    {
        m_address = m_bus.address();
        // Without an address both names stay empty, which is what isUp() and the destructor test
        // for.
        if (m_address.isEmpty())
            return;
        // Qt keeps connections by name for the whole process; the tag keeps two fixtures from
        // sharing one.
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_clientName = QStringLiteral("client-") + tag;
        m_serverName = QStringLiteral("server-") + tag;
        QDBusConnection::connectToBus(m_address, m_clientName);
        if (withServer) {
            QDBusConnection server = QDBusConnection::connectToBus(m_address, m_serverName);
            // The object goes up before the service name, so whoever sees the name finds something
            // answering there.
            server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                         &m_server);
            server.registerService(QStringLiteral("org.freedesktop.Notifications"));
        }
    }

    ~NotificationBus()
    {
        if (!m_serverName.isEmpty()) {
            // Detaches m_server while it still exists: the members are destroyed only after this
            // body.
            QDBusConnection(m_serverName)
                .unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(m_serverName);
        }
        if (!m_clientName.isEmpty())
            QDBusConnection::disconnectFromBus(m_clientName);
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
        // Sent over the connection that owns the service name, so a receiver matching on that
        // sender accepts it.
        QDBusConnection(m_serverName).send(signal);
    }

private:
    PrivateBus m_bus;
    QString m_address;
    QString m_clientName;
    QString m_serverName;
    FakeNotificationServer m_server;
};

} // namespace testutil
