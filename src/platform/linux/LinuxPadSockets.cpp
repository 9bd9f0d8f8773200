#include "platform/linux/LinuxPadSockets.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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

} // namespace corvane
