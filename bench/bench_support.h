// Helpers shared by the window benchmarks.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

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

/// Lets the window's events run until `done` holds or `timeoutMs` has passed.
template <typename Predicate>
bool Wait(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
