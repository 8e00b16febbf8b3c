// Window figures, printed and never asserted:
//   bench_window startup <launch-ns>  time from process launch until the window is shown and
//                                     both start actions have run; resident memory when idle
//   bench_window burst                100,000 log lines from a worker: time until all are shown
//                                     and the longest gap between ticks of a 10 ms timer
#include "comm/report.h"
#include "shell/hlavna.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int Startup(long long launchNs)
{
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    bool pushStarted = false, trapStarted = false;
    QObject::connect(&window, &TORVENAF::reportApplied, [&](int code) {
        pushStarted = pushStarted || code == divezor::rcStartPushServer;
        trapStarted = trapStarted || code == divezor::rcStartTrapListener;
    });
    window.show();
    if (!Wait([&] { return pushStarted && trapStarted; }, 10000))
        return 1;
    const double startupMs = double(NowNs() - launchNs) / 1e6;
    Wait([] { return false; }, 500); // settle
    std::printf("startup_ms %.1f idle_rss_kib %ld\n", startupMs, StatusKiB("VmRSS:"));
    return 0;
}

int Burst()
{
    constexpr int kLines = 100000;
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    window.show();
    auto *log = window.findChild<QPlainTextEdit *>("LogMemo");
    Wait([&] { return log->toPlainText().contains("Local Addresses:"); }, 10000);
    log->clear();

    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });

    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    std::thread worker([] {
        for (int i = 0; i < kLines; ++i)
            divezor::PostReport("burst line " + std::to_string(i), divezor::rcLogStamped);
    });
    const bool all = Wait([&] { return log->blockCount() >= kLines; }, 120000);
    const qint64 shownMs = total.elapsed();
    worker.join();
    std::printf("burst_lines %d all_shown %s shown_ms %lld longest_tick_gap_ms %lld\n", kLines,
                all ? "yes" : "no", static_cast<long long>(shownMs),
                static_cast<long long>(longestGapMs));
    return all ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const long long launchNs = argc > 2 ? std::stoll(argv[2]) : NowNs();
    QApplication app(argc, argv);
    if (mode == "startup")
        return Startup(launchNs);
    if (mode == "burst")
        return Burst();
    std::fprintf(stderr, "usage: bench_window startup <launch-ns> | burst\n");
    return 2;
}
