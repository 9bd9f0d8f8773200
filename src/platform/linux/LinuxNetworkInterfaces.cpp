#include "platform/linux/LinuxNetworkInterfaces.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

LinuxNetworkInterfaces::LinuxNetworkInterfaces() = default;

LinuxNetworkInterfaces::~LinuxNetworkInterfaces()
{
    notifier_.reset();
    if (socket_ >= 0)
        ::close(socket_);
}

bool LinuxNetworkInterfaces::watch(std::function<void()> onChange)
{
    onChange_ = std::move(onChange);
    if (socket_ >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl local = {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    socket_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    return true;
}

void LinuxNetworkInterfaces::drain()
{
    // What changed is not read from the messages: the listing is taken anew. One call for all
    // the messages waiting (a change usually comes as several).
    char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: messages were lost, which still means something changed.
        if (got < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any && onChange_)
        onChange_();
}

std::optional<std::vector<InterfaceAddress>> LinuxNetworkInterfaces::addresses() const
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        InterfaceAddress item;
        item.interface = entry->ifa_name;
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        socklen_t length = 0;
        switch (entry->ifa_addr->sa_family) {
        case AF_INET:
            item.family = InterfaceAddress::Family::ipv4;
            length = sizeof(sockaddr_in);
            break;
        case AF_INET6:
            item.family = InterfaceAddress::Family::ipv6;
            length = sizeof(sockaddr_in6);
            break;
        default:
            continue; // link-layer entries carry no host address
        }
        char host[1025] = {};
        if (getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        item.address = host;
        out.push_back(std::move(item));
    }
    freeifaddrs(list);
    return out;
}

} // namespace corvane
