#include "net/tcptransaction.h"

#include "net/sockets.h"
#include "net/waitcanceller.h"
#include "util/errortext.h"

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

TcpReply TcpTransaction(const std::string &host, const std::string &port,
                        std::chrono::milliseconds firstReplyLimit, std::string_view request,
                        std::chrono::milliseconds replyLimit,
                        std::chrono::milliseconds connectLimit, const TraceLine &trace)
{
    const auto note = [&trace](const std::string &line) {
        if (trace)
            trace(line);
    };
    TcpReply reply;
    note("TCP send to: " + host + " " + port);
    {
        net::TcpSocket socket;
        if (const auto error = socket.Connect(host, port, connectLimit)) {
            reply.connectError = error;
            note(ErrorText("TCP connect failed with error code ", error));
        } else {
            // A failed send does not end the exchange: the read that follows fails instead.
            const auto sent = socket.Send(request);
            note("TCP Send status: " + std::to_string(sent.value()));
            net::SleepUnlessCancelled(kPauseAfterSend);

            if (const auto first = net::ReceivePacket(socket, firstReplyLimit, reply.bytes)) {
                if (first != std::errc::timed_out)
                    note("Recv error: " + std::to_string(first.value()) + first.message());
            } else {
                // The end of a reply is known only by silence or by the peer closing.
                const auto cutAt = std::chrono::steady_clock::now() + replyLimit;
                while (!net::ReceivePacket(socket, kSilenceLimit, reply.bytes)) {
                    if (std::chrono::steady_clock::now() >= cutAt ||
                        reply.bytes.size() >= kTcpReplySizeLimit) {
                        note("TCP reply cut at " + std::to_string(reply.bytes.size()) + " bytes");
                        break;
                    }
                    std::this_thread::sleep_for(kPauseBetweenReads);
                }
            }
        }
    }
    note("TCP Free");
    note("TCP End");
    return reply;
}

} // namespace divezor
