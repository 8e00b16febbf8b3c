// Ending a thread's waits early from another thread: the user's Ctrl+C, or a Cancel button.
//
// A thread makes a canceller its current one with CancelScope. From then on every wait of the
// socket layer and of the serial link on that thread watches it: once it is cancelled, the
// wait running ends at once and every later one returns at once, each as if its time limit
// had passed (std::errc::timed_out), so that callers show the texts of a time-out. Code that
// makes no canceller current waits as it always did.
//
// A name resolution (getaddrinfo) is no wait that a canceller can end: a host name that the
// system is slow to resolve still holds the thread that long. A numeric address resolves at
// once.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <mutex>

namespace divezor::net {

class CancelWatch;

/// A switch that ends waits, thrown from any thread. One canceller may be current on
/// several threads at once; it ends the waits of them all.
class WaitCanceller {
public:
    WaitCanceller() = default;
    WaitCanceller(const WaitCanceller &) = delete;
    WaitCanceller &operator=(const WaitCanceller &) = delete;

    /// Ends the waits that watch it now and those that start later, until Reset.
    void Cancel();
    /// True from Cancel until Reset.
    bool Cancelled() const;
    /// Lets waits wait again.
    void Reset();

private:
    friend class CancelWatch;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::list<CancelWatch *> watches_;
};

/// Makes `canceller` the calling thread's current canceller while it lives (null: none); the
/// one current before comes back when it goes. The canceller must outlive the scope.
class CancelScope {
public:
    explicit CancelScope(WaitCanceller *canceller);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    WaitCanceller *previous_;
};

/// The calling thread's current canceller; null when it has none.
WaitCanceller *CurrentCanceller();

/// True when the calling thread's current canceller is cancelled.
bool WaitsCancelled();

/// Sleeps for `pause`, or until the calling thread's current canceller is cancelled.
void SleepUnlessCancelled(std::chrono::milliseconds pause);

/// For the code of one wait: while it lives, `onCancel` runs once when the calling thread's
/// current canceller is cancelled, on the thread that cancels it, or at once in the
/// constructor when it is cancelled already. `onCancel` must be quick and must not touch the
/// canceller. Once the watch is gone, `onCancel` never runs again.
class CancelWatch {
public:
    explicit CancelWatch(std::function<void()> onCancel);
    ~CancelWatch();
    CancelWatch(const CancelWatch &) = delete;
    CancelWatch &operator=(const CancelWatch &) = delete;

    /// True once `onCancel` has run.
    bool Fired() const;

private:
    friend class WaitCanceller;
    WaitCanceller *canceller_;
    std::function<void()> onCancel_;
    std::list<CancelWatch *>::iterator entry_;
    bool fired_ = false; // under the canceller's lock
};

} // namespace divezor::net
