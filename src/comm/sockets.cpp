/*
 * Asks the system's resolver through Asio, blocking the calling thread, and reports failure by an
 * empty result, not by an exception.
 */
#include "comm/sockets.h"

#include <asio.hpp>

namespace divezor::net {

std::string HostName()
{
    std::error_code error;
    std::string name = asio::ip::host_name(error);
    return error ? std::string() : name;
}

std::vector<std::string> ResolveAll(const std::string &name, std::error_code &error)
{
    std::vector<std::string> addresses;
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    auto results = resolver.resolve(name, "", error);
    if (error)
        return addresses;
    for (const auto &entry : results) {
        std::string text = entry.endpoint().address().to_string();
        bool seen = false;
        for (const auto &a : addresses)
            seen = seen || a == text;
        // An address may come back more than once; keeping only its first occurrence leaves the
        // resolver's order intact.
        if (!seen)
            addresses.push_back(std::move(text));
    }
    return addresses;
}

} // namespace divezor::net
