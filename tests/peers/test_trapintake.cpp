// What the trap listener counts of what reaches it: a known mix from net-snmp's tools and a raw
// socket, the datagrams the system drops when the listener's buffer is small and the listener
// busy, a receive buffer smaller than asked, and the arrival the system stamps.
#include "arrival_stamps.h"
#include "comm/report.h"
#include "comm/trapworker.h"
#include "net/sockets.h"
#include "privileged_port.h"
#include "report_recorder.h"
#include "trap_listener.h"
#include "trap_mix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::FreeUdpPort;
using testing::ReportRecorder;
using testing::TrapListenerRun;
using testing::TrapListening;
using testing::WaitUntil;

// The receive buffer a listener asks for, set for one test and restored after it.
class ReceiveBufferSetting {
public:
    explicit ReceiveBufferSetting(std::size_t bytes) { TrapReceiveBuffer.store(bytes); }
    ~ReceiveBufferSetting() { TrapReceiveBuffer.store(kTrapReceiveBuffer); }
    ReceiveBufferSetting(const ReceiveBufferSetting &) = delete;
    ReceiveBufferSetting &operator=(const ReceiveBufferSetting &) = delete;
};

// The counters the listener delivered as it stopped.
std::optional<TrapStats> FinalStats(const ReportRecorder &recorder)
{
    for (const TrapStats &stats : recorder.RecordsOf<TrapStats>())
        if (stats.final)
            return stats;
    return std::nullopt;
}

TEST(TrapIntake, CountsAKnownMixExactly)
{
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    {
        TrapListenerRun listener(port);
        ASSERT_TRUE(TrapListening(recorder, port));
        ASSERT_NO_FATAL_FAILURE(testing::SendKnownTrapMix(port));
        ASSERT_TRUE(WaitUntil([&] { return recorder.RecordsOf<TrapRecord>().size() >= 8; }));
    }
    const std::optional<TrapStats> stats = FinalStats(recorder);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->datagrams, 8u);
    EXPECT_EQ(stats->traps, 4u);
    EXPECT_EQ(stats->informs, 1u);
    EXPECT_EQ(stats->encrypted, 1u);
    EXPECT_EQ(stats->unsupported, 1u);
    EXPECT_EQ(stats->notSnmp, 1u);
    EXPECT_EQ(stats->truncated, 1u);
    EXPECT_EQ(stats->kernelDrops, 0u);
    ASSERT_EQ(stats->senders.size(), 1u);
    EXPECT_EQ(stats->senders[0].address, "127.0.0.1");
    EXPECT_EQ(stats->senders[0].datagrams, 8u);
    EXPECT_EQ(stats->senders[0].traps, 4u);
    // The last notification was the v3 trap.
    EXPECT_EQ(stats->senders[0].lastTrap, (testing::kMixEnterprise + ".0.3").toStdString());
    // Shown as before: the encrypted trap, the text and the truncated one "NOT Decoded!".
    int undecoded = 0;
    for (const std::string &line : recorder.Texts(rcTrapLine))
        undecoded += line.find("NOT Decoded!") != std::string::npos;
    EXPECT_EQ(undecoded, 3);
}

// Holds the listener's thread in its first delivery of a trap for `hold`, so that what is sent
// meanwhile waits in the socket.
class BusyListener {
public:
    explicit BusyListener(std::chrono::milliseconds hold)
        : recorder([this, hold](const Report &report) {
              if (report.code == rcTrapLine && !held.exchange(true)) {
                  std::this_thread::sleep_for(hold);
                  released.store(true);
              }
          })
    {}

    // Starts a listener on `port` and sends it one datagram from `sender`, which it holds on
    // to: what `sender` sends next waits in the socket.
    void Hold(std::uint16_t port, net::UdpSocket &sender)
    {
        listener.emplace(port);
        ASSERT_TRUE(TrapListening(recorder, port));
        ASSERT_FALSE(sender.SetDestination("127.0.0.1", std::to_string(port)));
        ASSERT_FALSE(sender.Send("first"));
        ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    }

    std::atomic<bool> held{false}, released{false};
    ReportRecorder recorder;
    std::optional<TrapListenerRun> listener; ///< stopped before the recorder goes
};

TEST(TrapIntake, ASmallBufferUnderABurstShowsWhatTheSystemDropped)
{
    ReceiveBufferSetting small(4096);
    BusyListener busy(1500ms);
    const std::uint16_t port = FreeUdpPort();
    // Bounded: 2,000 datagrams of 200 bytes, far beyond what 4 KiB holds.
    constexpr int kBurst = 2000;
    int sent = 0;
    {
        net::UdpSocket sender;
        ASSERT_NO_FATAL_FAILURE(busy.Hold(port, sender));
        const std::string datagram(200, 'x');
        for (int i = 0; i < kBurst; ++i)
            sent += !sender.Send(datagram);
        ASSERT_TRUE(WaitUntil([&] { return busy.released.load(); }));
        // Everything the socket kept has been read once nothing more comes for a while.
        std::size_t seen = 0;
        ASSERT_TRUE(WaitUntil([&] {
            const std::size_t now = busy.recorder.RecordsOf<TrapRecord>().size();
            const bool still = now == seen;
            seen = now;
            std::this_thread::sleep_for(200ms);
            return still;
        }));
        busy.listener.reset();
    }
    const std::optional<TrapStats> stats = FinalStats(busy.recorder);
    ASSERT_TRUE(stats);
    EXPECT_EQ(sent, kBurst);
    EXPECT_GT(stats->kernelDrops, 0u);
    EXPECT_EQ(stats->datagrams, busy.recorder.RecordsOf<TrapRecord>().size());
    EXPECT_EQ(stats->datagrams + stats->kernelDrops, std::uint64_t(1 + kBurst));
}

TEST(TrapIntake, ArrivalIsWhenTheSystemTookTheDatagramNotWhenItWasRead)
{
    const testing::ArrivalStamps stamps;
    ASSERT_TRUE(stamps.on);
    BusyListener busy(1500ms);
    const std::uint16_t port = FreeUdpPort();
    std::chrono::system_clock::time_point sentAt;
    {
        net::UdpSocket sender;
        ASSERT_NO_FATAL_FAILURE(busy.Hold(port, sender));
        sentAt = std::chrono::system_clock::now();
        ASSERT_FALSE(sender.Send("second"));
        ASSERT_TRUE(WaitUntil([&] { return busy.recorder.RecordsOf<TrapRecord>().size() >= 2; }));
        busy.listener.reset();
    }
    const std::vector<TrapRecord> traps = busy.recorder.RecordsOf<TrapRecord>();
    ASSERT_EQ(traps.size(), 2u);
    // It waited about 1.5 s in the socket; read then, its time would be that much later.
    EXPECT_LT(traps[1].arrival - sentAt, 500ms);
    EXPECT_GT(traps[1].arrival - sentAt, -50ms);
}

TEST(TrapIntake, ABufferSmallerThanAskedIsLoggedOnce)
{
    std::uint64_t ceiling = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> ceiling;
    ASSERT_GT(ceiling, 0u);
    const std::size_t asked = ceiling + 65536;
    ReceiveBufferSetting more(asked);
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    TrapPort.Set(std::to_string(port));
    // Without CAP_NET_ADMIN the listener is held to the system's ceiling, as an ordinary user.
    bool dropped = false;
    std::thread([&] {
        dropped = testing::SetCapability(CAP_NET_ADMIN, false);
        StartTrapListener();
    }).join();
    ASSERT_TRUE(dropped);
    const bool listening = TrapListening(recorder, port);
    StopTrapListener();
    ASSERT_TRUE(WaitTrapListenerGone(2000ms));
    ASSERT_TRUE(listening);
    EXPECT_EQ(recorder.Texts(rcLogStamped),
              std::vector<std::string>{"SNMP Trap receive buffer: " + std::to_string(ceiling) +
                                       " bytes granted of " + std::to_string(asked) +
                                       " asked; a burst of traps may be dropped "
                                       "(net.core.rmem_max)"});
}

} // namespace
} // namespace divezor
