#pragma once
#include "platform/PadSocket.h"

#include <vector>

namespace corvane::test {

// Remembers which sockets were tuned.
class FakePadSocketOptions final : public PadSocketOptions {
public:
    bool tune(std::intptr_t descriptor) override
    {
        tuned.push_back(descriptor);
        return true;
    }

    std::vector<std::intptr_t> tuned;
};

} // namespace corvane::test
