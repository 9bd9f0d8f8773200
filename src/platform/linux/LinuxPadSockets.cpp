#include "platform/linux/LinuxPadSockets.h"

#include <cerrno>

#include <arpa/inet.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

bool LinuxPadSockets::tune(std::intptr_t descriptor)
{
    const int fd = static_cast<int>(descriptor);
    const int on = 1, idle = 5, interval = 2, probes = 3;
    bool ok = true;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    ok &= setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
    return ok;
}

} // namespace corvane

namespace corvane {

std::size_t LinuxPadSockets::sendNow(std::intptr_t descriptor, const char* data, std::size_t size)
{
    // MSG_NOSIGNAL: a pad that went away must not end the receiver with SIGPIPE.
    ssize_t n;
    do
        n = ::send(static_cast<int>(descriptor), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

PadSockets::Received LinuxPadSockets::receiveNow(std::intptr_t descriptor, char* data, std::size_t size)
{
    ssize_t n;
    do
        n = ::recv(static_cast<int>(descriptor), data, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        return {static_cast<std::size_t>(n), false};
    if (n == 0)
        return {0, size > 0};
    return {0, errno != EAGAIN && errno != EWOULDBLOCK};
}

PadSockets::Peer LinuxPadSockets::peer(std::intptr_t descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    std::uint16_t port = 0;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        raw = &v4->sin_addr;
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        raw = &v6->sin6_addr;
        port = ntohs(v6->sin6_port);
    }
    if (!raw || !::inet_ntop(address.ss_family, raw, text, sizeof text))
        return {};
    return {text, port};
}

void LinuxPadSockets::acknowledge(std::intptr_t descriptor)
{
    // Quick-ack mode sends an owed acknowledgement as it is entered; leaving it again keeps the
    // next answered line's acknowledgement riding on its answer.
    const int fd = static_cast<int>(descriptor);
    const int on = 1, off = 0;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
}

void LinuxPadSockets::close(std::intptr_t descriptor)
{
    // Not retried on EINTR: the descriptor is released either way on Linux.
    ::close(static_cast<int>(descriptor));
}

} // namespace corvane
