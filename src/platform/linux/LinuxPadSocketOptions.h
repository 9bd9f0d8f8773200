#pragma once
#include "platform/PadSocket.h"

namespace corvane {

// TCP options through setsockopt.
class LinuxPadSocketOptions final : public PadSocketOptions {
public:
    bool tune(std::intptr_t descriptor) override;
};

} // namespace corvane
