#include "comm/pushserver.h"

#include "comm/chunked.h"
#include "comm/pushrequest.h"
#include "comm/report.h"
#include "comm/trace.h"
#include "comm/workerthread.h"
#include "net/sockets.h"
#include "net/tick.h"
#include "util/errortext.h"

#include <exception>
#include <mutex>

namespace divezor {

std::atomic<int> ServerPort{1080};

namespace {

using namespace std::chrono_literals;

// How long one wait for a pending connection lasts: also the longest delay before an idle
// server sees that it is asked to stop.
constexpr auto kAcceptPoll = 100ms;
constexpr auto kFirstBytesLimit = 5000ms;
// Silence that ends a request that declares no length: short ones, and from 200 bytes on.
constexpr auto kShortRequestSilence = 500ms;
constexpr auto kLongRequestSilence = 2000ms;

// The running server. Start sets it, the worker clears it as it ends, Stop reads it: all
// under this lock, so Stop never reaches a worker that is gone.
std::mutex pushServerLock;
TPostServerTH *PushServer = nullptr;
LiveWorkers &liveWorkers = *new LiveWorkers;

// Errors of one pending connection (it went away before it was taken), not of the listener.
bool ConnectionLost(const std::error_code &error)
{
    return error == std::errc::connection_aborted || error == std::errc::interrupted;
}

} // namespace

TPostServerTH::TPostServerTH(int port, PushServerSetup setup)
    : port_(port), setup_(std::move(setup))
{
    liveWorkers.Add();
}

TPostServerTH::~TPostServerTH()
{
    DeliverRecord(State(ListenerState::Phase::Stopped));
    PostTrace("HTTP thread stoped");
    liveWorkers.Remove();
}

void TPostServerTH::Run()
{
    try {
        Execute();
    } catch (const std::exception &failure) {
        // Nothing may escape a thread's body; the user still learns why the server ended.
        PostReport(std::string("HTTP Server failed: ") + failure.what(), rcLogStamped);
    }
    {
        std::lock_guard lock(pushServerLock);
        if (PushServer == this)
            PushServer = nullptr;
    }
    delete this;
}

void TPostServerTH::Execute()
{
    PostTrace("HTTP thread started");
    DeliverRecord(State(ListenerState::Phase::Starting));

    net::TcpListener listener;
    std::error_code error = listener.Listen(setup_.address, static_cast<std::uint16_t>(port_));
    while (!Terminated()) {
        if (error) {
            DeliverRecord(State(ListenerState::Phase::Failed, error));
            return;
        }
        // A new listening cycle after every connection served.
        DeliverRecord(State(ListenerState::Phase::Listening));
        while (!Terminated()) {
            net::TcpSocket connection;
            const std::error_code accepted = listener.Accept(kAcceptPoll, connection);
            if (accepted == std::errc::timed_out || ConnectionLost(accepted))
                continue;
            if (accepted)
                error = accepted;
            else
                Serve(connection);
            break;
        }
    }
}

void TPostServerTH::Serve(net::TcpSocket &connection)
{
    UploadRecord upload;
    upload.arrival = std::chrono::system_clock::now();
    upload.peer = connection.RemoteAddress();
    DeliverRecord(PushConnection{upload.arrival, upload.peer});

    std::string request;
    upload.readError = net::ReceivePacket(connection, kFirstBytesLimit, request);
    if (!upload.readError) {
        request = Receive(connection, std::move(request), upload.notice);
        upload.received = request.size();
        upload.upload = DecodeChunked(request);
        request = {};
        upload.summary = SummaryOf(upload.upload);
        upload.reply = PostReplyText.Get();
        upload.status = setup_.status;
        // A peer that is gone misses its answer; nothing to tell the user.
        (void)connection.Send(PushReplyHeader(upload.status) + upload.reply);
    }
    connection.Close();
    upload.end = std::chrono::system_clock::now();
    DeliverRecord(std::move(upload));
}

std::string TPostServerTH::Receive(net::TcpSocket &connection, std::string request, bool &notice)
{
    const std::uint64_t deadline =
        TickMs() + static_cast<std::uint64_t>(setup_.limits.time.count());
    // A browser is answered with the notice page at once; the connection then closes.
    const auto noticeIfGet = [&] {
        if (!IsNoticeRequest(request))
            return false;
        (void)connection.Send(kPushNoticePage);
        connection.Close();
        return notice = true;
    };

    bool closed = noticeIfGet();
    // The request ends when the sender falls silent, closes or fails, when it holds all that
    // its headers declare, or when the connection has used up its time or size.
    while (!closed && !Terminated() && !IsDeclaredComplete(request) && TickMs() < deadline &&
           request.size() < setup_.limits.size) {
        const std::size_t noted = request.size();
        const std::error_code error = net::ReceivePacket(
            connection, noted < kPushLongRequest ? kShortRequestSilence : kLongRequestSilence,
            request);
        // The size label shows a request that is still coming in with a minus sign.
        PostReportNumber(rcPushSize, -static_cast<std::int64_t>(noted));
        closed = noticeIfGet();
        if (error)
            break;
    }
    PostReportNumber(rcPushSize, static_cast<std::int64_t>(request.size()));
    return request;
}

ListenerState TPostServerTH::State(ListenerState::Phase phase, std::error_code error) const
{
    return ListenerState{ListenerKind::PushServer, phase, static_cast<std::uint16_t>(port_), error};
}

void StartPushServer(PushServerSetup setup)
{
    std::lock_guard lock(pushServerLock);
    auto *worker = new TPostServerTH(ServerPort.load(), std::move(setup));
    PushServer = worker;
    if (const std::error_code error = StartWorkerThread([worker] { worker->Run(); })) {
        PushServer = nullptr;
        const std::string text = ErrorText("HTTP thread start failed with error code: ", error);
        PostReport(text, rcLogStamped);
        PostReport(text, rcStatusText);
        delete worker; // posts the idle code: the start button comes back
    }
}

void StopPushServer()
{
    std::lock_guard lock(pushServerLock);
    if (PushServer)
        PushServer->Terminate();
}

bool PushServerExists()
{
    return liveWorkers.Any();
}

} // namespace divezor
