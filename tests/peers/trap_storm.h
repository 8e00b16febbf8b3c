// A storm of SNMPv2c traps for the listener's load tests and benchmark: pre-encoded datagrams
// sent to 127.0.0.1 only, bounded in count and rate.
#pragma once

#include "net/sockets.h"
#include "snmp/snmpsend.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace divezor::testing {

/// The object that carries each storm trap's sequence number (0, 1, 2, ...) as an INTEGER.
inline constexpr const char *kStormSequenceOid = "1.3.6.1.4.1.38783.9.1.0";
/// The lines one storm trap shows in the trap log: empty line, header, community, time
/// stamp, trap OID, sequence number.
inline constexpr int kStormLinesPerTrap = 6;

/// `count` SNMPv2c traps, encoded before the storm so that sending them costs only the send.
/// With `fillers`, each carries that many more bindings of the smallest kind (1.3 = NULL, 7
/// bytes each: 7,500 of them fill most of a datagram) after its sequence number.
inline std::vector<std::string> StormDatagrams(int count, int fillers = 0)
{
    TSNMPRec trap;
    trap.Version = 1;
    trap.PDUType = SnmpPdu::TrapV2;
    trap.Community = "storm";
    std::vector<std::string> datagrams;
    datagrams.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        trap.Bindings.clear();
        trap.AddBinding("1.3.6.1.2.1.1.3.0", std::to_string(i), SnmpType::TimeTicks);
        trap.AddBinding("1.3.6.1.6.3.1.1.4.1.0", "1.3.6.1.4.1.38783.0.9", SnmpType::ObjId);
        trap.AddBinding(kStormSequenceOid, std::to_string(i), SnmpType::Integer);
        for (int filler = 0; filler < fillers; ++filler)
            trap.AddBinding("1.3", {}, SnmpType::Null);
        datagrams.push_back(trap.Encode());
    }
    return datagrams;
}

/// Sends `datagrams` to 127.0.0.1:`port`, at most `perSecond` per second (paced every
/// millisecond). Returns how many the system took.
inline int SendStorm(std::uint16_t port, const std::vector<std::string> &datagrams, int perSecond)
{
    using namespace std::chrono;
    net::UdpSocket socket;
    if (socket.SetDestination("127.0.0.1", std::to_string(port)))
        return 0;
    const auto start = steady_clock::now();
    int sent = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        // Datagram i is due i / perSecond seconds after the start.
        const auto due = start + microseconds(static_cast<std::int64_t>(i) * 1000000 / perSecond);
        if (due > steady_clock::now() + 1ms)
            std::this_thread::sleep_until(due);
        if (!socket.Send(datagrams[i]))
            ++sent;
    }
    return sent;
}

} // namespace divezor::testing
