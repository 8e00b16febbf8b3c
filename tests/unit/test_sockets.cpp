// The socket layer's time limits and error results, on loopback.
#include "net/sockets.h"

#include "../peers/full_backlog_listener.h"

#include <gtest/gtest.h>

namespace divezor::net {
namespace {

using namespace std::chrono_literals;

TEST(UdpSocket, ReceiveTimesOutWhenNothingArrivesAndGetsADatagramThatDoes)
{
    UdpSocket receiver;
    ASSERT_FALSE(receiver.Bind("127.0.0.1", 0));
    const std::uint16_t port = receiver.LocalAddress().port;
    ASSERT_NE(port, 0);

    std::string datagram = "unchanged";
    SocketAddress sender{"unchanged", 1};
    EXPECT_EQ(receiver.Receive(50ms, datagram, sender), std::errc::timed_out);
    EXPECT_EQ(datagram, "unchanged");
    EXPECT_EQ(sender.address, "unchanged");

    UdpSocket client;
    ASSERT_FALSE(client.SetBroadcast(true));
    ASSERT_FALSE(client.Bind("127.0.0.1", 0));
    const std::string query("Who\0is\xff", 7);
    ASSERT_FALSE(client.SetDestination("127.0.0.1", std::to_string(port)));
    ASSERT_FALSE(client.Send(query));

    EXPECT_FALSE(receiver.Receive(5000ms, datagram, sender));
    EXPECT_EQ(datagram, query);
    EXPECT_EQ(sender.address, "127.0.0.1");
    EXPECT_EQ(sender.port, client.LocalAddress().port);
}

TEST(UdpSocket, ConnectedSocketTakesOnlyItsPeersDatagrams)
{
    UdpSocket peer, stranger, client;
    ASSERT_FALSE(peer.Bind("127.0.0.1", 0));
    ASSERT_FALSE(stranger.Bind("127.0.0.2", 0));
    ASSERT_FALSE(client.Bind("127.0.0.1", 0));
    ASSERT_FALSE(client.Connect("127.0.0.1", std::to_string(peer.LocalAddress().port)));
    const std::string clientPort = std::to_string(client.LocalAddress().port);

    ASSERT_FALSE(stranger.SetDestination("127.0.0.1", clientPort));
    ASSERT_FALSE(stranger.Send("stranger"));
    ASSERT_FALSE(peer.SetDestination("127.0.0.1", clientPort));
    ASSERT_FALSE(peer.Send("peer"));

    std::string datagram;
    SocketAddress sender;
    ASSERT_FALSE(client.Receive(5000ms, datagram, sender));
    EXPECT_EQ(datagram, "peer");
    EXPECT_EQ(sender.port, peer.LocalAddress().port);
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
    for (int call = 0; call < 2; ++call) {
        ASSERT_FALSE(receiver.ReceiveBatch(call == 0 ? 5000ms : 1000ms, batch)) << call;
        for (const ReceivedDatagram &datagram : batch) {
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

TEST(UdpSocket, ReceiveBufferIsGrantedAsAskedWhenForced)
{
    UdpSocket socket;
    bool forced = false;
    const std::size_t granted = socket.SetReceiveBuffer(8 << 20, forced);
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
    EXPECT_TRUE(sender.SetDestination("", port));
    EXPECT_EQ(sender.Send("query"), std::errc::destination_address_required);
    std::string datagram;
    SocketAddress from;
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
    ASSERT_FALSE(client.Connect("127.0.0.1", port));
    ASSERT_FALSE(listener.Accept(5000ms, connection));
    EXPECT_EQ(connection.RemoteAddress().address, "127.0.0.1");
}

TEST(TcpListener, ASecondListenerOnTheSamePortIsRefused)
{
    TcpListener first;
    ASSERT_FALSE(first.Listen("127.0.0.1", 0));
    TcpListener second;
    EXPECT_EQ(second.Listen("127.0.0.1", first.LocalAddress().port), std::errc::address_in_use);
}

TEST(TcpSocket, ConnectToAClosedPortIsRefused)
{
    std::string port;
    {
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
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "with a limit" : "without a limit");
        TcpSocket client;
        EXPECT_TRUE(limited ? client.Connect("", port, 2000ms) : client.Connect("", port));
        TcpSocket connection;
        EXPECT_EQ(listener.Accept(200ms, connection), std::errc::timed_out);
    }
}

TEST(TcpSocket, ConnectWithALimitGivesUpOnAHostThatNeverAnswers)
{
    // Closed long after the limit: a connect that ignored it would be refused instead.
    testing::FullBacklogListener silent(10000ms);
    ASSERT_TRUE(silent.Ready()) << "the listener's backlog did not fill";
    TcpSocket client;
    EXPECT_EQ(client.Connect("127.0.0.1", silent.PortText(), 500ms), std::errc::timed_out);

    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    TcpSocket answered;
    EXPECT_FALSE(
        answered.Connect("127.0.0.1", std::to_string(listener.LocalAddress().port), 2000ms));
    TcpSocket connection;
    EXPECT_FALSE(listener.Accept(2000ms, connection));
}

TEST(TcpSocket, WaitsForBytesAndTellsSilenceFromAClosedPeer)
{
    TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    TcpSocket client;
    ASSERT_FALSE(client.Connect("127.0.0.1", std::to_string(listener.LocalAddress().port)));
    TcpSocket server;
    ASSERT_FALSE(listener.Accept(5000ms, server));

    std::string received;
    EXPECT_EQ(server.WaitReadable(50ms), std::errc::timed_out);
    EXPECT_EQ(server.ReadWaiting(received), std::errc::operation_would_block);

    const std::string bytes("\0\r\n\xff", 4);
    ASSERT_FALSE(client.Send(bytes));
    ASSERT_FALSE(server.WaitReadable(5000ms));
    // Whatever has arrived is taken; the rest comes with the next read.
    while (received.size() < bytes.size() && !server.WaitReadable(5000ms))
        ASSERT_FALSE(server.ReadWaiting(received));
    EXPECT_EQ(received, bytes);

    client.Close();
    ASSERT_FALSE(server.WaitReadable(5000ms));
    EXPECT_EQ(server.ReadWaiting(received), std::errc::connection_reset);
    EXPECT_EQ(received, bytes);
}

} // namespace
} // namespace divezor::net
