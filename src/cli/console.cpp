#include "cli/console.h"

#include "util/errortext.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <cstdio>
#include <deque>
#include <string>

#include <unistd.h>

namespace divezor::cli {

ConsoleTarget::ConsoleTarget()
    : queue_([this] {
          std::lock_guard lock(mutex_);
          woken_ = true;
          changed_.notify_one();
      })
{
    SetReportTarget(this);
}

ConsoleTarget::~ConsoleTarget()
{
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
    std::lock_guard lock(mutex_);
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
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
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
