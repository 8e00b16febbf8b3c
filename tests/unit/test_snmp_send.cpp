// TSNMPSend against a small agent of our own on loopback.
#include "snmp/snmpsend.h"

#include "net/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;

/// Receives one datagram on 127.0.0.1 and, when given an answer, sends it back to the sender.
class LoopbackAgent {
public:
    // Binds before the thread starts, so Port() is usable once the constructor returns, and a
    // query sent before the thread reaches Receive waits in the socket instead of being lost.
    explicit LoopbackAgent(std::optional<std::string> answer)
    {
        bound_ = socket_.Bind("127.0.0.1", 0);
        port_ = std::to_string(socket_.LocalAddress().port);
        thread_ = std::thread([this, answer = std::move(answer)] {
            net::SocketAddress sender;
            // An error code that converts to true is a failure. The 5000 ms limit also bounds how
            // long Join() can block when no query comes. With no answer to give, the thread ends
            // here with request_ already filled.
            if (socket_.Receive(5000ms, request_, sender) || !answer)
                return;
            if (!socket_.SetDestination(sender.address, std::to_string(sender.port)))
                socket_.Send(*answer);
        });
    }
    // Destroying a std::thread that is still joinable terminates the program, and the thread uses
    // this object's members, so it has to end first.
    ~LoopbackAgent() { Join(); }

    bool Bound() const { return !bound_; }
    const std::string &Port() const { return port_; }

    /// The datagram the agent received; waits for the agent to finish first.
    const std::string &Request()
    {
        // The thread writes request_ without a lock; joining it first is what makes this read free
        // of a race.
        Join();
        return request_;
    }

private:
    void Join()
    {
        // Request() may have joined the thread before the destructor gets here, and a second join
        // would throw.
        if (thread_.joinable())
            thread_.join();
    }

    net::UdpSocket socket_;
    // What Bind returned: empty on success, hence the negation in Bound().
    std::error_code bound_;
    std::string port_;
    std::string request_;
    std::thread thread_;
};

std::string ResponseBytes(std::int32_t id)
{
    TSNMPRec response;
    response.Version = 1;
    response.PDUType = SnmpPdu::Response;
    response.Community = "public";
    response.ID = id;
    response.AddBinding("1.3.6.1.2.1.1.5.0", "divezor", SnmpType::OctStr);
    response.AddBinding("1.3.6.1.2.1.1.3.0", "4200", SnmpType::TimeTicks);
    return response.Encode();
}

void PrepareGet(TSNMPSend &client, const std::string &port)
{
    client.TargetHost = "127.0.0.1";
    client.TargetPort = port;
    client.Query.Version = 1;
    client.Query.PDUType = SnmpPdu::GetRequest;
    client.Query.Community = "public";
    client.Query.AddBinding("1.3.6.1.2.1.1.5.0", "", SnmpType::Null);
}

TEST(SnmpSend, ExchangeSendsTheQueryAndDecodesTheReply)
{
    // One client serves both rounds. Nothing here sets Query.ID, so the ids 1 and 2 checked below
    // have to come from Exchange numbering its requests, a count that Query.Clear() must not
    // reset.
    TSNMPSend client;
    EXPECT_EQ(client.TargetPort, "161");
    EXPECT_EQ(client.IPInterface, "0.0.0.0");
    EXPECT_EQ(client.Timeout, 5000);

    for (std::int32_t id : {1, 2}) {
        SCOPED_TRACE(id);
        LoopbackAgent agent(ResponseBytes(id));
        ASSERT_TRUE(agent.Bound());
        // PrepareGet adds its binding to whatever Query holds, and the agent must see exactly one
        // in the second round too.
        client.Query.Clear();
        PrepareGet(client, agent.Port());

        ASSERT_TRUE(client.Exchange());
        EXPECT_EQ(client.HostIP, "127.0.0.1");
        EXPECT_EQ(client.Reply.PDUType, SnmpPdu::Response);
        EXPECT_EQ(client.Reply.ID, id);
        ASSERT_EQ(client.Reply.BindingCount(), 2);
        EXPECT_EQ(client.Reply.BindingAt(0)->Value, "divezor");
        EXPECT_EQ(client.Reply.BindingAt(1)->Value, "4200");
        EXPECT_EQ(client.Buffer, ResponseBytes(id));

        TSNMPRec request;
        ASSERT_TRUE(request.Decode(agent.Request()));
        EXPECT_EQ(request.Version, 1);
        EXPECT_EQ(request.PDUType, SnmpPdu::GetRequest);
        EXPECT_EQ(request.Community, "public");
        EXPECT_EQ(request.ID, id);
        ASSERT_EQ(request.BindingCount(), 1);
        EXPECT_EQ(request.BindingAt(0)->OID, "1.3.6.1.2.1.1.5.0");
    }
}

TEST(SnmpSend, ExchangeFailsAndTellsHowThroughHostIP)
{
    struct Case {
        const char *name;
        std::optional<std::string> answer; ///< none: the agent stays silent
        const char *hostIP;
    };
    const Case cases[] = {
        {"silent agent", std::nullopt, "0.0.0.0"},
        {"answer that does not decode", std::string("\x02\x01\x01", 3), "127.0.0.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackAgent agent(c.answer);
        ASSERT_TRUE(agent.Bound());
        TSNMPSend client;
        PrepareGet(client, agent.Port());
        // The silent case waits out the whole Timeout, so 300 replaces the default 5000.
        client.Timeout = 300;
        EXPECT_FALSE(client.Exchange());
        EXPECT_EQ(client.HostIP, c.hostIP);
        EXPECT_EQ(client.Reply.BindingCount(), 0);
        // The query did reach the agent, so the failure lies on the receiving side.
        EXPECT_FALSE(agent.Request().empty());
    }
}

TEST(SnmpSend, ExchangeThatCannotSendLeavesReplyAndHostIPAlone)
{
    struct Case {
        const char *name;
        const char *interface;
        const char *port;
    };
    // Neither needs the network: the address is not numeric, the service name is unknown.
    const Case cases[] = {
        {"local address that is not one", "not-an-address", "9"},
        {"port that does not resolve", "127.0.0.1", "no-such-service"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSNMPSend client;
        PrepareGet(client, c.port);
        client.IPInterface = c.interface;
        // A marker: it survives only if Exchange fails before it touches Reply.
        client.Reply.AddBinding("1.3", "kept", SnmpType::OctStr);
        EXPECT_FALSE(client.Exchange());
        EXPECT_EQ(client.HostIP, "");
        EXPECT_EQ(client.Reply.BindingCount(), 1);
    }
}

} // namespace
} // namespace divezor
