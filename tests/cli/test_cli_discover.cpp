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
        StartEmulator(arguments << "--devicename" << "MODEL-{i}" << "--fwver" << "FW-{i}");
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

TEST_F(CliDiscover, JsonGivesOneObjectPerController)
{
    StartNamed({"--hostname", "JSON-{i}", "--controllers", "2"});
    const CliResult result = Discover({"--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    bool ok = false;
    auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 2u) << result.out;
    std::sort(records.begin(), records.end(),
              [](const auto &a, const auto &b) { return a.at("hostname") < b.at("hostname"); });
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].at("hostname"), "JSON-" + std::to_string(i + 1));
        EXPECT_EQ(records[i].at("mac"), "00:04:A3:00:00:0" + std::to_string(i + 1));
        EXPECT_EQ(records[i].at("address").rfind("http://" + kControllerAddress + ":", 0), 0u);
        EXPECT_EQ(records[i].count("model"), 0u); // no --probe
    }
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
