#include "shell/recordadapter.h"

#include "comm/httpworker.h"
#include "comm/listenerlog.h"
#include "comm/trapblock.h"
#include "comm/traplogfile.h"

#include <memory>
#include <string>
#include <utility>

using namespace divezor;

namespace {

using Post = std::function<void(Report)>;

// A report's text travels up to its first zero byte, as PostReport sends it.
void Text(const Post &post, int code, std::string text)
{
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    post(Report{code, std::move(text), 0});
}

void Code(const Post &post, int code)
{
    post(Report{code, {}, 0});
}

void Trace(const Post &post, std::string text)
{
    if (DebugLogging.load())
        Text(post, rcLogStamped, std::move(text));
}

// A listener that could not open its port: the log, the status bar, and the advice for a port
// that needs a privilege.
void OpenFailure(const Post &post, const ListenerState &state)
{
    const std::string text = ListenerStatusText(state);
    Text(post, rcLogStamped, text);
    Text(post, rcStatusText, text);
    if (state.error == std::errc::permission_denied)
        Code(post, rcNoPortPermission);
}

void PushServerState(const ListenerState &state, const Post &post)
{
    switch (state.phase) {
    case ListenerState::Phase::Starting: Text(post, rcStatusText, ListenerStatusText(state)); break;
    case ListenerState::Phase::Listening:
        Code(post, rcPushServerBusy);
        Text(post, rcPushLine, ListeningText(state));
        break;
    case ListenerState::Phase::Failed: OpenFailure(post, state); break;
    case ListenerState::Phase::Stopped: Code(post, rcPushServerIdle); break;
    }
}

void TrapListenerState(const ListenerState &state, const Post &post)
{
    switch (state.phase) {
    case ListenerState::Phase::Starting: Code(post, rcTrapBusy); break;
    case ListenerState::Phase::Listening:
        if (DebugLogging.load())
            Text(post, rcTrapText, ListeningText(state));
        Text(post, rcStatusText, ListenerStatusText(state));
        break;
    case ListenerState::Phase::Failed: OpenFailure(post, state); break;
    case ListenerState::Phase::Stopped: Code(post, rcTrapIdle); break;
    }
}

void Reports(const ListenerState &state, const Post &post)
{
    if (state.listener == ListenerKind::PushServer)
        PushServerState(state, post);
    else
        TrapListenerState(state, post);
}

// The window relies on the three arriving together and in this order.
void Reports(const DiscoveryAnswer &answer, const Post &post)
{
    Text(post, rcDeviceHostname, answer.hostName);
    Text(post, rcDeviceSerial, answer.serial);
    Text(post, rcDeviceAddress, answer.address);
}
// Taken by value: a reply handed over whole travels on without a copy.
void HttpReplyReports(HttpReply end, const Post &post)
{
    if (end.connectError)
        Text(post, rcHttpLine, HttpConnectFailureText(end.connectError));
    if (end.answered)
        Text(post, rcHttpData, std::move(end.reply));
    // After the text, which replaces what the memo held.
    if (!end.cut.empty())
        Text(post, rcHttpLine, std::move(end.cut));
    if (!end.failure.empty())
        Text(post, rcHttpLine, std::move(end.failure));
}

void Reports(const HttpReply &end, const Post &post)
{
    HttpReplyReports(end, post);
}

void Reports(HttpReply &&end, const Post &post)
{
    HttpReplyReports(std::move(end), post);
}

// The trap log's block, with the status text after its first line.
void Reports(const TrapRecord &trap, const Post &post)
{
    TrapBlock block = TrapBlockOf(trap);
    if (const std::shared_ptr<TrapLogFile> log = WindowTrapLog())
        log->Append(TrapBlockText(block));
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        Text(post, rcTrapLine, std::move(block.lines[i]));
        if (i == 0 && trap.decoded)
            Text(post, rcStatusText, block.status);
    }
}

// Counters are shown from their own table, not through reports (WindowTarget::TakeTrapStats).
void Reports(const TrapStats &, const Post &) {}

void Reports(const PushConnection &connection, const Post &post)
{
    Text(post, rcPushLine, PushConnectionLine(connection));
    Text(post, rcStatusText, PushConnectionStatus(connection));
}

// Taken by value: an upload handed over whole travels on without a copy.
void UploadReports(UploadRecord upload, const Post &post)
{
    if (upload.readError) {
        Text(post, rcPushLine, PushReadErrorLine(upload));
    } else {
        Text(post, rcPushLine, PushReceivedLine(upload));
        // Made before the upload's bytes move on: it tells their count.
        std::string trace = DebugLogging.load() ? PushReceivedTrace(upload) : std::string();
        Text(post, rcPushData, std::move(upload.upload));
        Trace(post, std::move(trace));
    }
    Text(post, rcPushLine, PushEndLine(upload));
}

void Reports(const UploadRecord &upload, const Post &post)
{
    UploadReports(upload, post);
}

void Reports(UploadRecord &&upload, const Post &post)
{
    UploadReports(std::move(upload), post);
}

} // namespace

void WindowReports(const Record &record, const Post &post)
{
    std::visit([&post](const auto &fields) { Reports(fields, post); }, record);
}

void WindowReports(Record &&record, const Post &post)
{
    std::visit([&post](auto &&fields) { Reports(std::move(fields), post); }, std::move(record));
}

void WindowTarget::Deliver(Record record)
{
    if (TrapStats *stats = std::get_if<TrapStats>(&record)) {
        // Only the latest counts: a window that is behind skips the ones between.
        bool waiting = false;
        {
            std::lock_guard lock(samplesLock_);
            waiting = trapStats_.has_value();
            trapStats_ = std::move(*stats);
        }
        if (!waiting)
            queue_.Post(Report{rcTrapStats, {}, 0});
        return;
    }
    const UploadRecord *upload = std::get_if<UploadRecord>(&record);
    // A browser's visit is no controller's.
    const bool sample = upload && !upload->notice;
    if (sample) {
        std::lock_guard lock(samplesLock_);
        samples_.push_back(SampleOf(*upload));
    }
    WindowReports(std::move(record), [this](Report report) { queue_.Post(std::move(report)); });
    if (sample)
        queue_.Post(Report{rcPushSample, {}, 0});
}

std::optional<TrapStats> WindowTarget::TakeTrapStats()
{
    std::lock_guard lock(samplesLock_);
    return std::exchange(trapStats_, std::nullopt);
}

std::deque<PushSample> WindowTarget::TakePushSamples()
{
    std::lock_guard lock(samplesLock_);
    return std::exchange(samples_, {});
}
