#pragma once
#include "platform/NetworkInterfaces.h"

namespace corvane::test {

// A fixed interface list; none when `fails`.
class FakeNetworkInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceAddress>> addresses() const override
    {
        if (fails)
            return std::nullopt;
        return list;
    }
    std::vector<InterfaceAddress> list;
    bool fails = false;
};

} // namespace corvane::test
