#pragma once
#include "platform/PadSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include <sys/socket.h>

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
        ssize_t n;
        do
            n = ::send(static_cast<int>(descriptor), data, std::min(size, takeAtMost), MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    std::vector<std::intptr_t> tuned;
    std::size_t takeAtMost = static_cast<std::size_t>(-1);
    int sends = 0;
};

} // namespace corvane::test
