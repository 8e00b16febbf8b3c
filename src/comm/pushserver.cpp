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
// Silence that ends a request that declares no length: short ones, and from 200 bytes on.
constexpr auto kShortRequestSilence = 500ms;
constexpr auto kLongRequestSilence = 2000ms;

// The running server. Start sets it, the worker clears it as it ends, Stop reads it: all
// under this lock, so Stop never reaches a worker that is gone.
std::mutex pushServerLock;
TPostServerTH *PushServer = nullptr;
LiveWorkers &liveWorkers = *new LiveWorkers;

// The pause before accepting again when descriptors or memory ran out: the pending
// connection stays in the backlog, and accepting at once would only fail again.
constexpr auto kAcceptBackOff = 100ms;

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
    // Also when Execute failed: the connections' threads still use this worker.
    WaitAllServed();
    {
        std::lock_guard lock(pushServerLock);
        if (PushServer == this)
            PushServer = nullptr;
    }
    delete this;
}

void TPostServerTH::Execute()
{
    const net::CancelScope cancelScope(&canceller_);
    PostTrace("HTTP thread started");
    DeliverRecord(State(ListenerState::Phase::Starting));

    net::TcpListener listener;
    std::error_code error = listener.Listen(setup_.address, static_cast<std::uint16_t>(port_));
    if (!error)
        DeliverRecord(State(ListenerState::Phase::Listening));
    while (!error && !Terminated() && WaitForRoom()) {
        auto connection = std::make_unique<net::TcpSocket>();
        const std::error_code accepted = listener.Accept(kAcceptPoll, *connection);
        if (!accepted) {
            Dispatch(std::move(connection));
            continue;
        }
        switch (net::ClassifyAcceptError(accepted)) {
        case net::AcceptError::Retry:
            break;
        case net::AcceptError::RetryLater:
            net::SleepUnlessCancelled(kAcceptBackOff);
            break;
        case net::AcceptError::Fatal:
            error = accepted;
            break;
        }
    }
    // Connections still waiting in the backlog are refused; those being served end first.
    listener.Close();
    WaitAllServed();
    if (error)
        DeliverRecord(State(ListenerState::Phase::Failed, error));
}

void TPostServerTH::WaitAllServed()
{
    std::unique_lock lock(servingLock_);
    servingChanged_.wait(lock, [this] { return serving_ == 0; });
}

bool TPostServerTH::WaitForRoom()
{
    std::unique_lock lock(servingLock_);
    // Terminate sets no condition here: it is seen at the latest one poll later.
    while (serving_ >= kPushConnectionsAtOnce) {
        if (Terminated())
            return false;
        servingChanged_.wait_for(lock, kAcceptPoll);
    }
    return true;
}

void TPostServerTH::Dispatch(std::unique_ptr<net::TcpSocket> connection)
{
    {
        std::lock_guard lock(servingLock_);
        ++serving_;
    }
    // Shared, as the thread's body must be copyable; whichever thread serves it closes it.
    const std::shared_ptr<net::TcpSocket> shared = std::move(connection);
    if (StartWorkerThread([this, shared] { ServeAndLeave(*shared); }))
        ServeAndLeave(*shared); // no thread: served here, while the others wait
}

void TPostServerTH::ServeAndLeave(net::TcpSocket &connection)
{
    try {
        const net::CancelScope cancelScope(&canceller_);
        Serve(connection);
        if (!Terminated())
            DeliverRecord(State(ListenerState::Phase::Listening));
    } catch (const std::exception &failure) {
        // A connection that fails (no memory for its upload) ends alone; the others go on.
        connection.Close();
        PostReport(std::string("HTTP Server failed: ") + failure.what(), rcLogStamped);
    }
    // The last touch of this worker from this thread: once the count is 0, Execute may return
    // and the worker be freed.
    std::lock_guard lock(servingLock_);
    --serving_;
    servingChanged_.notify_all();
}

void TPostServerTH::Serve(net::TcpSocket &connection)
{
    UploadRecord upload;
    upload.arrival = std::chrono::system_clock::now();
    upload.peer = connection.RemoteAddress();
    DeliverRecord(PushConnection{upload.arrival, upload.peer});

    std::string request;
    upload.readError = net::ReceivePacket(connection, setup_.limits.firstBytes, request);
    if (!upload.readError) {
        request = Receive(connection, std::move(request), upload);
        upload.received = request.size();
        upload.upload = DecodeChunked(request);
        request = {};
        upload.summary = SummaryOf(upload.upload);
        upload.reply = PostReplyText.Get();
        upload.status = setup_.status;
        // A peer that is gone misses its answer; nothing to tell the user.
        (void)connection.Send(PushReplyHeader(upload.status) + upload.reply,
                              setup_.limits.reply);
    }
    connection.Close();
    upload.end = std::chrono::system_clock::now();
    DeliverRecord(std::move(upload));
}

std::string TPostServerTH::Receive(net::TcpSocket &connection, std::string request,
                                  UploadRecord &upload)
{
    const std::uint64_t deadline =
        TickMs() + static_cast<std::uint64_t>(setup_.limits.time.count());
    // A browser is answered with the notice page at once; the connection then closes.
    const auto noticeIfGet = [&] {
        if (!IsNoticeRequest(request))
            return false;
        (void)connection.Send(kPushNoticePage, setup_.limits.reply);
        connection.Close();
        return upload.notice = true;
    };

    bool closed = noticeIfGet();
    bool continued = false;
    bool ended = false; // the sender fell silent, closed or failed
    // The request ends when the sender falls silent, closes or fails, when it holds all that
    // its headers declare, or when the connection has used up its time or size.
    while (!closed && !Terminated() && !IsDeclaredComplete(request) && TickMs() < deadline &&
           request.size() < setup_.limits.size) {
        // A client that asked leave to send its body gets it once, before the next wait.
        if (!continued && AwaitsContinue(request)) {
            continued = true;
            (void)connection.Send(kPushContinue, setup_.limits.reply);
        }
        const std::size_t noted = request.size();
        const std::error_code error = net::ReceivePacket(
            connection, noted < kPushLongRequest ? kShortRequestSilence : kLongRequestSilence,
            request);
        // The size label shows a request that is still coming in with a minus sign.
        PostReportNumber(rcPushSize, -static_cast<std::int64_t>(noted));
        closed = noticeIfGet();
        if (error) {
            // Stop ends the wait as a time-out would: that is no silence of the sender's.
            ended = !Terminated();
            break;
        }
    }
    // Not ended by the sender nor complete: the time or size limit, or Stop, cut it short.
    upload.cut = !closed && !ended && !IsDeclaredComplete(request);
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
