// The window's side of the report channel: the records that workers deliver, turned into the
// reports (codes and texts) that the window applies, in the order the window shows them.
#pragma once

#include "comm/pushdashboard.h"
#include "comm/report.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

/// The window's own report code: a push connection ended; its dashboard sample waits in
/// WindowTarget::TakePushSamples.
inline constexpr int rcPushSample = 1082;
/// The window's own report code: the trap listener delivered its counters; they wait in
/// WindowTarget::TakeTrapStats.
inline constexpr int rcTrapStats = 1036;

/// Hands the reports that the window shows for `record` to `post`, in order. Runs on the
/// poster's thread: debug lines are made only while DebugLogging is on.
void WindowReports(const divezor::Record &record, const std::function<void(divezor::Report)> &post);
/// WindowReports of a record given away: its bytes move into the reports instead of being
/// copied (a large reply must not be held twice).
void WindowReports(divezor::Record &&record, const std::function<void(divezor::Report)> &post);

/// The window's report target: reports are queued as they come, records as the reports that
/// WindowReports makes of them, so that the window sees one sequence in each poster's order.
class WindowTarget final : public divezor::ReportTarget {
public:
    /// `wake` is called as the queue's wake-up (see WakingQueue).
    explicit WindowTarget(std::function<void()> wake) : queue_(std::move(wake)) {}

    void Post(divezor::Report report) override { queue_.Post(std::move(report)); }
    void Deliver(divezor::Record record) override;

    /// The reports waiting for the window's thread.
    divezor::ReportQueue &Queue() { return queue_; }

    /// The dashboard samples of the push connections ended so far, oldest first; each was
    /// followed by a report of code rcPushSample.
    std::deque<divezor::PushSample> TakePushSamples();

    /// The trap listener's counters as it delivered them last, once: later calls give none
    /// until it delivers again. Each delivery was followed by a report of code rcTrapStats.
    std::optional<divezor::TrapStats> TakeTrapStats();

private:
    divezor::ReportQueue queue_;
    std::mutex samplesLock_;
    std::deque<divezor::PushSample> samples_;
    std::optional<divezor::TrapStats> trapStats_;
};
