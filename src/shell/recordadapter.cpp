#include "shell/recordadapter.h"

#include "comm/listenerlog.h"
#include "comm/trapblock.h"

#include <string>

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
    case ListenerState::Phase::Starting:
        Text(post, rcStatusText, ListenerStatusText(state));
        break;
    case ListenerState::Phase::Listening:
        Code(post, rcPushServerBusy);
        Text(post, rcPushLine, ListeningText(state));
        break;
    case ListenerState::Phase::Failed:
        OpenFailure(post, state);
        break;
    case ListenerState::Phase::Stopped:
        Code(post, rcPushServerIdle);
        break;
    }
}

void TrapListenerState(const ListenerState &state, const Post &post)
{
    switch (state.phase) {
    case ListenerState::Phase::Starting:
        Code(post, rcTrapBusy);
        break;
    case ListenerState::Phase::Listening:
        if (DebugLogging.load())
            Text(post, rcTrapText, ListeningText(state));
        Text(post, rcStatusText, ListenerStatusText(state));
        break;
    case ListenerState::Phase::Failed:
        OpenFailure(post, state);
        break;
    case ListenerState::Phase::Stopped:
        Code(post, rcTrapIdle);
        break;
    }
}

void Reports(const ListenerState &state, const Post &post)
{
    if (state.listener == ListenerKind::PushServer)
        PushServerState(state, post);
    else
        TrapListenerState(state, post);
}

void Reports(const DiscoveryAnswer &, const Post &) {}

// The trap log's block, with the status text after its first line.
void Reports(const TrapRecord &trap, const Post &post)
{
    TrapBlock block = TrapBlockOf(trap);
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        Text(post, rcTrapLine, std::move(block.lines[i]));
        if (i == 0 && trap.decoded)
            Text(post, rcStatusText, block.status);
    }
}

void Reports(const PushConnection &connection, const Post &post)
{
    Text(post, rcPushLine, PushConnectionLine(connection));
    Text(post, rcStatusText, PushConnectionStatus(connection));
}

void Reports(const UploadRecord &upload, const Post &post)
{
    if (upload.readError) {
        Text(post, rcPushLine, PushReadErrorLine(upload));
    } else {
        Text(post, rcPushLine, PushReceivedLine(upload));
        Text(post, rcPushData, upload.upload);
        Trace(post, PushReceivedTrace(upload));
    }
    Text(post, rcPushLine, PushEndLine(upload));
}

void Reports(const HttpReply &, const Post &) {}

} // namespace

void WindowReports(const Record &record, const Post &post)
{
    std::visit([&post](const auto &fields) { Reports(fields, post); }, record);
}

void WindowTarget::Deliver(Record record)
{
    WindowReports(record, [this](Report report) { queue_.Post(std::move(report)); });
}
