// Tests talk to nothing but this machine: a connection or a datagram (sendto, sendmsg) to an
// address outside 127.0.0.0/8 (or ::1) is refused and ends the test program with the address
// named. The definitions stand in for the C library's in the whole process, Qt's sockets included.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool loopbackGuardAllows(const sockaddr* addr)
{
    if (!addr)
        return true;
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            return in6->sin6_addr.s6_addr[12] == 127;
        return false;
    }
    return true; // local sockets (D-Bus, X) stay on the machine
}

[[noreturn]] void loopbackGuardRefuse(const char* call, const sockaddr* addr)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
    std::fprintf(stderr, "[LoopbackGuard] %s to %s refused: tests talk only to 127.0.0.0/8\n", call,
                 text);
    std::fflush(stderr);
    std::abort();
}

template <typename Fn> Fn loopbackGuardNext(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int connect(int fd, const sockaddr* addr, socklen_t len)
{
    static const auto next = loopbackGuardNext<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (!loopbackGuardAllows(addr))
        loopbackGuardRefuse("connect", addr);
    return next(fd, addr, len);
}

extern "C" ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr,
                          socklen_t len)
{
    static const auto next =
        loopbackGuardNext<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>(
            "sendto");
    if (!loopbackGuardAllows(addr))
        loopbackGuardRefuse("sendto", addr);
    return next(fd, buf, n, flags, addr, len);
}

// Qt's datagrams (QUdpSocket::writeDatagram) go out through sendmsg.
extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static const auto next = loopbackGuardNext<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    const auto* addr = message ? static_cast<const sockaddr*>(message->msg_name) : nullptr;
    if (!loopbackGuardAllows(addr))
        loopbackGuardRefuse("sendmsg", addr);
    return next(fd, message, flags);
}
