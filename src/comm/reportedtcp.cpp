/*
 * Runs a TCP exchange and reports on it as it goes: the lines it emits go to the trace, a failed
 * connect goes to the status text, and the result goes back to the caller.
 */
#include "comm/reportedtcp.h"

#include "comm/report.h"
#include "comm/trace.h"
#include "util/errortext.h"

namespace divezor {

std::string TcpConnectFailureText(const std::error_code &error)
{
    return ErrorText("TCP connect failed with error code ", error);
}

TcpReply ReportedTcpReply(const std::string &host, const std::string &port,
                          std::chrono::milliseconds firstReplyLimit, std::string_view request,
                          std::chrono::milliseconds replyLimit,
                          std::chrono::milliseconds connectLimit)
{
    TcpReply reply = TcpTransaction(host, port, firstReplyLimit, request, replyLimit, connectLimit,
                                    [](std::string_view line) { PostTrace(line); });
    // Only a failed connect is posted; the error also stays in the reply, so the caller can still
    // act on it.
    if (reply.connectError)
        PostReport(TcpConnectFailureText(reply.connectError), rcStatusText);
    return reply;
}

// Drops connectError: a caller that must recognise a failed connect needs ReportedTcpReply.
std::string ReportedTcpTransaction(const std::string &host, const std::string &port,
                                   std::chrono::milliseconds firstReplyLimit,
                                   std::string_view request, std::chrono::milliseconds replyLimit,
                                   std::chrono::milliseconds connectLimit)
{
    return ReportedTcpReply(host, port, firstReplyLimit, request, replyLimit, connectLimit).bytes;
}

} // namespace divezor
