// One blocking request/response exchange over a fresh TCP connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace divezor {

/// How long a reply may keep arriving, and how large it may grow, before it is cut: a peer
/// that never falls silent must not hold the caller (the window) for ever.
inline constexpr std::chrono::milliseconds kTcpReplyTimeLimit{10000};
inline constexpr std::size_t kTcpReplySizeLimit = 16 * 1024 * 1024;
/// How long the connect may take: a host that drops connection attempts would otherwise hold
/// the caller for the system's whole connect time (minutes).
inline constexpr std::chrono::milliseconds kTcpConnectLimit{3000};

/// Connects to `host` (a name or a dotted address) and `port` (decimal text), sends
/// `request` in full, waits up to `firstReplyLimit` for the first reply bytes and then keeps
/// reading until the peer is silent for 100 ms or closes, or the reply reaches `replyLimit`
/// in time or kTcpReplySizeLimit in size. The connect gives up after `connectLimit` with the
/// timed-out error. Returns every byte received, or an empty string
/// when the connect failed, nothing came in time or the peer closed without data. Blocks the
/// calling thread for the whole exchange. A failed connect is posted as a status text
/// (rcStatusText); trace lines go to the log (rcLogStamped) while DebugLogging is on.
std::string TcpTransaction(const std::string &host, const std::string &port,
                           std::chrono::milliseconds firstReplyLimit, std::string_view request,
                           std::chrono::milliseconds replyLimit = kTcpReplyTimeLimit,
                           std::chrono::milliseconds connectLimit = kTcpConnectLimit);

} // namespace divezor
