/*
 * Tests the path of a report from the posting functions through one process-wide target to whoever
 * receives it. A Recorder stands in for the receiver where the content matters, and a WindowTarget
 * with its ReportQueue where wake-ups and order matter. The target is shared state, so each test
 * that installs one removes it again before the object goes. The last test does that while other
 * threads are still posting.
 */
#include "comm/report.h"
#include "shell/recordadapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

using namespace divezor;

#ifndef __SANITIZE_ADDRESS__
// Counts this thread's allocations so a test can see that a dropped report allocates nothing.
namespace {
// Kept per thread, so allocations made by other threads don't disturb the comparison.
thread_local long allocations = 0;
}
// Replaces the allocation function for the whole test program, not just this file, so it has to
// keep the standard contract: a non-null pointer even for size 0, and bad_alloc on failure.
void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both this form and the sized one below must give it back with
// free.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

// Records reports the way a window would receive them.
class Recorder : public ReportTarget {
public:
    void Post(Report report) override
    {
        // Post runs on the posting thread, and several may post at once.
        std::lock_guard lock(mutex);
        reports.push_back(std::move(report));
    }
    void Deliver(Record) override {}
    std::mutex mutex;
    std::vector<Report> reports;
};

// Declare it after the target: locals are destroyed in reverse order, so the target is uninstalled
// before it is destroyed.
struct InstalledTarget {
    explicit InstalledTarget(ReportTarget *target) { SetReportTarget(target); }
    ~InstalledTarget() { SetReportTarget(nullptr); }
};

} // namespace

TEST(ReportChannel, DroppedWithoutTargetAndAllocatesNothing)
{
    SetReportTarget(nullptr);
#ifdef __SANITIZE_ADDRESS__
    PostReport(std::string(200, 'x'), rcLogStamped);
    PostReportNumber(rcHttpSize, 5);
    GTEST_SKIP() << "allocation counting is off under AddressSanitizer";
#else
    // Built before the count is read, since a string of 200 characters allocates by itself.
    const std::string text(200, 'x');
    const long before = allocations;
    PostReport(text, rcLogStamped);
    PostReportCode(rcStartup);
    PostReportNumber(rcHttpSize, 5);
    EXPECT_EQ(allocations, before);
#endif
}

TEST(ReportChannel, CarriesCodeTextAndNumber)
{
    Recorder recorder;
    InstalledTarget installed(&recorder);
    // The length 8 covers three letters, the zero byte and four more letters; the text is expected
    // to end at the zero byte. The owned variant below must cut in the same way.
    PostReport(std::string("cut\0here", 8), rcLogStamped);
    PostReport("", rcHttpLine);
    PostReportNumber(rcPushSize, -3000);
    PostReportCode(rcDiscoveryBusy);
    PostReportOwned(std::string("given\0away", 10), rcHttpData);
    ASSERT_EQ(recorder.reports.size(), 5u);
    EXPECT_EQ(recorder.reports[0].code, rcLogStamped);
    EXPECT_EQ(recorder.reports[0].text, "cut");
    EXPECT_EQ(recorder.reports[1].text, "");
    EXPECT_EQ(recorder.reports[2].number, -3000);
    EXPECT_EQ(recorder.reports[2].text, "");
    EXPECT_EQ(recorder.reports[3].code, rcDiscoveryBusy);
    EXPECT_EQ(recorder.reports[4].code, rcHttpData);
    EXPECT_EQ(recorder.reports[4].text, "given");
}

TEST(ReportQueue, WakesOnlyAnIdleConsumerAndKeepsEachPostersOrder)
{
    std::atomic<int> wakes{0};
    // The callback runs on the posting threads, hence the atomic counter.
    WindowTarget target([&] { ++wakes; });
    ReportQueue &queue = target.Queue();
    InstalledTarget installed(&target);

    constexpr int kThreads = 4, kReports = 5000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t] {
            // The code names the poster and the number counts its posts, so order can be checked
            // for each poster although the threads mix freely.
            for (int i = 0; i < kReports; ++i)
                PostReportNumber(1000 + t, i);
        });
    for (auto &poster : posters)
        poster.join();

    std::deque<Report> taken;
    queue.TakeAll(taken);
    // Nobody drained during the 20000 posts, so just the first one found the consumer idle.
    EXPECT_EQ(wakes.load(), 1);
    ASSERT_EQ(taken.size(), size_t(kThreads * kReports));
    int next[kThreads] = {};
    for (const Report &report : taken) {
        const int t = report.code - 1000;
        ASSERT_EQ(report.number, next[t]) << "poster " << t;
        ++next[t];
    }

    // While the consumer drains, posts only queue; finishing tells it to go on.
    PostReportCode(rcStartup);
    EXPECT_EQ(wakes.load(), 1);
    // True means that reports came in since the last TakeAll and the consumer must take again.
    // False makes it idle, and only then does a post wake it.
    EXPECT_TRUE(queue.FinishDrain());
    taken.clear();
    queue.TakeAll(taken);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_FALSE(queue.FinishDrain());

    // Once idle, the next report wakes it again, once.
    PostReportCode(rcStartup);
    PostReportCode(rcStartup);
    EXPECT_EQ(wakes.load(), 2);
}

TEST(ReportChannel, TargetRemovedWhilePostersRun)
{
    // Posters racing with the removal of the target either reach it or drop their report;
    // once SetReportTarget(nullptr) returns, nobody touches the old target.
    auto recorder = std::make_unique<Recorder>();
    SetReportTarget(recorder.get());
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 200000 && !stop.load(); ++i)
                PostReport("line", rcLogStamped);
        });
    // Waits up to about 5 s for a first report, so that the removal meets posters already at work.
    // The inner block releases the lock before the sleep; otherwise posters would be held up.
    for (int wait = 0; wait < 5000; ++wait) {
        {
            std::lock_guard lock(recorder->mutex);
            if (!recorder->reports.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetReportTarget(nullptr);
    // Read without the lock, which relies on SetReportTarget having waited for posts still in
    // progress.
    const size_t seen = recorder->reports.size();
    // Destroyed before `stop` is set, so posters may still be running and must find no target.
    recorder.reset();
    stop = true;
    for (auto &poster : posters)
        poster.join();
    EXPECT_GT(seen, 0u);
}
