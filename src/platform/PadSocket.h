#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

    struct Received {
        std::size_t bytes = 0; // read into the buffer
        bool ended = false;    // the peer closed, or the connection failed: nothing more comes
    };
    // Reads what waits, up to `size` bytes, without waiting.
    virtual Received receiveNow(std::intptr_t descriptor, char* data, std::size_t size) = 0;
    struct Peer {
        std::string address; // numeric ("192.168.1.5", "::ffff:127.0.0.1"); empty when unknown
        std::uint16_t port = 0;
    };
    virtual Peer peer(std::intptr_t descriptor) = 0;
    // Acknowledges what was read at once instead of after the delayed-acknowledgement wait, and
    // leaves the connection acknowledging late again. For reads that get no answer (a release,
    // a fader value): the pad's next line then neither waits for the acknowledgement on its side
    // nor, arriving with one still owed, makes the read of it acknowledge before it is handled.
    virtual void acknowledge(std::intptr_t descriptor) = 0;
    // Gives the descriptor back; anything unsent is dropped.
    virtual void close(std::intptr_t descriptor) = 0;
};

} // namespace corvane
