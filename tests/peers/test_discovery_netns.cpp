// Discovery with a real broadcast: two network namespaces joined by a veth pair, controller
// emulators in one, the worker in the other with the program's own settings (port 30303,
// destination 255.255.255.255, every local address or the single limited-broadcast pass). The addresses exist only inside
// the two namespaces, so the broadcast never reaches a network of the machine. Needs root
// and `ip netns`; skipped otherwise.
#include "comm/discovery.h"
#include "comm/discoveryprobe.h"
#include "comm/report.h"
#include "debug_setting.h"
#include "discovery_run.h"
#include "emulator_fixture.h"
#include "netns_pair.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace divezor {
namespace {

using testing::BroadcastSetting;
using testing::ControllerEmulator;
using testing::DebugSetting;
using testing::DevicesIn;
using testing::DiscoveryRecorder;
using testing::kControllerAddress;
using testing::kWorkerAddress;
using testing::NamespacePair;
using testing::RunQuiet;

// Sets BindAllLocal for its lifetime and puts the program's default (on) back.
class BindAllLocalSetting {
public:
    explicit BindAllLocalSetting(bool on) { BindAllLocal = on; }
    ~BindAllLocalSetting() { BindAllLocal = true; }
    BindAllLocalSetting(const BindAllLocalSetting &) = delete;
    BindAllLocalSetting &operator=(const BindAllLocalSetting &) = delete;
};

class DiscoveryNetns : public testing::NamespacePairTest {
protected:
    // One run with the program's own settings, started in the worker's namespace.
    std::vector<Report> RunInWorker(DiscoveryRecorder &recorder)
    {
        recorder.Clear();
        bool started = false;
        NamespacePair::Inside(namespaces->worker, [&] { started = TDiscoveryTH::Start(); });
        EXPECT_TRUE(started);
        EXPECT_TRUE(recorder.WaitForEnd()) << "the worker did not end";
        return recorder.Reports();
    }
};

TEST_F(DiscoveryNetns, BroadcastFindsTheControllerBehindTheVethPair)
{
    StartEmulator({"--hostname", "NETNS-EMU"});
    BroadcastSetting broadcast("255.255.255.255");
    ASSERT_TRUE(BindAllLocal.load());
    DebugSetting debug(true);
    DiscoveryRecorder recorder;
    const auto reports = RunInWorker(recorder);

    const auto log = recorder.Texts(rcLogStamped);
    EXPECT_NE(std::find(log.begin(), log.end(), "Bind to: " + kWorkerAddress + ","), log.end());
    bool wellFormed = false;
    const auto devices = DevicesIn(reports, wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].hostName, "NETNS-EMU");
    EXPECT_EQ(devices[0].serial, "00:04:A3:00:00:01");
    EXPECT_EQ(devices[0].address.rfind("http://" + kControllerAddress + ":", 0), 0u)
        << devices[0].address;
    EXPECT_EQ(log.back(), "Found: 1");

    const auto answers = recorder.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].sender.address, kControllerAddress);

    // The probe reaches the address the controller announced.
    StatusProbe probe;
    NamespacePair::Inside(namespaces->worker,
                          [&] { probe = ProbeStatus(devices[0].address, DefaultCredentials()); });
    EXPECT_NE(probe.reply.find("<FWVER>1.4.2</FWVER>"), std::string::npos) << probe.reply;
    EXPECT_EQ(probe.values.model, "DIV280");
    EXPECT_EQ(probe.values.firmware, "1.4.2");
}

TEST_F(DiscoveryNetns, ControllersAnsweringTheSenderOrByBroadcastAreAllListed)
{
    // One answers the address the query came from, the other the broadcast address.
    StartEmulator({"--hostname", "TO-SENDER", "--first", "1"});
    StartEmulator({"--hostname", "BY-BROADCAST", "--first", "2", "--answer-to", "broadcast"});
    BroadcastSetting broadcast("255.255.255.255");
    for (const bool bindAll : {true, false}) {
        SCOPED_TRACE(bindAll ? "Bind to all Local Addresses checked" : "unchecked");
        BindAllLocalSetting setting(bindAll);
        DiscoveryRecorder recorder;
        const auto reports = RunInWorker(recorder);

        bool wellFormed = false;
        auto devices = DevicesIn(reports, wellFormed);
        EXPECT_TRUE(wellFormed);
        std::vector<std::string> names;
        for (const auto &device : devices)
            names.push_back(device.hostName + " " + device.serial);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"BY-BROADCAST 00:04:A3:00:00:02",
                                                   "TO-SENDER 00:04:A3:00:00:01"}));
        EXPECT_EQ(recorder.Texts(rcLogStamped).back(), "Found: 2");
        EXPECT_EQ(recorder.Texts(rcStatusText).front(),
                  "Discovering: " + (bindAll ? kWorkerAddress : std::string("255.255.255.255")));
    }
}

TEST_F(DiscoveryNetns, WithoutADefaultRouteEitherSettingFindsTheController)
{
    // A laptop with a static address on an isolated plant network: no gateway, no default
    // route, so the limited broadcast has no route unless it is sent out of an interface.
    StartEmulator({"--hostname", "ISOLATED"});
    ASSERT_TRUE(NamespacePair::DropDefaultRoute(namespaces->worker));
    BroadcastSetting broadcast("255.255.255.255");
    for (const bool bindAll : {true, false}) {
        SCOPED_TRACE(bindAll ? "Bind to all Local Addresses checked" : "unchecked");
        BindAllLocalSetting setting(bindAll);
        DiscoveryRecorder recorder;
        bool wellFormed = false;
        const auto devices = DevicesIn(RunInWorker(recorder), wellFormed);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].hostName, "ISOLATED");
        EXPECT_EQ(recorder.Texts(rcLogStamped).back(), "Found: 1");
    }
}

} // namespace
} // namespace divezor
