#include "support/held_port.h"

#include <QDebug>
#include <QTcpServer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testutil {
namespace {

void setReuse(int fd, bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
}

sockaddr_in socketAddress(const QHostAddress& address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.toIPv4Address());
    return a;
}

// A port free now on that address; listen() tries again if another program takes it first.
quint16 freePort(const QHostAddress& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = socketAddress(address, 0);
    socklen_t length = sizeof a;
    quint16 found = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        found = ntohs(a.sin_port);
    ::close(fd);
    return found;
}

} // namespace

HeldPort::~HeldPort()
{
    release();
}

// Bound to a port named outright: Linux keeps such a socket's port when it stops listening,
// while one bound to port 0 gives its port back.
bool HeldPort::listen(QTcpServer& server, const QHostAddress& address, quint16 port)
{
    release();
    server.close();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const quint16 candidate = port != 0 ? port : freePort(address);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        setReuse(fd, true);
        const sockaddr_in a = socketAddress(address, candidate);
        if (candidate != 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0
            && ::listen(fd, 50) == 0 && server.setSocketDescriptor(fd)) {
            m_address = address;
            m_port = candidate;
            return true;
        }
        ::close(fd);
        if (port != 0)
            break;
    }
    qWarning() << "[StandIn] cannot listen on" << address.toString() << "port" << port;
    return false;
}

// Shut down, the listening socket refuses connections and stays bound; without the reuse flag
// no other socket can bind its port.
void HeldPort::refuse(QTcpServer& server)
{
    if (!server.isListening())
        return;
    release();
    m_held = ::dup(int(server.socketDescriptor()));
    if (m_held >= 0) {
        ::shutdown(m_held, SHUT_RD);
        setReuse(m_held, false);
    }
    server.close();
}

bool HeldPort::listenAgain(QTcpServer& server)
{
    if (server.isListening())
        return true;
    if (m_held >= 0) {
        setReuse(m_held, true);
        if (::listen(m_held, 50) == 0 && server.setSocketDescriptor(m_held)) {
            m_held = -1;
            return true;
        }
        release();
    }
    return m_port != 0 && listen(server, m_address, m_port);
}

void HeldPort::release()
{
    if (m_held >= 0)
        ::close(m_held);
    m_held = -1;
}

} // namespace testutil
