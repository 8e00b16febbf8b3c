// UDP ports for the tests: a free one, and one of 127.0.0.1 that takes datagrams and never
// answers (an SNMP agent that is down).
#pragma once

#include "net/sockets.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace divezor::testing {

/// A UDP port of `address` that was free a moment ago; 0 when none could be had.
inline std::uint16_t FreeUdpPort(const char *address = "0.0.0.0")
{
    net::UdpSocket probe;
    if (probe.Bind(address, 0))
        return 0;
    return probe.LocalAddress().port;
}

/// A bound UDP port of 127.0.0.1 that nobody answers; it can tell what came.
class SilentAgent {
public:
    SilentAgent() { socket_.Bind("127.0.0.1", 0); }

    std::uint16_t Port() const { return socket_.LocalAddress().port; }
    std::string Target() const { return "127.0.0.1:" + std::to_string(Port()); }

    /// True once a datagram came within `limit`: the sign that a request is out and its
    /// sender waits for the answer that never comes.
    bool RequestArrives(std::chrono::milliseconds limit)
    {
        std::string datagram;
        net::SocketAddress sender;
        return !socket_.Receive(limit, datagram, sender);
    }

    /// The datagrams waiting now (at most 100), taken.
    int Received()
    {
        int count = 0;
        while (count < 100 && RequestArrives(std::chrono::milliseconds(0)))
            ++count;
        return count;
    }

private:
    net::UdpSocket socket_;
};

} // namespace divezor::testing
