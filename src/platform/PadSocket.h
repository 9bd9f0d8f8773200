#pragma once
#include <cstddef>
#include <cstdint>

namespace corvane {

// The sockets of pad connections, below what the socket classes offer.
class PadSockets {
public:
    virtual ~PadSockets() = default;
    // No delay for small lines, and keep-alive probes after 5 s of idleness every 2 s, giving up
    // after 3, so a pad that vanished from the network is noticed within seconds. Returns false
    // when an option could not be set (the connection still works without it).
    virtual bool tune(std::intptr_t descriptor) = 0;
    // Hands as much of `data` to the socket as it takes now, without waiting; returns how much.
    // Any failure gives 0 and is left for the connection to find on its own write. Only for a
    // connection with nothing queued, so the bytes keep their order.
    virtual std::size_t sendNow(std::intptr_t descriptor, const char* data, std::size_t size) = 0;
};

} // namespace corvane
