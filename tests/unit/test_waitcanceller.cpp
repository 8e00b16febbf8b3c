// Cancelling the waits of a thread from another: each kind of wait of the socket layer and of
// the serial link ends as its time limit would end it, long before that limit.
#include "modbus/seriallink.h"
#include "net/sockets.h"
#include "net/waitcanceller.h"

#include "../peers/full_backlog_listener.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace divezor::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond the bound the tests allow for a cancelled wait, so that a wait that ignores the
// cancel fails the test instead of passing late.
constexpr auto kLongLimit = 60s;
constexpr auto kBound = 10s;

// Cancels `canceller` from a thread of its own after `delay`; joined when it goes.
class LateCancel {
public:
    LateCancel(WaitCanceller &canceller, std::chrono::milliseconds delay)
        : thread_([&canceller, delay] {
              std::this_thread::sleep_for(delay);
              canceller.Cancel();
          })
    {}
    ~LateCancel() { thread_.join(); }

private:
    std::thread thread_;
};

TEST(WaitCanceller, EachWaitOfTheSocketLayerEndsAtOnceAsATimeOut)
{
    UdpSocket udp;
    ASSERT_FALSE(udp.Bind("127.0.0.1", 0));
    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    const std::string listenerPort = std::to_string(listener.LocalAddress().port);
    TcpSocket connected;
    ASSERT_FALSE(connected.Connect("127.0.0.1", listenerPort));
    // Past the bound, so that a connect that ignores the cancel is refused rather than held.
    testing::FullBacklogListener silent(kBound + 5s);
    ASSERT_TRUE(silent.Ready());

    const struct {
        const char *name;
        std::function<std::error_code()> wait;
    } cases[] = {
        {"udp receive",
         [&] {
             std::string datagram;
             SocketAddress sender;
             return udp.Receive(std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit),
                                datagram, sender);
         }},
        {"udp batch receive",
         [&] {
             std::vector<ReceivedDatagram> batch;
             return udp.ReceiveBatch(
                 std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit), batch);
         }},
        {"tcp connect with a limit",
         [&] {
             TcpSocket socket;
             return socket.Connect("127.0.0.1", silent.PortText(),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit));
         }},
        {"tcp connect without a limit",
         [&] {
             TcpSocket socket;
             return socket.Connect("127.0.0.1", silent.PortText());
         }},
        {"wait for readable",
         [&] {
             return connected.WaitReadable(
                 std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit));
         }},
        {"accept",
         [&] {
             TcpListener idle;
             if (const std::error_code error = idle.Listen("127.0.0.1", 0))
                 return error;
             TcpSocket connection;
             return idle.Accept(std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit),
                                connection);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WaitCanceller canceller;
        const CancelScope scope(&canceller);
        const auto start = Clock::now();
        std::error_code error;
        {
            const LateCancel cancel(canceller, 100ms);
            error = c.wait();
        }
        EXPECT_EQ(error, std::errc::timed_out) << error.message();
        EXPECT_LT(Clock::now() - start, kBound);
        // Cancelled, a wait that starts later returns at once too.
        const auto again = Clock::now();
        EXPECT_EQ(c.wait(), std::errc::timed_out);
        EXPECT_LT(Clock::now() - again, kBound);
    }
}

TEST(WaitCanceller, AfterResetAWaitWaitsAgainAndGetsWhatArrives)
{
    UdpSocket receiver;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    const std::string port = std::to_string(receiver.LocalAddress().port);
    WaitCanceller canceller;
    const CancelScope scope(&canceller);
    canceller.Cancel();
    std::string datagram;
    SocketAddress sender;
    EXPECT_EQ(receiver.Receive(60000ms, datagram, sender), std::errc::timed_out);

    canceller.Reset();
    std::thread late([&port] {
        std::this_thread::sleep_for(200ms);
        UdpSocket client;
        client.SetDestination("127.0.0.1", port);
        client.Send("late");
    });
    EXPECT_FALSE(receiver.Receive(10000ms, datagram, sender));
    late.join();
    EXPECT_EQ(datagram, "late");
}

TEST(WaitCanceller, AScopeWithoutACancellerWaitsItsWholeTime)
{
    WaitCanceller canceller;
    canceller.Cancel();
    UdpSocket receiver;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    std::string datagram;
    SocketAddress sender;
    {
        const CancelScope scope(&canceller);
        EXPECT_TRUE(WaitsCancelled());
        // A scope with no canceller inside lifts it for its own lifetime.
        const CancelScope none(nullptr);
        EXPECT_FALSE(WaitsCancelled());
        const auto start = Clock::now();
        EXPECT_EQ(receiver.Receive(300ms, datagram, sender), std::errc::timed_out);
        EXPECT_GE(Clock::now() - start, 300ms) << "the wait did not wait its time";
    }
    EXPECT_EQ(CurrentCanceller(), nullptr);
}

TEST(WaitCanceller, SerialWaitsEndAtOnceAndTheLineThenLooksSilent)
{
    // The port's notifiers need the thread's event dispatcher; no event loop runs.
    int argc = 1;
    char program[] = "unit_tests";
    char *argv[] = {program, nullptr};
    const QCoreApplication application(argc, argv);
    int master = -1;
    int slave = -1;
    char name[256] = "";
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialLink link;
    ASSERT_TRUE(link.Open(name));
    // A pty takes no parity but none.
    ASSERT_TRUE(link.Configure({19200, 8, 'N', 0})) << link.LastErrorText();

    WaitCanceller canceller;
    const CancelScope scope(&canceller);
    const auto start = Clock::now();
    {
        const LateCancel cancel(canceller, 100ms);
        EXPECT_EQ(link.ReadAvailable(std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit)),
                  "");
    }
    EXPECT_LT(Clock::now() - start, kBound);

    // Bytes that do wait are still read, but none counts as waiting: a reply being collected
    // ends as on a line that fell silent.
    ASSERT_EQ(write(master, "xyz", 3), 3);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.BytesWaiting(), 0u);
    EXPECT_EQ(link.ReadAvailable(std::chrono::duration_cast<std::chrono::milliseconds>(kLongLimit)),
              "xyz");
    canceller.Reset();
    EXPECT_EQ(link.BytesWaiting(), 0u);
    ASSERT_EQ(write(master, "ab", 2), 2);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.BytesWaiting(), 2u);
    close(slave);
    close(master);
}

} // namespace
} // namespace divezor::net
