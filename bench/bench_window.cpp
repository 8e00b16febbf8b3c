// Window figures, printed and never asserted:
//   bench_window startup <launch-ns>  time from process launch until the window has painted
//                                     and both start actions have run; resident memory when idle
//   bench_window bare <launch-ns>     the anchor: a bare Qt Widgets main window with the same
//                                     seven tabs, menu bar and status bar, until it has painted
//   bench_window longlog log|trap     a million lines into the Log tab or the trap memo, in ten
//                                     rounds of 100,000: each round's time until shown, memory
//                                     per line, and the longest gap of a 10 ms timer throughout
//   bench_window burst                100,000 log lines from a worker: time until all are shown
//                                     and the longest gap between ticks of a 10 ms timer
#include "comm/report.h"
#include "shell/hlavna.h"
#include "shell/logview.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Notes when the first paint that reached a widget has ended: the window's controls are all
// drawn in that one pass.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget *widget) { widget->installEventFilter(this); }
    long long paintedNs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { paintedNs = NowNs(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

// Waits until `shownNs` gives the time the window was shown (0 until then), then prints the
// time since launch and, once settled, the resident memory.
template <typename ShownAt>
int PrintStartup(long long launchNs, ShownAt shownNs)
{
    if (!Wait([&] { return shownNs() != 0; }, 10000))
        return 1;
    const double startupMs = double(shownNs() - launchNs) / 1e6;
    Wait([] { return false; }, 500); // settle
    std::printf("startup_ms %.1f idle_rss_kib %ld\n", startupMs, StatusKiB("VmRSS:"));
    return 0;
}

// A program window shown, with its start-up line in the log.
void ShowStarted(TORVENAF &window)
{
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    window.show();
    auto *log = window.findChild<LogView *>("LogMemo");
    Wait([&] { return log->toPlainText().contains("Local Addresses:"); }, 10000);
}

int Startup(long long launchNs)
{
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    long long pushStartedNs = 0, trapStartedNs = 0;
    QObject::connect(&window, &TORVENAF::reportApplied, [&](int code) {
        if (code == divezor::rcStartPushServer)
            pushStartedNs = NowNs();
        if (code == divezor::rcStartTrapListener)
            trapStartedNs = NowNs();
    });
    PaintSeen paint(window.centralWidget());
    window.show();
    return PrintStartup(launchNs, [&] {
        const bool all = pushStartedNs && trapStartedNs && paint.paintedNs;
        return all ? std::max({pushStartedNs, trapStartedNs, paint.paintedNs}) : 0;
    });
}

// The anchor: what any Qt Widgets program with this window's frame pays to show itself.
int Bare(long long launchNs)
{
    QMainWindow window;
    auto *tabs = new QTabWidget(&window);
    for (const char *caption :
         {"Discovery", "Data HTTP", "Modbus", "SNMP", "SNMP Trap", "HTTP server", "Log"})
        tabs->addTab(new QWidget, caption);
    window.setCentralWidget(tabs);
    for (const char *caption : {"&File", "&Tools", "&Settings"})
        window.menuBar()->addMenu(caption);
    window.statusBar()->showMessage("ready");
    window.resize(787, 405);
    PaintSeen paint(tabs);
    window.show();
    return PrintStartup(launchNs, [&] { return paint.paintedNs; });
}

int Burst()
{
    constexpr int kLines = 100000;
    TORVENAF window;
    ShowStarted(window);
    auto *log = window.findChild<LogView *>("LogMemo");
    log->clear();

    QElapsedTimer total;
    total.start();
    TickGaps gaps;
    std::thread worker([] {
        for (int i = 0; i < kLines; ++i)
            divezor::PostReport("burst line " + std::to_string(i), divezor::rcLogStamped);
    });
    const bool all = Wait([&] { return log->blockCount() >= kLines; }, 120000);
    const qint64 shownMs = total.elapsed();
    worker.join();
    std::printf("burst_lines %d all_shown %s shown_ms %lld longest_tick_gap_ms %lld\n", kLines,
                all ? "yes" : "no", static_cast<long long>(shownMs), gaps.LongestMs());
    PrintRow("100,000 log lines from a worker in one burst",
             "shown in " + std::to_string(shownMs) + " ms, longest timer gap " +
                 std::to_string(gaps.LongestMs()) + " ms",
             "-", "-", "no freeze");
    return all ? 0 : 1;
}

// A million realistic lines into one memo, from a worker thread, in rounds of 100,000.
int LongLog(const std::string &memoName)
{
    constexpr int kRounds = 10, kPerRound = 100000;
    const bool trap = memoName == "trap";
    TORVENAF window;
    ShowStarted(window);
    auto *memo = window.findChild<LogView *>(trap ? "TrapMO" : "LogMemo");
    Wait([] { return false; }, 300);
    memo->clear();
    Wait([] { return false; }, 100);
    const int base = memo->blockCount(); // an empty memo holds one empty block
    const long rssBefore = StatusKiB("VmRSS:");

    TickGaps gaps;

    std::size_t textBytes = 0;
    std::vector<double> roundMs;
    for (int round = 0; round < kRounds; ++round) {
        const int first = round * kPerRound;
        // What the memos hold in a long debug session: stamped worker lines, trap bindings.
        std::vector<std::string> lines;
        lines.reserve(kPerRound);
        for (int i = first; i < first + kPerRound; ++i)
            lines.push_back(trap ? "MIB: 1.3.6.1.4.1.38783.3.3.1.7." + std::to_string(i % 64) +
                                       " Value: " + std::to_string(i)
                                 : "Received from: 192.168.1." + std::to_string(i % 250) +
                                       ":1080 Length: " + std::to_string(i % 1500));
        for (const std::string &line : lines)
            textBytes += line.size() + (trap ? 0 : 20); // the log adds its 20-byte stamp
        QElapsedTimer timer;
        timer.start();
        std::thread worker([&] {
            for (const std::string &line : lines)
                divezor::PostReport(line, trap ? divezor::rcTrapLine : divezor::rcLogStamped);
        });
        const int expected = first + kPerRound;
        const bool shown = Wait([&] { return memo->blockCount() - base + 1 >= expected; }, 300000);
        worker.join();
        roundMs.push_back(timer.nsecsElapsed() / 1e6);
        std::printf("round %d: lines %d to %d shown in %.0f ms%s, resident %ld KiB\n", round + 1,
                    first + 1, expected, roundMs.back(), shown ? "" : " (not all shown)",
                    StatusKiB("VmRSS:"));
        if (!shown)
            return 1;
    }
    Wait([] { return false; }, 300);
    gaps.Stop();
    const long rssAfter = StatusKiB("VmRSS:");
    // What the memo holds: the heap that clearing it gives back. (The resident growth also
    // counts what the benchmark's own lines and the reports in passing left in the heap.)
    malloc_trim(0);
    const std::size_t heapWith = HeapInUse();
    const long rssTrimmed = StatusKiB("VmRSS:");
    memo->clear();
    Wait([] { return false; }, 200);
    malloc_trim(0);
    const std::size_t heapCleared = HeapInUse();
    constexpr double kLines = kRounds * kPerRound;
    std::printf("longlog %s first_ms %.0f last_ms %.0f per_line_bytes %.1f text_bytes %.1f "
                "longest_tick_gap_ms %lld resident_per_line_bytes %.0f trimmed %.0f\n",
                memoName.c_str(), roundMs.front(), roundMs.back(),
                double(heapWith - heapCleared) / kLines, double(textBytes) / kLines,
                gaps.LongestMs(), (rssAfter - rssBefore) * 1024.0 / kLines,
                (rssTrimmed - rssBefore) * 1024.0 / kLines);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const long long launchNs = argc > 2 && mode != "longlog" ? std::stoll(argv[2]) : NowNs();
    QApplication app(argc, argv);
    if (mode == "startup")
        return Startup(launchNs);
    if (mode == "bare")
        return Bare(launchNs);
    if (mode == "burst")
        return Burst();
    if (mode == "longlog" && argc > 2)
        return LongLog(argv[2]);
    std::fprintf(stderr,
                 "usage: bench_window startup|bare <launch-ns> | burst | longlog log|trap\n");
    return 2;
}
