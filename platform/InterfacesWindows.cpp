#include "platform/Interfaces.h"

// Windows Sockets 2 must come before windows.h, which would bring in the
// first version of the sockets interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#include <iphlpapi.h>

#include <set>

namespace platform
{
namespace
{
constexpr WORD winsockVersion2_0 = MAKEWORD (2, 0);

// Keeps Windows Sockets started for the lifetime of one query and balances
// every successful WSAStartup with its WSACleanup, whichever way the query
// ends.
class WinsockSession
{
public:
    WinsockSession()
    {
        WSADATA data {};
        started = WSAStartup (winsockVersion2_0, &data) == 0;
    }

    ~WinsockSession()
    {
        if (started)
            WSACleanup();
    }

private:
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinsockSession)
};

// A datagram socket that exists only to ask the stack about its interfaces.
class QuerySocket
{
public:
    QuerySocket() : handle (WSASocketA (AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED)) {}

    ~QuerySocket()
    {
        if (isOpen())
            closesocket (handle);
    }

    bool isOpen() const { return handle != INVALID_SOCKET; }
    SOCKET get() const { return handle; }

private:
    SOCKET handle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuerySocket)
};

// The IPv4 addresses, network byte order, of adapters whose operational
// status is other than up: the interface list carries no carrier, the
// adapter list does. An adapter the adapter list leaves out, or a failed
// query, flags nothing; the sends then decide.
std::set<uint32_t> addressesWithoutCarrier()
{
    std::set<uint32_t> found;
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;

    // The list may grow between the two calls; a few tries are enough.
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.resize (size);
        status = GetAdaptersAddresses (AF_INET, flags, nullptr,
                                       reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data()), &size);
    }

    if (status != NO_ERROR)
        return found;

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (buffer.data()); adapter != nullptr;
         adapter = adapter->Next)
    {
        if (adapter->OperStatus == IfOperStatusUp)
            continue;

        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
            if (unicast->Address.lpSockaddr != nullptr && unicast->Address.lpSockaddr->sa_family == AF_INET)
                found.insert (reinterpret_cast<const sockaddr_in*> (unicast->Address.lpSockaddr)->sin_addr.s_addr);
    }

    return found;
}

static_assert (sizeof (INTERFACE_INFO) == 76, "an interface record is 76 bytes");
static_assert (sizeof (INTERFACE_INFO) * maxInterfaceRecords == 1520, "the list buffer holds 20 records");
} // namespace

InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces)
{
    interfaces.clear();

    // A failed start-up shows itself as a socket that cannot be created. The
    // socket is declared last so that it closes before the session ends.
    WinsockSession session;
    QuerySocket probe;

    if (! probe.isOpen())
        return InterfaceQuery::cannotOpen;

    // One call into a buffer of exactly maxInterfaceRecords records: a longer
    // list does not fit, and the stack reports that as a failure.
    INTERFACE_INFO records[maxInterfaceRecords] {};
    DWORD bytesWritten = 0;

    if (WSAIoctl (probe.get(), SIO_GET_INTERFACE_LIST, nullptr, 0, records, sizeof (records), &bytesWritten, nullptr,
                  nullptr)
        == SOCKET_ERROR)
        return InterfaceQuery::queryFailed;

    const auto count = juce::jmin ((size_t) bytesWritten / sizeof (INTERFACE_INFO), (size_t) maxInterfaceRecords);
    const auto withoutCarrier = addressesWithoutCarrier();

    for (size_t i = 0; i < count; ++i)
    {
        InterfaceAddress entry;
        entry.address = records[i].iiAddress.AddressIn.sin_addr.s_addr;
        entry.netmask = records[i].iiNetmask.AddressIn.sin_addr.s_addr;
        entry.noCarrier = withoutCarrier.count (entry.address) != 0;
        interfaces.push_back (entry);
    }

    return InterfaceQuery::ok;
}

} // namespace platform
