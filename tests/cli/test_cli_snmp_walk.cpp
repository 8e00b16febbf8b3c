// divezor snmp walk against net-snmp's agent, compared line for line with net-snmp's own
// snmpwalk in the same run, and against an agent of the tests' own for the ends snmpd never
// shows (an object that does not increase, endOfMibView, silence).
#include "cli_process.h"
#include "cli_snmpd_suite.h"
#include "json_lines.h"
#include "run_command.h"
#include "snmpd_fixture.h"
#include "walk_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::RunCli;
using testing::SnmpdAgent;
using testing::WalkAgent;
using testing::WalkAgentSettings;

// The objects of snmpwalk -On text: the OID of each, in order, and each whole line (a
// Hex-STRING of more than sixteen bytes runs over several lines).
struct WalkText {
    std::vector<std::string> oids;
    std::map<std::string, std::string> lines;
};

WalkText ParseWalk(const std::string &text)
{
    WalkText walk;
    std::string oid;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::string line = text.substr(at, end - at + 1);
        const std::size_t equals = line.find(" = ");
        if (line.rfind('.', 0) == 0 && equals != std::string::npos) {
            oid = line.substr(0, equals);
            walk.oids.push_back(oid);
            walk.lines[oid] = line;
        } else if (!oid.empty()) {
            walk.lines[oid] += line;
        }
    }
    return walk;
}

// The status column of snmpd's cache table (NET-SNMP-AGENT-MIB nsCacheStatus) reads "cached"
// until a table's cache times out, a few seconds after the walk itself filled it on its way
// through mib-2, then "expired": its value tells how long the walk took, so a slower walk
// (a sanitizer build) reads another value than two fast ones agree on.
bool HoldsTheWalksOwnTiming(const std::string &oid)
{
    return oid.rfind(".1.3.6.1.4.1.8072.1.5.3.1.3.", 0) == 0;
}

std::vector<std::string> SnmpwalkCommand(const std::string &target, const std::string &root)
{
    // No MIB files: the values as the agent sends them, as divezor prints them. A fresh agent
    // takes seconds to read a busy machine's process table the first time.
    return {"snmpwalk", "-m", "", "-v2c", "-On", "-Oe", "-t", "10", "-c", "tarnel", target, root};
}

class CliSnmpWalk : public testing::CliSnmpdSuite {};

TEST_F(CliSnmpWalk, PrintsWhatSnmpwalkPrints)
{
    // snmpwalk runs before and after ours. Objects come and go between walks (processes,
    // sockets, connections: the tables of a live system) and values change (up times,
    // counters): every object that both of snmpwalk's runs show must be in ours, every object
    // of ours in one of theirs, in the same order; and where both of theirs agree on a line,
    // ours is that line, character for character.
    for (const char *root : {".1.3.6.1.2.1.1", ".1.3.6.1.2.1", ".1.3.6.1"}) {
        SCOPED_TRACE(root);
        const auto before = testing::RunCommand(SnmpwalkCommand(Target(), root), 60000);
        const auto result = RunCli({"snmp", "walk", Target(), root, "-t", "10"}, 60000);
        const auto after = testing::RunCommand(SnmpwalkCommand(Target(), root), 60000);
        ASSERT_TRUE(before.finished && before.exitCode == 0) << before.output;
        ASSERT_TRUE(after.finished && after.exitCode == 0) << after.output;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const WalkText ours = ParseWalk(result.out);
        const WalkText first = ParseWalk(before.output);
        const WalkText second = ParseWalk(after.output);
        ASSERT_GT(ours.oids.size(), 10u) << result.out;
        for (const std::string &oid : first.oids)
            if (second.lines.count(oid)) {
                EXPECT_TRUE(ours.lines.count(oid)) << "missing " << oid;
            }
        std::size_t compared = 0;
        std::vector<std::string> known;
        for (const std::string &oid : ours.oids) {
            const bool inFirst = first.lines.count(oid) != 0;
            const bool inSecond = second.lines.count(oid) != 0;
            EXPECT_TRUE(inFirst || inSecond) << "unknown " << ours.lines.at(oid);
            if (inFirst && inSecond && first.lines.at(oid) == second.lines.at(oid) &&
                !HoldsTheWalksOwnTiming(oid)) {
                EXPECT_EQ(ours.lines.at(oid), first.lines.at(oid));
                ++compared;
            }
            if (inFirst)
                known.push_back(oid);
        }
        // Ours in snmpwalk's order, and most lines held still long enough to be compared.
        std::vector<std::string> theirs;
        std::copy_if(first.oids.begin(), first.oids.end(), std::back_inserter(theirs),
                     [&](const std::string &oid) { return ours.lines.count(oid) != 0; });
        EXPECT_EQ(known, theirs);
        EXPECT_GT(compared * 10, ours.oids.size() * 8) << compared << " of " << ours.oids.size();
    }
}

TEST_F(CliSnmpWalk, WholeAgentLeafAndMissingObject)
{
    // "1" walks everything; a leaf walks to itself, a missing object shows its exception, as
    // snmpwalk does with a Get of the root when the subtree is empty.
    const auto whole = RunCli({"snmp", "walk", Target(), "1", "-t", "10"}, 60000);
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    const WalkText all = ParseWalk(whole.out);
    ASSERT_GT(all.oids.size(), 100u);
    EXPECT_EQ(all.oids.front(), ".1.3.6.1.2.1.1.1.0");
    // Past mib-2 to the agent's last object, which endOfMibView follows.
    EXPECT_TRUE(all.lines.count(".1.3.6.1.6.3.1.1.6.1.0"));
    EXPECT_NE(all.lines.at(all.oids.back()).find("No more variables left in this MIB View"),
              std::string::npos);

    for (const std::string root : {".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.5.0",
                                   ".1.3.6.1.4.1.38783.5.1.2.0", ".1.3.6.1.2.1.1.99"}) {
        SCOPED_TRACE(root);
        const auto result = RunCli({"snmp", "walk", Target(), root});
        const auto snmpwalk = testing::RunCommand(SnmpwalkCommand(Target(), root), 20000);
        ASSERT_TRUE(snmpwalk.finished && snmpwalk.exitCode == 0) << snmpwalk.output;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, snmpwalk.output);
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    }
}

TEST_F(CliSnmpWalk, JsonMaxRepetitionsAndVersionOne)
{
    const auto plain = RunCli({"snmp", "walk", Target(), ".1.3.6.1.2.1.1"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    const auto json = RunCli({"snmp", "walk", Target(), "1.3.6.1.2.1.1", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto records = testing::JsonLinesOf(json.out);
    ASSERT_EQ(records.size(), ParseWalk(plain.out).oids.size()) << json.out;
    testing::ExpectMembers(records[0], {{"oid", "string", "1.3.6.1.2.1.1.1.0"},
                                        {"type", "string", "OCTSTR"},
                                        {"value", "string", SnmpdAgent::kSysDescr}});
    testing::ExpectMembers(records[1], {{"oid", "string", "1.3.6.1.2.1.1.2.0"},
                                        {"type", "string", "OBJID"},
                                        {"value", "string", SnmpdAgent::kSysObjectId}});
    testing::ExpectMembers(records[6], {{"oid", "string", "1.3.6.1.2.1.1.7.0"},
                                        {"type", "string", "INTEGER"},
                                        {"value", "number", SnmpdAgent::kSysServices},
                                        {"raw", "string", "48"}});

    // The same objects one request at a time, with GetBulk of one or GetNext in SNMPv1.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--max-repetitions", "1"}, {"-v", "1"}}) {
        SCOPED_TRACE(options.front());
        std::vector<std::string> words = {"snmp", "walk", Target(), ".1.3.6.1.2.1.1"};
        words.insert(words.end(), options.begin(), options.end());
        const auto result = RunCli(words);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Only the up time moves between two walks.
        const WalkText a = ParseWalk(plain.out), b = ParseWalk(result.out);
        EXPECT_EQ(a.oids, b.oids);
        for (const std::string &oid : a.oids)
            if (oid != ".1.3.6.1.2.1.1.3.0") {
                EXPECT_EQ(a.lines.at(oid), b.lines.at(oid));
            }
    }
}

TEST(CliSnmpWalkAgent, EndsAsSnmpwalkEndsThem)
{
    // The exact text of each end is net-snmp's snmpwalk's against the same agent.
    WalkAgentSettings goesBack{WalkAgent::Table(6)};
    goesBack.after = "1.3.6.1.4.1.99.1.4.0";
    goesBack.backTo = "1.3.6.1.4.1.99.1.2.0";
    WalkAgentSettings endOfView{WalkAgent::Table(6)};
    endOfView.endOfMibView = true;
    const struct {
        const char *what;
        WalkAgentSettings settings;
        const char *version;
    } cases[] = {{"an object that goes back", goesBack, "2c"},
                 {"an object that goes back, SNMPv1", goesBack, "1"},
                 {"endOfMibView", endOfView, "2c"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WalkAgent agent(c.settings);
        ASSERT_NE(agent.Port(), 0);
        const std::string error = "/tmp/divezor-walk-snmpwalk-" + std::to_string(agent.Port());
        const auto snmpwalk = testing::RunCommand({"snmpwalk", "-m", "", "-v", c.version, "-On",
                                                   "-c", "x", agent.Target(), ".1.3.6.1.4.1.99"},
                                                  20000, error.c_str());
        ASSERT_TRUE(snmpwalk.finished);
        std::string snmpwalkErr;
        if (FILE *file = std::fopen(error.c_str(), "rb")) {
            char buffer[4096];
            snmpwalkErr.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
            std::fclose(file);
        }
        std::remove(error.c_str());
        const auto result =
            RunCli({"snmp", "walk", agent.Target(), ".1.3.6.1.4.1.99", "-v", c.version});
        EXPECT_EQ(result.out, snmpwalk.output);
        EXPECT_EQ(result.err, snmpwalkErr);
        EXPECT_EQ(result.exitCode, snmpwalk.exitCode);
    }
}

TEST(CliSnmpWalkAgent, ARefusalIsShownAsAGetShowsIt)
{
    WalkAgentSettings refuses{WalkAgent::Table(6)};
    refuses.refuseBulk = true;
    refuses.refuseNext = true;
    WalkAgent agent(refuses);
    ASSERT_NE(agent.Port(), 0);
    const auto result = RunCli({"snmp", "walk", agent.Target(), "1.3.6.1.4.1.99"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "SNMP Walk:\t1.3.6.1.4.1.99\tFrom: " + agent.Target() +
                              "\nSNMP Error:\t5 genErr index 1\n");
}

TEST(CliSnmpWalkAgent, SilenceAndInterrupt)
{
    WalkAgentSettings slow{WalkAgent::Table(60)};
    slow.delay = std::chrono::milliseconds(300);
    WalkAgent agent(slow);
    ASSERT_NE(agent.Port(), 0);
    // Later than the time limit: snmpwalk's words, without snmpget's point.
    const auto silent = RunCli({"snmp", "walk", agent.Target(), "1.3.6.1.4.1.99", "-t", "0.1"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, "Timeout: No Response from " + agent.Target() + "\n");

    // Ctrl+C in the middle: what came is printed, the rest is not waited for.
    CliProcess process({"snmp", "walk", agent.Target(), "1.3.6.1.4.1.99", "--max-repetitions",
                        "5"});
    EXPECT_TRUE(process.WaitFor(".1.3.6.1.4.1.99.1.5.0 = INTEGER: 5\n", 20000, true));
    process.Signal(SIGINT);
    const auto result = process.Wait(2000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(result.out.find(".1.3.6.1.4.1.99.1.60.0"), std::string::npos);
}

TEST(CliSnmpWalkUsage, RefusesWhatAWalkCannotTake)
{
    const struct {
        std::vector<std::string> words;
        const char *message;
    } cases[] = {
        {{"snmp", "walk", "127.0.0.1", "1.3.6.1", "1.3.6.2"}, "walk takes one object"},
        {{"snmp", "walk", "127.0.0.1", "--max-repetitions", "0"}, "max-repetitions"},
        {{"snmp", "walk", "127.0.0.1", "--max-repetitions", "1001"}, "max-repetitions"},
        {{"snmp", "get", "127.0.0.1", "--max-repetitions", "5"}, "for walk only"},
        {{"snmp", "walk", "127.0.0.1", "1.3.x"}, "refused"},
        {{"snmp", "walk", "127.0.0.1", "--value", "1"}, "for set only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.back());
        const auto result = RunCli(c.words);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace divezor
