#include "comm/report.h"

namespace divezor {

std::atomic<ReportTarget *> MainWindowHandle{nullptr};
std::atomic<bool> DebugLogging{false};
std::atomic<bool> BindAllLocal{true};
// Made once and never destroyed, like the guard below: workers may outlive main().
SharedText &BroadcastAddress = *new SharedText("255.255.255.255");
SharedText &PostReplyText = *new SharedText("set FIN\r\n");

namespace {

// Posters hold it shared while they use the target; replacing the target takes it
// exclusively, so a target is never destroyed under a poster.
std::shared_mutex &TargetGuard()
{
    static std::shared_mutex &guard = *new std::shared_mutex;
    return guard;
}

template <typename Make>
void PostMade(Make &&make)
{
    if (MainWindowHandle.load(std::memory_order_acquire) == nullptr)
        return;
    std::shared_lock lock(TargetGuard());
    if (ReportTarget *target = MainWindowHandle.load(std::memory_order_acquire))
        target->Post(make());
}

} // namespace

void SetReportTarget(ReportTarget *target)
{
    std::unique_lock lock(TargetGuard());
    MainWindowHandle.store(target, std::memory_order_release);
}

void PostReport(std::string_view text, int code)
{
    PostMade([&] { return Report{code, std::string(text.substr(0, text.find('\0'))), 0}; });
}

void PostReportOwned(std::string text, int code)
{
    PostMade([&] {
        if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
            text.resize(zero);
        return Report{code, std::move(text), 0};
    });
}

void PostReportCode(int code)
{
    PostMade([&] { return Report{code, {}, 0}; });
}

void PostReportNumber(int code, std::int64_t number)
{
    PostMade([&] { return Report{code, {}, number}; });
}

void DeliverRecord(Record record)
{
    if (MainWindowHandle.load(std::memory_order_acquire) == nullptr)
        return;
    std::shared_lock lock(TargetGuard());
    if (ReportTarget *target = MainWindowHandle.load(std::memory_order_acquire))
        target->Deliver(std::move(record));
}

} // namespace divezor
