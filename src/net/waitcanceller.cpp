/*
 * Lets one thread end another's waits: a thread-local pointer names the canceller in force, and a
 * wait registers a watch whose callback wakes it. The canceller's mutex guards its flag, its list
 * and the watches' fired marks, and callbacks run while it is held. Scopes nest by saving and
 * restoring the pointer.
 */
#include "net/waitcanceller.h"

#include <condition_variable>

namespace divezor::net {

namespace {

thread_local WaitCanceller *current = nullptr;

} // namespace

void WaitCanceller::Cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (CancelWatch *watch : watches_)
        if (!watch->fired_) {
            // Stays set for the watch's life, so a second Cancel, even after Reset, does not run
            // the callback again.
            watch->fired_ = true;
            watch->onCancel_();
        }
}

bool WaitCanceller::Cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void WaitCanceller::Reset()
{
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

CancelScope::CancelScope(WaitCanceller *canceller) : previous_(current)
{
    current = canceller;
}

CancelScope::~CancelScope()
{
    current = previous_;
}

WaitCanceller *CurrentCanceller()
{
    return current;
}

bool WaitsCancelled()
{
    return current && current->Cancelled();
}

void SleepUnlessCancelled(std::chrono::milliseconds pause)
{
    std::mutex mutex;
    std::condition_variable woken;
    bool cancelled = false;
    // Made after what it wakes, the watch is gone before them: they outlive every wake-up.
    const CancelWatch watch([&] {
        std::lock_guard lock(mutex);
        cancelled = true;
        woken.notify_one();
    });
    // Locked only after the watch exists: if already cancelled, its constructor runs the callback
    // on this thread, which takes this same mutex.
    std::unique_lock lock(mutex);
    woken.wait_for(lock, pause, [&] { return cancelled; });
}

CancelWatch::CancelWatch(std::function<void()> onCancel)
    : canceller_(current), onCancel_(std::move(onCancel))
{
    if (!canceller_)
        return;
    std::lock_guard lock(canceller_->mutex_);
    // Checked and listed under one lock, so no Cancel can fall between the two.
    if (canceller_->cancelled_) {
        fired_ = true;
        onCancel_();
    }
    entry_ = canceller_->watches_.insert(canceller_->watches_.end(), this);
}

CancelWatch::~CancelWatch()
{
    if (!canceller_)
        return;
    // Waits for a Cancel in progress to finish its callbacks.
    std::lock_guard lock(canceller_->mutex_);
    canceller_->watches_.erase(entry_);
}

bool CancelWatch::Fired() const
{
    if (!canceller_)
        return false;
    std::lock_guard lock(canceller_->mutex_);
    return fired_;
}

} // namespace divezor::net
