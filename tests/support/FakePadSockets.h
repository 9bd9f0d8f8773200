#pragma once
#include "platform/PadSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {

// Remembers which sockets were tuned. Writes go to the real socket, at most `takeAtMost` bytes
// a call, so tests can make a socket take a line in parts.
class FakePadSockets final : public PadSockets {
public:
    bool tune(std::intptr_t descriptor) override
    {
        tuned.push_back(descriptor);
        return true;
    }

    std::size_t sendNow(std::intptr_t descriptor, const char* data, std::size_t size) override
    {
        ++sends;
        largestOffer = std::max(largestOffer, size);
        ssize_t n;
        do
            n = ::send(static_cast<int>(descriptor), data, std::min(size, takeAtMost), MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // Reads, addresses and closing are the real ones.
    Received receiveNow(std::intptr_t descriptor, char* data, std::size_t size) override
    {
        ssize_t n;
        do
            n = ::recv(static_cast<int>(descriptor), data, size, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n > 0 && onReceive)
            onReceive(descriptor, static_cast<std::size_t>(n));
        if (n >= 0)
            return {static_cast<std::size_t>(n), n == 0 && size > 0};
        return {0, errno != EAGAIN && errno != EWOULDBLOCK};
    }
    Peer peer(std::intptr_t descriptor) override
    {
        sockaddr_in6 a{};
        socklen_t length = sizeof a;
        char text[INET6_ADDRSTRLEN] = {};
        if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return {};
        if (a.sin6_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            return {::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text), ntohs(v4->sin_port)};
        }
        return {::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text), ntohs(a.sin6_port)};
    }
    void acknowledge(std::intptr_t descriptor) override { acknowledged.push_back(descriptor); }
    void close(std::intptr_t descriptor) override { ::close(static_cast<int>(descriptor)); }

    std::vector<std::intptr_t> tuned;
    std::vector<std::intptr_t> acknowledged;
    std::size_t takeAtMost = static_cast<std::size_t>(-1);
    // Told of every read that got bytes.
    std::function<void(std::intptr_t, std::size_t)> onReceive;
    int sends = 0;
    std::size_t largestOffer = 0; // the most bytes offered in one call
};

} // namespace corvane::test
