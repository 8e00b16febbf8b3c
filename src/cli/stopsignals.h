// Ctrl+C and SIGTERM for `divezor`: taken by a thread of their own with sigwait, so that the
// normal stop actions run on an ordinary thread, never inside a signal handler.
#pragma once

#include <functional>
#include <thread>

namespace divezor::cli {

/// While it lives, SIGINT and SIGTERM call `onStop` on its own thread. Make it before any
/// other thread starts: the signals are blocked in the thread that makes it, and every
/// thread started afterwards inherits that, so only its own thread takes them.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    std::function<void()> onStop_;
    std::thread waiter_;
};

} // namespace divezor::cli
