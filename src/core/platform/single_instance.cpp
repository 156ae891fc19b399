#include "core/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// A connection's unfinished line, and whether it has ended (or was cut off).
const char* kBufferProperty = "singleInstanceBuffer";
const char* kDroppedProperty = "singleInstanceDropped";

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_name(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    const QByteArray who = (user + QLatin1Char('|') + QDir::homePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("corvanta-") + QString::fromLatin1(digest.left(16));
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::listenOn()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may hand links to the running program.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    }
    return m_server->listen(m_name);
}

bool SingleInstance::becomePrimary()
{
    if (isListening())
        return true;
    // Ask first: listening with access options renames the socket into place, which would
    // silently take the name from a running instance.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kProbeTimeoutMs)) {
        probe.abort();
        return false;
    }
    // Nobody answers: a socket left by a program that ended without closing it goes.
    QLocalServer::removeServer(m_name);
    if (listenOn())
        return true;
    qDebug().noquote() << "[SingleInstance] cannot listen:" << m_server->errorString();
    return true;
}

bool SingleInstance::handOver(const QStringList& links, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (QString link : links) {
        link.remove(QLatin1Char('\r'));
        link.remove(QLatin1Char('\n'));
        if (!link.isEmpty())
            message += link.toUtf8() + '\n';
    }
    // An empty line ends the hand-over; a connection without it (a probe) asks for nothing.
    message += '\n';
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket);
            socket->deleteLater();
        });
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->property(kDroppedProperty).toBool())
        return;
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // Whatever talks to the socket is only ever a start of this program: anything larger than a
    // few links is not, and is dropped with its connection.
    if (buffer.size() > kMaxMessageBytes) {
        qDebug().noquote() << "[SingleInstance] oversized hand-over dropped";
        socket->setProperty(kBufferProperty, QByteArray());
        socket->setProperty(kDroppedProperty, true);
        socket->abort();
        return;
    }
    qsizetype end = buffer.indexOf('\n');
    while (end >= 0) {
        const QString link = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        if (link.isEmpty()) {
            // Done: whatever follows on this connection is not a start of this program.
            socket->setProperty(kDroppedProperty, true);
            socket->disconnectFromServer();
            Q_EMIT activationRequested();
            return;
        }
        Q_EMIT linkReceived(link);
        end = buffer.indexOf('\n');
    }
    socket->setProperty(kBufferProperty, buffer);
}
