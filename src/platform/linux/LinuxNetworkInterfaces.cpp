#include "platform/linux/LinuxNetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace corvane {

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
