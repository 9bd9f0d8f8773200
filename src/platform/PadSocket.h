#pragma once
#include <cstdint>

namespace corvane {

// Options of the sockets of pad connections.
class PadSocketOptions {
public:
    virtual ~PadSocketOptions() = default;
    // No delay for small lines, and keep-alive probes after 5 s of idleness every 2 s, giving up
    // after 3, so a pad that vanished from the network is noticed within seconds. Returns false
    // when an option could not be set (the connection still works without it).
    virtual bool tune(std::intptr_t descriptor) = 0;
};

} // namespace corvane
