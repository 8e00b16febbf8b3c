// Push server figures, printed and never asserted: 100 controllers upload at once to the
// server that the window starts, on loopback.
//   bench_push declared   each upload declares its length (Content-Length)
//   bench_push silence    no upload declares a length: each ends by the sender's silence
// Prints the uploads answered, the time until the last controller had its reply and the
// longest gap between ticks of a 10 ms timer on the window's thread meanwhile.
#include "net/sockets.h"
#include "shell/hlavna.h"

#include "bench_support.h"
#include "push_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kControllers = 100;

int FreePort()
{
    divezor::net::TcpListener probe;
    if (probe.Listen("127.0.0.1", 0))
        return -1;
    return probe.LocalAddress().port;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool declared = argc < 2 || std::strcmp(argv[1], "silence") != 0;
    QApplication app(argc, argv);
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    const int port = FreePort();
    window.findChild<QSpinBox *>("httpporte")->setValue(port);
    window.findChild<QSpinBox *>("trapporte")->setValue(port);
    window.show();
    auto *start = window.findChild<QPushButton *>("httpstartB");
    QElapsedTimer wait;
    wait.start();
    while (start->isEnabled() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (start->isEnabled()) {
        std::fprintf(stderr, "the push server did not start\n");
        return 1;
    }

    TickGaps gaps;

    QElapsedTimer burst;
    burst.start();
    std::atomic<int> answered{0}, finished{0};
    // The controllers start from a thread of their own, so the window's thread only serves.
    std::thread launcher([&] {
        std::vector<std::thread> controllers;
        for (int i = 0; i < kControllers; ++i)
            controllers.emplace_back([&, i] {
                if (ControllerUploads(port, i, declared, 600))
                    answered.fetch_add(1);
                finished.fetch_add(1);
            });
        for (std::thread &controller : controllers)
            controller.join();
    });
    while (finished.load() < kControllers && burst.elapsed() < 15 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 lastReplyMs = burst.elapsed();
    launcher.join();
    std::printf("%s: %d of %d uploads answered; last reply after %lld ms; longest 10 ms timer gap "
                "%lld ms\n",
                declared ? "declared length" : "silence only", answered.load(), kControllers,
                static_cast<long long>(lastReplyMs), gaps.LongestMs());
    PrintRow(std::string("100 controllers uploading at once, ") +
                 (declared ? "declared lengths" : "silence rule alone"),
             std::to_string(answered.load()) + " answered, last after " +
                 std::to_string(lastReplyMs) + " ms, longest timer gap " +
                 std::to_string(gaps.LongestMs()) + " ms",
             "-", "-", "all answered");
    return 0;
}
