#include "comm/tcptransaction.h"

#include "comm/errortext.h"
#include "comm/report.h"
#include "comm/sockets.h"
#include "comm/trace.h"

#include <chrono>
#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

// Lets the peer start answering before the first look at the connection.
constexpr auto kPauseAfterSend = 50ms;
// Silence after which a reply counts as complete.
constexpr auto kSilenceLimit = 100ms;
constexpr auto kPauseBetweenReads = 1ms;

} // namespace

std::string TcpTransaction(const std::string &host, const std::string &port,
                           std::chrono::milliseconds firstReplyLimit, std::string_view request,
                           std::chrono::milliseconds replyLimit,
                           std::chrono::milliseconds connectLimit)
{
    std::string reply;
    PostTrace("TCP send to: " + host + " " + port);
    {
        net::TcpSocket socket;
        if (const auto error = socket.Connect(host, port, connectLimit)) {
            const std::string text = ErrorText("TCP connect failed with error code ", error);
            PostTrace(text);
            PostReport(text, rcStatusText);
        } else {
            // A failed send does not end the exchange: the read that follows fails instead.
            const auto sent = socket.Send(request);
            PostTrace("TCP Send status: " + std::to_string(sent.value()));
            std::this_thread::sleep_for(kPauseAfterSend);

            if (const auto first = net::ReceivePacket(socket, firstReplyLimit, reply)) {
                if (first != std::errc::timed_out)
                    PostTrace("Recv error: " + std::to_string(first.value()) + first.message());
            } else {
                // The end of a reply is known only by silence or by the peer closing.
                const auto cutAt = std::chrono::steady_clock::now() + replyLimit;
                while (!net::ReceivePacket(socket, kSilenceLimit, reply)) {
                    if (std::chrono::steady_clock::now() >= cutAt ||
                        reply.size() >= kTcpReplySizeLimit) {
                        PostTrace("TCP reply cut at " + std::to_string(reply.size()) + " bytes");
                        break;
                    }
                    std::this_thread::sleep_for(kPauseBetweenReads);
                }
            }
        }
    }
    PostTrace("TCP Free");
    PostTrace("TCP End");
    return reply;
}

} // namespace divezor
