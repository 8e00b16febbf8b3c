// The socket layer: the few socket operations the program uses, over standalone Asio.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace divezor::net {

/// The machine's host name; empty when the system gives none.
std::string HostName();

/// Every address (IPv4 and IPv6, as text) that `name` resolves to, in the resolver's order.
/// An unresolvable name gives an empty list and sets `error`.
std::vector<std::string> ResolveAll(const std::string &name, std::error_code &error);

} // namespace divezor::net
