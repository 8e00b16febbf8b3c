// The trap listener against net-snmp's snmptrap on loopback: every version's block, the
// debug lines, stopping, and the two ways a bind fails.
#include "comm/report.h"
#include "comm/trapworker.h"
#include "debug_setting.h"
#include "net/sockets.h"
#include "privileged_port.h"
#include "report_recorder.h"
#include "snmptrap_peer.h"
#include "trap_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::DebugSetting;
using testing::FreeUdpPort;
using testing::ReportRecorder;
using testing::RunSnmptrap;
using testing::WaitUntil;
using Listener = testing::TrapListenerRun;

// Sends traps from snmptrap or a plain UDP socket to the listener on loopback and compares the
// reports it posts, told apart by code: trap blocks, status texts, log lines, and the busy and
// idle marks that open and close a run. The listener works on a thread of its own, so a test waits
// until it is listening before sending, and waits for the expected lines before counting them. The
// recorder is created before the listener and outlives it, so the first and last reports are
// caught too. One table of cases serves both the test of the blocks and the test of the lengths.
bool Listening(const ReportRecorder &recorder, std::uint16_t port)
{
    return testing::TrapListening(recorder, port);
}

// The QString goes into snmptrap's arguments, and its std::string copy below into the expected
// lines.
const QString kEnt = "1.3.6.1.4.1.38783";
// Given to snmptrap with -e in the v3 cases, because the sender of a v3 trap is the authoritative
// engine and has to supply the ID itself.
const QString kEngine = "0x80009cbf04746573746167656e74";
const std::string kEntText = kEnt.toStdString();

// Compares the code alone and ignores the text, for reports whose presence or absence is all that
// matters.
bool Posted(const ReportRecorder &recorder, int code)
{
    for (const Report &report : recorder.All())
        if (report.code == code)
            return true;
    return false;
}

// One run of snmptrap and the block it must produce. The header is a pattern because port, length
// and inform ID vary from run to run; the lines after it are compared exactly.
struct TrapCase {
    const char *name;
    QStringList options; // before the destination
    QStringList trap;    // after it
    std::string header;  // regular expression of the first line, after its CR LF and stamp
    std::vector<std::string> rest;
    std::string status; // the status text it brings; empty: none
};

// Builds one case for each version and security level. The number after "v." is the version field
// of the message itself: 0 for v1, 1 for v2c and 3 for v3. The v1 block shows enterprise, agent
// and trap numbers in place of the timestamp and trap OID lines. The authPriv trap is encrypted,
// so it brings a single "NOT Decoded!" line and no status text.
std::vector<TrapCase> TrapCases()
{
    // In this raw string \t and \d are left for the regular expression to interpret; in the plain
    // strings below, \t is already a tab.
    const std::string from = R"( from: 127\.0\.0\.1:\d+\tLength: \d+)";
    // 12345 hundredths are 123.45 s, which is 2 min 3 s with the fraction dropped.
    const std::string uptime = "Timestamp: 0d 00:02:03"; // 12345 hundredths
    // Only the beginning of the line; each case appends the end of its own trap OID, such as
    // ".0.1".
    const std::string trapOid = "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: " + kEntText;
    return {
        {"v1 trap",
         {"-v1", "-c", "public"},
         {kEnt, "127.0.0.1", "6", "17", "12345", kEnt + ".1.0", "s", "alarm"},
         R"(Trap v\.0)" + from,
         {"Enterprise: " + kEntText +
              "\tAgent: 127.0.0.1\tGeneric: enterpriseSpecific\tSpecific: 17",
          "Community: public", "MIB: " + kEntText + ".1.0\tData: alarm"},
         "Trap v.0 from: 127.0.0.1"},
        {"v2c trap",
         {"-v2c", "-c", "public"},
         {"12345", kEnt + ".0.1", kEnt + ".1.0", "s", "door"},
         R"(Trap v\.1)" + from,
         {"Community: public", uptime, trapOid + ".0.1", "MIB: " + kEntText + ".1.0\tData: door"},
         "Trap v.1 from: 127.0.0.1"},
        {"v2c inform",
         {"-Ci", "-v2c", "-c", "public"},
         {"12345", kEnt + ".0.2", kEnt + ".1.0", "u", "65535"},
         R"(Trap v\.1)" + from + R"(\tInform ID: \d+)",
         {"Community: public", uptime, trapOid + ".0.2", "MIB: " + kEntText + ".1.0\tData: 65535"},
         "Trap v.1 from: 127.0.0.1"},
        {"v3 noAuthNoPriv",
         {"-v3", "-e", kEngine, "-l", "noAuthNoPriv", "-u", "plainuser", "-n", "ctxname"},
         {"12345", kEnt + ".0.3", kEnt + ".1.0", "s", "open"},
         R"(Trap v\.3)" + from,
         {"Context Name: ctxname\tUser Name: plainuser", uptime, trapOid + ".0.3",
          "MIB: " + kEntText + ".1.0\tData: open"},
         "Trap v.3 from: 127.0.0.1"},
        {"v3 authNoPriv",
         {"-v3", "-e", kEngine, "-l", "authNoPriv", "-u", "authuser", "-a", "SHA", "-A",
          "authpass123"},
         {"12345", kEnt + ".0.4", kEnt + ".1.0", "i", "7"},
         R"(Trap v\.3)" + from,
         {"Context Name: \tUser Name: authuser", uptime, trapOid + ".0.4",
          "MIB: " + kEntText + ".1.0\tData: 7"},
         "Trap v.3 from: 127.0.0.1"},
        {"v3 authPriv",
         {"-v3", "-e", kEngine, "-l", "authPriv", "-u", "privuser", "-a", "SHA", "-A",
          "authpass123", "-x", "AES", "-X", "privpass123"},
         {"12345", kEnt + ".0.5", kEnt + ".1.0", "i", "8"},
         R"(Trap from: 127\.0\.0\.1\tLength: \d+ - NOT Decoded!)",
         {},
         ""},
    };
}

TEST(TrapListener, ShowsOneBlockPerTrapOfEveryVersionAndNeverAnswers)
{
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    Listener listener(port);
    ASSERT_TRUE(listener.started);
    ASSERT_TRUE(Listening(recorder, port));
    // Only one listener may run at a time, so a second start is turned down and the first goes on
    // to serve the cases below.
    EXPECT_FALSE(StartTrapListener()) << "a second listener while one runs";

    for (const TrapCase &c : TrapCases()) {
        SCOPED_TRACE(c.name);
        // The recorder keeps the lines of all cases, so this count is also the index of the header
        // of the block to come.
        const std::size_t before = recorder.Texts(rcTrapLine).size();
        const std::size_t statusCount = recorder.Texts(rcStatusText).size();
        const auto run = RunSnmptrap(c.options, port, c.trap);
        if (c.options.contains("-Ci")) {
            // No Response comes back, so the inform times out.
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.output.find("Timeout"), std::string::npos) << run.output;
        } else {
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
        // One header plus the remaining lines. The v1 case starts at 0 and has 3 further lines,
        // which makes 4; the v2c trap then starts at 4 and has 4 further lines, which makes 9.
        const std::size_t expected = before + 1 + c.rest.size();
        ASSERT_TRUE(WaitUntil([&] { return recorder.Texts(rcTrapLine).size() >= expected; }));
        const auto lines = recorder.Texts(rcTrapLine);
        // The wait accepts more lines than expected, but this does not: a surplus line would also
        // shift the index of the next case.
        ASSERT_EQ(lines.size(), expected);
        // regex_match has to cover the whole line, so nothing may follow the header. The stamp is
        // eight digits, a dash, six digits, a dot, three digits and a tab.
        EXPECT_TRUE(
            std::regex_match(lines[before], std::regex(R"(\r\n\d{8}-\d{6}\.\d{3}\t)" + c.header)))
            << lines[before];
        EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before) + 1, lines.end()), c.rest);
        const auto status = recorder.Texts(rcStatusText);
        // Read without a further wait, so the status text has to be posted before the last line of
        // the block.
        EXPECT_EQ(status.size(), statusCount + (c.status.empty() ? 0 : 1));
        if (!c.status.empty()) {
            EXPECT_EQ(status.back(), c.status);
        }
    }
    EXPECT_TRUE(recorder.Texts(rcLogStamped).empty()) << "no debug lines while debug is off";
}

// What snmptrap sends for `c`, caught on a plain socket of this test: the datagram whose size
// the listener must report.
std::string SnmptrapDatagram(const TrapCase &c)
{
    net::UdpSocket catcher;
    // Bind returns an error that converts to true on failure. Port 0 lets the system choose a free
    // port, which LocalAddress then gives.
    if (catcher.Bind("127.0.0.1", 0))
        return {};
    // The socket is bound before snmptrap runs, so the datagram waits in it until the Receive
    // below, which takes the first one only.
    RunSnmptrap(c.options, catcher.LocalAddress().port, c.trap); // an inform times out here
    std::string datagram;
    net::SocketAddress from;
    catcher.Receive(2000ms, datagram, from);
    return datagram;
}

TEST(TrapListener, LengthIsTheSizeOfTheDatagramThatArrived)
{
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    Listener listener(port);
    ASSERT_TRUE(Listening(recorder, port));
    net::UdpSocket sender;
    ASSERT_FALSE(sender.SetDestination("127.0.0.1", std::to_string(port)));
    // The number must be followed by a tab, by " - " or by the end of the line, as in the inform
    // header, the undecoded header and the others.
    const std::regex length(R"(\tLength: (\d+)(\t| - |$))");
    for (const TrapCase &c : TrapCases()) {
        SCOPED_TRACE(c.name);
        const std::string datagram = SnmptrapDatagram(c);
        ASSERT_FALSE(datagram.empty());
        const std::size_t before = recorder.Texts(rcTrapLine).size();
        // Sends the caught bytes again from this test's own socket, so the size the listener
        // should report is known exactly.
        ASSERT_FALSE(sender.Send(datagram));
        ASSERT_TRUE(WaitUntil([&] { return recorder.Texts(rcTrapLine).size() > before; }));
        const std::string header = recorder.Texts(rcTrapLine)[before];
        std::smatch found;
        ASSERT_TRUE(std::regex_search(header, found, length)) << header;
        EXPECT_EQ(found[1].str(), std::to_string(datagram.size())) << header;
        // Let the rest of the block arrive before the next header is looked for.
        WaitUntil([&] { return recorder.Texts(rcTrapLine).size() >= before + 1 + c.rest.size(); });
    }
}

TEST(TrapListener, DebugLinesFollowEachStep)
{
    // Set before the listener starts, because its first debug line comes as its thread begins.
    DebugSetting debug(true);
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    {
        Listener listener(port);
        ASSERT_TRUE(Listening(recorder, port));
        net::UdpSocket sender;
        // Bound explicitly so that the sender's port is known and can be compared with the source
        // in the log.
        ASSERT_FALSE(sender.Bind("127.0.0.1", 0));
        ASSERT_FALSE(sender.SetDestination("127.0.0.1", std::to_string(port)));
        // A single byte, 0x0A, that is no SNMP message. It gives length 1 and the hex dump "0A",
        // and it must not break the text line in the log.
        ASSERT_FALSE(sender.Send("\n"));
        ASSERT_TRUE(WaitUntil([&] { return !recorder.Texts(rcTrapLine).empty(); }));
        const std::string source = "127.0.0.1:" + std::to_string(sender.LocalAddress().port);
        const auto log = recorder.Texts(rcLogStamped);
        // Exactly five, so the fixed indices below are valid. The count is taken once the trap
        // line is there, so all five must be logged before it.
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[0], "SNMP Trap thread started...");
        // Only the beginning is compared, because the size granted depends on the system.
        EXPECT_EQ(log[1].rfind("SNMP Trap receive buffer: ", 0), 0u) << log[1];
        EXPECT_EQ(log[2], "SNMP Trap from: " + source + "  Length: 1");
        EXPECT_EQ(log[3], "[ ]");
        EXPECT_EQ(log[4], "Decode failed! Raw data: [ 0A ]");
        EXPECT_EQ(
            recorder.Texts(rcTrapText),
            std::vector<std::string>{"SNMP Trap listening at UDP port " + std::to_string(port)});
    }
    // Read again after the listener is gone, since its last line comes only as the thread ends.
    // The idle mark follows even that line.
    const auto log = recorder.Texts(rcLogStamped);
    EXPECT_EQ(log.back(), "SNMP Trap thread stopped.");
    EXPECT_EQ(recorder.All().back().code, rcTrapIdle);
}

TEST(TrapListener, StopWhileIdleEndsWithinACycleAndASecondStopDoesNothing)
{
    ReportRecorder recorder;
    const std::uint16_t port = FreeUdpPort();
    // StartTrapListener takes no port; it uses TrapPort, which therefore has to be set first. This
    // test starts and stops the listener by hand because stopping is what it checks.
    TrapPort.Set(std::to_string(port));
    ASSERT_TRUE(StartTrapListener());
    ASSERT_TRUE(Listening(recorder, port));
    EXPECT_EQ(recorder.All().front().code, rcTrapBusy);

    StopTrapListener();
    // One receive cycle is 100 ms; the rest is room for a busy machine.
    EXPECT_TRUE(WaitTrapListenerGone(1000ms));
    EXPECT_EQ(recorder.All().back().code, rcTrapIdle);
    // The second stop must not add a single report, and the 200 ms pause leaves two receive cycles
    // for one to appear.
    const std::size_t count = recorder.Count();
    StopTrapListener();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.Count(), count);

    {
        // The port is free again.
        net::UdpSocket probe;
        // Binding on all addresses fails while another socket holds the port. The block closes the
        // probe before the next listener needs the port.
        EXPECT_FALSE(probe.Bind("0.0.0.0", port));
    }
    // A listener started again on the same port receives and shows a trap.
    Listener again(port);
    ASSERT_TRUE(again.started);
    // The line from the first start is still in the recorder, so the second listener is ready only
    // when the line has appeared twice.
    ASSERT_TRUE(WaitUntil([&] {
        const auto status = recorder.Texts(rcStatusText);
        return std::count(status.begin(), status.end(),
                          "SNMP Trap listening at UDP port " + std::to_string(port)) == 2;
    }));
    // The community "again" occurs nowhere earlier in this test, so finding it shows that the
    // restarted listener received the trap.
    const auto run = RunSnmptrap({"-v2c", "-c", "again"}, port, {"100", kEnt + ".0.9"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(WaitUntil([&] {
        const auto lines = recorder.Texts(rcTrapLine);
        return std::find(lines.begin(), lines.end(), "Community: again") != lines.end();
    }));
}

TEST(TrapListener, PortInUseIsLoggedAndTheListenerEnds)
{
    net::UdpSocket holder;
    // The holder takes the port on all addresses and keeps it to the end of the test.
    ASSERT_FALSE(holder.Bind("0.0.0.0", 0));
    const std::uint16_t port = holder.LocalAddress().port;
    ReportRecorder recorder;
    {
        Listener listener(port);
        // Starting succeeds even though the port is taken: the bind fails later, and the listener
        // then ends without being told to stop.
        ASSERT_TRUE(listener.started);
        ASSERT_TRUE(WaitTrapListenerGone(2000ms));
    }
    // 98 is EADDRINUSE on Linux. The failure is logged although debug is not switched on, and it
    // is shown as status text as well.
    const std::string failure = "SNMP Trap failed with error code: 98 : Address already in use";
    EXPECT_EQ(recorder.Texts(rcLogStamped), std::vector<std::string>{failure});
    EXPECT_EQ(recorder.Texts(rcStatusText), std::vector<std::string>{failure});
    // The advice on permissions belongs to a refused permission only; a port in use must not bring
    // it.
    EXPECT_FALSE(Posted(recorder, rcNoPortPermission));
    EXPECT_FALSE(Posted(recorder, rcTrapLine));
    EXPECT_FALSE(Posted(recorder, rcTrapText));
    EXPECT_EQ(recorder.All().back().code, rcTrapIdle);

    // The failed listener let go of its reference: a new one starts.
    const std::uint16_t free = FreeUdpPort();
    Listener next(free);
    EXPECT_TRUE(next.started);
    EXPECT_TRUE(Listening(recorder, free));
}

TEST(TrapListener, PermissionDeniedBringsTheAdvice)
{
    // A result of 0 means that there is no port this process would be refused, so the failure
    // cannot be brought about.
    if (testing::PrivilegedPort() == 0)
        GTEST_SKIP() << "every port may be bound here";
    const std::uint16_t port = static_cast<std::uint16_t>(testing::PrivilegedPort());
    ReportRecorder recorder;
    TrapPort.Set(std::to_string(port));
    bool dropped = false;
    // Linux keeps capabilities per thread, and a new thread inherits those of its creator.
    // Dropping the capability on a short-lived thread that then starts the listener denies it to
    // the listener alone, while the test's own thread keeps it. The join makes `dropped` ready to
    // be read.
    std::thread([&] {
        dropped = testing::SetBindServiceCapability(false);
        StartTrapListener();
    }).join();
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(WaitTrapListenerGone(2000ms));
    // 13 is EACCES on Linux. Unlike a port in use, it also brings rcNoPortPermission, and the idle
    // mark still comes last.
    const std::string failure = "SNMP Trap failed with error code: 13 : Permission denied";
    EXPECT_EQ(recorder.Texts(rcLogStamped), std::vector<std::string>{failure});
    EXPECT_EQ(recorder.Texts(rcStatusText), std::vector<std::string>{failure});
    EXPECT_TRUE(Posted(recorder, rcNoPortPermission));
    EXPECT_EQ(recorder.All().back().code, rcTrapIdle);
}

} // namespace
} // namespace divezor
