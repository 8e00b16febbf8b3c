// The thread on which a worker runs its body and then frees itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>

namespace divezor {

/// Stack size of a worker thread where the platform lets us choose it.
inline constexpr std::size_t kWorkerStackSize = 4194304;

/// Runs `body` once on a new detached thread with a stack of kWorkerStackSize bytes (the
/// platform's default stack where it offers no choice). Returns the error when no thread
/// could be started; `body` has then not run and never will.
std::error_code StartWorkerThread(std::function<void()> body);

/// The workers of one kind that exist: each is counted from its construction until its
/// destructor has posted its last report, so that whoever ends the process, or starts the
/// next window, can wait until none is left. Make it once and never destroy it: a worker may
/// still be ending while the process exits.
class LiveWorkers {
public:
    void Add()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    /// Notified under the lock: a waiter that sees none left may end the process at once.
    void Remove()
    {
        std::lock_guard lock(mutex_);
        --count_;
        gone_.notify_all();
    }
    bool Any() const
    {
        std::lock_guard lock(mutex_);
        return count_ > 0;
    }
    /// True when none is left, at once or within `limit`.
    bool WaitNone(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return gone_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable gone_;
    int count_ = 0;
};

} // namespace divezor
