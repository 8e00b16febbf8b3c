// The SNMP trap listener: receives traps on a thread of its own and delivers one record per
// datagram.
#pragma once

#include "comm/report.h"
#include "comm/trapinform.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace divezor {

namespace net {
struct ReceivedDatagram;
class UdpSocket;
} // namespace net
class TSNMPRec;
class TrapCounter;

/// The UDP port the listener binds, as decimal text. Written before a listener starts.
extern SharedText TrapPort;

/// The numeric local IPv4 address the listener binds: "0.0.0.0" (every interface) unless
/// `divezor traps --bind` names another. Written before a listener starts.
extern SharedText TrapAddress;

/// The receive buffer the listener asks the system for, so that a burst of traps waits in
/// the socket rather than being dropped while the listener is busy.
inline constexpr std::size_t kTrapReceiveBuffer = 8 * 1024 * 1024;

/// The receive buffer a listener asks for as it starts: kTrapReceiveBuffer, unless a test
/// makes it small on purpose to see the system drop datagrams.
extern std::atomic<std::size_t> TrapReceiveBuffer;

/// How often a listener delivers its counters (TrapStats) while they change.
inline constexpr std::chrono::milliseconds kTrapStatsPeriod{1000};

/// One trap listener on its own thread (4 MiB stack). It binds TrapAddress and TrapPort, then
/// receives and decodes until it is asked to stop; it acknowledges an InformRequest only while
/// AnswerInforms is on. It delivers its ListenerState records (Starting first, Listening once
/// bound, Failed when the port text is bad or the bind fails, Stopped from its destructor), one
/// TrapRecord per datagram, stamped with the datagram's arrival as the system tells it, and its
/// counters as TrapStats: every kTrapStatsPeriod while they change, and once more as it stops.
/// A receive buffer smaller than asked is told in the log; its trace lines are posted only
/// while DebugLogging is on. It frees itself when it ends.
class TTrapTH {
public:
    TTrapTH(const TTrapTH &) = delete;
    TTrapTH &operator=(const TTrapTH &) = delete;

private:
    friend bool StartTrapListener();
    friend void StopTrapListener();

    /// Counted among the listeners that exist until its destructor.
    TTrapTH();
    /// Delivers the Stopped state.
    ~TTrapTH();

    void Run();
    void Execute();
    void Listen(net::UdpSocket &socket);
    /// Decodes, counts and delivers one datagram; `message` is the codec's record, reused.
    void Take(const net::ReceivedDatagram &datagram, TSNMPRec &message, TrapCounter &counter);
    ListenerState State(ListenerState::Phase phase, std::error_code error = {}) const;

    std::atomic<bool> terminated_{false};
    std::uint16_t port_ = 0;           ///< read from TrapPort as the listener starts
    net::UdpSocket *socket_ = nullptr; ///< the bound socket: informs are answered through it
    InformMemory informs_;             ///< the informs taken lately, to mark their retries
};

/// Starts a listener on TrapPort unless one runs already. Returns false, starting nothing, in
/// that case and when no thread could be started (that failure is posted to the log, and the
/// listener's Stopped state follows).
bool StartTrapListener();

/// Asks the running listener, if any, to stop, and returns at once. It stops within about
/// 100 ms. Without a running listener it does nothing.
void StopTrapListener();

/// Waits up to `limit` until no listener exists any more (its Stopped state delivered). True when
/// none exists.
bool WaitTrapListenerGone(std::chrono::milliseconds limit);

} // namespace divezor
