// One blocking request/response exchange over a fresh TCP connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace divezor {

/// How long a reply may keep arriving, and how large it may grow, before it is cut: a peer
/// that never falls silent must not hold the caller for ever.
inline constexpr std::chrono::milliseconds kTcpReplyTimeLimit{10000};
inline constexpr std::size_t kTcpReplySizeLimit = 16 * 1024 * 1024;
/// How long the connect may take: a host that drops connection attempts would otherwise hold
/// the caller for the system's whole connect time (minutes).
inline constexpr std::chrono::milliseconds kTcpConnectLimit{3000};

/// What one transaction brought.
struct TcpReply {
    std::string bytes;            ///< every byte received, possibly none
    std::error_code connectError; ///< why the connect failed; nothing was sent then
};

/// Receives a transaction's trace lines as they happen, on the calling thread.
using TraceLine = std::function<void(std::string_view line)>;

/// Connects to `host` (a name or a dotted address) and `port` (decimal text), sends
/// `request` in full, waits up to `firstReplyLimit` for the first reply bytes and then keeps
/// reading until the peer is silent for 100 ms or closes, or the reply reaches `replyLimit`
/// in time or kTcpReplySizeLimit in size. The connect gives up after `connectLimit` with the
/// timed-out error. The reply is empty when the connect failed, nothing came in time or the
/// peer closed without data. Blocks the calling thread for the whole exchange; each step is
/// handed to `trace` when one is given.
TcpReply TcpTransaction(const std::string &host, const std::string &port,
                        std::chrono::milliseconds firstReplyLimit, std::string_view request,
                        std::chrono::milliseconds replyLimit = kTcpReplyTimeLimit,
                        std::chrono::milliseconds connectLimit = kTcpConnectLimit,
                        const TraceLine &trace = {});

} // namespace divezor
