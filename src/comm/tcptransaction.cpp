#include "comm/tcptransaction.h"

#include "comm/report.h"
#include "comm/sockets.h"

#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

// Lets the peer start answering before the first look at the connection.
constexpr auto kPauseAfterSend = 50ms;
// Silence after which a reply counts as complete.
constexpr auto kSilenceLimit = 100ms;
constexpr auto kPauseBetweenReads = 1ms;

void Trace(const std::string &line)
{
    if (DebugLogging.load())
        PostReport(line, rcLogStamped);
}

// Waits up to `limit` and appends what is waiting; the error tells why nothing came.
std::error_code ReceivePacket(net::TcpSocket &socket, std::chrono::milliseconds limit,
                              std::string &reply)
{
    std::error_code error = socket.WaitReadable(limit);
    return error ? error : socket.ReadWaiting(reply);
}

} // namespace

std::string TcpTransaction(const std::string &host, const std::string &port,
                           std::chrono::milliseconds firstReplyLimit, std::string_view request)
{
    std::string reply;
    Trace("TCP send to: " + host + " " + port);
    {
        net::TcpSocket socket;
        if (const auto error = socket.Connect(host, port)) {
            const std::string text = "TCP connect failed with error code " +
                                     std::to_string(error.value()) + " : " + error.message();
            Trace(text);
            PostReport(text, rcStatusText);
        } else {
            // A failed send does not end the exchange: the read that follows fails instead.
            const auto sent = socket.Send(request);
            Trace("TCP Send status: " + std::to_string(sent.value()));
            std::this_thread::sleep_for(kPauseAfterSend);

            if (const auto first = ReceivePacket(socket, firstReplyLimit, reply)) {
                if (first != std::errc::timed_out)
                    Trace("Recv error: " + std::to_string(first.value()) + first.message());
            } else {
                // The end of a reply is known only by silence or by the peer closing.
                while (!ReceivePacket(socket, kSilenceLimit, reply))
                    std::this_thread::sleep_for(kPauseBetweenReads);
            }
        }
    }
    Trace("TCP Free");
    Trace("TCP End");
    return reply;
}

} // namespace divezor
