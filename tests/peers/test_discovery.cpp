// The discovery worker against the controller emulator, all on loopback: the query goes to
// the emulator's own loopback address, never to a broadcast address of the machine.
#include "comm/discovery.h"
#include "comm/report.h"
#include "debug_setting.h"
#include "discovery_run.h"
#include "emulator_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace divezor {
namespace {

using testing::BroadcastSetting;
using testing::ControllerEmulator;
using testing::DebugSetting;
using testing::DevicesIn;
using testing::DiscoveryRecorder;
using testing::FoundDevice;

// Where the emulator awaits the query (its default --udp-address).
const std::string kEmulatorAddress = "127.0.0.2";

std::vector<Report> RunOnce(DiscoveryRecorder &recorder, std::uint16_t port,
                            const std::string &list)
{
    recorder.Clear();
    EXPECT_TRUE(TDiscoveryTH::Start({port, list}));
    EXPECT_TRUE(recorder.WaitForEnd()) << "the worker did not end";
    return recorder.Reports();
}

std::size_t CountPrefixed(const std::vector<std::string> &lines, const std::string &prefix)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string &line) { return line.rfind(prefix, 0) == 0; }));
}

TEST(DiscoveryWorker, ControllerAnsweringTwiceThroughTwoAddressesIsListedOnce)
{
    // Each query is answered twice, after the query's own 28 bytes sent back.
    ControllerEmulator emulator({"--discovery", "--twice", "--echo", "--hostname", "DIVEZOR 1"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    BroadcastSetting broadcast(kEmulatorAddress);
    DebugSetting debug(true);
    DiscoveryRecorder recorder;

    const auto reports = RunOnce(recorder, emulator.Port(), "127.0.0.1,127.0.0.3,");

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().code, rcDiscoveryBusy);
    EXPECT_EQ(reports.back().code, rcDiscoveryIdle);
    bool wellFormed = false;
    const std::vector<FoundDevice> devices = DevicesIn(reports, wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].hostName, "DIVEZOR1");
    EXPECT_EQ(devices[0].serial, "00:04:A3:00:00:01");
    EXPECT_EQ(devices[0].address.rfind("http://127.0.0.1:", 0), 0u) << devices[0].address;
    // The answer as delivered: the same fields, and where it came from.
    const std::vector<DiscoveryAnswer> answers = recorder.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].hostName, devices[0].hostName);
    EXPECT_EQ(answers[0].serial, devices[0].serial);
    EXPECT_EQ(answers[0].address, devices[0].address);
    EXPECT_EQ(answers[0].sender.address, kEmulatorAddress);
    EXPECT_EQ(answers[0].sender.port, emulator.Port());

    const auto log = recorder.Texts(rcLogStamped);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "Discovery thread started");
    EXPECT_EQ(log[1], "Bind to: 127.0.0.1,127.0.0.3,");
    // Four answers (two per pass) but no line for the two echoed queries.
    EXPECT_EQ(CountPrefixed(log, "Received from: 127.0.0.2  Length: "), 4u);
    EXPECT_EQ(CountPrefixed(log, "[DIVEZOR 1  00:04:A3:00:00:01  http://127.0.0.1:"), 4u);
    EXPECT_EQ(CountPrefixed(log, "RECV Timeout"), 2u);
    EXPECT_EQ(CountPrefixed(log, "Sender stopped"), 2u);
    EXPECT_EQ(log.back(), "Found: 1");
    EXPECT_EQ(recorder.Texts(rcStatusText),
              (std::vector<std::string>{"Discovering: 127.0.0.1", "Discovering: 127.0.0.3",
                                        "Discovery done."}));
}

TEST(DiscoveryWorker, EveryRunStartsFromAnEmptyTableAndOneRunAtATime)
{
    ControllerEmulator emulator({"--discovery", "--controllers", "2"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    BroadcastSetting broadcast(kEmulatorAddress);
    DiscoveryRecorder recorder;

    ASSERT_TRUE(TDiscoveryTH::Start({emulator.Port(), "127.0.0.1,"}));
    EXPECT_FALSE(TDiscoveryTH::Start({emulator.Port(), "127.0.0.1,"})) << "a second run started";
    ASSERT_TRUE(recorder.WaitForEnd());
    bool wellFormed = false;
    EXPECT_EQ(DevicesIn(recorder.Reports(), wellFormed).size(), 2u);
    EXPECT_EQ(recorder.Texts(rcLogStamped), std::vector<std::string>{"Found: 2"})
        << "no trace lines with debug off";

    const auto again = RunOnce(recorder, emulator.Port(), "127.0.0.1,");
    const auto devices = DevicesIn(again, wellFormed);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, "00:04:A3:00:00:01");
    EXPECT_EQ(devices[1].serial, "00:04:A3:00:00:02");
}

TEST(DiscoveryWorker, AnswersInEveryWrittenFormGiveTheSameFields)
{
    struct Case {
        const char *lineEnd;
        const char *macForm;
    };
    const Case cases[] = {{"crlf", "colon"}, {"lf", "lower-hyphen"}, {"cr", "point"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lineEnd) + " " + c.macForm);
        ControllerEmulator emulator({"--discovery", "--line-end", c.lineEnd, "--mac-form",
                                     c.macForm, "--hostname", "DEV-{i}"});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        BroadcastSetting broadcast(kEmulatorAddress);
        DiscoveryRecorder recorder;
        bool wellFormed = false;
        const auto devices =
            DevicesIn(RunOnce(recorder, emulator.Port(), "127.0.0.1,"), wellFormed);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].hostName, "DEV-1");
        EXPECT_EQ(devices[0].serial, std::string(c.macForm) == "lower-hyphen"
                                         ? "00:04:a3:00:00:01"
                                         : "00:04:A3:00:00:01");
        EXPECT_EQ(devices[0].address.find('\n'), std::string::npos);
        EXPECT_EQ(devices[0].address.substr(devices[0].address.size() - 11), "/status.xml");
    }
}

TEST(DiscoveryWorker, AddressThatIsNotLocalStillSendsTheQuery)
{
    // 192.0.2.1 (documentation range) is no address of this machine: the bind fails
    // unreported and the query leaves loopback from a port the system picks.
    ControllerEmulator emulator({"--discovery"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    BroadcastSetting broadcast(kEmulatorAddress);
    DebugSetting debug(true);
    DiscoveryRecorder recorder;

    bool wellFormed = false;
    const auto devices = DevicesIn(RunOnce(recorder, emulator.Port(), "192.0.2.1,"), wellFormed);
    EXPECT_EQ(devices.size(), 1u);
    const auto log = recorder.Texts(rcLogStamped);
    EXPECT_EQ(CountPrefixed(log, "!"), 0u);
    EXPECT_EQ(CountPrefixed(log, "Discovering: 192.0.2.1"), 1u);
}

TEST(DiscoveryWorker, UnresolvableBroadcastAddressFailsEachPassWithoutSending)
{
    // An emulator on 127.0.0.1 answers whatever query reaches it: the system's resolver takes
    // an empty name for this machine, and the query would find it.
    ControllerEmulator emulator({"--discovery", "--udp-address", "127.0.0.1"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    // An IPv6 literal has no IPv4 address: it fails at once, without asking any server.
    for (const char *address : {"::1", ""}) {
        SCOPED_TRACE(std::string("broadcast address \"") + address + "\"");
        BroadcastSetting broadcast(address);
        DiscoveryRecorder recorder;

        const auto reports = RunOnce(recorder, emulator.Port(), "127.0.0.2,127.0.0.3,");

        const auto log = recorder.Texts(rcLogStamped);
        EXPECT_EQ(CountPrefixed(log, "!Sender failed with error code: "), 2u);
        EXPECT_EQ(log.back(), "Found: 0");
        EXPECT_EQ(recorder.Texts(rcStatusText),
                  (std::vector<std::string>{"Discovering: 127.0.0.2", "Discovering: 127.0.0.3",
                                            "Discovery done.", "No Divezor Device found!"}));
        EXPECT_EQ(reports.back().code, rcDiscoveryIdle);
    }
}

TEST(DiscoveryWorker, NoiseAndRepeatedAnswersDoNotKeepAPassOpen)
{
    // After its answer the controller sends a short datagram and the same answer again, for a
    // minute: every 500 ms, and every 30 ms (faster than the pause after each answer, so that
    // they queue up): the pass ends a second after the one new controller all the same.
    for (const char *period : {"500", "30"}) {
        SCOPED_TRACE(std::string("every ") + period + " ms");
        ControllerEmulator emulator({"--discovery", "--repeat-ms", period, "--repeat-for", "60"});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        BroadcastSetting broadcast(kEmulatorAddress);
        DebugSetting debug(true);
        DiscoveryRecorder recorder;

        ASSERT_TRUE(TDiscoveryTH::Start({emulator.Port(), "127.0.0.1,"}));
        ASSERT_TRUE(recorder.WaitForEnd(std::chrono::seconds(20))) << "the pass did not end";

        bool wellFormed = false;
        EXPECT_EQ(DevicesIn(recorder.Reports(), wellFormed).size(), 1u);
        const auto log = recorder.Texts(rcLogStamped);
        EXPECT_EQ(CountPrefixed(log, "RECV Timeout"), 1u);
        EXPECT_EQ(log.back(), "Found: 1");
        EXPECT_EQ(recorder.Texts(rcStatusText),
                  (std::vector<std::string>{"Discovering: 127.0.0.1", "Discovery done."}));
    }
}

TEST(DiscoveryWorker, PassEndsAtItsLimitWhileNewControllersKeepComing)
{
    // A new controller every 100 ms never leaves a second of silence: only the pass limit
    // (shortened here) ends the pass.
    ControllerEmulator emulator(
        {"--discovery", "--repeat-ms", "100", "--repeat-for", "60", "--repeat-new"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    BroadcastSetting broadcast(kEmulatorAddress);
    DiscoveryRecorder recorder;

    DiscoveryNetwork network{emulator.Port(), "127.0.0.1,"};
    network.passLimit = std::chrono::milliseconds(2000);
    ASSERT_TRUE(TDiscoveryTH::Start(network));
    ASSERT_TRUE(recorder.WaitForEnd(std::chrono::seconds(20))) << "the pass did not end";

    bool wellFormed = false;
    EXPECT_GT(DevicesIn(recorder.Reports(), wellFormed).size(), 1u);
    EXPECT_TRUE(wellFormed);
    const auto log = recorder.Texts(rcLogStamped);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log)
                              << ::testing::PrintToString(recorder.Texts(rcStatusText));
    EXPECT_EQ(log[0], "Discovering: 127.0.0.1 stopped after 2000 ms");
    EXPECT_EQ(log[1].rfind("Found: ", 0), 0u);
    EXPECT_EQ(recorder.Texts(rcStatusText).back(), "Discovery done.");
}

TEST(DiscoveryWorker, BurstBiggerThanTheSocketBufferIsListedWholeAndOnce)
{
    // The controllers answer at once, 100 us apart as a busy network spreads them, into a
    // socket whose buffer holds a few dozen small datagrams (Linux counts about 800 bytes for
    // each): only a worker that takes them from the socket while they come, and while it
    // pauses after each answer, lists every one.
    constexpr int kControllers = 80;
    ControllerEmulator emulator({"--discovery", "--controllers", QString::number(kControllers),
                                 "--answer-gap-us", "100"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    BroadcastSetting broadcast(kEmulatorAddress);
    DiscoveryRecorder recorder;

    DiscoveryNetwork network{emulator.Port(), "127.0.0.1,"};
    network.receiveBuffer = 16 * 1024;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TDiscoveryTH::Start(network));
    ASSERT_TRUE(recorder.WaitForEnd(std::chrono::seconds(60))) << "the run did not end";
    // Taken from the socket early, the answers are still handled one per pause: the pass
    // lasts at least a second of silence and 100 ms for each.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(1000 + 100 * kControllers));

    // The emulator's n-th controller has the MAC 00:04:A3 followed by n in three bytes, and
    // answers in that order.
    std::vector<std::string> expected;
    for (int n = 1; n <= kControllers; ++n) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:04:A3:%02X:%02X:%02X", (n >> 16) & 255, (n >> 8) & 255,
                      n & 255);
        expected.emplace_back(mac);
    }
    EXPECT_EQ(recorder.Texts(rcDeviceSerial), expected);
    EXPECT_EQ(recorder.Texts(rcLogStamped).back(), "Found: " + std::to_string(kControllers));
}

TEST(DiscoveryWorker, ListWithoutAddressesRunsNoPass)
{
    DiscoveryRecorder recorder;
    RunOnce(recorder, 30303, ",");
    EXPECT_TRUE(recorder.Texts(rcDeviceHostname).empty());
    EXPECT_EQ(recorder.Texts(rcStatusText),
              (std::vector<std::string>{"Discovery done.", "No Divezor Device found!"}));
}

} // namespace
} // namespace divezor
