#pragma once
#include <optional>
#include <string>

namespace corvane {

// The machine's name as the user knows it (shown to pads and in the DNS-SD service name).
class HostInfo {
public:
    virtual ~HostInfo() = default;
    // None when the system has no name to give.
    virtual std::optional<std::string> localizedName() const = 0;
};

} // namespace corvane
