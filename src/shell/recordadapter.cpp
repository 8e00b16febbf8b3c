#include "shell/recordadapter.h"

#include "util/errortext.h"

#include <string>

using namespace divezor;

namespace {

using Post = std::function<void(Report)>;

void Text(const Post &post, int code, std::string text)
{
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
void OpenFailure(const Post &post, std::string_view lead, const std::error_code &error)
{
    const std::string text = ErrorText(lead, error);
    Text(post, rcLogStamped, text);
    Text(post, rcStatusText, text);
    if (error == std::errc::permission_denied)
        Code(post, rcNoPortPermission);
}

void PushServerState(const ListenerState &state, const Post &post)
{
    switch (state.phase) {
    case ListenerState::Phase::Starting:
        Trace(post, "HTTP thread started");
        Text(post, rcStatusText, "HTTP Server Start.");
        break;
    case ListenerState::Phase::Listening:
        Code(post, rcPushServerBusy);
        Text(post, rcPushLine, "Listen at port " + std::to_string(state.port));
        break;
    case ListenerState::Phase::Failed:
        OpenFailure(post, "HTTP Listen failed with error code: ", state.error);
        break;
    case ListenerState::Phase::Stopped:
        Code(post, rcPushServerIdle);
        Trace(post, "HTTP thread stoped");
        break;
    }
}

void TrapListenerState(const ListenerState &state, const Post &post)
{
    switch (state.phase) {
    case ListenerState::Phase::Starting:
        Code(post, rcTrapBusy);
        Trace(post, "SNMP Trap thread started...");
        break;
    case ListenerState::Phase::Listening: {
        const std::string text = "SNMP Trap listening at UDP port " + std::to_string(state.port);
        if (DebugLogging.load())
            Text(post, rcTrapText, text);
        Text(post, rcStatusText, text);
        break;
    }
    case ListenerState::Phase::Failed:
        OpenFailure(post, "SNMP Trap failed with error code: ", state.error);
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
void Reports(const TrapRecord &, const Post &) {}
void Reports(const PushConnection &, const Post &) {}
void Reports(const UploadRecord &, const Post &) {}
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
