/*
 * Walks the system's interface list to collect IPv4 addresses or to find which interface holds
 * one, and joins addresses into text. Both InterfaceIPv4Addresses overloads share one walk and
 * differ only in the filter they pass. GetLocalAddresses asks the interfaces first and resolves
 * the host name only when they yield nothing, then leaves the choice between the two lists to
 * FormatAddressList.
 */
#include "net/localaddr.h"

#include "net/sockets.h"

#include <algorithm>
#include <string_view>

#if defined(__unix__) || defined(__APPLE__)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace divezor {

namespace {

// The IPv4 addresses of the interfaces that are up and that `wanted` accepts by name and flags.
template <typename Wanted>
std::vector<std::string> UpIPv4Addresses(const Wanted &wanted)
{
    std::vector<std::string> addresses;
#if defined(__unix__) || defined(__APPLE__)
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_name == nullptr)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || !wanted(entry->ifa_name, entry->ifa_flags))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr)
            continue;
        // An address held by two interfaces is listed once, at its first position.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    freeifaddrs(list);
#endif
    return addresses;
}

} // namespace

std::vector<std::string> InterfaceIPv4Addresses()
{
    return UpIPv4Addresses(
        [](std::string_view, unsigned flags) { return (flags & IFF_LOOPBACK) == 0; });
}

std::vector<std::string> InterfaceIPv4Addresses(const std::string &name)
{
    return UpIPv4Addresses([&](std::string_view device, unsigned) {
        // An address label ("eth0:1") belongs to the interface before its colon.
        return device.substr(0, device.find(':')) == name;
    });
}

std::string InterfaceOfAddress(const std::string &address)
{
    std::string device;
#if defined(__unix__) || defined(__APPLE__)
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1)
        return device;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return device;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_name == nullptr)
            continue;
        const auto *held = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        // Compared in binary form; unlike the address lists, this also matches an interface that
        // is down.
        if (held->sin_addr.s_addr == wanted.s_addr) {
            // An address label ("eth0:1") names its interface before the colon.
            device = entry->ifa_name;
            // Without a colon find gives npos, which erase would reject with an exception; capped
            // at the size, it erases nothing.
            device.erase(std::min(device.find(':'), device.size()));
            break;
        }
    }
    freeifaddrs(list);
#endif
    return device;
}

std::string FormatAddressList(const std::vector<std::string> &interfaceAddresses,
                              const std::vector<std::string> &resolvedAddresses)
{
    std::vector<std::string> entries = interfaceAddresses;
    if (entries.empty()) {
        entries = resolvedAddresses;
        if (entries.empty())
            entries.emplace_back("0.0.0.0");
        std::erase_if(entries,
                      [](const std::string &a) { return a.find(':') != std::string::npos; });
    }
    std::string text;
    for (const auto &entry : entries)
        text += entry + ',';
    // No entries still give a lone comma, so the text always ends in one.
    return text.empty() ? std::string(",") : text;
}

std::string GetLocalAddresses()
{
    std::vector<std::string> interfaces = InterfaceIPv4Addresses();
    std::vector<std::string> resolved;
    if (interfaces.empty()) {
        std::string host = net::HostName();
        if (host.empty())
            host = "127.0.0.1";
        std::error_code error;
        resolved = net::ResolveAll(host, error);
    }
    return FormatAddressList(interfaces, resolved);
}

} // namespace divezor
