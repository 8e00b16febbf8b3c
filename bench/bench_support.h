// Helpers shared by the window benchmarks.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <string>

/// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it is not there.
inline long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string name(field);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return -1;
}

/// Bytes the allocator has handed out, in its arenas and as mapped blocks of their own.
inline std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Runs the window's events for `ms` milliseconds, sleeping while there are none as the
/// program's own event loop does: a loop that polls without end takes a core from the threads
/// being measured.
inline void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Lets the window's events run until `done` holds or `timeoutMs` has passed.
template <typename Predicate>
bool Wait(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        RunEvents(5);
    return done();
}

/// The window's responsiveness: the longest gap between ticks of a 10 ms timer on the
/// window's thread, from construction (or the last Restart) on.
class TickGaps {
public:
    TickGaps()
    {
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { longestMs_ = std::max(longestMs_, sinceTick_.restart()); });
        Restart();
    }
    void Restart()
    {
        longestMs_ = 0;
        sinceTick_.start();
        ticker_.start(10);
    }
    void Stop() { ticker_.stop(); }
    long long LongestMs() const { return longestMs_; }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 longestMs_ = 0;
};

/// One row of the summary table that bench/all.sh prints: the figure, this program's value,
/// the anchor it is measured beside, their ratio and the goal ("-" where there is none).
inline void PrintRow(const std::string &figure, const std::string &program,
                     const std::string &anchor, const std::string &ratio, const std::string &goal)
{
    std::printf("ROW|%s|%s|%s|%s|%s\n", figure.c_str(), program.c_str(), anchor.c_str(),
                ratio.c_str(), goal.c_str());
}

/// A number with `decimals` places, for a table cell.
inline std::string Fixed(double value, int decimals = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
