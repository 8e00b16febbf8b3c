// The TCP transaction as the program runs it: its steps and its failure reported.
#pragma once

#include "net/tcptransaction.h"

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>

namespace divezor {

/// The status text of a failed connect: "TCP connect failed with error code ", the error
/// number, " : " and its description.
std::string TcpConnectFailureText(const std::error_code &error);

/// TcpTransaction with its steps posted as debug lines (while DebugLogging is on) and a failed
/// connect posted as the status text (TcpConnectFailureText).
TcpReply ReportedTcpReply(const std::string &host, const std::string &port,
                          std::chrono::milliseconds firstReplyLimit, std::string_view request,
                          std::chrono::milliseconds replyLimit = kTcpReplyTimeLimit,
                          std::chrono::milliseconds connectLimit = kTcpConnectLimit);

/// ReportedTcpReply's bytes.
std::string ReportedTcpTransaction(const std::string &host, const std::string &port,
                                   std::chrono::milliseconds firstReplyLimit,
                                   std::string_view request,
                                   std::chrono::milliseconds replyLimit = kTcpReplyTimeLimit,
                                   std::chrono::milliseconds connectLimit = kTcpConnectLimit);

} // namespace divezor
