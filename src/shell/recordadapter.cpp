#include "shell/recordadapter.h"

#include "comm/httpworker.h"
#include "util/errortext.h"

#include <string>

using namespace divezor;

namespace {

using Post = std::function<void(Report)>;

// A report's text travels up to its first zero byte, whoever made it.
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

// The window relies on the three arriving together and in this order.
void Reports(const DiscoveryAnswer &answer, const Post &post)
{
    Text(post, rcDeviceHostname, answer.hostName);
    Text(post, rcDeviceSerial, answer.serial);
    Text(post, rcDeviceAddress, answer.address);
}
void Reports(const TrapRecord &, const Post &) {}
void Reports(const PushConnection &, const Post &) {}
void Reports(const UploadRecord &, const Post &) {}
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
    WindowReports(std::move(record), [this](Report report) { queue_.Post(std::move(report)); });
}
