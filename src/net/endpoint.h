// Endpoint parsing: the host and port of an address typed by the user or held by the
// device table.
#pragma once

#include <string>
#include <string_view>

namespace divezor {

/// Host and port texts taken from an address. Both are texts because the port may come out
/// of the digit filter as anything from empty to "80-81"; the socket layer judges it.
struct Endpoint {
    std::string host; ///< the text between "://" and the first ":"
    std::string port; ///< "80" when no ":" follows the host, else the digits after it
};

/// Splits "scheme://host[:port][/path]" into host and port. Everything up to and including
/// the first "://" is dropped; the first ":" after it separates host and port; the port part
/// keeps only "0"-"9", "-" and backspace (so a path or a second colon vanishes from it).
Endpoint ParseEndpoint(std::string_view address);

/// The endpoint written back as "host:port".
std::string EndpointText(const Endpoint &endpoint);

/// "host:port" as a command line or a URL takes it: an IPv6 address (a host holding a colon)
/// in brackets.
std::string HostPortText(std::string_view host, std::string_view port);

} // namespace divezor
