// The machine's local IPv4 addresses, as the discovery worker, the push server and the
// start-up log line use them.
#pragma once

#include <string>
#include <vector>

namespace divezor {

/// The IPv4 addresses of the network interfaces that are up, loopback left out, in the
/// system's order.
std::vector<std::string> InterfaceIPv4Addresses();

/// The IPv4 addresses of the network interface called `name` while it is up (loopback too,
/// when named), in the system's order; empty when there is no such interface up or it holds
/// no IPv4 address.
std::vector<std::string> InterfaceIPv4Addresses(const std::string &name);

/// The name of the network interface that holds the IPv4 address `address` (numeric text);
/// empty when none does.
std::string InterfaceOfAddress(const std::string &address);

/// Builds the comma-terminated address list: the interface addresses when there are any;
/// otherwise the resolved addresses of the host name with the IPv6 ones (those holding a
/// colon) removed, or "0.0.0.0" when the name resolved to nothing at all.
std::string FormatAddressList(const std::vector<std::string> &interfaceAddresses,
                              const std::vector<std::string> &resolvedAddresses);

/// The local IPv4 address list as one text, each address followed by a comma
/// ("192.168.1.5,10.0.0.2,"). Keeps no state; callable from any thread.
std::string GetLocalAddresses();

} // namespace divezor
