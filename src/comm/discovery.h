// The discovery worker: one broadcast search for controllers on a thread of its own.
#pragma once

#include "comm/discoveryreply.h"
#include "net/sockets.h"
#include "net/waitcanceller.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace divezor {

/// The UDP port the query goes to and the answers come to.
inline constexpr std::uint16_t kDiscoveryPort = 30303;

/// The longest a pass may last, whatever keeps arriving: a last resort against senders that
/// never fall silent. A thousand controllers, each taken with a 100 ms pause, need about 101 s.
inline constexpr std::chrono::milliseconds kDiscoveryPassLimit = std::chrono::minutes(5);

/// The time without a controller new to the run that ends a pass, unless the run sets another.
inline constexpr std::chrono::milliseconds kDiscoverySilence{1000};

/// What a pass asks of the system for its socket's receive buffer: room for a few thousand
/// answers where the system grants it. An ordinary user gets the system's ceiling instead
/// (net.core.rmem_max, 212992 bytes by default: about 500 answers).
inline constexpr std::size_t kDiscoveryReceiveBuffer = 4 * 1024 * 1024;

/// Where a run searches. The program always uses the defaults; tests name a free port and a
/// loopback address list so that nothing leaves the machine.
struct DiscoveryNetwork {
    /// Local port bound and destination port of the query.
    std::uint16_t port = kDiscoveryPort;
    /// Comma-terminated local addresses, one pass each. Unset: GetLocalAddresses when
    /// BindAllLocal is on, else the single entry "255.255.255.255,".
    std::optional<std::string> addressList;
    /// The longest one pass lasts.
    std::chrono::milliseconds passLimit = kDiscoveryPassLimit;
    /// The time without a controller new to the run that ends a pass.
    std::chrono::milliseconds silence = kDiscoverySilence;
    /// When given and cancelled, the run ends at once: the pass running stops waiting and no
    /// later pass starts.
    std::shared_ptr<net::WaitCanceller> canceller{};
    /// What each pass asks for its socket's receive buffer, in bytes.
    std::size_t receiveBuffer = kDiscoveryReceiveBuffer;
};

/// One discovery run. For each local address it binds a UDP socket to the port, on the
/// any-address of that address's interface where there is one (so that answers sent to the
/// address and answers sent by broadcast both arrive), else to the address itself (the limited
/// broadcast address stands for the any-address), sends the query to BroadcastAddress once
/// from that address and reads answers, pausing 100 ms after each, until the silence (a second
/// unless the run sets another) passes without a controller new to the run (datagrams that
/// are no answer, or a controller's repeated answer, do not prolong the pass), or at the
/// latest after the pass limit; each controller not yet seen in the run is delivered as a
/// DiscoveryAnswer. Reports rcDiscoveryBusy first, the end texts last and rcDiscoveryIdle
/// from its destructor; trace lines only while DebugLogging is on. The worker frees itself
/// when the run is over.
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
    void Bind(net::UdpSocket &socket, const std::string &localAddress) const;
    /// Sends the query of the pass from `localAddress` to `destination`.
    void SendQuery(net::UdpSocket &socket, const std::string &localAddress,
                   const std::string &destination) const;
    /// Delivers the controller that `datagram` from `sender` names when it is new to the
    /// run; true then.
    bool Take(const std::string &datagram, const net::SocketAddress &sender);

    /// The datagrams a pass took from its socket ahead of handling them, in arrival order:
    /// every wake-up takes all that waits, so that a burst of answers bigger than the socket's
    /// buffer is not dropped while one is handled or the pass pauses.
    class ReceivedQueue {
    public:
        /// The oldest datagram longer than kDiscoveryReplyMinimum taken, or else one waited
        /// for until `end`, with its sender and when it was read from the socket; timed_out
        /// once `end` has passed, whatever is still queued.
        std::error_code Next(net::UdpSocket &socket, std::string &datagram,
                             net::SocketAddress &sender,
                             std::chrono::steady_clock::time_point &read,
                             std::chrono::steady_clock::time_point end);
        /// Takes what arrives until `end`; returns when `end` has passed.
        void FillUntil(net::UdpSocket &socket, std::chrono::steady_clock::time_point end);

    private:
        /// Waits until `end` for a datagram, then takes every one waiting; the error of the
        /// wait when none came.
        std::error_code Drain(net::UdpSocket &socket, std::chrono::steady_clock::time_point end);

        struct Waiting {
            std::string bytes;
            net::SocketAddress sender;
            std::chrono::steady_clock::time_point read;
        };
        std::deque<Waiting> waiting_;
        std::size_t bytes_ = 0;
        std::vector<net::ReceivedDatagram> batch_;
    };

    DiscoveryNetwork network_;
    SeenSerials seen_;
};

/// What one pass does with a datagram that arrived: nothing for one of kDiscoveryReplyMinimum
/// bytes or less; otherwise its serial is looked up in `seen` and, when new, stored there.
/// Returns the answer's fields when the datagram names a controller new to the run.
std::optional<DiscoveryReply> TakeDiscoveryDatagram(std::string_view datagram, SeenSerials &seen);

} // namespace divezor
