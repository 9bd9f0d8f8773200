#pragma once
#include "platform/PadSocket.h"

namespace corvane {

// TCP options through setsockopt; reads and writes through recv and send.
class LinuxPadSockets final : public PadSockets {
public:
    bool tune(std::intptr_t descriptor) override;
    std::size_t sendNow(std::intptr_t descriptor, const char* data, std::size_t size) override;
    Received receiveNow(std::intptr_t descriptor, char* data, std::size_t size) override;
    Peer peer(std::intptr_t descriptor) override;
    void acknowledge(std::intptr_t descriptor) override;
    void close(std::intptr_t descriptor) override;
};

} // namespace corvane
