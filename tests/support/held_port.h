#pragma once

#include <QHostAddress>

class QTcpServer;

namespace testutil {

// A QTcpServer's listening socket, made here so that a refusal keeps its port: while refusing,
// connections are refused as by a closed port, and no other program on the machine (tests run
// side by side) can bind the port until the server listens on it again.
class HeldPort {
public:
    HeldPort() = default;
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    ~HeldPort();

    // IPv4 only; port 0 takes a free one.
    bool listen(QTcpServer& server, const QHostAddress& address, quint16 port);
    void refuse(QTcpServer& server);
    bool listenAgain(QTcpServer& server);

private:
    void release();

    int m_held = -1;    // the socket while refusing: bound, not listening
    QHostAddress m_address;
    quint16 m_port = 0;
};

} // namespace testutil
