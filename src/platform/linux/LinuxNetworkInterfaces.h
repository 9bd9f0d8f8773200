#pragma once
#include "platform/NetworkInterfaces.h"

namespace corvane {

// getifaddrs with numeric host text (getnameinfo, no lookups).
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceAddress>> addresses() const override;
};

} // namespace corvane
