#include "platform/Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces)
{
    interfaces.clear();

    // Mirrors the Windows query, which needs a datagram socket to ask on.
    const auto probe = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe < 0)
        return InterfaceQuery::cannotOpen;
    close (probe);

    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return InterfaceQuery::queryFailed;

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr)
            continue;

        InterfaceAddress record;
        record.address = reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr.s_addr;
        record.netmask = reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr;
        // The kernel clears IFF_RUNNING while an interface that is up has no
        // carrier.
        record.noCarrier = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) == 0;
        interfaces.push_back (record);
    }

    freeifaddrs (list);

    if ((int) interfaces.size() > maxInterfaceRecords)
    {
        interfaces.clear();
        return InterfaceQuery::queryFailed;
    }

    return InterfaceQuery::ok;
}

} // namespace platform
