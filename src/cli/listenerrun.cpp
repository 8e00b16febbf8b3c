#include "cli/listenerrun.h"

#include "comm/listenerlog.h"

namespace divezor::cli {

namespace {

// A report of this program's own making, printed as the console prints the workers' reports.
void Show(int code, std::string text, bool debug)
{
    ApplyCommonReport(Report{code, std::move(text), 0}, debug);
}

} // namespace

int RunListener(Context &context, const ListenerCommand &listener)
{
    bool listening = false;
    bool ended = false;
    bool satisfied = false;
    const auto apply = [&](const ConsoleEvent &event) {
        if (const Report *report = event.report()) {
            ApplyCommonReport(*report, context.debug);
            return false;
        }
        const ListenerState *state = event.record<ListenerState>();
        if (!state || state->listener != listener.kind) {
            // Once satisfied, what still comes while the listener stops is not shown.
            if (satisfied)
                return false;
            satisfied = listener.apply(event);
            return satisfied;
        }
        const std::string status = ListenerStatusText(*state);
        switch (state->phase) {
        case ListenerState::Phase::Starting: break;
        case ListenerState::Phase::Listening:
            if (!listening)
                PrintNote(ListeningText(*state) +
                          (listener.address == "0.0.0.0" ? "" : " on " + listener.address));
            listening = true;
            break;
        case ListenerState::Phase::Failed: Show(rcLogStamped, status, context.debug); break;
        case ListenerState::Phase::Stopped: ended = true; return true;
        }
        if (!status.empty())
            Show(rcStatusText, status, context.debug);
        if (state->phase == ListenerState::Phase::Failed &&
            state->error == std::errc::permission_denied)
            Show(rcNoPortPermission, {}, context.debug);
        return false;
    };

    if (!listener.start()) {
        ApplyWaitingReports(context);
        return kExitFailed;
    }
    if (context.console.Pump(apply, std::chrono::steady_clock::time_point::max()) ==
            ConsoleTarget::End::Done &&
        !satisfied)
        return kExitFailed; // it ended by itself: it could not listen
    // Interrupted or satisfied: the listener finishes what it is doing, closes its sockets
    // and ends.
    listener.stop();
    context.console.Pump(apply, std::chrono::steady_clock::now() + listener.stopLimit, false);
    return ended ? kExitAnswered : kExitFailed;
}

} // namespace divezor::cli
