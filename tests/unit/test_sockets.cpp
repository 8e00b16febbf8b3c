// The socket layer's time limits and error results, on loopback.
#include "net/sockets.h"
#include "net/waitcanceller.h"

#include "../peers/arrival_stamps.h"
#include "../peers/full_backlog_listener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace divezor::net {
namespace {

using namespace std::chrono_literals;

// The calls return a std::error_code, so ASSERT_FALSE means success throughout these tests.
TEST(UdpSocket, ReceiveTimesOutWhenNothingArrivesAndGetsADatagramThatDoes)
{
    UdpSocket receiver;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    const std::uint16_t port = receiver.LocalAddress().port;
    ASSERT_NE(port, 0);

    // Sentinels: a receive that times out must leave both output arguments as they were.
    std::string datagram = "unchanged";
    SocketAddress sender{"unchanged", 1};
    EXPECT_EQ(receiver.Receive(50ms, datagram, sender), std::errc::timed_out);
    EXPECT_EQ(datagram, "unchanged");
    EXPECT_EQ(sender.address, "unchanged");

    UdpSocket client;
    // Permission to broadcast must not get in the way of the ordinary unicast send below.
    ASSERT_FALSE(client.SetBroadcast(true));
    ASSERT_FALSE(client.Bind("127.0.0.1", 0));
    // The length is given because the text holds a NUL: three letters, the NUL, two letters and
    // 0xFF make 7 bytes. A layer that treated datagrams as C strings would deliver only "Who".
    const std::string query("Who\0is\xff", 7);
    ASSERT_FALSE(client.SetDestination("127.0.0.1", std::to_string(port)));
    ASSERT_FALSE(client.Send(query));

    EXPECT_FALSE(receiver.Receive(5000ms, datagram, sender));
    EXPECT_EQ(datagram, query);
    EXPECT_EQ(sender.address, "127.0.0.1");
    EXPECT_EQ(sender.port, client.LocalAddress().port);
}

// Connecting a UDP socket makes the system discard datagrams from any other source address or
// port. The client is bound first and connected before anybody sends, so the filter is in place
// when the stranger's datagram comes.
TEST(UdpSocket, ConnectedSocketTakesOnlyItsPeersDatagrams)
{
    UdpSocket peer, stranger, client;
    ASSERT_FALSE(peer.Bind("127.0.0.1", 0));
    ASSERT_FALSE(stranger.Bind("127.0.0.2", 0));
    ASSERT_FALSE(client.Bind("127.0.0.1", 0));
    ASSERT_FALSE(client.Connect("127.0.0.1", std::to_string(peer.LocalAddress().port)));
    const std::string clientPort = std::to_string(client.LocalAddress().port);

    ASSERT_FALSE(stranger.SetDestination("127.0.0.1", clientPort));
    // Sent before the peer's datagram, so a client without the filter would read this one first.
    ASSERT_FALSE(stranger.Send("stranger"));
    ASSERT_FALSE(peer.SetDestination("127.0.0.1", clientPort));
    ASSERT_FALSE(peer.Send("peer"));

    std::string datagram;
    SocketAddress sender;
    ASSERT_FALSE(client.Receive(5000ms, datagram, sender));
    EXPECT_EQ(datagram, "peer");
    EXPECT_EQ(sender.port, peer.LocalAddress().port);
    // The stranger's datagram was discarded, not merely queued behind the peer's.
    EXPECT_EQ(client.Receive(50ms, datagram, sender), std::errc::timed_out);
}

TEST(UdpSocket, ReceiveBatchTakesWhatIsWaitingInOrderAndWaitsOnlyWhenNothingIs)
{
    UdpSocket receiver, client;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    ASSERT_FALSE(client.Bind("127.0.0.1", 0));
    ASSERT_FALSE(client.SetDestination("127.0.0.1", std::to_string(receiver.LocalAddress().port)));
    std::vector<ReceivedDatagram> batch;
    EXPECT_EQ(receiver.ReceiveBatch(50ms, batch), std::errc::timed_out);
    EXPECT_TRUE(batch.empty());

    // More than one batch holds, all sent before the first receive: the rest must come at
    // once from the second call, with nothing new arriving to wake it.
    constexpr std::size_t kSent = UdpSocket::kReceiveBatchLimit + 8;
    for (std::size_t i = 0; i < kSent; ++i)
        ASSERT_FALSE(client.Send("datagram " + std::to_string(i)));
    std::vector<std::string> received;
    // Two calls have to be enough: the first can take at most kReceiveBatchLimit datagrams, which
    // leaves at least 8 for the second.
    for (int call = 0; call < 2; ++call) {
        ASSERT_FALSE(receiver.ReceiveBatch(call == 0 ? 5000ms : 1000ms, batch)) << call;
        for (const ReceivedDatagram &datagram : batch) {
            // Copied out because the next call reuses batch.
            received.emplace_back(datagram.bytes);
            EXPECT_EQ(datagram.sender.address, "127.0.0.1");
            EXPECT_EQ(datagram.sender.port, client.LocalAddress().port);
        }
    }
    ASSERT_EQ(received.size(), kSent);
    for (std::size_t i = 0; i < kSent; ++i)
        EXPECT_EQ(received[i], "datagram " + std::to_string(i));
    EXPECT_EQ(receiver.ReceiveBatch(50ms, batch), std::errc::timed_out);
}

TEST(UdpSocket, StampedDatagramsTellWhenTheyArrivedAndWhatTheSystemDropped)
{
    UdpSocket receiver, client;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    ASSERT_FALSE(receiver.StampArrivals());
    bool forced = false;
    // The result is ignored: whatever size is granted, the test only needs it to be too small for
    // what is sent.
    receiver.SetReceiveBuffer(4096, forced);
    ASSERT_FALSE(client.SetDestination("127.0.0.1", std::to_string(receiver.LocalAddress().port)));
    std::vector<ReceivedDatagram> batch;
    // A named object, so it lives until the test ends; the stamps have to be on before the first
    // datagram is sent.
    const testing::ArrivalStamps stamps;
    ASSERT_TRUE(stamps.on);

    // Far more than a buffer of a few KiB holds, none read meanwhile.
    constexpr int kSent = 500;
    // The wall clock, because arrival is a time on that clock and the two are subtracted below.
    const auto sentAt = std::chrono::system_clock::now();
    // 500 datagrams of 200 bytes are 100,000 bytes of payload against the 4096 asked for, so the
    // system has to drop some.
    for (int i = 0; i < kSent; ++i)
        ASSERT_FALSE(client.Send(std::string(200, 'x')));
    // Separates arrival from reading: a stamp taken at the read would be at least 300 ms after
    // sentAt and miss the 250 ms bound.
    std::this_thread::sleep_for(300ms);
    std::size_t received = 0;
    // Ends with the first error, which is the timeout once the queue has been empty for 100 ms.
    while (!receiver.ReceiveBatch(100ms, batch)) {
        for (const ReceivedDatagram &datagram : batch) {
            // Stamped as it came, not 300 ms later as it was read.
            EXPECT_LT(datagram.arrival - sentAt, 250ms);
            EXPECT_GE(datagram.arrival - sentAt, -10ms);
        }
        received += batch.size();
    }
    // Without this, a run that received nothing would pass the stamp checks without making any.
    ASSERT_GT(received, 0u);
    EXPECT_GT(receiver.Drops(), 0u);
    // Every datagram is either received or counted as dropped; none may go missing unreported.
    EXPECT_EQ(received + receiver.Drops(), std::size_t(kSent));
}

TEST(UdpSocket, ReceiveBufferIsGrantedAsAskedWhenForced)
{
    UdpSocket socket;
    bool forced = false;
    const std::size_t granted = socket.SetReceiveBuffer(8 << 20, forced);
    // Going past the system's limit takes a privilege that an ordinary test run may lack, so the
    // test is skipped there instead of failing.
    if (!forced)
        GTEST_SKIP() << "the process may not pass the system's limit; granted " << granted;
    EXPECT_GE(granted, std::size_t(8 << 20));
}

TEST(UdpSocket, SendWithoutDestinationFails)
{
    UdpSocket socket;
    EXPECT_EQ(socket.Send("x"), std::errc::destination_address_required);
}

TEST(UdpSocket, AnEmptyDestinationNamesNoHostAndSendsNothing)
{
    // The system's resolver would take the empty host for this machine.
    UdpSocket receiver;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    const std::string port = std::to_string(receiver.LocalAddress().port);

    UdpSocket sender;
    // Here the error is the wanted result. It must also leave the socket without a destination,
    // which the Send below shows.
    EXPECT_TRUE(sender.SetDestination("", port));
    EXPECT_EQ(sender.Send("query"), std::errc::destination_address_required);
    std::string datagram;
    SocketAddress from;
    // The receiver is bound to the very port that was named, so a query sent to this machine by
    // mistake would show up here and be printed.
    EXPECT_EQ(receiver.Receive(200ms, datagram, from), std::errc::timed_out) << datagram;
}

TEST(TcpListener, AcceptTimesOutWhenNobodyConnectsAndAcceptsOneWhoDoes)
{
    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    const std::string port = std::to_string(listener.LocalAddress().port);

    TcpSocket connection;
    EXPECT_EQ(listener.Accept(50ms, connection), std::errc::timed_out);

    TcpSocket client;
    // The system completes the handshake from the listener's backlog before Accept is called, so
    // one thread can play both sides.
    ASSERT_FALSE(client.Connect("127.0.0.1", port));
    ASSERT_FALSE(listener.Accept(5000ms, connection));
    EXPECT_EQ(connection.RemoteAddress().address, "127.0.0.1");
}

TEST(TcpListener, ASecondListenerOnTheSamePortIsRefused)
{
    TcpListener first;
    ASSERT_FALSE(first.Listen("127.0.0.1", 0));
    TcpListener second;
    // The first listener is still open here; its port is taken for as long as it lives.
    EXPECT_EQ(second.Listen("127.0.0.1", first.LocalAddress().port), std::errc::address_in_use);
}

TEST(TcpSocket, ConnectToAClosedPortIsRefused)
{
    std::string port;
    {
        // The inner scope yields a port that was free a moment ago: the listener's destructor
        // closes it, and nothing listens there when the client connects.
        TcpListener listener;
        ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
        port = std::to_string(listener.LocalAddress().port);
    }
    TcpSocket client;
    EXPECT_EQ(client.Connect("127.0.0.1", port), std::errc::connection_refused);
}

TEST(TcpSocket, AnEmptyHostNamesNoHostAndConnectsNowhere)
{
    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    const std::string port = std::to_string(listener.LocalAddress().port);
    // Connect with a limit and Connect without one are separate overloads, and both have to refuse
    // the empty host.
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "with a limit" : "without a limit");
        TcpSocket client;
        EXPECT_TRUE(limited ? client.Connect("", port, 2000ms) : client.Connect("", port));
        TcpSocket connection;
        // The listener has the port that was named, so a connection to this machine by mistake
        // would be accepted here.
        EXPECT_EQ(listener.Accept(200ms, connection), std::errc::timed_out);
    }
}

TEST(TcpSocket, ConnectWithALimitGivesUpOnAHostThatNeverAnswers)
{
    // Closed long after the limit: a connect that ignored it would be refused instead.
    testing::FullBacklogListener silent(10000ms);
    // The system answers a connect by itself while the backlog has room, so the timeout below
    // means something only once it is full.
    ASSERT_TRUE(silent.Ready()) << "the listener's backlog did not fill";
    TcpSocket client;
    EXPECT_EQ(client.Connect("127.0.0.1", silent.PortText(), 500ms), std::errc::timed_out);

    // The other half of the rule: a limit must not spoil a connect that is answered in time.
    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    TcpSocket answered;
    EXPECT_FALSE(
        answered.Connect("127.0.0.1", std::to_string(listener.LocalAddress().port), 2000ms));
    TcpSocket connection;
    EXPECT_FALSE(listener.Accept(2000ms, connection));
}

// Both ends of one connection on loopback.
struct ConnectedPair : ::testing::Test {
    // Connects before accepting, which works on one thread because the backlog holds the finished
    // connection. A failed ASSERT in SetUp keeps the test body from running on half a pair.
    void SetUp() override
    {
        ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
        ASSERT_FALSE(client.Connect("127.0.0.1", std::to_string(listener.LocalAddress().port)));
        ASSERT_FALSE(listener.Accept(5000ms, server));
    }
    TcpListener listener;
    TcpSocket client;
    TcpSocket server;
};

using TcpStream = ConnectedPair;

TEST_F(TcpStream, WaitsForBytesAndTellsSilenceFromAClosedPeer)
{

    std::string received;
    EXPECT_EQ(server.WaitReadable(50ms), std::errc::timed_out);
    // ReadWaiting does not block: an open connection with nothing to read gives
    // operation_would_block, unlike the closed one at the end of this test.
    EXPECT_EQ(server.ReadWaiting(received), std::errc::operation_would_block);

    const std::string bytes("\0\r\n\xff", 4);
    ASSERT_FALSE(client.Send(bytes));
    ASSERT_FALSE(server.WaitReadable(5000ms));
    // Whatever has arrived is taken; the rest comes with the next read.
    while (received.size() < bytes.size() && !server.WaitReadable(5000ms))
        ASSERT_FALSE(server.ReadWaiting(received));
    EXPECT_EQ(received, bytes);

    client.Close();
    // A closed peer makes the socket readable, so the wait succeeds and only the read tells that
    // the connection is over. What was received earlier stays untouched.
    ASSERT_FALSE(server.WaitReadable(5000ms));
    EXPECT_EQ(server.ReadWaiting(received), std::errc::connection_reset);
    EXPECT_EQ(received, bytes);
}

TEST_F(TcpStream, SendWithALimitGivesUpOnAPeerThatNeverReads)
{

    const std::string small = "HTTP/1.1 200 OK\r\n\r\nset FIN\r\n";
    // A send that fits the buffers succeeds within its limit, although the client has not read
    // yet.
    ASSERT_FALSE(server.Send(small, 1000ms));
    std::string received;
    while (received.size() < small.size() && !client.WaitReadable(5000ms))
        ASSERT_FALSE(client.ReadWaiting(received));
    EXPECT_EQ(received, small);

    // Far more than the buffers on loopback hold while the client reads nothing.
    const std::string big(64 * 1024 * 1024, 'r');
    // Part of the 64 MiB has gone into the buffers by then; the limit covers the whole send, not
    // just its start.
    EXPECT_EQ(server.Send(big, 300ms), std::errc::timed_out);

    WaitCanceller canceller;
    // Cancelled before the scope is entered, so the cancel has to be remembered. The buffers are
    // still full, which makes the next Send wait; it reports timed_out, the same error as a real
    // timeout, without using up its 60 seconds.
    canceller.Cancel();
    const CancelScope scope(&canceller);
    EXPECT_EQ(server.Send(big, 60000ms), std::errc::timed_out);
}

// From the list of accept(2) on Linux: the network errors of the pending connection that
// accept passes on, those of the process's or system's resources, and the listener's own.
TEST(TcpListener, AcceptErrorsOfThePendingConnectionAreRetried)
{
    struct Case {
        int error;
        AcceptError kind;
    };
    // Three groups: errors of a single pending connection are retried at once, a lack of
    // descriptors or memory is retried later because an immediate retry would fail again, and
    // errors of the listener itself are fatal.
    const std::vector<Case> cases = {
        {ECONNABORTED, AcceptError::Retry}, {EINTR, AcceptError::Retry},
        {EPROTO, AcceptError::Retry},       {ENETDOWN, AcceptError::Retry},
        {ENOPROTOOPT, AcceptError::Retry},  {EHOSTDOWN, AcceptError::Retry},
        {ENONET, AcceptError::Retry},       {EHOSTUNREACH, AcceptError::Retry},
        {EOPNOTSUPP, AcceptError::Retry},   {ENETUNREACH, AcceptError::Retry},
        {EPERM, AcceptError::Retry},        {ETIMEDOUT, AcceptError::Retry},
        {EMFILE, AcceptError::RetryLater},  {ENFILE, AcceptError::RetryLater},
        {ENOBUFS, AcceptError::RetryLater}, {ENOMEM, AcceptError::RetryLater},
        {EBADF, AcceptError::Fatal},        {EINVAL, AcceptError::Fatal},
        {ENOTSOCK, AcceptError::Fatal},     {EFAULT, AcceptError::Fatal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        EXPECT_EQ(ClassifyAcceptError({c.error, std::system_category()}), c.kind);
    }
    // The timeout that Accept reports when nobody connects is no reason to stop. This code is in
    // the generic category while the table uses the system one, so the category must not matter.
    EXPECT_EQ(ClassifyAcceptError(std::make_error_code(std::errc::timed_out)), AcceptError::Retry);
    // A closed listener's own failure ends the server.
    TcpListener closed;
    TcpSocket connection;
    // This listener never listened, so Accept fails with a real error and not with the 10 ms
    // timeout, which would be Retry.
    EXPECT_EQ(ClassifyAcceptError(closed.Accept(10ms, connection)), AcceptError::Fatal);
}

} // namespace
} // namespace divezor::net
