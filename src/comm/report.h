// The report channel: how worker threads hand texts and numbers to the window.
#pragma once

#include "comm/records.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace divezor {

/// Report codes, the first parameter of a report.
enum ReportCode : int {
    rcDiscoveryIdle = 10,
    rcDiscoveryBusy = 11,
    rcPushServerIdle = 20,
    rcPushServerBusy = 21,
    rcTrapIdle = 30,
    rcTrapBusy = 31,
    rcHttpIdle = 40,
    rcHttpBusy = 41,
    rcDeviceHostname = 100,
    rcDeviceSerial = 101,
    rcDeviceAddress = 102,
    rcNoPortPermission = 1013,
    rcLogStamped = 1025,
    rcTrapLine = 1034,
    rcTrapText = 1035,
    rcStatusText = 1050,
    rcHttpData = 1075,
    rcHttpLine = 1076,
    rcHttpSize = 1077,
    rcPushData = 1080,
    rcPushLine = 1081,
    rcPushSize = 1088,
    rcStartPushServer = 1089,
    rcStartTrapListener = 1090,
    rcStartup = 2001,
};

/// Event type that wakes the window to drain its report queue.
inline constexpr int WM_WORKER_REPORT = 1039;

/// One report: a code with an owned text, or with a number (codes 1077 and 1088).
struct Report {
    int code = 0;
    std::string text;
    std::int64_t number = 0;
};

/// Whatever receives what the workers tell: reports (texts and codes to show) and records
/// (what happened, as fields). The window's adapter, the command line's console and the tests'
/// recorders are targets. Both calls come from any thread and must not block for long; one
/// poster's reports and records arrive in the order it sent them.
class ReportTarget {
public:
    virtual ~ReportTarget() = default;
    virtual void Post(Report report) = 0;
    virtual void Deliver(Record record) = 0;
};

/// The process-wide report target; null while there is no window.
extern std::atomic<ReportTarget *> MainWindowHandle;

/// Installs a target (or null). Returns once no poster still uses the previous one,
/// so the previous target may be destroyed right after.
void SetReportTarget(ReportTarget *target);

/// Posts a text report. The text travels up to its first zero byte. Without a target the
/// report is dropped before anything is allocated.
void PostReport(std::string_view text, int code);

/// PostReport for a text the caller gives away: it travels without being copied (a large
/// reply must not be held twice), cut at its first zero byte like any report.
void PostReportOwned(std::string text, int code);

/// Posts a report that carries no text.
void PostReportCode(int code);

/// Posts a report that carries a byte count instead of a text.
void PostReportNumber(int code, std::int64_t number);

/// Hands a record to the target, in order with the caller's reports. Without a target it is
/// dropped.
void DeliverRecord(Record record);

/// Items queued for one consumer thread. Producers append under a short lock; the first item
/// after the consumer went idle calls `wake` (outside the lock). While the consumer drains,
/// producers never wake it again: it goes on until FinishDrain says it may go idle.
template <typename Item>
class WakingQueue {
public:
    explicit WakingQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    void Post(Item item)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(item));
            if (!wakePending_) {
                wakePending_ = true;
                wake = true;
            }
        }
        if (wake && wake_)
            wake_();
    }

    /// Moves every queued item, in posting order, to the end of `into`.
    void TakeAll(std::deque<Item> &into)
    {
        std::lock_guard lock(mutex_);
        for (auto &item : queue_)
            into.push_back(std::move(item));
        queue_.clear();
    }

    /// The consumer has applied everything it took. Returns true when more items are queued
    /// (the consumer must drain again); otherwise the next item wakes it.
    bool FinishDrain()
    {
        std::lock_guard lock(mutex_);
        wakePending_ = !queue_.empty();
        return wakePending_;
    }

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<Item> queue_;
    bool wakePending_ = false;
};

/// The reports that wait for the window's thread.
using ReportQueue = WakingQueue<Report>;

/// Flags and texts that the window writes and workers read.
extern std::atomic<bool> DebugLogging;
extern std::atomic<bool> BindAllLocal;

/// Text shared between the window and workers, replaced whole under a lock.
class SharedText {
public:
    explicit SharedText(std::string initial) : text_(std::move(initial)) {}
    std::string Get() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void Set(std::string text)
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

/// The destination of the discovery query, and the text that answers each push upload.
/// Never destroyed: a worker may still read them while the process ends.
extern SharedText &BroadcastAddress;
extern SharedText &PostReplyText;

} // namespace divezor
