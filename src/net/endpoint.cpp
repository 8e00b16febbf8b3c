/*
 * Turns address text into a host and port pair by plain text searches, and joins such pairs back
 * into text, with no validation or name lookup.
 */
#include "net/endpoint.h"

#include "util/format.h"

namespace divezor {

Endpoint ParseEndpoint(std::string_view address)
{
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return {std::string(address), "80"};
    return {std::string(address.substr(0, colon)), DigitsOnly(address.substr(colon + 1))};
}

std::string EndpointText(const Endpoint &endpoint)
{
    return endpoint.host + ':' + endpoint.port;
}

std::string HostPortText(std::string_view host, std::string_view port)
{
    // "::1" with "80" becomes "[::1]:80".
    const bool bracketed = host.find(':') != std::string_view::npos;
    return (bracketed ? "[" : "") + std::string(host) + (bracketed ? "]:" : ":") +
           std::string(port);
}

} // namespace divezor
