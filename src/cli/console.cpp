/*
 * Carries the workers' reports and records to the main thread and watches over standard output.
 * Post and Deliver append to one queue, whose wake callback sets woken_ under the mutex; Pump
 * sleeps until that flag, a stop or the time limit, then applies what it took without holding the
 * mutex. A failed write keeps its error number and stops the active console through the same Stop
 * that an interrupt uses. FinishOutput closes standard output, so it has to come after everything
 * that is printed there.
 */
#include "cli/console.h"

#include "util/errortext.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>

#include <unistd.h>

namespace divezor::cli {

namespace {

std::atomic<int> outputError{0};
// The console that a failed write stops.
std::atomic<ConsoleTarget *> activeConsole{nullptr};

// Keeps the first error; the console ends the command as an interrupt would.
void OutputFailed(int error)
{
    int none = 0;
    // EIO stands in for 0 because 0 in outputError means that no write has failed. A later failure
    // finds the number set and returns.
    if (!outputError.compare_exchange_strong(none, error != 0 ? error : EIO))
        return;
    if (ConsoleTarget *console = activeConsole.load())
        console->Stop();
}

} // namespace

ConsoleTarget::ConsoleTarget()
    : queue_([this] {
          std::lock_guard lock(mutex_);
          woken_ = true;
          changed_.notify_one();
      })
{
    SetReportTarget(this);
    activeConsole.store(this);
}

ConsoleTarget::~ConsoleTarget()
{
    ConsoleTarget *self = this;
    activeConsole.compare_exchange_strong(self, nullptr);
    if (MainWindowHandle.load() == this)
        SetReportTarget(nullptr);
}

void ConsoleTarget::Post(Report report)
{
    queue_.Post(ConsoleEvent{std::move(report)});
}

void ConsoleTarget::Deliver(Record record)
{
    queue_.Post(ConsoleEvent{std::move(record)});
}

void ConsoleTarget::Stop()
{
    canceller_->Cancel();
    std::lock_guard lock(mutex_);
    // Set under the mutex, so Pump can't miss it between testing its condition and falling asleep.
    stop_ = true;
    changed_.notify_one();
}

bool ConsoleTarget::StopRequested() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

ConsoleTarget::End ConsoleTarget::Pump(const std::function<bool(const ConsoleEvent &)> &apply,
                                       std::chrono::steady_clock::time_point until, bool stoppable)
{
    std::deque<ConsoleEvent> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, until, [&] { return woken_ || (stop_ && stoppable); });
            // Tested before woken_: a stop leaves the queued events in place and woken_ set, for a
            // later Pump with `stoppable` false to apply.
            if (stop_ && stoppable)
                return End::Stopped;
            if (!woken_)
                return End::TimedOut;
            woken_ = false;
        }
        bool done = false;
        // The queue wakes us once; it has more for us while FinishDrain says so.
        do {
            queue_.TakeAll(taken);
            // apply stands left of ||, so it runs for the remaining events even after one gave
            // true.
            for (; !taken.empty(); taken.pop_front())
                done = apply(taken.front()) || done;
        } while (queue_.FinishDrain());
        if (done)
            return End::Done;
    }
}

void PrintLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    PrintBytes(text);
}

void PrintBytes(std::string_view bytes)
{
    if (outputError.load() != 0)
        return;
    // Cleared so that a failure that sets no errno is not reported with an older call's number.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
        OutputFailed(errno);
}

int OutputError()
{
    return outputError.load();
}

int FinishOutput()
{
    errno = 0;
    // What --help left in the buffer goes out here; a failure of an earlier write that nobody
    // checked shows in the stream's error flag.
    const bool failed = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed)
        OutputFailed(errno);
    return OutputError();
}

void PrintNote(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {

std::string ProgramPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the length comes from n.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("divezor");
}

} // namespace

bool ApplyCommonReport(const Report &report, bool debug)
{
    switch (report.code) {
    case rcLogStamped: PrintNote(LocalTimeStamp() + "\t" + MemoLines(report.text)); return true;
    case rcStatusText:
        if (debug)
            PrintNote(MemoLines(report.text));
        return true;
    case rcNoPortPermission: PrintNote(NoPortPermissionText(ProgramPath())); return true;
    default: return false;
    }
}

} // namespace divezor::cli
