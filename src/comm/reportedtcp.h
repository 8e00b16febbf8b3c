// The TCP transaction as the program runs it: its steps and its failure reported.
#pragma once

#include "net/tcptransaction.h"

#include <chrono>
#include <string>
#include <string_view>

namespace divezor {

/// TcpTransaction with its steps posted as debug lines (while DebugLogging is on) and a failed
/// connect posted as the status text ("TCP connect failed with error code ..."). Returns the
/// reply's bytes.
std::string ReportedTcpTransaction(const std::string &host, const std::string &port,
                                   std::chrono::milliseconds firstReplyLimit,
                                   std::string_view request,
                                   std::chrono::milliseconds replyLimit = kTcpReplyTimeLimit,
                                   std::chrono::milliseconds connectLimit = kTcpConnectLimit);

} // namespace divezor
