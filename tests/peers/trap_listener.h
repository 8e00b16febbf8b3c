// The trap listener as peer tests run it: on a free port, stopped and waited for on every path.
#pragma once

#include "comm/report.h"
#include "comm/trapworker.h"
#include "net/sockets.h"
#include "report_recorder.h"
#include "udp_ports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace divezor::testing {

/// Polls `done` every 5 ms for up to `limit`; true once it holds.
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// A listener started on `port`, stopped and waited for on every path.
class TrapListenerRun {
public:
    explicit TrapListenerRun(std::uint16_t port)
    {
        TrapPort.Set(std::to_string(port));
        started = StartTrapListener();
    }
    ~TrapListenerRun()
    {
        StopTrapListener();
        EXPECT_TRUE(WaitTrapListenerGone(std::chrono::seconds(2))) << "the listener did not end";
    }
    TrapListenerRun(const TrapListenerRun &) = delete;
    TrapListenerRun &operator=(const TrapListenerRun &) = delete;

    bool started = false;
};

/// Waits until the status bar shows that a listener listens on `port`.
inline bool TrapListening(const ReportRecorder &recorder, std::uint16_t port)
{
    return WaitUntil([&] {
        const auto status = recorder.Texts(rcStatusText);
        return !status.empty() &&
               status.back() == "SNMP Trap listening at UDP port " + std::to_string(port);
    });
}

} // namespace divezor::testing
