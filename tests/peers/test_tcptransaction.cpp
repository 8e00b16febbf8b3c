// TcpTransaction against the controller emulator on loopback.
#include "comm/report.h"
#include "comm/reportedtcp.h"
#include "debug_setting.h"
#include "emulator_fixture.h"
#include "full_backlog_listener.h"
#include "net/sockets.h"
#include "net/tcptransaction.h"
#include "refusing_port.h"
#include "report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::ControllerEmulator;
using testing::DebugSetting;
using testing::FullBacklogListener;
using testing::ReportRecorder;
using Lines = std::vector<std::string>;

// Runs exchanges over loopback against an emulator or a bare listener, and checks two things: the
// bytes the call returns and the reports it posts meanwhile. A test first waits until its peer is
// ready, then sets debug and creates the recorder before the exchange, so that the recorder holds
// the whole run. The step lines arrive under rcLogStamped while debug is on, and a failed connect
// also arrives under rcStatusText whether debug is on or off. A failed exchange shows as an empty
// string, so the tests that expect one look to the reports for the reason.
const std::string kStatusRequest = "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n";

// `limit` is how long the first reply may take. The limit on the whole reply is not passed here,
// so a test that needs a shorter one calls ReportedTcpTransaction itself.
std::string StatusExchange(const ControllerEmulator &emulator, std::chrono::milliseconds limit,
                           const std::string &host = "127.0.0.1")
{
    return ReportedTcpTransaction(host, emulator.PortText(), limit, kStatusRequest);
}

TEST(TcpTransaction, TracesEachStepOfAnExchangeWhileDebugIsOn)
{
    // These values differ from the DIV280 and 1.4.2 that the emulator serves without options, so
    // finding them shows that the reply came from this emulator.
    ControllerEmulator emulator({"--mode", "plain", "--devicename", "DIV283", "--fwver", "2.0.1"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug on" : "debug off");
        DebugSetting setting(debug);
        // A new recorder for each pass, so the second pass does not count the first one's reports.
        ReportRecorder recorder;
        // A name, not an address: it may resolve to ::1 first, where nothing listens.
        const std::string reply = StatusExchange(emulator, 2000ms, "localhost");
        // rfind with position 0 tests the start of the string only; it does not search the rest.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        EXPECT_NE(reply.find("<DEVICENAME>DIV283</DEVICENAME>"), std::string::npos);
        EXPECT_NE(reply.find("<FWVER>2.0.1</FWVER>"), std::string::npos);
        EXPECT_TRUE(reply.ends_with("</status>\r\n"));
        // The trace names the host as the caller gave it, not the address it resolved to, and an
        // address tried in vain leaves no line of its own.
        const Lines expected = {"TCP send to: localhost " + emulator.PortText(),
                                "TCP Send status: 0", "TCP Free", "TCP End"};
        EXPECT_EQ(recorder.Texts(rcLogStamped), debug ? expected : Lines{});
        // The total covers every report code: with debug on it equals the four log lines, so a
        // successful exchange posts nothing else.
        EXPECT_EQ(recorder.Count(), debug ? expected.size() : 0u);
    }
}

TEST(TcpTransaction, JoinsAReplyThatArrivesInPieces)
{
    ControllerEmulator whole({"--mode", "plain"});
    // The connection stays open after the last piece, so only silence can end the reply.
    ControllerEmulator pieces(
        {"--mode", "pieces", "--pieces", "5", "--gap-ms", "40", "--keep-open-ms", "3000"});
    ASSERT_TRUE(whole.Ready()) << whole.Error();
    ASSERT_TRUE(pieces.Ready()) << pieces.Error();

    // The unbroken reply is the reference for the one in pieces, which must match it byte for
    // byte.
    const std::string expected = StatusExchange(whole, 2000ms);
    // Without this check two empty replies would compare equal and the test would pass.
    ASSERT_NE(expected.find("<DEVICENAME>DIV280</DEVICENAME>"), std::string::npos);
    // Five pieces leave four gaps of 40 ms. Taking one such gap for the end of the reply would
    // return only its first part.
    EXPECT_EQ(StatusExchange(pieces, 2000ms), expected);
}

TEST(TcpTransaction, AReplyThatNeverFallsSilentIsCut)
{
    // 400 pieces 20 ms apart: silence never comes within the 500 ms the exchange may last.
    ControllerEmulator stream({"--mode", "trickle", "--size", "40000", "--pieces", "400",
                               "--gap-ms", "20", "--keep-open-ms", "3000"});
    ASSERT_TRUE(stream.Ready()) << stream.Error();
    DebugSetting debug(true);
    ReportRecorder recorder;
    // The last argument shortens the limit on the whole reply to 500 ms. That leaves room for
    // about 25 gaps of 20 ms, while all 400 pieces would take about 8 s.
    const std::string reply =
        ReportedTcpTransaction("127.0.0.1", stream.PortText(), 2000ms, kStatusRequest, 500ms);
    // The two bounds together show that a cut returns what had arrived by then, neither nothing
    // nor everything.
    EXPECT_FALSE(reply.empty());
    EXPECT_LT(reply.size(), 40000u);
    const Lines log = recorder.Texts(rcLogStamped);
    // The logged count must be the size of the returned reply, so nothing may be added or dropped
    // after the line is written.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "TCP reply cut at " + std::to_string(reply.size()) + " bytes"),
              log.end());
}

TEST(TcpTransaction, AReplyThatNeverFallsSilentIsCutAtItsSizeLimit)
{
    // 64 KiB every millisecond or so, without end: the size limit comes long before the time
    // limit.
    ControllerEmulator endless({"--mode", "endless", "--size", "65536", "--gap-ms", "1"});
    ASSERT_TRUE(endless.Ready()) << endless.Error();
    DebugSetting debug(true);
    ReportRecorder recorder;
    const std::string reply = StatusExchange(endless, 2000ms);
    // The cut takes the end of the reply away; its beginning must still be there.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The read that passes the limit appends what was waiting, a socket buffer at most.
    EXPECT_GE(reply.size(), kTcpReplySizeLimit);
    EXPECT_LT(reply.size(), kTcpReplySizeLimit + 8 * 1024 * 1024);
    const Lines log = recorder.Texts(rcLogStamped);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "TCP reply cut at " + std::to_string(reply.size()) + " bytes"),
              log.end());
}

TEST(TcpTransaction, AReplyLaterThanTheFirstReplyLimitGivesNothing)
{
    // The delay of 1500 ms lies between the two limits used below, 200 ms and 5000 ms, so the
    // limit alone decides the outcome.
    ControllerEmulator emulator({"--mode", "delayed", "--delay-ms", "1500"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    DebugSetting debug(true);
    {
        ReportRecorder recorder;
        EXPECT_EQ(StatusExchange(emulator, 200ms), "");
        EXPECT_EQ(recorder.Texts(rcStatusText), Lines{});
        const Lines log = recorder.Texts(rcLogStamped);
        // Running out of time is not a receive error and must not be logged as one, unlike a
        // connection the peer closes.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string &l) { return l.starts_with("Recv error: "); }),
                  0);
    }
    // The same peer with a limit long enough.
    EXPECT_NE(StatusExchange(emulator, 5000ms).find("<FWVER>1.4.2</FWVER>"), std::string::npos);
}

TEST(TcpTransaction, APeerThatClosesAtOnceGivesNothingAndOneRecvError)
{
    ControllerEmulator emulator({"--mode", "close"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    DebugSetting debug(true);
    ReportRecorder recorder;

    EXPECT_EQ(StatusExchange(emulator, 2000ms), "");

    // Picks out the receive errors alone, so the other step lines do not matter here.
    Lines recvErrors;
    for (const auto &line : recorder.Texts(rcLogStamped))
        if (line.starts_with("Recv error: "))
            recvErrors.push_back(line);
    ASSERT_EQ(recvErrors.size(), 1u);
    // Number and text follow each other with nothing between them: on Linux "Recv error:
    // 104Connection reset by peer".
    EXPECT_EQ(recvErrors[0], "Recv error: " + std::to_string(ECONNRESET) +
                                 std::system_category().message(ECONNRESET));
    EXPECT_EQ(recorder.Texts(rcStatusText), Lines{});
}

TEST(TcpTransaction, ARefusedConnectionGivesNothingAndTheConnectFailureText)
{
    testing::RefusingPort refusing;
    ASSERT_TRUE(refusing.Ready());
    const std::string port = refusing.PortText();
    // On Linux this reads "TCP connect failed with error code 111 : Connection refused".
    const std::string failure = "TCP connect failed with error code " +
                                std::to_string(ECONNREFUSED) + " : " +
                                std::system_category().message(ECONNREFUSED);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug on" : "debug off");
        DebugSetting setting(debug);
        ReportRecorder recorder;
        EXPECT_EQ(ReportedTcpTransaction("127.0.0.1", port, 1000ms, kStatusRequest), "");
        EXPECT_EQ(recorder.Texts(rcStatusText), Lines{failure});
        // The failure stands where a successful exchange logs its send status; "TCP Free" and "TCP
        // End" follow in both cases.
        const Lines trace = {"TCP send to: 127.0.0.1 " + port, failure, "TCP Free", "TCP End"};
        EXPECT_EQ(recorder.Texts(rcLogStamped), debug ? trace : Lines{});
    }
}

TEST(TcpTransaction, TheTransportItselfPostsNothingAndHandsItsStepsToItsCaller)
{
    testing::RefusingPort refusing;
    ASSERT_TRUE(refusing.Ready());
    // Debug is on so that a report posted by the transport itself would show up in the recorder.
    DebugSetting setting(true);
    ReportRecorder recorder;
    Lines steps;
    // The two limits are spelled out only to reach the last parameter, the callback. It copies
    // each line into a string, because a string_view does not own its text.
    const TcpReply reply = TcpTransaction(
        "127.0.0.1", refusing.PortText(), 1000ms, kStatusRequest, kTcpReplyTimeLimit,
        kTcpConnectLimit, [&steps](std::string_view line) { steps.emplace_back(line); });
    EXPECT_EQ(reply.bytes, "");
    EXPECT_EQ(reply.connectError.value(), ECONNREFUSED);
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.front(), "TCP send to: 127.0.0.1 " + refusing.PortText());
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(TcpTransaction, AHostThatNeverAnswersTheConnectIsGivenUpWithTheTimedOutError)
{
    // Closed long after the connect's own limit: a connect without one is refused instead.
    FullBacklogListener silent(4 * kTcpConnectLimit);
    ASSERT_TRUE(silent.Ready()) << "the listener's backlog did not fill";
    const std::string failure = "TCP connect failed with error code " + std::to_string(ETIMEDOUT) +
                                " : " + std::system_category().message(ETIMEDOUT);
    ReportRecorder recorder;
    // The 1000 ms are for the reply and do not bound the connect. Debug is not switched on, as the
    // status text does not depend on it.
    EXPECT_EQ(ReportedTcpTransaction("127.0.0.1", silent.PortText(), 1000ms, kStatusRequest), "");
    EXPECT_EQ(recorder.Texts(rcStatusText), Lines{failure});
}

TEST(TcpTransaction, EveryByteValuePassesThroughUnchanged)
{
    std::string request;
    // Builds 512 bytes, 0 to 255 and back to 0. The zero at the very start would end the request
    // at once if it were handled as a C string. The counter is an int because an unsigned char
    // never reaches 256.
    for (int i = 0; i < 256; ++i)
        request += static_cast<char>(i);
    for (int i = 255; i >= 0; --i)
        request += static_cast<char>(i);
    ControllerEmulator emulator({"--mode", "echo", "--size", QString::number(request.size())});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();

    EXPECT_EQ(ReportedTcpTransaction("127.0.0.1", emulator.PortText(), 2000ms, request), request);
}

TEST(TcpTransaction, ALargeReplyArrivesWhole)
{
    constexpr int kSize = 3 * 1024 * 1024;
    ControllerEmulator emulator({"--mode", "large", "--size", QString::number(kSize)});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();

    const std::string reply = StatusExchange(emulator, 2000ms);
    // The size given to the emulator counts the whole reply, status line included. It has to stay
    // below kTcpReplySizeLimit, or the reply would be cut.
    EXPECT_EQ(reply.size(), static_cast<std::size_t>(kSize));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

} // namespace
} // namespace divezor
