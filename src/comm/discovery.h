// The discovery worker: one broadcast search for controllers on a thread of its own.
#pragma once

#include "comm/discoveryreply.h"

#include <cstdint>
#include <optional>
#include <string>

namespace divezor {

/// The UDP port the query goes to and the answers come to.
inline constexpr std::uint16_t kDiscoveryPort = 30303;

/// Where a run searches. The program always uses the defaults; tests name a free port and a
/// loopback address list so that nothing leaves the machine.
struct DiscoveryNetwork {
    /// Local port bound and destination port of the query.
    std::uint16_t port = kDiscoveryPort;
    /// Comma-terminated local addresses, one pass each. Unset: GetLocalAddresses when
    /// BindAllLocal is on, else the single entry "255.255.255.255,".
    std::optional<std::string> addressList;
};

/// One discovery run. For each local address it binds a UDP socket to that address and the
/// port, sends the query to BroadcastAddress once and reads answers until a second passes
/// without one; each controller not yet seen in the run is reported as the triple
/// rcDeviceHostname, rcDeviceSerial, rcDeviceAddress. Reports rcDiscoveryBusy first, the
/// end texts last and rcDiscoveryIdle from its destructor; trace lines only while
/// DebugLogging is on. The worker frees itself when the run is over.
class TDiscoveryTH {
public:
    /// Starts a run on its own thread (4 MiB stack) unless a worker exists already. Returns
    /// false, starting nothing, in that case and when no thread could be started (that
    /// failure is posted to the log). BroadcastAddress must be set before.
    static bool Start(DiscoveryNetwork network = {});

    /// True from a successful Start until the worker has posted its idle code.
    static bool Exists();

    TDiscoveryTH(const TDiscoveryTH &) = delete;
    TDiscoveryTH &operator=(const TDiscoveryTH &) = delete;

private:
    explicit TDiscoveryTH(DiscoveryNetwork network) : network_(std::move(network)) {}
    /// Posts rcDiscoveryIdle and lets the next run start.
    ~TDiscoveryTH();

    void Execute();
    void Run();
    void Pass(const std::string &localAddress, const std::string &destination);
    void Take(const std::string &datagram);

    DiscoveryNetwork network_;
    SeenSerials seen_;
};

/// What one pass does with a datagram that arrived: nothing for one of kDiscoveryReplyMinimum
/// bytes or less; otherwise its serial is looked up in `seen` and, when new, stored there.
/// Returns the answer's fields when the datagram names a controller new to the run.
std::optional<DiscoveryReply> TakeDiscoveryDatagram(std::string_view datagram, SeenSerials &seen);

} // namespace divezor
