#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One address of one network interface, as the system lists them.
struct InterfaceAddress {
    enum class Family { ipv4, ipv6, other };
    std::string interface; // "eth0", "wlp2s0", "lo"
    Family family = Family::other;
    bool up = false;
    bool loopback = false;
    std::string address;   // numeric text, no name lookup
    bool operator==(const InterfaceAddress&) const = default;
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // The addresses in the system's order; none when the listing fails. An address that cannot
    // be turned into numeric text is left out.
    virtual std::optional<std::vector<InterfaceAddress>> addresses() const = 0;
    // Calls `onChange` on the main thread soon after an address or a link changed, until the
    // next watch replaces it; false when this system cannot tell (readers then look again now
    // and then).
    virtual bool watch(std::function<void()> onChange) = 0;
};

} // namespace corvane
