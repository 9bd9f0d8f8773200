#pragma once
// DNS-SD advertisement of the pad service, so pads on the network find the receiver.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class ServiceAdvertiser {
public:
    struct Service {
        std::string name;
        std::string type; // "_corvane._tcp"
        std::uint16_t port = 0;
        std::vector<std::pair<std::string, std::string>> txt;
        bool operator==(const Service&) const = default;
    };

    virtual ~ServiceAdvertiser() = default;
    // Advertises the service in the default domain, replacing whatever was advertised before.
    // Failures are not reported: a receiver without mDNS still takes pads that know its address.
    virtual void advertise(const Service& service) = 0;
    virtual void withdraw() = 0;
};

} // namespace corvane
