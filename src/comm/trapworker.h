// The SNMP trap listener: receives traps on a thread of its own and reports one block of
// lines per datagram to the window.
#pragma once

#include "comm/report.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace divezor {

namespace net {
struct ReceivedDatagram;
class UdpSocket;
}
class TSNMPRec;

/// The UDP port the listener binds, as decimal text. Written before a listener starts.
extern SharedText TrapPort;

/// The receive buffer the listener asks the system for, so that a burst of traps waits in
/// the socket rather than being dropped while the listener is busy.
inline constexpr std::size_t kTrapReceiveBuffer = 8 * 1024 * 1024;

/// One trap listener on its own thread (4 MiB stack). It binds 0.0.0.0 and TrapPort, then
/// receives, decodes and reports until it is asked to stop; it never answers (an
/// InformRequest gets no Response). Reports rcTrapBusy first and rcTrapIdle from its
/// destructor; per decoded datagram rcTrapLine for each line of its block and rcStatusText;
/// a bind failure as rcLogStamped and rcStatusText (and rcNoPortPermission for error 13);
/// trace lines only while DebugLogging is on. It frees itself when it ends.
class TTrapTH {
public:
    TTrapTH(const TTrapTH &) = delete;
    TTrapTH &operator=(const TTrapTH &) = delete;

private:
    friend bool StartTrapListener();
    friend void StopTrapListener();

    /// Counted among the listeners that exist until its destructor.
    TTrapTH();
    /// Posts rcTrapIdle.
    ~TTrapTH();

    void Run();
    void Execute();
    void Listen(net::UdpSocket &socket, const std::string &port);
    void Show(const net::ReceivedDatagram &datagram, TSNMPRec &record);

    std::atomic<bool> terminated_{false};
};

/// Starts a listener on TrapPort unless one runs already. Returns false, starting nothing, in
/// that case and when no thread could be started (that failure is posted to the log).
bool StartTrapListener();

/// Asks the running listener, if any, to stop, and returns at once. It stops within about
/// 100 ms. Without a running listener it does nothing.
void StopTrapListener();

/// Waits up to `limit` until no listener exists any more (its rcTrapIdle posted). True when
/// none exists.
bool WaitTrapListenerGone(std::chrono::milliseconds limit);

} // namespace divezor
