#include "comm/httpworker.h"

#include "comm/httphead.h"
#include "comm/report.h"
#include "comm/trace.h"
#include "comm/workerthread.h"
#include "net/sockets.h"
#include "net/tick.h"
#include "util/errortext.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

// Lets the device start answering before the first look at the connection.
constexpr auto kPauseAfterSend = 50ms;
constexpr auto kFirstReplyLimit = 5000ms;
// Silence after which the reply counts as complete.
constexpr auto kSilenceLimit = 500ms;
// Gives the window time to take the final text before the connection closes.
constexpr auto kPauseAfterReply = 100ms;

// A large reply's room in huge pages where the system grants them on request: filling 64 MiB
// then takes a few dozen page faults instead of some sixteen thousand.
void AdviseHugePages(std::string &room)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(room.data());
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + room.capacity()) & ~(kHugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)room;
#endif
}

} // namespace

std::string HttpConnectFailureText(const std::error_code &error)
{
    return ErrorText("Get connect failed with error code ", error);
}

void TGetHTTPTH::Start()
{
    const std::error_code error = StartWorkerThread([this] { Run(this); });
    if (error) {
        DeliverFailure(ErrorText("Get thread start failed with error code ", error));
        delete this;
    }
}

TGetHTTPTH::~TGetHTTPTH()
{
    PostReportCode(rcHttpIdle);
    PostTrace("Get thread stoped");
}

void TGetHTTPTH::Run(TGetHTTPTH *worker)
{
    worker->Execute();
    delete worker;
}

void TGetHTTPTH::Execute()
{
    const net::CancelScope scope(Canceller.get());
    try {
        Exchange();
    } catch (const std::exception &failure) {
        // Nothing may escape a thread's body; the user still learns why the reply is missing.
        DeliverFailure(std::string("Get failed: ") + failure.what());
    }
    PostTrace("Get End");
}

void TGetHTTPTH::Exchange()
{
    PostReportCode(rcHttpBusy);
    ProgressDeadline progress(TickMs());
    PostTrace("Get from: " + Host + " " + Port);

    net::TcpSocket socket;
    if (const auto error = socket.Connect(Host, Port)) {
        PostTrace(HttpConnectFailureText(error));
        HttpReply end;
        end.connectError = error;
        Deliver(std::move(end));
        return;
    }
    const auto sent = socket.Send(Request);
    PostTrace("Get Send status: " + std::to_string(sent.value()));
    net::SleepUnlessCancelled(kPauseAfterSend);

    std::string reply;
    if (const auto first = net::ReceivePacket(socket, kFirstReplyLimit, reply)) {
        if (first != std::errc::timed_out)
            PostTrace("Recv error: " + std::to_string(first.value()) + first.message());
        Deliver({});
        return;
    }
    // The end of a reply is known only by silence or by the device closing, unless it is cut.
    const auto cutAt = std::chrono::steady_clock::now() + ReplyTimeLimit;
    std::string cut;
    std::error_code error;
    bool sized = false;
    do {
        // A reply that declares its length gets its room at once: a large one is then neither
        // copied while it grows nor held twice.
        if (!sized) {
            if (const auto declared = DeclaredMessageSize(reply)) {
                reply.reserve(
                    static_cast<std::size_t>(std::min<std::uint64_t>(*declared, ReplySizeLimit)));
                AdviseHugePages(reply);
                sized = true;
            } else {
                sized = reply.size() >= kHttpHeaderSearchLimit;
            }
        }
        error = net::ReceivePacket(socket, kSilenceLimit, reply);
        if (reply.size() >= ReplySizeLimit) {
            reply.resize(ReplySizeLimit);
            cut = "Reply cut at its size limit: " + std::to_string(reply.size()) + " bytes";
        } else if (!error && std::chrono::steady_clock::now() >= cutAt) {
            cut = "Reply cut at its time limit: " + std::to_string(reply.size()) + " bytes";
        }
        PostReportNumber(rcHttpSize, static_cast<std::int64_t>(reply.size()));
        if (progress.Passed(TickMs()) && reply.size() < kHttpShowWhileArrivingLimit)
            PostReport(reply, rcHttpData);
    } while (!error && cut.empty());
    HttpReply end;
    end.answered = true;
    end.reply = std::move(reply);
    end.cut = std::move(cut);
    Deliver(std::move(end));
    net::SleepUnlessCancelled(kPauseAfterReply);
}

void TGetHTTPTH::Deliver(HttpReply end) const
{
    end.host = Host;
    end.port = Port;
    DeliverRecord(std::move(end));
}

void TGetHTTPTH::DeliverFailure(std::string note) const
{
    HttpReply end;
    end.failure = std::move(note);
    Deliver(std::move(end));
}

void StartHttpGet(std::string host, std::string port, std::string request,
                  std::shared_ptr<net::WaitCanceller> canceller)
{
    auto *worker = new TGetHTTPTH;
    worker->Host = std::move(host);
    worker->Port = std::move(port);
    worker->Request = std::move(request);
    worker->Canceller = std::move(canceller);
    worker->Start();
}

} // namespace divezor
