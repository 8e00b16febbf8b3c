// Ctrl+C and SIGTERM for `divezor`: read from a signalfd by a thread of their own, so that the
// stop actions run on an ordinary thread, never inside a signal handler, and no other signal
// is taken from its default action.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace divezor::cli {

/// While it lives, the first SIGINT or SIGTERM calls `onStop` on its own thread and is
/// remembered; a second one ends the process at once by that signal's default action. Make it
/// before any other thread starts: the two signals are blocked in the thread that makes it, and
/// every thread started afterwards inherits that, so only the signalfd takes them. They stay
/// blocked in that thread after it goes: DieBySignal delivers the one remembered.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    /// The signal that asked the stop (SIGINT or SIGTERM); 0 while none came.
    int Received() const { return received_.load(); }

private:
    void Wait();

    std::function<void()> onStop_;
    int signals_ = -1; // the signalfd
    int end_ = -1;     // an eventfd that ends the thread
    std::atomic<int> received_{0};
    std::thread waiter_;
};

/// Ends the process by `signal` with its default action, as if it had never been blocked.
[[noreturn]] void DieBySignal(int signal);

/// Unblocks SIGINT and SIGTERM in the calling thread: one that came after StopSignals went
/// takes its default action now.
void UnblockStopSignals();

} // namespace divezor::cli
