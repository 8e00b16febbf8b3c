// divezor discover with a real broadcast: controller emulators in one network namespace,
// divezor run in the other by `ip netns exec`, with the program's own port and broadcast
// address. Needs root and `ip netns`; skipped otherwise.
#include "cli_process.h"
#include "emulator_fixture.h"
#include "json_lines.h"
#include "netns_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::CliResult;
using testing::ControllerEmulator;
using testing::kControllerAddress;
using testing::NamespacePair;

class CliDiscover : public testing::NamespacePairTest {
protected:
    // Each controller with a model and firmware of its own.
    void StartNamed(QStringList arguments)
    {
        StartEmulator(arguments << "--devicename"
                                << "MODEL-{i}"
                                << "--fwver"
                                << "FW-{i}");
    }

    CliResult Discover(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "discover");
        CliProcess process(arguments, {"ip", "netns", "exec", namespaces->worker});
        return process.Wait(30000);
    }
};

// The lines with the address's port (the emulator's own free port) replaced by PORT, sorted.
std::vector<std::string> Rows(const std::string &out)
{
    static const std::regex port(R"(:[0-9]+/status\.xml)");
    std::vector<std::string> rows;
    std::size_t at = 0;
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(std::regex_replace(out.substr(at, end - at), port, ":PORT/status.xml"));
    // The number of each row depends on the order of the answers.
    for (std::string &row : rows)
        row = row.substr(row.find('\t'));
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(CliDiscover, ListsEveryControllerWithModelAndFirmware)
{
    // One answers the address the query came from, the other the broadcast address.
    StartNamed({"--hostname", "TO-SENDER", "--first", "1"});
    StartNamed({"--hostname", "BY-BROADCAST", "--first", "2", "--answer-to", "broadcast"});
    for (const bool bindAll : {true, false}) {
        SCOPED_TRACE(bindAll ? "every local address" : "--no-bind-all");
        std::vector<std::string> arguments = {"--probe"};
        if (!bindAll)
            arguments.push_back("--no-bind-all");
        const CliResult result = Discover(arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string url = "http://" + kControllerAddress + ":PORT/status.xml";
        EXPECT_EQ(Rows(result.out),
                  (std::vector<std::string>{
                      "\tBY-BROADCAST\t00:04:A3:00:00:02\t" + url + "\tMODEL-2\tFW-2",
                      "\tTO-SENDER\t00:04:A3:00:00:01\t" + url + "\tMODEL-1\tFW-1"}));
        // Numbered in the order found, as the table counts them.
        EXPECT_EQ(result.out.substr(0, 2), "1\t");
        EXPECT_NE(result.out.find("\n2\t"), std::string::npos);
        EXPECT_NE(result.err.find("Found: 2"), std::string::npos) << result.err;
    }
}

TEST_F(CliDiscover, JsonGivesEachControllersFieldsAsTheEmulatorWasStarted)
{
    // The emulator writes its texts in Latin-1: its host names and firmware versions hold the
    // byte E9, which is not UTF-8; the models are plain ASCII.
    StartEmulator({"--hostname", "JSON-\u00e9{i}", "--controllers", "2", "--devicename",
                   "MODEL-{i}", "--fwver", "FW-\u00e9{i}"});
    for (const bool probe : {false, true}) {
        SCOPED_TRACE(probe ? "--probe" : "without --probe");
        std::vector<std::string> arguments = {"--json"};
        if (probe)
            arguments.push_back("--probe");
        const CliResult result = Discover(arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        bool ok = false;
        auto records = testing::ParseJsonLines(result.out, ok);
        ASSERT_TRUE(ok) << result.out;
        ASSERT_EQ(records.size(), 2u) << result.out;
        // Numbered in the order found, which the answers' order decides.
        std::vector<std::string> numbers = {records[0].at("number"), records[1].at("number")};
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
        std::sort(records.begin(), records.end(),
                  [](const auto &a, const auto &b) { return a.at("mac") < b.at("mac"); });
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i + 1);
            const testing::JsonRecord &record = records[i];
            // Each byte E9 read as the Latin-1 character, which the parser gives as UTF-8.
            EXPECT_EQ(record.at("hostname"), "JSON-\u00e9" + n);
            EXPECT_EQ(record.at("hostname_hex"), testing::HexDigits("JSON-\xe9" + n));
            EXPECT_EQ(record.at("mac"), "00:04:A3:00:00:0" + n);
            EXPECT_EQ(record.count("mac_hex"), 0u);
            const std::string &address = record.at("address");
            EXPECT_EQ(address.rfind("http://" + kControllerAddress + ":", 0), 0u) << address;
            EXPECT_TRUE(address.ends_with("/status.xml")) << address;
            EXPECT_EQ(record.at("sender"), kControllerAddress);
            if (probe) {
                EXPECT_EQ(record.at("model"), "MODEL-" + n);
                EXPECT_EQ(record.count("model_hex"), 0u);
                EXPECT_EQ(record.at("firmware"), "FW-\u00e9" + n);
                EXPECT_EQ(record.at("firmware_hex"), testing::HexDigits("FW-\xe9" + n));
            } else {
                EXPECT_EQ(record.count("model"), 0u);
                EXPECT_EQ(record.count("firmware"), 0u);
            }
        }
    }
}

TEST_F(CliDiscover, SearchesFromTheNamedInterfaceOnly)
{
    StartNamed({"--hostname", "ON-VETH"});
    const CliResult found = Discover({"--interface", namespaces->WorkerInterface()});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(Rows(found.out).size(), 1u) << found.out;
    EXPECT_NE(found.out.find("ON-VETH"), std::string::npos) << found.out;
    // Loopback, once up, is an interface of its own: a query sent there never reaches the veth.
    ASSERT_TRUE(testing::RunQuiet({"ip", "-n", namespaces->worker, "link", "set", "lo", "up"}));
    const CliResult loopback = Discover({"--interface", "lo"});
    EXPECT_EQ(loopback.exitCode, 1) << loopback.err;
    EXPECT_EQ(loopback.out, "");
    const CliResult missing = Discover({"--interface", "nosuch0"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no network interface \"nosuch0\""), std::string::npos)
        << missing.err;
}

TEST_F(CliDiscover, WaitsAsLongAsAskedForTheNextController)
{
    // A new controller answers every 1.6 s, three in all: the default second of silence
    // ends the search after the first, --wait 2.5 waits for each of them.
    StartNamed({"--repeat-ms", "1600", "--repeat-new", "--repeat-for", "3.5"});
    const CliResult shortWait = Discover({});
    EXPECT_EQ(shortWait.exitCode, 0) << shortWait.err;
    EXPECT_EQ(Rows(shortWait.out).size(), 1u) << shortWait.out;
    const CliResult longWait = Discover({"--wait", "2.5"});
    EXPECT_EQ(longWait.exitCode, 0) << longWait.err;
    EXPECT_EQ(Rows(longWait.out).size(), 3u) << longWait.out;
}

TEST_F(CliDiscover, NoControllerIsAFailure)
{
    const CliResult result = Discover({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("No Divezor Device found!"), std::string::npos) << result.err;
}

} // namespace
} // namespace divezor
