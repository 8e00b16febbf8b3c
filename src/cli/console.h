// The console target of the report channel: the workers' reports, taken on the main thread
// of `divezor` in posting order, and the program's two output streams.
#pragma once

#include "comm/report.h"
#include "net/waitcanceller.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace divezor::cli {

/// One thing a worker told: a report or a record, in the order the worker sent them.
struct ConsoleEvent {
    std::variant<Report, Record> item;

    /// The report; null for a record.
    const Report *report() const { return std::get_if<Report>(&item); }
    /// The record when it is a `T`; null otherwise.
    template <typename T>
    const T *record() const
    {
        const Record *any = std::get_if<Record>(&item);
        return any ? std::get_if<T>(any) : nullptr;
    }
};

/// Receives the reports and records of every worker while it lives (it installs itself as the process's
/// report target and removes itself again). Posters append to a queue; the main thread
/// applies the reports with Pump. Stop may be called from any thread.
class ConsoleTarget : public ReportTarget {
public:
    ConsoleTarget();
    ~ConsoleTarget() override;
    ConsoleTarget(const ConsoleTarget &) = delete;
    ConsoleTarget &operator=(const ConsoleTarget &) = delete;

    void Post(Report report) override;
    void Deliver(Record record) override;

    /// Asks the program to end (Ctrl+C, or output that can no longer be written): a running
    /// Pump returns at once, and the waits under Canceller end as their time limits end them.
    void Stop();
    bool StopRequested() const;

    /// Cancelled by Stop. The main thread's waits watch it; a worker given it ends its own.
    const std::shared_ptr<net::WaitCanceller> &Canceller() const { return canceller_; }

    /// How Pump returned.
    enum class End { Done, Stopped, TimedOut };

    /// Applies the reports and records in posting order, those queued first, then those that
    /// come until `until`, until `apply` returns true for one (the command is done), or a stop
    /// is asked (unless `stoppable` is false: the wait for a worker's end after the stop).
    /// After Done the events already taken are all applied.
    End Pump(const std::function<bool(const ConsoleEvent &)> &apply,
             std::chrono::steady_clock::time_point until, bool stoppable = true);

private:
    WakingQueue<ConsoleEvent> queue_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    bool stop_ = false;
    std::shared_ptr<net::WaitCanceller> canceller_ = std::make_shared<net::WaitCanceller>();
};

/// Writes `line` and a line end to standard output, at once.
void PrintLine(std::string_view line);
/// Writes `bytes` to standard output as they are, at once. When standard output takes them
/// not (a full disk, a closed pipe), the error is kept, the console stopped as by Ctrl+C, and
/// nothing more is written there.
void PrintBytes(std::string_view bytes);
/// The error number of the first failed write to standard output; 0 while none failed.
int OutputError();
/// Flushes and closes standard output, for the end of the program; then OutputError.
int FinishOutput();
/// Writes `line` and a line end to standard error.
void PrintNote(std::string_view line);

/// What every command does with the reports that are not its own: log lines to standard
/// error with their time stamp, status texts there too while `debug`, and the permission
/// advice for a port below 1024. Returns true when the report was one of those.
bool ApplyCommonReport(const Report &report, bool debug);

} // namespace divezor::cli
