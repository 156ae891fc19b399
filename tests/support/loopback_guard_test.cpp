/*
 * Checks the process-wide connection guard through raw sockets and through Qt's. Allowed addresses
 * are tried in the test process, where an ordinary failure is enough; refused ones run inside
 * death tests, because the guard aborts whoever calls it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Returns connect()'s own result, so -1 means the call came back with an error; for a refused
// address it doesn't return.
int connectTo(const char* address, int family = AF_INET)
{
    const int fd = socket(family, SOCK_STREAM, 0);
    int result = -1;
    if (family == AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(9);
        inet_pton(AF_INET, address, &in.sin_addr);
        result = connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(9);
        inet_pton(AF_INET6, address, &in6.sin6_addr);
        result = connect(fd, reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    }
    close(fd);
    return result;
}

} // namespace

// Loopback is reached (here a closed port refuses), anything else ends the test program.
TEST(LoopbackGuardDeathTest, OnlyLoopbackIsReached)
{
    // Runs each death test in a freshly started copy of the test program instead of a bare fork,
    // which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(connectTo("127.0.0.1"), -1);
    EXPECT_EQ(connectTo("127.45.6.7"), -1);
    EXPECT_EQ(connectTo("::1", AF_INET6), -1);
    for (const char* outside : {"192.168.1.50", "10.2.3.4", "8.8.8.8"})
        EXPECT_DEATH(connectTo(outside), std::string("connect to ") + outside + " refused") << outside;
    // IPv4-mapped: the IPv4 address sits in the last four bytes, and the first of them is 10, not
    // 127.
    EXPECT_DEATH(connectTo("::ffff:10.0.0.1", AF_INET6), "refused");
    EXPECT_DEATH(connectTo("2001:db8::1", AF_INET6), "refused");
    // Qt's sockets go through the same call.
    EXPECT_DEATH(
        {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("192.168.1.50"), 9100);
            socket.waitForConnected(1000);
        },
        "192.168.1.50 refused");
    // A datagram too, refused before it leaves; one to loopback goes.
    QUdpSocket udp;
    // UDP needs no listener: the one byte counts as written once it is handed over.
    EXPECT_EQ(udp.writeDatagram("x", QHostAddress(QStringLiteral("127.0.0.1")), 9), 1);
    EXPECT_DEATH(
        {
            QUdpSocket outside;
            outside.writeDatagram("x", QHostAddress(QStringLiteral("10.2.3.4")), 9);
        },
        "sendmsg to .*10.2.3.4 refused");
}
