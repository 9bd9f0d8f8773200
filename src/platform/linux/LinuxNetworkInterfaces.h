#pragma once
#include "platform/NetworkInterfaces.h"

#include <memory>

class QSocketNotifier;

namespace corvane {

// getifaddrs with numeric host text (getnameinfo, no lookups); changes are heard on a netlink
// route socket (links and IPv4/IPv6 addresses), so nobody needs to list the addresses on a timer.
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    LinuxNetworkInterfaces();
    ~LinuxNetworkInterfaces() override;
    LinuxNetworkInterfaces(const LinuxNetworkInterfaces&) = delete;
    LinuxNetworkInterfaces& operator=(const LinuxNetworkInterfaces&) = delete;

    std::optional<std::vector<InterfaceAddress>> addresses() const override;
    // Needs a running event loop on this thread; false when the netlink socket cannot be made.
    bool watch(std::function<void()> onChange) override;

private:
    void drain();

    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
};

} // namespace corvane
