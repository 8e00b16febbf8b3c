// Window figures, printed and never asserted:
//   bench_window startup <launch-ns>  time from process launch until the window has painted
//                                     and both start actions have run; resident memory when idle
//   bench_window bare <launch-ns>     the anchor: a bare Qt Widgets main window with the same
//                                     seven tabs, menu bar and status bar, until it has painted
//   bench_window burst                100,000 log lines from a worker: time until all are shown
//                                     and the longest gap between ticks of a 10 ms timer
#include "comm/report.h"
#include "shell/hlavna.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Notes the first paint of a widget.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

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
    PaintSeen paint(window.centralWidget());
    window.show();
    if (!Wait([&] { return pushStarted && trapStarted && paint.painted; }, 10000))
        return 1;
    const double startupMs = double(NowNs() - launchNs) / 1e6;
    Wait([] { return false; }, 500); // settle
    std::printf("startup_ms %.1f idle_rss_kib %ld\n", startupMs, StatusKiB("VmRSS:"));
    return 0;
}

// The anchor: what any Qt Widgets program with this window's frame pays to show itself.
int Bare(long long launchNs)
{
    QMainWindow window;
    auto *tabs = new QTabWidget(&window);
    for (const char *caption : {"Discovery", "Data HTTP", "Modbus", "SNMP", "SNMP Trap",
                                "HTTP server", "Log"})
        tabs->addTab(new QWidget, caption);
    window.setCentralWidget(tabs);
    for (const char *caption : {"&File", "&Tools", "&Settings"})
        window.menuBar()->addMenu(caption);
    window.statusBar()->showMessage("ready");
    window.resize(787, 405);
    PaintSeen paint(tabs);
    window.show();
    if (!Wait([&] { return paint.painted; }, 10000))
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
    if (mode == "bare")
        return Bare(launchNs);
    if (mode == "burst")
        return Burst();
    std::fprintf(stderr, "usage: bench_window startup|bare <launch-ns> | burst\n");
    return 2;
}

