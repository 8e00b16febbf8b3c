// One blocking request/response exchange over a fresh TCP connection.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace divezor {

/// Connects to `host` (a name or a dotted address) and `port` (decimal text), sends
/// `request` in full, waits up to `firstReplyLimit` for the first reply bytes and then keeps
/// reading until the peer is silent for 100 ms or closes. Returns every byte received, or an
/// empty string when the connect failed, nothing came in time or the peer closed without
/// data. Blocks the calling thread for the whole exchange. A failed connect is posted as a
/// status text (rcStatusText); trace lines go to the log (rcLogStamped) while DebugLogging
/// is on.
std::string TcpTransaction(const std::string &host, const std::string &port,
                           std::chrono::milliseconds firstReplyLimit, std::string_view request);

} // namespace divezor
