// The run of a listener for `divezor push` and `divezor traps`: started, followed through what
// it delivers until it ends by itself or the user interrupts, then stopped.
#pragma once

#include "cli/commands.h"

#include <chrono>
#include <functional>
#include <string>

namespace divezor::cli {

/// A listener as a command runs it.
struct ListenerCommand {
    ListenerKind kind;
    /// Starts the listener; false when it could not be started.
    std::function<bool()> start;
    /// Asks it to stop; returns at once.
    std::function<void()> stop;
    /// How long it may take to end once asked to stop.
    std::chrono::milliseconds stopLimit;
    /// Applies an event that is neither the listener's state nor a report; returns true when
    /// the command has what it waited for (the listener is then stopped as on an interrupt).
    std::function<bool(const ConsoleEvent &)> apply;
    /// The local address it listens on, named in its ready note unless it is every address.
    std::string address = "0.0.0.0";
};

/// Runs `listener`. Its states show as the window shows them: the first Listening prints its
/// listening text to standard error (the sign that it is ready), a failure the stamped error
/// line (and the advice for a port that needs a privilege), and with --debug every status
/// text. Returns 1 when it ended by itself (it could not listen); after an interrupt or once
/// `apply` had what it waited for, 0 once it has ended within its stop limit, 1 otherwise.
int RunListener(Context &context, const ListenerCommand &listener);

} // namespace divezor::cli
