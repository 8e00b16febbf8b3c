// The system's arrival stamps switched on for certain. Linux switches its stamping on a moment
// after the first socket asks for it (a deferred work item); until then a datagram is stamped
// when it is read. A test of arrival times first waits for it with a socket pair of its own,
// which keeps it on while it lives.
#pragma once

#include "net/sockets.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace divezor::testing {

/// A socket pair on loopback that asks for arrival stamps and keeps them switched on.
class ArrivalStamps {
public:
    /// Waits until a datagram that waited 50 ms is stamped with its arrival; at most 40 tries.
    ArrivalStamps()
    {
        using namespace std::chrono_literals;
        if (receiver.Bind("127.0.0.1", 0) || receiver.StampArrivals() ||
            sender.SetDestination("127.0.0.1", std::to_string(receiver.LocalAddress().port)))
            return;
        std::vector<net::ReceivedDatagram> batch;
        for (int attempt = 0; attempt < 40 && !on; ++attempt) {
            if (sender.Send("probe"))
                return;
            std::this_thread::sleep_for(50ms);
            const auto readAt = std::chrono::system_clock::now();
            if (receiver.ReceiveBatch(1000ms, batch) || batch.empty())
                return;
            on = readAt - batch.front().arrival > 40ms;
        }
    }

    net::UdpSocket receiver, sender;
    bool on = false; ///< the system stamps datagrams as they arrive
};

} // namespace divezor::testing
