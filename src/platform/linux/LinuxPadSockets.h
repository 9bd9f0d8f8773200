#pragma once
#include "platform/PadSocket.h"

namespace corvane {

// TCP options through setsockopt; writes through send.
class LinuxPadSockets final : public PadSockets {
public:
    bool tune(std::intptr_t descriptor) override;
    std::size_t sendNow(std::intptr_t descriptor, const char* data, std::size_t size) override;
};

} // namespace corvane
