#pragma once
#include "platform/ServiceAdvertiser.h"

#include <memory>
#include <optional>

namespace corvane {

// DNS-SD advertisement through the Avahi daemon (avahi-client over the system bus), its events
// served by the Qt event loop on the main thread. Waits for a daemon that is not running yet,
// re-advertises after the daemon restarts, and picks another name ("Name #2") when the name is
// taken on the network.
class AvahiAdvertiser final : public ServiceAdvertiser {
public:
    AvahiAdvertiser();
    ~AvahiAdvertiser() override;
    AvahiAdvertiser(const AvahiAdvertiser&) = delete;
    AvahiAdvertiser& operator=(const AvahiAdvertiser&) = delete;

    void advertise(const Service& service) override;
    void withdraw() override;

    // The name the service is established under on the network, once the daemon confirmed it.
    std::optional<std::string> establishedName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
